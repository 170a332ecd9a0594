// The gadget's connection to its room, as the window sees it: it reads the settings,
// runs the connection sequence and the value cycle from three timers, takes the
// user's commands and options, and announces what changed. It has no widgets.
#pragma once

#include <QObject>
#include <QPoint>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/connectionsequence.h"
#include "core/gadgetsettings.h"
#include "core/presence.h"
#include "core/roomvalues.h"
#include "core/stages.h"
#include "core/staticaddress.h"
#include "core/valuecycle.h"
#include "data/gadgetvariables.h"
#include "link/communicator.h"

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

// The values the options dialog edits: the room's and the window's preferences.
struct GadgetOptions : RoomOptions {
  bool alwaysOnTop = false;
  int32_t lcdColor = 0;
};

// The inner state tests look at; the program itself never reads it.
struct RoomProbe {
  ConnectionState state = ConnectionState::Idle;
  bool writePending = false;
  // When the last working tick began, and the last status check.
  uint32_t lastTick = 0;
  uint32_t lastStatusCheck = 0;
  int32_t readFailures = 0;
  // Whole degrees last announced for the tray icon; 0 when the application icon shows.
  int32_t trayTemperature = 0;
  int allocatedVariables = 0;
  uint32_t programId = 0;
  // The adapter the link opened.
  std::string adapterId;
  // The milliseconds each timer is armed for; empty while it is stopped.
  std::optional<int> startupTimer;
  std::optional<int> updateTimer;
  std::optional<int> presenceTimer;
};

class RoomConnection : public QObject {
  Q_OBJECT

 public:
  explicit RoomConnection(RoomEnvironment environment = {}, QObject* parent = nullptr);
  ~RoomConnection() override;

  GadgetSettings& settings() { return m_settings; }
  // Creation: reads the system values and then the user values, takes the adapter among
  // them and builds the gadget variables for the room. Returns the user values read.
  StoredUserSettings loadSettings();
  // Starts the start-up timer (100 ms, once) and the presence timer (10 s).
  void start();
  // Holds all three timers; every tick then comes from the caller.
  void stop();
  // Closes the link.
  void closeDown();
  // The adapter to save with the user values; an empty choice becomes the adapter the
  // link uses, so a default choice is remembered.
  QString adapterToSave() { return m_sequence.adapterToSave(); }

  // The start-up timer's work: the sequence begins, the update and presence timers run.
  void startUp();
  // The connection sequence starts over at the next tick.
  void beginConnecting() { m_sequence.begin(); }
  // The update timer's work: one step of the state machine (at most one a second,
  // at once with a write pending, four seconds after a failure, the first read once
  // the completed stage list was held). The timer is then armed for the next tick
  // with work, unless the timers are held.
  void tick();
  // A tick runs; it may wait for the controller while the event loop goes on.
  bool isBusy() const { return m_busy; }
  // The presence timer's work: input since the last tick, in an unlocked session, is
  // reported as presence.
  void presenceTick();

  // Changes a local value, which the next tick writes. Dropped while the link is down,
  // before the first read and for a variable the program lacks.
  void perform(Command command);

  RoomOptions options() const;
  // The options dialog's values for the room; online, the next tick writes the
  // preferences into the controller. A new adapter restarts the link.
  void applyOptions(const RoomOptions& options);

  // Reason of the last connection failure; empty once online.
  const QString& lastFailure() const { return m_sequence.lastFailure(); }
  const GadgetVariables& gadgetVariables() const { return m_values.variables(); }
  // For drawing sample values.
  GadgetVariables& gadgetVariables() { return m_values.variables(); }
  RoomProbe probe() const;

 signals:
  // The stage list to draw over the panel; the stage being tried shows while it waits.
  void stagesChanged(const StageList& stages);
  // New values were read: the panel is to be composed from gadgetVariables().
  void valuesRefreshed();
  void commandsEnabledChanged(const CommandStates& states);
  // The stage text the panel shows, and the check that failed.
  void connectionFailed(const QString& reason, const QString& cause);
  void connected();
  void trayTemperatureChanged(int32_t degrees);
  // The sequence began again: the tray shows the application icon until the next read.
  void trayTemperatureReset();
  void userNameChanged(const QString& name);
  void lightCountChanged(int32_t count);
  // A working tick is over.
  void tickEnded();

 private:
  // Arms the update timer for the next tick with work; a press arms it at once.
  void scheduleTick();

  GadgetSettings m_settings;
  std::unique_ptr<Communicator> m_communicator;
  std::function<uint32_t()> m_clock;
  ValueCycle m_values;
  ConnectionSequence m_sequence;
  QTimer* m_startupTimer;
  QTimer* m_updateTimer;
  QTimer* m_presenceTimer;
  // The timers run (start, startUp) or are held (before, and after stop).
  bool m_timersRunning = false;
  bool m_busy = false;
  uint32_t m_lastTick = 0;
};
