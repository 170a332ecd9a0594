// The program entry: one running copy per installed executable, the main form
// and the options dialog, then the event loop until the main form closes.
#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QIcon>
#include <QPointer>
#include <QSysInfo>

#include <cstdio>
#include <exception>

#ifdef Q_OS_WIN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#endif

#include "app/gadgetwindow.h"
#include "app/optionsdialog.h"
#include "app/singleinstance.h"
#include "app/termination.h"
#include "core/settingsstore.h"
#include "log/logcategories.h"
#include "log/messagelog.h"

namespace {

// A program started from the desktop has no console on Windows; there the error
// goes to a message box unless the output is redirected, as Qt does for --help.
void reportStartupError(const char* message) {
#ifdef Q_OS_WIN
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  GetStartupInfoW(&startup);
  if (!GetConsoleWindow() && !(startup.dwFlags & STARTF_USESTDHANDLES)) {
    MessageBoxW(nullptr, reinterpret_cast<const wchar_t*>(QString::fromLocal8Bit(message).utf16()), L"Quill Box",
                MB_OK | MB_ICONERROR);
    return;
  }
#endif
  std::fprintf(stderr, "quillbox: %s\n", message);
}

// --help and --version answer without starting the gadget or asking a running one.
// True when --verbose asks for the debug lines.
bool answerCommandLine(const QApplication& application) {
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral("Shows and controls your office room."));
  parser.addHelpOption();
  parser.addVersionOption();
  const QCommandLineOption verbose(
      QStringLiteral("verbose"),
      QCoreApplication::translate("main",
                                  "Writes debug lines to the log, every request to the controller among them."));
  parser.addOption(verbose);
  parser.process(application);
  return parser.isSet(verbose);
}

}  // namespace

int main(int argc, char** argv) {
  // Qt needs its application object before the executable's path is known.
  QApplication application(argc, argv);
  QApplication::setApplicationVersion(QStringLiteral(QUILLBOX_VERSION));
  // Also the title of the message boxes Qt shows for --help on Windows.
  QApplication::setApplicationDisplayName(QStringLiteral("Quill Box"));
  if (answerCommandLine(application)) enableVerboseLog();
  installMessageLog();
  const QString logFolder = defaultLogFolder();
  qCInfo(lcProgram).noquote() << QStringLiteral(
                                     "Quillbox %1 started: process %2, Qt %3 on %4; settings in %5; log in %6")
                                     .arg(QCoreApplication::applicationVersion())
                                     .arg(QCoreApplication::applicationPid())
                                     .arg(QLatin1String(qVersion()), QSysInfo::prettyProductName(),
                                          QDir::toNativeSeparators(NativeSettings().location()),
                                          QDir::toNativeSeparators(logFolder));
  try {
    if (checkPreviousInstance(QLatin1String(kWindowClassName), QLatin1String(kWindowCaption),
                              static_cast<int32_t>(QCoreApplication::applicationPid()), 1))
      return 0;
  } catch (const std::exception& error) {
    reportStartupError(error.what());
    return 1;
  }
  // Only the copy that runs writes the file; a second start's lines stay on standard error.
  openLogFile(logFolder);
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/QUILLBOX.png")));
  // Hidden in the tray the gadget has no visible window; only "E&xit" ends it.
  application.setQuitOnLastWindowClosed(false);

  int result = 0;
  {
    GadgetWindow gadgetWindow;
    gadgetWindow.setOptionsDialog(new OptionsDialog(&gadgetWindow));
    // The handler stays registered after the window is gone; it holds a guarded pointer.
    const QPointer<GadgetWindow> shown(&gadgetWindow);
    setShowRequestHandler([shown] {
      if (shown) shown->showRequested();
    });
    QObject::connect(&gadgetWindow, &GadgetWindow::closed, &application, &QCoreApplication::quit);
    closeOnTermination(&gadgetWindow);
    gadgetWindow.show();
    result = QApplication::exec();
  }
  finalizePreviousInstance();
  qCInfo(lcProgram, "Quillbox ended with exit code %d", result);
  removeMessageLog();
  return result;
}
