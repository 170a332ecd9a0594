// The program entry: one running copy per installed executable, the main form
// and the options dialog, then the event loop until the main form closes.
#include <QApplication>
#include <QIcon>
#include <QPointer>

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
    gadgetWindow.setOptionsDialog(new OptionsDialog(&gadgetWindow));
    // The handler stays registered after the window is gone; it holds a guarded pointer.
    const QPointer<GadgetWindow> shown(&gadgetWindow);
    setShowRequestHandler([shown](const QString& className, const QString& windowName) {
      if (shown && className == QLatin1String(shown->metaObject()->className()) &&
          windowName == shown->windowTitle())
        shown->showRequested();
    });
    QObject::connect(&gadgetWindow, &GadgetWindow::closed, &application, &QCoreApplication::quit);
    closeOnTermination(&gadgetWindow);
    gadgetWindow.show();
    result = QApplication::exec();
  }
  finalizePreviousInstance();
  return result;
}
