// Renders the options dialog with a sample room, at the screen's ratio:
//   optionsshot <file.png>
// Run with QT_SCALE_FACTOR for the larger scales, and through wine-run for the
// look on Windows; there 150 % is a prefix of its own whose LogPixels is 144
// (HKCU\Control Panel\Desktop), as Windows sets it.
#include <QApplication>
#include <QImage>
#include <QTest>

#include <cstdio>

#include "app/optionsdialog.h"
#include "link/ethernet.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: optionsshot <file.png>\n");
    return 2;
  }
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  QApplication app(argc, argv);
  // The loopback adapter, which every machine lists, is the chosen one.
  EthernetAdapterList adapters;
  adapters.refresh();
  GadgetOptions options;
  for (int i = 0; i < adapters.count(); ++i) {
    if (adapters.items(i)->ipAddress == "127.0.0.1")
      options.ethernetAdapterId = QString::fromStdString(adapters.items(i)->adapterId);
  }
  options.userName = QStringLiteral("Ada Lovelace");
  options.vexelNad = 2051;
  options.roomIndex = 7;
  options.lightCount = 4;
  options.presenceTime = 900;
  options.maxFanTime = 1800;
  options.fanSpeedLimit = 2;
  options.bioOffsetEnable = true;
  OptionsDialog dialog;
  dialog.setOptions(options, QStringLiteral("v1.0"));
  dialog.show();
  if (!QTest::qWaitForWindowExposed(&dialog)) {
    std::fprintf(stderr, "the dialog was never shown\n");
    return 1;
  }
  const QString file = QString::fromLocal8Bit(argv[1]);
  if (!dialog.grab().toImage().save(file)) {
    std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
    return 1;
  }
  std::printf("%s\n", qPrintable(file));
  return 0;
}
