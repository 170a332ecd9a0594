// Where the program's messages go: every message of its own categories and of Qt's,
// one line each, to standard error when there is a console or journal to take it, and
// to the log file once that is open. Lines read
//   2026-12-13T10:28:37.123+01:00 info quillbox.connection: Stage 6 "Vexel running" failed: ...
#pragma once

#include <QString>
#include <QtGlobal>

// The folder of the log file: %LOCALAPPDATA%\Molvarine\Quillbox on Windows, elsewhere
// Molvarine/Quillbox in the XDG state folder ($XDG_STATE_HOME, else ~/.local/state).
QString defaultLogFolder();

// Debug lines of every category of the program, as "--verbose" asks. QT_LOGGING_RULES
// still has the last word.
void enableVerboseLog();

// Takes over Qt's message handler. Lines logged before the file opens wait for it.
void installMessageLog();
// Opens the log file in folder and writes the lines that waited. A folder that cannot be
// written costs the file, never the program: one warning on standard error, false, and
// the lines go on to standard error alone.
bool openLogFile(const QString& folder);
// Closes the file and gives the handler back to Qt.
void removeMessageLog();

// One line of the log, without its line end.
QString formatLogLine(QtMsgType type, const char* category, const QString& message);
