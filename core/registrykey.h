// A key of the current user's registry, read and written through the Windows API itself, so
// that a text comes back exactly as it was stored: Qt's settings layer would take a leading "@"
// for an escape of its own ("@@x" reading as "@x", "@ByteArray(x)" as no text at all).
#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

#include <cstdint>
#include <optional>

struct HKEY__;

class RegistryKey {
 public:
  // The key under HKEY_CURRENT_USER for reading when it exists; nothing is created.
  static RegistryKey open(const QString& path);
  // The key under HKEY_CURRENT_USER for reading and writing, made with its parents when missing.
  static RegistryKey create(const QString& path);
  // Removes the key with its values and subkeys; the system's reason when it could not.
  static std::optional<QString> removeTree(const QString& path);

  RegistryKey(RegistryKey&& other) noexcept;
  RegistryKey& operator=(RegistryKey&& other) noexcept;
  RegistryKey(const RegistryKey&) = delete;
  RegistryKey& operator=(const RegistryKey&) = delete;
  ~RegistryKey();

  bool isOpen() const { return m_key != nullptr; }
  // The system's reason for the last call that failed.
  QString errorString() const;

  // REG_SZ and REG_EXPAND_SZ (unexpanded) give a QString, REG_DWORD an int, REG_MULTI_SZ a
  // QStringList, REG_QWORD a qint64, any other type its bytes; an absent value is invalid.
  QVariant value(const QString& name) const;
  bool contains(const QString& name) const;

  bool setText(const QString& name, const QString& text);
  bool setNumber(const QString& name, uint32_t number);
  bool setTexts(const QString& name, const QStringList& texts);
  bool remove(const QString& name);

 private:
  RegistryKey(HKEY__* key, long status) : m_key(key), m_status(status) {}
  bool setData(const QString& name, unsigned long type, const void* data, size_t size);
  bool succeeded(long status);

  HKEY__* m_key = nullptr;
  long m_status = 0;
};
