// Where the gadget keeps its settings: on Windows exactly the registry key
// HKEY_CURRENT_USER\Software\Molvarine\Meridyn Gadgets\Quillbox, elsewhere the file
// Molvarine/Meridyn Gadgets/Quillbox.conf in the user's configuration folder. No fallbacks:
// values an organisation-wide or machine-wide store holds are never read. Tests put in a
// store of their own.
#pragma once

#include <QList>
#include <QPair>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <cstdint>
#include <optional>

class SettingsStore {
 public:
  virtual ~SettingsStore() = default;
  // The stored values of the names asked for, in one look at the store; a name the
  // store does not hold is absent from the result.
  virtual QVariantMap read(const QStringList& names) const = 0;
  // Writes the values in their order and flushes them.
  virtual void write(const QList<QPair<QString, QVariant>>& values) = 0;
};

// The user's native store, opened afresh for every read and write so that it
// always follows where the platform puts it.
class NativeSettingsStore final : public SettingsStore {
 public:
  QVariantMap read(const QStringList& names) const override;
  void write(const QList<QPair<QString, QVariant>>& values) override;
};

// The user's store itself, shared by the gadget and quillbox-config, opened afresh by each
// instance. On Windows the registry key is read and written through the Windows API: a text
// stands there exactly as written (Qt's settings layer would decode escapes of its own in it).
class NativeSettings {
 public:
  NativeSettings();
  // The key's full name on Windows, the file's path elsewhere.
  QString location() const;
  // Invalid when the store does not hold the name.
  QVariant value(const QString& name) const;
  bool contains(const QString& name) const;
  // In the registry a QString becomes a REG_SZ, an int, unsigned or bool a REG_DWORD and a
  // QStringList a REG_MULTI_SZ; a value of another type is refused there.
  void setValue(const QString& name, const QVariant& value);
  void remove(const QString& name);
  // Removes every value (on Windows the key itself).
  void clear();
  // Writes out what was changed; false when something could not be written.
  bool sync();
  // Why the first change that failed could not be written.
  QString errorString() const;

 private:
#ifdef Q_OS_WIN
  void failed(const QString& reason);

  QString m_error;
#else
  QSettings m_settings;
#endif
};

// A value that is absent or not of its type counts as missing. A string is no number in the
// registry (REG_SZ where a DWORD belongs); in the INI file every value is text.
std::optional<QString> settingString(const QVariant& value);
std::optional<int32_t> settingInteger(const QVariant& value);
std::optional<QString> settingString(const QVariantMap& values, const QString& name);
std::optional<int32_t> settingInteger(const QVariantMap& values, const QString& name);
