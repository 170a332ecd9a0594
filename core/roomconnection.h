// The gadget's connection to its room: the state machine that brings the link to
// the controller up stage by stage and keeps it, the value cycle, presence, the
// user's commands and the settings. It owns the communicator, the allocation table
// and the gadget variables, and drives itself from three timers. It has no
// widgets: it announces what changed and the window shows it.
#pragma once

#include <QObject>
#include <QPoint>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "allocationtable.h"
#include "communicator.h"
#include "connectionlog.h"
#include "gadgetvariables.h"
#include "presence.h"
#include "roomvalues.h"
#include "settingsstore.h"
#include "stages.h"
#include "staticaddress.h"

class QTimer;

// Milliseconds until the next tick has work, given the time since the last working
// tick began: the rest of the retry wait after a failure, else none with a write
// pending, else the rest of the spacing. One millisecond more, so that ten ticks span
// more than the ten seconds after which the status is checked.
uint32_t nextTickDelay(ConnectionState state, bool writePending, uint32_t elapsed);

// How long the completed stage list stays up before the panel replaces it.
constexpr uint32_t kStageHoldMs = 2000;

// What the connection takes from the world. Anything left empty is the real thing:
// the user's native store, a UDP link, the steady tick count, the system's resolver
// and the mouse cursor, and neither the system's idle time nor its lock state. Tests
// put in their own.
struct RoomEnvironment {
  std::unique_ptr<SettingsStore> settings;
  std::unique_ptr<Communicator> communicator;
  std::function<uint32_t()> clock;
  // Milliseconds, on the clock, that the completed stage list is held.
  uint32_t stageHoldMs = kStageHoldMs;
  HostResolver resolver;
  std::function<QPoint()> cursor;
  // Without it a moved cursor is the only input seen.
  std::unique_ptr<InputIdleTime> idleTime;
  // Without it the session counts as never locked.
  std::unique_ptr<SessionLock> sessionLock;
};

// The values the options dialog edits. Times are in seconds.
struct GadgetOptions {
  QString ethernetAdapterId;
  QString userName;
  int32_t vexelNad = 0;
  int32_t roomIndex = 0;
  int32_t lightCount = 0;
  int32_t presenceTime = 0;
  int32_t maxFanTime = 0;
  int32_t fanSpeedLimit = 0;
  bool bioOffsetEnable = false;
  bool alwaysOnTop = false;
  int32_t lcdColor = 0;
};

// The window position saved with the user values; each part only when stored.
struct WindowPlacement {
  std::optional<int32_t> left;
  std::optional<int32_t> top;
};

class RoomConnection : public QObject {
  Q_OBJECT

 public:
  explicit RoomConnection(RoomEnvironment environment = {}, QObject* parent = nullptr);
  ~RoomConnection() override;

  // Creation: reads the system and user values, applying each, and builds the gadget
  // variables for the room. Returns the saved window position.
  WindowPlacement loadSettings();
  // Starts the start-up timer (100 ms, once) and the presence timer (10 s).
  void start();
  // Holds all three timers; every tick then comes from the caller.
  void stop();
  // Closes the link and saves the user values with the window's position.
  void closeDown(QPoint windowPosition);
  // Writes the user values (never the system values); an empty adapter identifier is
  // first replaced by the adapter the link uses, so a default choice is remembered.
  void saveUserSettings(QPoint windowPosition);

  // The start-up timer's work: the sequence begins, the update and presence timers run.
  void startUp();
  // The connection sequence starts over at the next tick.
  void beginConnecting();
  // The update timer's work: one step of the state machine (at most one a second,
  // at once with a write pending, four seconds after a failure, the first read once
  // the completed stage list was held). The timer is then armed for the next tick
  // with work, unless the timers are held.
  void tick();
  // The presence timer's work: input since the last tick, in an unlocked session, is
  // reported as presence.
  void presenceTick();

  // Commands: each changes a local value, which the next tick writes. Dropped while
  // the link is down, before the first read and for a variable the program lacks.
  void raiseSetpoint();
  void lowerSetpoint();
  void toggleFanMax();
  void togglePower();
  void toggleLight(int light);

  GadgetOptions options() const;
  // The options dialog's values, applied in its order and saved; online, the next
  // tick writes the preferences into the controller. A new adapter restarts the link.
  void applyOptions(const GadgetOptions& options, QPoint windowPosition);
  // A new adapter restarts the link on it.
  void setEthernetAdapterId(const QString& value);
  void setAlwaysOnTop(bool value);
  // Colour theme of the panel, 0..4; other values show the default and are kept.
  void setLcdColor(int32_t value);

  ConnectionState state() const { return m_state; }
  bool isBusy() const { return m_busy; }
  bool isWritePending() const { return m_writePending; }
  uint32_t lastTick() const { return m_lastTick; }
  uint32_t lastStatusCheck() const { return m_lastStatusCheck; }
  int32_t readFailures() const { return m_readFailures; }
  // Reason of the last connection failure; empty once online.
  const QString& lastFailure() const { return m_lastFailure; }
  // Whole degrees last announced for the tray icon; 0 when the application icon shows.
  int32_t trayTemperature() const { return m_trayTemperature; }
  const GadgetVariables& gadgetVariables() const { return m_gadgetVars; }
  GadgetVariables& gadgetVariables() { return m_gadgetVars; }
  const AllocationTable& allocationTable() const { return m_vexelVars; }
  const Communicator& communicator() const { return *m_communicator; }
  const QTimer& startupTimer() const { return *m_startupTimer; }
  const QTimer& updateTimer() const { return *m_updateTimer; }
  const QTimer& presenceTimer() const { return *m_presenceTimer; }

 signals:
  // The stage list to draw over the panel; the stage being tried shows while it waits.
  void stagesChanged(const StageList& stages);
  // New values were read: the panel is to be composed from gadgetVariables().
  void valuesRefreshed();
  void commandsEnabledChanged(const CommandStates& states);
  void connectionFailed(const QString& reason);
  void connected();
  void trayTemperatureChanged(int32_t degrees);
  // The sequence began again: the tray shows the application icon until the next read.
  void trayTemperatureReset();
  void userNameChanged(const QString& name);
  void lightCountChanged(int32_t count);
  void alwaysOnTopChanged(bool onTop);
  void lcdColorChanged(int32_t index);

 private:
  bool loadSystemSettings();
  WindowPlacement loadUserSettings();
  // Started without an adapter, the gadget takes one stored since (by provisioning while a
  // stage was red) for the next attempt, instead of choosing one of its own.
  void followStoredAdapter();
  void setUserName(const QString& value);
  void setPassword(const QString& value);
  void setLightCount(int32_t value);
  void setVexelStaticIp(const QString& value);

  void fail(const QString& reason);
  // The cause of the current state's failure, for the log.
  QString failureCause() const;
  void drawStages(bool failed);
  bool loadAllocation();
  void refreshDisplay();
  void writeControllerSettings();
  void setVariable(int position, const VariantValue& value);
  void stepSetpoint(int delta);
  void toggleVariable(int position);
  // Arms the update timer for the next tick with work; a press arms it at once.
  void scheduleTick();
  // Milliseconds the completed stage list is still held; 0 when it is not.
  uint32_t stageHoldLeft() const;

  std::unique_ptr<SettingsStore> m_settings;
  std::unique_ptr<Communicator> m_communicator;
  ConnectionLog m_log;
  std::function<uint32_t()> m_clock;
  uint32_t m_stageHoldMs;
  StaticAddress m_staticAddress;
  AllocationTable m_vexelVars;
  GadgetVariables m_gadgetVars;
  QTimer* m_startupTimer;
  QTimer* m_updateTimer;
  QTimer* m_presenceTimer;
  // The timers run (start, startUp) or are held (before, and after stop).
  bool m_timersRunning = false;

  int32_t m_roomIndex = 0;
  int32_t m_vexelNad = -1;
  QString m_userName;
  int32_t m_lightCount = 4;
  QString m_password;
  QString m_vexelStaticIp;
  QString m_ethernetAdapterId;
  Preferences m_preferences;
  bool m_alwaysOnTop = false;
  int32_t m_lcdColor = 0;

  ConnectionState m_state = StateIdle;
  bool m_busy = false;
  uint32_t m_lastStatusCheck = 0;
  int32_t m_readFailures = 0;
  uint32_t m_lastTick = 0;
  bool m_writePending = false;
  int32_t m_trayTemperature = 0;
  QString m_lastFailure;
  // The completed stage list is up: the panel waits until the hold has passed.
  bool m_holdingStages = false;
  uint32_t m_stagesShownAt = 0;
  // Why the last failure happened, where the communicator cannot tell: for the log.
  QStringList m_missingSettings;
  QString m_allocationFailure;
  QString m_settingsLogged;
  // The bound values have been read since the allocation was loaded; before that they
  // hold no controller value for a command to start from.
  bool m_valuesRead = false;
  PresenceDetector m_presence;
};
