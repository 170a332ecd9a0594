// The gadget's settings: every key with its type, the defaults, and the two groups the
// gadget reads and writes. The system values are provisioned (quillbox-config writes
// them, the gadget only reads them); the user values are the gadget's own, written
// together at close-down and after the options dialog.
#pragma once

#include <QPoint>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>

#include "core/settingsstore.h"

enum class SettingType { Text, Integer };

struct SettingKey {
  const char* name;
  SettingType type;

  QString text() const { return QLatin1String(name); }
};

namespace settingkeys {
// System values.
inline constexpr SettingKey kUserName{"UserName", SettingType::Text};
inline constexpr SettingKey kRoomIndex{"RoomIndex", SettingType::Integer};
inline constexpr SettingKey kVexelNad{"VexelNad", SettingType::Integer};
inline constexpr SettingKey kPassword{"Password", SettingType::Text};
inline constexpr SettingKey kLightCount{"LightCount", SettingType::Integer};
inline constexpr SettingKey kVexelStaticIp{"VexelStaticIP", SettingType::Text};
// User values.
inline constexpr SettingKey kEthernetAdapterId{"EthernetAdapterID", SettingType::Text};
inline constexpr SettingKey kAlwaysOnTop{"AlwaysOnTop", SettingType::Integer};
inline constexpr SettingKey kLcdColor{"LCDColor", SettingType::Integer};
inline constexpr SettingKey kLeft{"Left", SettingType::Integer};
inline constexpr SettingKey kTop{"Top", SettingType::Integer};
}  // namespace settingkeys

// The system values in use; each default stands until the store holds the value.
struct SystemSettings {
  QString userName;
  int32_t roomIndex = 0;
  int32_t vexelNad = -1;
  QString password;
  int32_t lightCount = 4;
  // Empty: the controller is located by broadcast.
  QString vexelStaticIp;
};

// The system values as one look at the store found them; absent or of the wrong type, a
// value is empty. Every one but the static address is required.
struct StoredSystemSettings {
  std::optional<QString> userName;
  std::optional<int32_t> roomIndex;
  std::optional<int32_t> vexelNad;
  std::optional<QString> password;
  std::optional<int32_t> lightCount;
  std::optional<QString> vexelStaticIp;
  // The keys of the required values missing, in key order.
  QStringList missing;
};

// The user values as the store holds them.
struct StoredUserSettings {
  std::optional<QString> ethernetAdapterId;
  std::optional<bool> alwaysOnTop;
  std::optional<int32_t> lcdColor;
  std::optional<int32_t> left;
  std::optional<int32_t> top;
};

// The window's preferences among the user values.
struct WindowPreferences {
  bool alwaysOnTop = false;
  // Colour theme of the panel, 0..4; other values show the default and are kept.
  int32_t lcdColor = 0;
};

// The user values to write: the adapter chosen, and the window's preferences and position.
struct UserSettings {
  QString ethernetAdapterId;
  WindowPreferences preferences;
  QPoint windowPosition;
};

class GadgetSettings {
 public:
  // Without a store, the user's native one.
  explicit GadgetSettings(std::unique_ptr<SettingsStore> store = nullptr);

  StoredSystemSettings readSystem() const;
  StoredUserSettings readUser() const;
  // The adapter stored now, when the store holds a non-empty one.
  std::optional<QString> storedAdapter() const;
  // Writes every user value, never a system value.
  void writeUser(const UserSettings& values);

 private:
  std::unique_ptr<SettingsStore> m_store;
};
