/*
 * Reads the program's version. On Windows it comes from the running executable's version resource,
 * looking up FileVersion under the first translation entry; on other systems it is the version
 * compiled in.
 */
#include "app/programversion.h"

#ifdef Q_OS_WIN
#include <windows.h>

#include <QCoreApplication>
#include <QDir>

#include <vector>

QString fileVersionOf(const QString& path) {
  const std::wstring file = QDir::toNativeSeparators(path).toStdWString();
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(file.c_str(), &ignored);
  if (size == 0) return QString();
  std::vector<char> block(size);
  if (!GetFileVersionInfoW(file.c_str(), 0, size, block.data())) return QString();
  struct Translation {
    WORD language;
    WORD codePage;
  };
  Translation* translations = nullptr;
  UINT length = 0;
  if (!VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translations), &length) ||
      length < sizeof(Translation))
    return QString();
  wchar_t query[64];
  // The language and code page become the eight-hex-digit block name that the string table is
  // keyed by.
  swprintf(query, 64, L"\\StringFileInfo\\%04x%04x\\FileVersion", translations[0].language, translations[0].codePage);
  wchar_t* text = nullptr;
  if (!VerQueryValueW(block.data(), query, reinterpret_cast<void**>(&text), &length) || length == 0) return QString();
  // The returned length bounds the read, since the value's terminator is not counted on.
  return QString::fromWCharArray(text, static_cast<qsizetype>(wcsnlen(text, length)));
}

QString programFileVersion() { return fileVersionOf(QCoreApplication::applicationFilePath()); }

#else

QString programFileVersion() { return QStringLiteral(QUILLBOX_VERSION); }

#endif
