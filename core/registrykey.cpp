/*
 * Wraps one HKEY_CURRENT_USER handle. The static open and create calls return a RegistryKey that
 * either owns the handle or, on failure, holds none but keeps the status, which errorString turns
 * into the system's message. Reads convert the stored bytes by their registry type into a
 * QVariant. Writes encode a text, a number or a text list in the registry's own layout and go
 * through setData, which records each status. The handle is closed once, by the destructor or by a
 * move assignment, and a move leaves its source without one.
 */
#include "core/registrykey.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <QByteArray>

#include <cstring>
#include <utility>
#include <vector>

namespace {

// The pointer is valid only while text lives, so each call hands it straight to the API; the cast
// relies on the 16-bit wchar_t of Windows.
const wchar_t* wide(const QString& text) { return reinterpret_cast<const wchar_t*>(text.utf16()); }

// Up to the first terminator, or all of it when a writer left the terminator out.
QString textOf(const wchar_t* data, size_t length) {
  size_t end = 0;
  while (end < length && data[end] != L'\0') ++end;
  return QString::fromWCharArray(data, static_cast<qsizetype>(end));
}

// Splits a REG_MULTI_SZ block at each terminator and stops at an empty string or at the end:
// "a\0b\0\0" gives ["a", "b"], and a block that begins with a terminator gives an empty list.
QStringList textsOf(const wchar_t* data, size_t length) {
  QStringList texts;
  size_t start = 0;
  while (start < length && data[start] != L'\0') {
    size_t end = start;
    while (end < length && data[end] != L'\0') ++end;
    texts.append(QString::fromWCharArray(data + start, static_cast<qsizetype>(end - start)));
    start = end + 1;
  }
  return texts;
}

QString systemMessage(long status) {
  wchar_t* text = nullptr;
  const DWORD length =
      FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, static_cast<DWORD>(status), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  QString message = length ? QString::fromWCharArray(text, length).trimmed() : QString();
  LocalFree(text);
  // A status the system has no text for still gives a readable message that carries its number.
  if (message.isEmpty()) message = QStringLiteral("system error %1").arg(status);
  return message;
}

}  // namespace

RegistryKey RegistryKey::open(const QString& path) {
  HKEY key = nullptr;
  const LSTATUS status = RegOpenKeyExW(HKEY_CURRENT_USER, wide(path), 0, KEY_READ, &key);
  return RegistryKey(status == ERROR_SUCCESS ? key : nullptr, status);
}

RegistryKey RegistryKey::create(const QString& path) {
  HKEY key = nullptr;
  const LSTATUS status = RegCreateKeyExW(HKEY_CURRENT_USER, wide(path), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                         KEY_READ | KEY_WRITE, nullptr, &key, nullptr);
  return RegistryKey(status == ERROR_SUCCESS ? key : nullptr, status);
}

std::optional<QString> RegistryKey::removeTree(const QString& path) {
  LSTATUS status = RegDeleteTreeW(HKEY_CURRENT_USER, wide(path));
  // RegDeleteTreeW empties the key; the key itself goes with RegDeleteKeyW.
  if (status == ERROR_SUCCESS) status = RegDeleteKeyW(HKEY_CURRENT_USER, wide(path));
  if (status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND) return std::nullopt;
  return systemMessage(status);
}

RegistryKey::RegistryKey(RegistryKey&& other) noexcept
    : m_key(std::exchange(other.m_key, nullptr)), m_status(other.m_status) {}

// Closes the handle this key owns before taking the other's; the self-move check keeps a key from
// closing the handle it is meant to keep.
RegistryKey& RegistryKey::operator=(RegistryKey&& other) noexcept {
  if (this != &other) {
    if (m_key) RegCloseKey(m_key);
    m_key = std::exchange(other.m_key, nullptr);
    m_status = other.m_status;
  }
  return *this;
}

RegistryKey::~RegistryKey() {
  if (m_key) RegCloseKey(m_key);
}

QString RegistryKey::errorString() const { return systemMessage(m_status); }

QVariant RegistryKey::value(const QString& name) const {
  if (!m_key) return {};
  DWORD type = REG_NONE;
  DWORD size = 0;
  std::vector<BYTE> data;
  LSTATUS status = RegQueryValueExW(m_key, wide(name), nullptr, &type, nullptr, &size);
  // The value may grow between asking its size and reading it. The buffer is never empty: an
  // empty one would only ask for the size again.
  while (status == ERROR_SUCCESS || status == ERROR_MORE_DATA) {
    // Each round asks for the last reported size plus one character, so a 6-byte value gets an
    // 8-byte buffer; on ERROR_MORE_DATA the call reports the new size for the next round.
    data.resize(size + sizeof(wchar_t));
    size = static_cast<DWORD>(data.size());
    status = RegQueryValueExW(m_key, wide(name), nullptr, &type, data.data(), &size);
    if (status == ERROR_SUCCESS) break;
  }
  if (status != ERROR_SUCCESS) return {};
  // Shrinks to the bytes actually read, so 6 bytes give a length of 3 characters, of which textOf
  // keeps those before the terminator.
  data.resize(size);
  const auto* chars = reinterpret_cast<const wchar_t*>(data.data());
  const size_t length = size / sizeof(wchar_t);
  switch (type) {
    case REG_SZ:
    case REG_EXPAND_SZ: return textOf(chars, length);
    case REG_MULTI_SZ: return textsOf(chars, length);
    case REG_DWORD:
      // A REG_DWORD of any other size falls through to its raw bytes; a number stored by setNumber
      // above 2147483647 comes back negative.
      if (size == sizeof(int32_t)) {
        int32_t number = 0;
        std::memcpy(&number, data.data(), sizeof number);
        return number;
      }
      break;
    case REG_QWORD:
      if (size == sizeof(qint64)) {
        qint64 number = 0;
        std::memcpy(&number, data.data(), sizeof number);
        return number;
      }
      break;
    default: break;
  }
  return QByteArray(reinterpret_cast<const char*>(data.data()), static_cast<qsizetype>(size));
}

bool RegistryKey::contains(const QString& name) const {
  return m_key && RegQueryValueExW(m_key, wide(name), nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}

bool RegistryKey::setText(const QString& name, const QString& text) {
  // The size counts the terminator that utf16() leaves after the text: "ab" stores 6 bytes.
  return setData(name, REG_SZ, text.utf16(), (static_cast<size_t>(text.size()) + 1) * sizeof(wchar_t));
}

bool RegistryKey::setNumber(const QString& name, uint32_t number) {
  return setData(name, REG_DWORD, &number, sizeof number);
}

bool RegistryKey::setTexts(const QString& name, const QStringList& texts) {
  QString joined;
  // Each text ends with its own terminator and the block with one more: ["a", "b"] stores
  // "a\0b\0\0", 10 bytes, and an empty list stores a single terminator.
  for (const QString& text : texts) joined += text + QChar(u'\0');
  joined += QChar(u'\0');
  return setData(name, REG_MULTI_SZ, joined.utf16(), static_cast<size_t>(joined.size()) * sizeof(wchar_t));
}

bool RegistryKey::remove(const QString& name) {
  if (!m_key) return false;
  const LSTATUS status = RegDeleteValueW(m_key, wide(name));
  // An absent value counts as removed, and its status is then not recorded.
  return status == ERROR_FILE_NOT_FOUND || succeeded(status);
}

bool RegistryKey::setData(const QString& name, unsigned long type, const void* data, size_t size) {
  return m_key && succeeded(RegSetValueExW(m_key, wide(name), 0, type, static_cast<const BYTE*>(data),
                                           static_cast<DWORD>(size)));
}

// Every status is recorded, a success too, so errorString describes whatever the last write or
// removal returned.
bool RegistryKey::succeeded(long status) {
  m_status = status;
  return status == ERROR_SUCCESS;
}
