#include "uSettingsStore.h"

#include <QVariant>

QSettings settingsStore() {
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

// (An INI text with an unquoted comma reads as a list, which is no string.)
bool readString(const QSettings& store, const QString& name, QString& value) {
  const QVariant v = store.value(name);
  if (v.typeId() != QMetaType::QString) return false;
  value = v.toString();
  return true;
}

bool readInteger(const QSettings& store, const QString& name, int32_t& value) {
  const QVariant v = store.value(name);
#ifdef Q_OS_WIN
  // Only a REG_DWORD is a 32-bit integer.
  if (v.typeId() != QMetaType::Int && v.typeId() != QMetaType::UInt) return false;
#else
  if (!v.isValid() || v.typeId() == QMetaType::QStringList) return false;
#endif
  bool ok = false;
  const int number = v.toInt(&ok);
  if (!ok) return false;
  value = number;
  return true;
}
