// The program's version as its executable states it.
#pragma once

#include <QString>

// On Windows the "FileVersion" text of the running executable's version resource (empty when it
// has none); elsewhere the version it was built as.
QString programFileVersion();

#ifdef Q_OS_WIN
// The "FileVersion" text under the first language and code page of a file's translation table;
// empty when the file has no version resource.
QString fileVersionOf(const QString& path);
#endif
