#include "settingsstore.h"

QSettings openNativeSettings() {
#ifdef Q_OS_WIN
  // Qt would not split an application name at "/" and would fall back to other keys.
  return QSettings(QStringLiteral("HKEY_CURRENT_USER\\Software\\Molvarine\\Meridyn Gadgets\\Quillbox"),
                   QSettings::NativeFormat);
#else
  // The user's file where Qt puts it (and where QSettings::setPath moves it), read alone.
  const QString file = QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Molvarine"),
                                 QStringLiteral("Meridyn Gadgets/Quillbox"))
                           .fileName();
  return QSettings(file, QSettings::NativeFormat);
#endif
}

QVariantMap NativeSettingsStore::read(const QStringList& names) const {
  const QSettings store = openNativeSettings();
  QVariantMap values;
  for (const QString& name : names) {
    const QVariant value = store.value(name);
    if (value.isValid()) values.insert(name, value);
  }
  return values;
}

void NativeSettingsStore::write(const QList<QPair<QString, QVariant>>& values) {
  QSettings store = openNativeSettings();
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
  if (!value.isValid() || value.typeId() == QMetaType::QStringList) return std::nullopt;
#endif
  bool ok = false;
  const int number = value.toInt(&ok);
  if (!ok) return std::nullopt;
  return number;
}

std::optional<QString> settingString(const QVariantMap& values, const QString& name) {
  return settingString(values.value(name));
}

std::optional<int32_t> settingInteger(const QVariantMap& values, const QString& name) {
  return settingInteger(values.value(name));
}
