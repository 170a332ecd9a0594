/*
 * Drives the room link from three Qt timers. A start-up timer begins the connection sequence once;
 * a single-shot update timer runs one sequence step per tick and is rearmed by scheduleTick for
 * the moment the next tick has work; a periodic presence timer feeds input checks to the value
 * cycle. The sequence and the value cycle share the communicator and the clock built here, and
 * their signals are forwarded unchanged. m_busy and m_timersRunning gate every rearm, so neither a
 * tick in progress nor stopped timers start another.
 */
#include "core/roomconnection.h"

#include <QCursor>
#include <QTimer>

#include "link/tickcount.h"

namespace {

constexpr uint32_t kTickSpacingMs = 1000;
constexpr uint32_t kRetryWaitMs = 4000;
// The first tick, and a lookup of the controller's name, keep the pace of a 100 ms poll.
constexpr int kPollMs = 100;

// Runs its action however the tick ends.
class OnExit {
 public:
  explicit OnExit(std::function<void()> action) : m_action(std::move(action)) {}
  ~OnExit() { m_action(); }
  OnExit(const OnExit&) = delete;
  OnExit& operator=(const OnExit&) = delete;

 private:
  std::function<void()> m_action;
};

// Clears the busy flag however the tick ends.
class BusyGuard {
 public:
  // Sets the flag on entry, so a tick re-entered through the event loop sees it and returns.
  explicit BusyGuard(bool& busy) : m_busy(busy) { m_busy = true; }
  ~BusyGuard() { m_busy = false; }
  BusyGuard(const BusyGuard&) = delete;
  BusyGuard& operator=(const BusyGuard&) = delete;

 private:
  bool& m_busy;
};

QTimer* makeTimer(QObject* owner, int intervalMs) {
  auto* timer = new QTimer(owner);
  timer->setInterval(intervalMs);
  return timer;
}

std::optional<int> armedFor(const QTimer& timer) {
  return timer.isActive() ? std::optional<int>(timer.interval()) : std::nullopt;
}

}  // namespace

// Outside ErrorWait, with no write pending and 400 ms elapsed, wait is 1001 and the delay 601; in
// ErrorWait after 4500 ms the delay is 0.
uint32_t nextTickDelay(ConnectionState state, bool writePending, uint32_t elapsed) {
  // The same conditions as the start of a tick: a pending write does not cut the retry wait short.
  const bool retrying = state == ConnectionState::ErrorWait;
  if (writePending && !retrying) return 0;
  const uint32_t wait = (retrying ? kRetryWaitMs : kTickSpacingMs) + 1;
  return elapsed >= wait ? 0 : wait - elapsed;
}

// Members initialise in declaration order: m_communicator and m_clock come before m_values and
// m_sequence, which are built from them, so reordering the header's fields would hand those two
// unset members.
RoomConnection::RoomConnection(RoomEnvironment environment, QObject* parent)
    : QObject(parent),
      m_settings(std::move(environment.settings)),
      m_communicator(environment.communicator ? std::move(environment.communicator) : std::make_unique<Communicator>()),
      m_clock(environment.clock ? std::move(environment.clock) : tickCount),
      m_values(
          *m_communicator, std::move(environment.idleTime), std::move(environment.sessionLock),
          environment.cursor ? std::move(environment.cursor) : [] { return QCursor::pos(); }, m_clock),
      m_sequence(*m_communicator, m_settings, m_values, m_clock, environment.stageHoldMs,
                 environment.resolver ? std::move(environment.resolver) : systemResolver()),
      m_startupTimer(makeTimer(this, 100)),
      m_updateTimer(makeTimer(this, kPollMs)),
      m_presenceTimer(makeTimer(this, PresenceDetector::kIntervalMs)) {
  // Armed for the moment the next tick has work, instead of polling.
  m_updateTimer->setSingleShot(true);
  m_updateTimer->setTimerType(Qt::PreciseTimer);
  connect(m_startupTimer, &QTimer::timeout, this, &RoomConnection::startUp);
  connect(m_updateTimer, &QTimer::timeout, this, &RoomConnection::tick);
  connect(m_presenceTimer, &QTimer::timeout, this, &RoomConnection::presenceTick);

  connect(&m_sequence, &ConnectionSequence::stagesChanged, this, &RoomConnection::stagesChanged);
  connect(&m_sequence, &ConnectionSequence::commandsEnabledChanged, this, &RoomConnection::commandsEnabledChanged);
  connect(&m_sequence, &ConnectionSequence::connectionFailed, this, &RoomConnection::connectionFailed);
  connect(&m_sequence, &ConnectionSequence::connected, this, &RoomConnection::connected);
  connect(&m_sequence, &ConnectionSequence::userNameChanged, this, &RoomConnection::userNameChanged);
  connect(&m_sequence, &ConnectionSequence::lightCountChanged, this, &RoomConnection::lightCountChanged);
  connect(&m_values, &ValueCycle::valuesRefreshed, this, &RoomConnection::valuesRefreshed);
  // Both the sequence and the value cycle report command states through this one signal, so
  // receivers see whichever changed last.
  connect(&m_values, &ValueCycle::commandsEnabledChanged, this, &RoomConnection::commandsEnabledChanged);
  connect(&m_values, &ValueCycle::trayTemperatureChanged, this, &RoomConnection::trayTemperatureChanged);
  connect(&m_values, &ValueCycle::trayTemperatureReset, this, &RoomConnection::trayTemperatureReset);
}

RoomConnection::~RoomConnection() = default;

StoredUserSettings RoomConnection::loadSettings() {
  // The system settings are loaded first, since the room index used to build the variables and the
  // user name come from them.
  m_sequence.loadSettings();
  const StoredUserSettings user = m_settings.readUser();
  if (user.ethernetAdapterId) m_sequence.setEthernetAdapterId(*user.ethernetAdapterId);
  m_values.createVariables(m_sequence.systemSettings().roomIndex);
  emit userNameChanged(m_sequence.systemSettings().userName);
  return user;
}

void RoomConnection::start() {
  // Only the start-up and presence timers start here; the update timer first runs from startUp.
  m_timersRunning = true;
  m_startupTimer->start();
  m_presenceTimer->start();
}

void RoomConnection::stop() {
  m_timersRunning = false;
  m_startupTimer->stop();
  m_updateTimer->stop();
  m_presenceTimer->stop();
}

void RoomConnection::closeDown() { m_sequence.closeDown(); }

RoomOptions RoomConnection::options() const {
  const SystemSettings& system = m_sequence.systemSettings();
  const Preferences& preferences = m_values.preferences();
  return {m_sequence.ethernetAdapterId(),
          system.userName,
          system.vexelNad,
          system.roomIndex,
          system.lightCount,
          preferences.presenceTime,
          preferences.maxFanTime,
          preferences.fanSpeedLimit,
          preferences.bioOffsetEnable};
}

void RoomConnection::applyOptions(const RoomOptions& options) {
  m_values.setPreferences({options.presenceTime, options.maxFanTime, options.fanSpeedLimit, options.bioOffsetEnable});
  m_sequence.takeOptions(options);
  // A restart during the retry wait no longer waits for it.
  scheduleTick();
}

void RoomConnection::startUp() {
  // Set here as well, so calling startUp directly without start still lets ticks reschedule;
  // stopping the start-up timer makes it fire only once.
  m_timersRunning = true;
  m_startupTimer->stop();
  beginConnecting();
  m_updateTimer->start(kPollMs);
  m_presenceTimer->start();
}

void RoomConnection::scheduleTick() {
  const ConnectionState state = m_sequence.state();
  // A tick in progress rearms when it ends, and in the Idle state the update timer is left
  // unarmed.
  if (!m_timersRunning || m_busy || state == ConnectionState::Idle) return;
  if (m_sequence.waitsForLookup()) {
    m_updateTimer->start(kPollMs);
    return;
  }
  // A held stage list arms the timer for exactly the hold left, for example 1200 ms of a 2000 ms
  // hold.
  if (const uint32_t left = m_sequence.stageHoldLeft()) {
    m_updateTimer->start(static_cast<int>(left));
    return;
  }
  m_updateTimer->start(
      static_cast<int>(nextTickDelay(state, m_values.isWritePending(), tickDiff(m_clock(), m_lastTick))));
}

void RoomConnection::tick() {
  // A tick that finds another running leaves the timer to that one.
  if (m_busy) return;
  // Declared outside the BusyGuard's block, so it runs after m_busy is cleared; otherwise
  // scheduleTick would see the tick still busy and arm nothing.
  const OnExit next([this] { scheduleTick(); });
  // While the controller's name is looked up the ticks return at once and the window goes
  // on; the completed stage list stays up while the event loop runs on.
  if (m_sequence.waitsForLookup() || m_sequence.stageHoldLeft() > 0) return;
  m_sequence.endStageHold();
  const uint32_t now = m_clock();
  const uint32_t elapsed = tickDiff(now, m_lastTick);
  // In ErrorWait a pending write also waits out the four seconds; in any other state it lifts the
  // one-second spacing.
  if (m_sequence.state() == ConnectionState::ErrorWait && elapsed < kRetryWaitMs) return;
  if (elapsed < kTickSpacingMs && !m_values.isWritePending()) return;
  {
    const BusyGuard busy(m_busy);
    // Stamped before the run, so the spacing counts from when a working tick began, however long
    // the run waits for the controller.
    m_lastTick = now;
    m_sequence.run(now);
  }
  // Emitted after the guard's block, so isBusy() is already false for its receivers.
  emit tickEnded();
}

void RoomConnection::presenceTick() {
  if (m_values.checkPresence(m_sequence.isLinkUp())) scheduleTick();
}

void RoomConnection::perform(Command command) {
  // A command is passed on only with the link up, and the timer is rearmed only when the value
  // cycle accepts it.
  if (m_sequence.isLinkUp() && m_values.perform(command)) scheduleTick();
}

RoomProbe RoomConnection::probe() const {
  RoomProbe probe;
  probe.state = m_sequence.state();
  probe.writePending = m_values.isWritePending();
  probe.lastTick = m_lastTick;
  probe.lastStatusCheck = m_values.lastStatusCheck();
  probe.readFailures = m_values.readFailures();
  probe.trayTemperature = m_values.trayTemperature();
  probe.allocatedVariables = m_values.allocationTable().count();
  probe.programId = m_communicator->programId();
  probe.adapterId = m_communicator->adapter().adapterId;
  // A stopped timer reads as empty, so a test can tell it from one armed for 0 ms.
  probe.startupTimer = armedFor(*m_startupTimer);
  probe.updateTimer = armedFor(*m_updateTimer);
  probe.presenceTimer = armedFor(*m_presenceTimer);
  return probe;
}
