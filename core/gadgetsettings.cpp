/*
 * Maps the gadget's settings onto a SettingsStore. Each read asks the store for one group of keys
 * by name and turns the returned map into optional typed fields, and writeUser writes the whole
 * user group in one call. System values are only ever read, and readSystem also lists the required
 * keys that are absent.
 */
#include "core/gadgetsettings.h"

using namespace settingkeys;

namespace {

QStringList keyNames(std::initializer_list<SettingKey> keys) {
  QStringList names;
  for (const SettingKey& key : keys) names << key.text();
  return names;
}

}  // namespace

GadgetSettings::GadgetSettings(std::unique_ptr<SettingsStore> store)
    : m_store(store ? std::move(store) : std::make_unique<NativeSettingsStore>()) {}

StoredSystemSettings GadgetSettings::readSystem() const {
  const QVariantMap values =
      m_store->read(keyNames({kUserName, kRoomIndex, kVexelNad, kPassword, kLightCount, kVexelStaticIp}));
  StoredSystemSettings stored;
  stored.userName = settingString(values, kUserName.text());
  stored.roomIndex = settingInteger(values, kRoomIndex.text());
  stored.vexelNad = settingInteger(values, kVexelNad.text());
  stored.password = settingString(values, kPassword.text());
  stored.lightCount = settingInteger(values, kLightCount.text());
  stored.vexelStaticIp = settingString(values, kVexelStaticIp.text());
  // VexelStaticIP is left out, so an absent static address is never reported missing; the array's
  // order gives the order of the missing keys.
  const std::pair<bool, SettingKey> required[] = {{stored.userName.has_value(), kUserName},
                                                  {stored.roomIndex.has_value(), kRoomIndex},
                                                  {stored.vexelNad.has_value(), kVexelNad},
                                                  {stored.password.has_value(), kPassword},
                                                  {stored.lightCount.has_value(), kLightCount}};
  for (const auto& [present, key] : required)
    if (!present) stored.missing << key.text();
  return stored;
}

StoredUserSettings GadgetSettings::readUser() const {
  const QVariantMap values = m_store->read(keyNames({kEthernetAdapterId, kAlwaysOnTop, kLcdColor, kLeft, kTop}));
  StoredUserSettings stored;
  stored.ethernetAdapterId = settingString(values, kEthernetAdapterId.text());
  // Stored as an integer: nonzero is true, and an absent value leaves the field empty.
  if (const auto number = settingInteger(values, kAlwaysOnTop.text())) stored.alwaysOnTop = *number != 0;
  stored.lcdColor = settingInteger(values, kLcdColor.text());
  stored.left = settingInteger(values, kLeft.text());
  stored.top = settingInteger(values, kTop.text());
  return stored;
}

std::optional<QString> GadgetSettings::storedAdapter() const {
  const auto stored = settingString(m_store->read(keyNames({kEthernetAdapterId})), kEthernetAdapterId.text());
  // An empty string counts as no adapter, so followStoredAdapter never takes an empty one.
  if (!stored || stored->isEmpty()) return std::nullopt;
  return stored;
}

void GadgetSettings::writeUser(const UserSettings& values) {
  // Always-on-top goes out as 1 or 0, the integer form readUser reads back.
  m_store->write({{kEthernetAdapterId.text(), values.ethernetAdapterId},
                  {kAlwaysOnTop.text(), values.preferences.alwaysOnTop ? 1 : 0},
                  {kLcdColor.text(), values.preferences.lcdColor},
                  {kLeft.text(), values.windowPosition.x()},
                  {kTop.text(), values.windowPosition.y()}});
}
