// The program's version as its executable states it.
#pragma once

#include <QString>

// On Windows the file version of the running executable's version resource; the version it
// was built as where there is none (other systems, test programs).
QString ProgramFileVersion();

#ifdef Q_OS_WIN
// The FILEVERSION of an executable's version resource as "a.b.c.d"; empty when it has none.
QString FileVersionOf(const QString& path);
#endif
