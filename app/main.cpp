// The program entry: one running copy per installed executable, the main form
// and the options dialog, then the event loop until the main form closes.
#include <QApplication>
#include <QIcon>

#include <cstdio>
#include <exception>

#include "singleinstance.h"
#include "gadgetwindow.h"
#include "optionsdialog.h"
#include "termination.h"

int main(int argc, char** argv) {
  // Qt needs its application object before the executable's path is known.
  QApplication application(argc, argv);
  try {
    if (checkPreviousInstance(QStringLiteral("GadgetWindow"), QStringLiteral("Quillbox Gadget White"),
                              static_cast<int32_t>(QCoreApplication::applicationPid()), 1))
      return 0;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "quillbox: %s\n", error.what());
    return 1;
  }
  QApplication::setApplicationDisplayName(QStringLiteral("Quill Box"));
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/QUILLBOX.png")));
  // Hidden in the tray the gadget has no visible window; only "E&xit" ends it.
  application.setQuitOnLastWindowClosed(false);

  int result = 0;
  {
    GadgetWindow gadgetWindow;
    gadgetWindow.m_optionsDialog = new OptionsDialog(&gadgetWindow);
    setShowRequestHandler([&gadgetWindow](const QString& className, const QString& windowName) {
      if (className == QLatin1String(gadgetWindow.metaObject()->className()) &&
          windowName == gadgetWindow.windowTitle())
        gadgetWindow.showRequested();
    });
    QObject::connect(&gadgetWindow, &GadgetWindow::closed, &application, &QCoreApplication::quit);
    closeOnTermination(&gadgetWindow);
    gadgetWindow.show();
    result = QApplication::exec();
  }
  finalizePreviousInstance();
  return result;
}
