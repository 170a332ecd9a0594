#include "roomconnection.h"

#include <QCursor>
#include <QTimer>

#include <exception>

#include "allocationloading.h"
#include "communicator.h"
#include "logcategories.h"
#include "ovibus.h"
#include "settingslog.h"
#include "tickcount.h"

namespace {

constexpr uint32_t kTickSpacingMs = 1000;
constexpr uint32_t kRetryWaitMs = 4000;
constexpr uint32_t kStatusCheckMs = 10000;
constexpr int32_t kMaxReadFailures = 5;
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
  explicit BusyGuard(bool& busy) : m_busy(busy) { m_busy = true; }
  ~BusyGuard() { m_busy = false; }
  BusyGuard(const BusyGuard&) = delete;
  BusyGuard& operator=(const BusyGuard&) = delete;

 private:
  bool& m_busy;
};

// A stage operation that raises counts as a failed stage.
template <typename Operation>
bool succeeds(Operation&& operation) {
  try {
    return static_cast<bool>(operation());
  } catch (...) {
    return false;
  }
}

QTimer* makeTimer(QObject* owner, int intervalMs) {
  auto* timer = new QTimer(owner);
  timer->setInterval(intervalMs);
  return timer;
}

}  // namespace

uint32_t nextTickDelay(ConnectionState state, bool writePending, uint32_t elapsed) {
  // The same conditions as the start of a tick: a pending write does not cut the retry wait short.
  if (writePending && state != StateErrorWait) return 0;
  const uint32_t wait = (state == StateErrorWait ? kRetryWaitMs : kTickSpacingMs) + 1;
  return elapsed >= wait ? 0 : wait - elapsed;
}

RoomConnection::RoomConnection(RoomEnvironment environment, QObject* parent)
    : QObject(parent),
      m_settings(environment.settings ? std::move(environment.settings) : std::make_unique<NativeSettingsStore>()),
      m_communicator(environment.communicator ? std::move(environment.communicator)
                                              : std::make_unique<Communicator>()),
      m_log(*m_communicator),
      m_clock(environment.clock ? std::move(environment.clock) : tickCount),
      m_stageHoldMs(environment.stageHoldMs),
      m_staticAddress(environment.resolver ? std::move(environment.resolver) : systemResolver(), this),
      m_startupTimer(makeTimer(this, 100)),
      m_updateTimer(makeTimer(this, kPollMs)),
      m_presenceTimer(makeTimer(this, PresenceDetector::kIntervalMs)),
      m_presence(std::move(environment.idleTime), std::move(environment.sessionLock),
                 environment.cursor ? std::move(environment.cursor) : [] { return QCursor::pos(); }, m_clock) {
  // Armed for the moment the next tick has work, instead of polling.
  m_updateTimer->setSingleShot(true);
  m_updateTimer->setTimerType(Qt::PreciseTimer);
  connect(m_startupTimer, &QTimer::timeout, this, &RoomConnection::startUp);
  connect(m_updateTimer, &QTimer::timeout, this, &RoomConnection::tick);
  connect(m_presenceTimer, &QTimer::timeout, this, &RoomConnection::presenceTick);
  connect(this, &RoomConnection::connected, this, [this] { m_log.online(m_clock()); });
}

RoomConnection::~RoomConnection() = default;

WindowPlacement RoomConnection::loadSettings() {
  const WindowPlacement placement = loadUserSettings();
  createGadgetVariables(m_gadgetVars, m_roomIndex);
  emit userNameChanged(m_userName);
  return placement;
}

void RoomConnection::start() {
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

void RoomConnection::closeDown(QPoint windowPosition) {
  m_log.countersAtEnd();
  m_communicator->closeSocket();
  saveUserSettings(windowPosition);
}

// Settings

bool RoomConnection::loadSystemSettings() {
  const QVariantMap values =
      m_settings->read({QStringLiteral("UserName"), QStringLiteral("RoomIndex"), QStringLiteral("VexelNad"),
                        QStringLiteral("Password"), QStringLiteral("LightCount"), QStringLiteral("VexelStaticIP")});
  QStringList missing;
  if (const auto text = settingString(values, QStringLiteral("UserName")))
    setUserName(*text);
  else
    missing << QStringLiteral("UserName");
  if (const auto number = settingInteger(values, QStringLiteral("RoomIndex")))
    m_roomIndex = *number;
  else
    missing << QStringLiteral("RoomIndex");
  if (const auto number = settingInteger(values, QStringLiteral("VexelNad")))
    m_vexelNad = *number;
  else
    missing << QStringLiteral("VexelNad");
  if (const auto text = settingString(values, QStringLiteral("Password")))
    setPassword(*text);
  else
    missing << QStringLiteral("Password");
  if (const auto number = settingInteger(values, QStringLiteral("LightCount")))
    setLightCount(*number);
  else
    missing << QStringLiteral("LightCount");
  if (const auto text = settingString(values, QStringLiteral("VexelStaticIP"))) setVexelStaticIp(*text);
  // Read at every attempt: logged at start and when an administrator changed them.
  const QString text = systemSettingsText(options(), m_vexelStaticIp, !m_password.isEmpty(), missing);
  if (text != m_settingsLogged) {
    m_settingsLogged = text;
    qCInfo(lcSettings).noquote() << text;
  }
  m_missingSettings = missing;
  return missing.isEmpty();
}

WindowPlacement RoomConnection::loadUserSettings() {
  loadSystemSettings();
  const QVariantMap values =
      m_settings->read({QStringLiteral("EthernetAdapterID"), QStringLiteral("AlwaysOnTop"), QStringLiteral("LCDColor"),
                        QStringLiteral("Left"), QStringLiteral("Top")});
  if (const auto text = settingString(values, QStringLiteral("EthernetAdapterID"))) setEthernetAdapterId(*text);
  if (const auto number = settingInteger(values, QStringLiteral("AlwaysOnTop"))) setAlwaysOnTop(*number != 0);
  if (const auto number = settingInteger(values, QStringLiteral("LCDColor"))) setLcdColor(*number);
  return {settingInteger(values, QStringLiteral("Left")), settingInteger(values, QStringLiteral("Top"))};
}

void RoomConnection::followStoredAdapter() {
  if (!m_ethernetAdapterId.isEmpty()) return;
  const QVariantMap values = m_settings->read({QStringLiteral("EthernetAdapterID")});
  const auto stored = settingString(values, QStringLiteral("EthernetAdapterID"));
  if (stored && !stored->isEmpty()) m_ethernetAdapterId = *stored;
}

void RoomConnection::saveUserSettings(QPoint windowPosition) {
  if (m_ethernetAdapterId.isEmpty()) m_ethernetAdapterId = QString::fromStdString(m_communicator->adapter().adapterId);
  m_settings->write({{QStringLiteral("EthernetAdapterID"), m_ethernetAdapterId},
                     {QStringLiteral("AlwaysOnTop"), m_alwaysOnTop ? 1 : 0},
                     {QStringLiteral("LCDColor"), m_lcdColor},
                     {QStringLiteral("Left"), windowPosition.x()},
                     {QStringLiteral("Top"), windowPosition.y()}});
}

void RoomConnection::setUserName(const QString& value) {
  m_userName = value;
  emit userNameChanged(value);
}

void RoomConnection::setPassword(const QString& value) {
  m_password = value;
  // The link hashes one byte per character.
  m_communicator->setPasswordHash(passwordHash(value.toLatin1().toStdString()));
}

void RoomConnection::setLightCount(int32_t value) {
  if (value == m_lightCount) return;
  m_lightCount = value;
  emit lightCountChanged(value);
}

void RoomConnection::setVexelStaticIp(const QString& value) {
  m_vexelStaticIp = value;
  if (const auto target = m_staticAddress.target(value)) m_communicator->setTargetAddress(*target);
  // Settings are read at creation and in the registry stage itself; forcing a
  // restart there would hide which stage failed (no stage would turn red).
  if (m_state > StateRegistry) m_state = StateBegin;
}

void RoomConnection::setEthernetAdapterId(const QString& value) {
  if (value == m_ethernetAdapterId) return;
  m_ethernetAdapterId = value;
  if (m_state > StateBegin) {
    m_state = StateBegin;
    m_log.restarting(QStringLiteral("the adapter setting changed"), m_clock());
  }
}

void RoomConnection::setAlwaysOnTop(bool value) {
  m_alwaysOnTop = value;
  emit alwaysOnTopChanged(value);
}

void RoomConnection::setLcdColor(int32_t value) {
  if (value == m_lcdColor) return;
  m_lcdColor = value;
  emit lcdColorChanged(value);
}

GadgetOptions RoomConnection::options() const {
  return {m_ethernetAdapterId,          m_userName,
          m_vexelNad,                   m_roomIndex,
          m_lightCount,                 m_preferences.presenceTime,
          m_preferences.maxFanTime,     m_preferences.fanSpeedLimit,
          m_preferences.bioOffsetEnable, m_alwaysOnTop,
          m_lcdColor};
}

void RoomConnection::applyOptions(const GadgetOptions& options, QPoint windowPosition) {
  const QString changes = optionChangesText(this->options(), options);
  if (changes.isEmpty())
    qCInfo(lcSettings) << "Options confirmed without changes";
  else
    qCInfo(lcSettings).noquote() << QStringLiteral("Options changed: ") + changes;
  setEthernetAdapterId(options.ethernetAdapterId);
  setUserName(options.userName);
  m_vexelNad = options.vexelNad;
  m_roomIndex = options.roomIndex;
  setLightCount(options.lightCount);
  m_preferences = {options.presenceTime, options.maxFanTime, options.fanSpeedLimit, options.bioOffsetEnable};
  setAlwaysOnTop(options.alwaysOnTop);
  setLcdColor(options.lcdColor);
  saveUserSettings(windowPosition);
  // Online, the next tick writes the preferences into the controller.
  if (m_state == StateOnline) m_state = StateWriteSettings;
  // A restart during the retry wait no longer waits for it.
  scheduleTick();
}

// Connection state machine

void RoomConnection::startUp() {
  m_timersRunning = true;
  m_startupTimer->stop();
  beginConnecting();
  m_updateTimer->start(kPollMs);
  m_presenceTimer->start();
}

void RoomConnection::scheduleTick() {
  if (!m_timersRunning || m_busy || m_state == StateIdle) return;
  if (m_state == StateRegistry && m_staticAddress.pending()) {
    m_updateTimer->start(kPollMs);
    return;
  }
  if (const uint32_t left = stageHoldLeft()) {
    m_updateTimer->start(static_cast<int>(left));
    return;
  }
  m_updateTimer->start(static_cast<int>(nextTickDelay(m_state, m_writePending, tickDiff(m_clock(), m_lastTick))));
}

uint32_t RoomConnection::stageHoldLeft() const {
  if (!m_holdingStages || m_state != StateOnline) return 0;
  const uint32_t held = tickDiff(m_clock(), m_stagesShownAt);
  return held >= m_stageHoldMs ? 0 : m_stageHoldMs - held;
}

void RoomConnection::beginConnecting() { m_state = StateBegin; }

void RoomConnection::tick() {
  // A tick that finds another running leaves the timer to that one.
  if (m_busy) return;
  const OnExit next([this] { scheduleTick(); });
  // The registry stage waits for the controller's name to be looked up; meanwhile
  // the ticks return at once and the window goes on.
  if (m_state == StateRegistry && m_staticAddress.pending()) return;
  // The completed stage list stays up while the event loop runs on.
  if (stageHoldLeft() > 0) return;
  m_holdingStages = false;
  const uint32_t now = m_clock();
  const uint32_t elapsed = tickDiff(now, m_lastTick);
  if (m_state == StateErrorWait && elapsed < kRetryWaitMs) return;
  if (elapsed < kTickSpacingMs && !m_writePending) return;
  const BusyGuard busy(m_busy);
  m_lastTick = now;
  m_log.tick(now);

  if (m_state == StateErrorWait) m_state = StateBegin;
  if (m_state == StateBegin) {
    drawStages(false);
    m_state = StateRegistry;
  }
  if (m_state == StateRegistry) {
    drawStages(false);
    emit commandsEnabledChanged(kNoCommands);
    followStoredAdapter();
    if (!succeeds([this] { return loadSystemSettings(); }))
      fail(QStringLiteral("Cannot read registry!"));
    else if (!m_staticAddress.pending())
      m_state = StateNetwork;
  }
  if (m_state == StateNetwork) {
    drawStages(false);
    emit commandsEnabledChanged(kNoCommands);
    m_communicator->setNad(m_vexelNad);
    if (succeeds([this] { return m_communicator->openSocket(m_ethernetAdapterId.toStdString()); })) {
      m_log.adapterOpened(m_ethernetAdapterId);
      m_state = StateConnect;
    } else {
      fail(QStringLiteral("Cannot open socket!"));
    }
  }
  if (m_state == StateConnect) {
    drawStages(false);
    emit commandsEnabledChanged(kNoCommands);
    if (succeeds([this] { return m_communicator->locateController(); })) {
      m_log.controllerFound(m_vexelStaticIp);
      m_state = StateProgram;
    } else {
      fail(QStringLiteral("PLC not responding!"));
    }
  }
  if (m_state == StateProgram) {
    drawStages(false);
    emit commandsEnabledChanged(kNoCommands);
    if (succeeds([this] { return m_communicator->hasProgram(); }))
      m_state = StateAllocation;
    else
      fail(QStringLiteral("PLC has no program!"));
  }
  if (m_state == StateAllocation) {
    drawStages(false);
    emit commandsEnabledChanged(kNoCommands);
    if (succeeds([this] { return loadAllocation(); }))
      m_state = StateRunning;
    else
      fail(QStringLiteral("ALC data not found!"));
  }
  if (m_state == StateRunning) {
    drawStages(false);
    if (succeeds([this] { return m_communicator->isRunning(); })) {
      emit commandsEnabledChanged(boundCommandStates(m_gadgetVars));
      m_state = StatePassword;
    } else {
      fail(QStringLiteral("PLC not running!"));
    }
  }
  if (m_state == StatePassword) {
    drawStages(false);
    emit commandsEnabledChanged(kNoCommands);
    if (succeeds([this] { return m_communicator->writeBlock(0, 0, nullptr); })) {
      m_state = StateOnline;
      m_lastFailure.clear();
      emit connected();
      drawStages(false);
      if (stageHoldLeft() > 0) return;
    } else {
      fail(QStringLiteral("Unable to write to PLC!"));
    }
  }
  if (m_state == StateWriteSettings) {
    writeControllerSettings();
    m_state = StateOnline;
  }
  if (m_state == StateOnline) {
    if (m_writePending) {
      // Cleared before the write: a press while the write waits for its reply
      // marks its variable anew and must make the next tick write again.
      m_writePending = false;
      succeeds([this] { return writePendingValues(*m_communicator, m_gadgetVars); });
    }
    if (succeeds([this] { return readBoundValues(*m_communicator, m_gadgetVars); })) {
      m_valuesRead = true;
      m_readFailures = 0;
      refreshDisplay();
    } else {
      ++m_readFailures;
      m_log.readFailed(m_readFailures, QString::fromStdString(m_communicator->lastFailure()));
    }
    if (m_readFailures >= kMaxReadFailures) fail(QStringLiteral("Cannot read values!"));
  }
  if (m_state == StateOnline && tickDiff(now, m_lastStatusCheck) > kStatusCheckMs && m_readFailures == 0)
    m_state = StateStatusCheck;
  if (m_state == StateStatusCheck) {
    m_lastStatusCheck = now;
    const bool same = succeeds([this] { return m_communicator->isRunning() && m_communicator->isSameProgram(); });
    // A stopped controller or a new program restarts the sequence without a red stage.
    m_state = same ? StateOnline : StateBegin;
    if (!same)
      m_log.restarting(QStringLiteral("the status check found ") + QString::fromStdString(m_communicator->lastFailure()),
                       now);
  }
}

bool RoomConnection::loadAllocation() {
  m_valuesRead = false;
  const Result<> loaded = loadAllocationData([this] { return m_communicator->readAllocationArchive(); },
                                             m_vexelVars, m_gadgetVars, m_vexelNad);
  m_allocationFailure = QString::fromStdString(loaded.reason());
  if (loaded) m_log.allocationLoaded(m_vexelVars, m_gadgetVars);
  return static_cast<bool>(loaded);
}

void RoomConnection::fail(const QString& reason) {
  m_log.stageFailed(m_state, reason, failureCause(), m_clock());
  m_lastStatusCheck = 0;
  m_readFailures = 0;
  // The panel only shows the red stage; the reason goes to whoever listens.
  m_lastFailure = reason;
  emit connectionFailed(reason);
  drawStages(true);
}

QString RoomConnection::failureCause() const {
  switch (m_state) {
    case StateRegistry:
      return m_missingSettings.isEmpty() ? QStringLiteral("the settings cannot be read")
                                         : QStringLiteral("missing settings: ") + m_missingSettings.join(QStringLiteral(", "));
    case StateAllocation: return m_allocationFailure;
    case StateOnline:
      return QStringLiteral("%1 reads in a row failed; the last: %2")
          .arg(m_readFailures)
          .arg(QString::fromStdString(m_communicator->lastFailure()));
    default: return QString::fromStdString(m_communicator->lastFailure());
  }
}

void RoomConnection::drawStages(bool failed) {
  if (!failed && stageOfState(m_state) != 0) m_log.stageStarted(m_state);
  if (m_state == StateBegin) {
    m_trayTemperature = 0;
    emit trayTemperatureReset();
  }
  const StageList stages = stageList(m_state, failed);
  if (failed) m_state = StateErrorWait;
  emit stagesChanged(stages);
  // The completed list stays up a moment before the panel replaces it.
  if (stages.starting) {
    m_holdingStages = true;
    m_stagesShownAt = m_clock();
  }
}

// Value cycle and presence

void RoomConnection::refreshDisplay() {
  if (m_state != StateWriteSettings) readControllerSettings(m_gadgetVars, m_preferences);
  const bool off = roomIsOff(m_gadgetVars);
  if (trayTemperatureStep(m_gadgetVars, m_trayTemperature)) emit trayTemperatureChanged(m_trayTemperature);
  emit commandsEnabledChanged(off ? kPowerOnly : kAllCommands);
  emit valuesRefreshed();
}

void RoomConnection::writeControllerSettings() {
  for (const auto& [position, value] : preferencesToWrite(m_gadgetVars, m_preferences)) setVariable(position, value);
}

void RoomConnection::setVariable(int position, const VariantValue& value) {
  if (m_state != StateWriteSettings && m_state != StateOnline) return;
  VexelVariable* variable = boundVariable(m_gadgetVars, position);
  if (!variable) return;
  variable->changeValue(value);
  m_writePending = true;
  scheduleTick();
}

void RoomConnection::presenceTick() {
  if (m_presence.check() && boundVariable(m_gadgetVars, gvRoomPresencePreset))
    setVariable(gvRoomPresencePreset, int32_t{1});
}

// Commands

// Commands start from the value last read; a press that arrives before the
// first read after connecting (it queues up while the stage list is held)
// would otherwise start from an empty value and write, say, 0.5 degrees.
void RoomConnection::stepSetpoint(int delta) {
  const VexelVariable* setpoint = boundVariable(m_gadgetVars, gvRoomSetpoint);
  if (!setpoint || !m_valuesRead) return;
  setVariable(gvRoomSetpoint, steppedSetpoint(setpoint->m_value, delta));
}

void RoomConnection::toggleVariable(int position) {
  const VexelVariable* variable = boundVariable(m_gadgetVars, position);
  if (!variable || !m_valuesRead) return;
  setVariable(position, toggledValue(variable->m_value));
}

void RoomConnection::raiseSetpoint() { stepSetpoint(5); }

void RoomConnection::lowerSetpoint() { stepSetpoint(-5); }

void RoomConnection::toggleFanMax() { toggleVariable(gvFcMax); }

void RoomConnection::togglePower() { toggleVariable(gvRoomEnable); }

void RoomConnection::toggleLight(int light) {
  if (light >= 0 && light < 4) toggleVariable(gvRoomLight0 + light);
}
