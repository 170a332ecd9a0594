/*
 * Reads the four-part file version from the running executable's Windows version resource and
 * falls back to the compiled-in version when that resource is absent or unreadable. On other
 * systems it returns the compiled-in version directly.
 */
#include "uProgramVersion.h"

#ifdef Q_OS_WIN
#include <windows.h>

#include <QCoreApplication>
#include <QDir>

#include <vector>

QString FileVersionOf(const QString& path) {
  const std::wstring file = QDir::toNativeSeparators(path).toStdWString();
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(file.c_str(), &ignored);
  if (size == 0) return QString();
  std::vector<char> block(size);
  if (!GetFileVersionInfoW(file.c_str(), 0, size, block.data())) return QString();
  VS_FIXEDFILEINFO* info = nullptr;
  UINT length = 0;
  // The root query "\\" yields the fixed-size block; the length check keeps a block shorter than
  // VS_FIXEDFILEINFO from being read.
  if (!VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&info), &length) || !info ||
      length < sizeof *info)
    return QString();
  return QStringLiteral("%1.%2.%3.%4")
      .arg(HIWORD(info->dwFileVersionMS))
      .arg(LOWORD(info->dwFileVersionMS))
      .arg(HIWORD(info->dwFileVersionLS))
      .arg(LOWORD(info->dwFileVersionLS));
}

QString ProgramFileVersion() {
  const QString version = FileVersionOf(QCoreApplication::applicationFilePath());
  return version.isEmpty() ? QStringLiteral(QUILLBOX_VERSION) : version;
}

#else

QString ProgramFileVersion() { return QStringLiteral(QUILLBOX_VERSION); }

#endif
