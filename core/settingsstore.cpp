#include "settingsstore.h"

#include <QSettings>

namespace {

QSettings nativeStore() {
  return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Molvarine"),
                   QStringLiteral("Meridyn Gadgets/Quillbox"));
}

}  // namespace

QVariantMap NativeSettingsStore::read(const QStringList& names) const {
  const QSettings store = nativeStore();
  QVariantMap values;
  for (const QString& name : names) {
    const QVariant value = store.value(name);
    if (value.isValid()) values.insert(name, value);
  }
  return values;
}

void NativeSettingsStore::write(const QList<QPair<QString, QVariant>>& values) {
  QSettings store = nativeStore();
  for (const auto& [name, value] : values) store.setValue(name, value);
  store.sync();
}

std::optional<QString> settingString(const QVariantMap& values, const QString& name) {
  const QVariant v = values.value(name);
  if (v.typeId() != QMetaType::QString) return std::nullopt;
  return v.toString();
}

std::optional<int32_t> settingInteger(const QVariantMap& values, const QString& name) {
  const QVariant v = values.value(name);
  if (!v.isValid() || v.typeId() == QMetaType::QStringList) return std::nullopt;
  bool ok = false;
  const int number = v.toInt(&ok);
  if (!ok) return std::nullopt;
  return number;
}
