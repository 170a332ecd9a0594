/*
 * Reads and writes the gadget's settings in the user's native store. On Windows, NativeSettings
 * opens the registry key afresh on every call and writes each value by its type. It keeps only the
 * first failure for sync() and errorString(). Elsewhere it wraps one QSettings on the user's file.
 * NativeSettingsStore opens a new NativeSettings for each read or write, and the settingString and
 * settingInteger helpers turn a stored value into an optional of the expected type.
 */
#include "core/settingsstore.h"

#ifdef Q_OS_WIN

#include "core/registrykey.h"

namespace {

const QString kKeyPath = QStringLiteral("Software\\Molvarine\\Meridyn Gadgets\\Quillbox");

}  // namespace

NativeSettings::NativeSettings() = default;

QString NativeSettings::location() const { return QStringLiteral("\\HKEY_CURRENT_USER\\") + kKeyPath; }

// Each call opens the key anew, so a value another instance wrote is seen at once.
QVariant NativeSettings::value(const QString& name) const { return RegistryKey::open(kKeyPath).value(name); }

bool NativeSettings::contains(const QString& name) const { return RegistryKey::open(kKeyPath).contains(name); }

void NativeSettings::setValue(const QString& name, const QVariant& value) {
  RegistryKey key = RegistryKey::create(kKeyPath);
  bool written = false;
  switch (value.typeId()) {
    case QMetaType::QString: written = key.setText(name, value.toString()); break;
    case QMetaType::Int:
    case QMetaType::UInt:
    // A bool goes in as 0 or 1 through toUInt.
    case QMetaType::Bool:
      // A negative int (a window left of the main screen) is kept as its two's complement.
      written = key.setNumber(name, value.toUInt());
      break;
    case QMetaType::QStringList: written = key.setTexts(name, value.toStringList()); break;
    default:
      // A refused type, a QByteArray for example, is recorded as a failure, and nothing is
      // written.
      failed(QStringLiteral("%1 is of a type the registry does not hold (%2)").arg(name, value.typeName()));
      return;
  }
  // When a write fails, the key's own message becomes the recorded reason.
  if (!written) failed(key.errorString());
}

void NativeSettings::remove(const QString& name) {
  // An absent name is left alone without opening the key for writing, so removing it is no
  // failure.
  if (!contains(name)) return;
  RegistryKey key = RegistryKey::create(kKeyPath);
  if (!key.remove(name)) failed(key.errorString());
}

void NativeSettings::clear() {
  if (const auto error = RegistryKey::removeTree(kKeyPath)) failed(*error);
}

// Nothing is buffered on Windows because each call above already wrote its change. sync only
// reports whether any of those writes failed since this instance was made.
bool NativeSettings::sync() { return m_error.isEmpty(); }

QString NativeSettings::errorString() const { return m_error; }

void NativeSettings::failed(const QString& reason) {
  // Only the first reason is kept, so errorString names the earliest failure.
  if (m_error.isEmpty()) m_error = reason;
}

#else

namespace {

// The user's file where Qt puts it (and where QSettings::setPath moves it), read alone.
QString userFile() {
  // A throwaway QSettings only yields the path. The store itself is then opened on that one file.
  return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Molvarine"),
                   QStringLiteral("Meridyn Gadgets/Quillbox"))
      .fileName();
}

}  // namespace

// Opening by file name skips the fallback scopes that QSettings searches when it is given an
// organisation and an application.
NativeSettings::NativeSettings() : m_settings(userFile(), QSettings::NativeFormat) {}

QString NativeSettings::location() const { return m_settings.fileName(); }

QVariant NativeSettings::value(const QString& name) const { return m_settings.value(name); }

bool NativeSettings::contains(const QString& name) const { return m_settings.contains(name); }

void NativeSettings::setValue(const QString& name, const QVariant& value) { m_settings.setValue(name, value); }

void NativeSettings::remove(const QString& name) { m_settings.remove(name); }

void NativeSettings::clear() { m_settings.clear(); }

bool NativeSettings::sync() {
  m_settings.sync();
  // sync writes pending changes and rereads the file. Its status then tells whether that worked.
  return m_settings.status() == QSettings::NoError;
}

QString NativeSettings::errorString() const {
  switch (m_settings.status()) {
    case QSettings::NoError: return {};
    case QSettings::AccessError: return QStringLiteral("the file or a folder on its path cannot be written");
    case QSettings::FormatError: return QStringLiteral("the file is not in the settings format");
  }
  // Reached only for a status value outside the three handled.
  return {};
}

#endif

// A name whose value is invalid, that is not held, is left out of the map rather than stored as an
// invalid entry.
QVariantMap NativeSettingsStore::read(const QStringList& names) const {
  const NativeSettings store;
  QVariantMap values;
  for (const QString& name : names) {
    const QVariant value = store.value(name);
    if (value.isValid()) values.insert(name, value);
  }
  return values;
}

void NativeSettingsStore::write(const QList<QPair<QString, QVariant>>& values) {
  NativeSettings store;
  // Values are set in the list's order, so a name given twice ends with its last value.
  for (const auto& [name, value] : values) store.setValue(name, value);
  store.sync();
}

// (An INI text with an unquoted comma reads as a list, which is no string.)
std::optional<QString> settingString(const QVariant& value) {
  if (value.typeId() != QMetaType::QString) return std::nullopt;
  return value.toString();
}

std::optional<int32_t> settingInteger(const QVariant& value) {
#ifdef Q_OS_WIN
  // Only a REG_DWORD is a 32-bit integer.
  if (value.typeId() != QMetaType::Int && value.typeId() != QMetaType::UInt) return std::nullopt;
#else
  // In the INI file values come back as text, so the number is parsed from it: "42" gives 42,
  // while "4x" fails toInt and counts as missing.
  if (!value.isValid() || value.typeId() == QMetaType::QStringList) return std::nullopt;
#endif
  bool ok = false;
  const int number = value.toInt(&ok);
  if (!ok) return std::nullopt;
  return number;
}

// An absent name gives an invalid QVariant, which both helpers treat as missing.
std::optional<QString> settingString(const QVariantMap& values, const QString& name) {
  return settingString(values.value(name));
}

std::optional<int32_t> settingInteger(const QVariantMap& values, const QString& name) {
  return settingInteger(values.value(name));
}
