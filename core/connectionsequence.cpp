/*
 * Drives the connection through a table of stages, each a member function returning Result<>. run
 * is called every tick: it turns an error wait back into Begin, runs as many stages as pass in
 * that tick, and once online reads values through ValueCycle and checks the controller's status
 * when due. Every stage failure goes through fail, which logs, tells ValueCycle the link is lost,
 * emits connectionFailed and a red stage list, and leaves the state at ErrorWait. Stored settings
 * and the options dialog feed m_system and the Communicator, and ConnectionLog records each step.
 */
#include "core/connectionsequence.h"

#include "core/settingslog.h"
#include "core/valuecycle.h"
#include "data/allocationloading.h"
#include "link/communicator.h"
#include "link/ovibus.h"
#include "link/tickcount.h"
#include "log/logcategories.h"

namespace {

// Up to four reads in a row may fail while online; the fifth fails the connection.
constexpr int32_t kMaxReadFailures = 5;

}  // namespace

ConnectionSequence::ConnectionSequence(Communicator& link, GadgetSettings& settings, ValueCycle& values,
                                       std::function<uint32_t()> clock, uint32_t stageHoldMs, HostResolver resolver,
                                       QObject* parent)
    : QObject(parent),
      m_link(link),
      m_settings(settings),
      m_values(values),
      m_log(link),
      m_clock(std::move(clock)),
      m_stageHoldMs(stageHoldMs),
      m_staticAddress(std::move(resolver), this) {}

// Settings

void ConnectionSequence::loadSettings() { takeSystemSettings(); }

// Only values the store holds overwrite m_system; absent ones keep their earlier or default value.
QStringList ConnectionSequence::takeSystemSettings() {
  const StoredSystemSettings stored = m_settings.readSystem();
  if (stored.userName) setUserName(*stored.userName);
  if (stored.roomIndex) m_system.roomIndex = *stored.roomIndex;
  if (stored.vexelNad) m_system.vexelNad = *stored.vexelNad;
  if (stored.password) setPassword(*stored.password);
  if (stored.lightCount) setLightCount(*stored.lightCount);
  if (stored.vexelStaticIp) setVexelStaticIp(*stored.vexelStaticIp);
  // Read at every attempt: logged at start and when an administrator changed them.
  const QString text = systemSettingsText(m_system, stored.missing);
  if (text != m_settingsLogged) {
    m_settingsLogged = text;
    qCInfo(lcSettings).noquote() << text;
  }
  return stored.missing;
}

void ConnectionSequence::followStoredAdapter() {
  // An adapter already chosen is kept; the stored one is taken only when none is chosen.
  if (!m_ethernetAdapterId.isEmpty()) return;
  if (const auto stored = m_settings.storedAdapter()) m_ethernetAdapterId = *stored;
}

QString ConnectionSequence::adapterToSave() {
  // An empty choice is filled once from the link's adapter, so later calls return that same
  // adapter.
  if (m_ethernetAdapterId.isEmpty()) m_ethernetAdapterId = QString::fromStdString(m_link.adapter().adapterId);
  return m_ethernetAdapterId;
}

void ConnectionSequence::closeDown() {
  m_log.countersAtEnd();
  m_link.closeSocket();
}

void ConnectionSequence::setUserName(const QString& value) {
  m_system.userName = value;
  emit userNameChanged(value);
}

void ConnectionSequence::setPassword(const QString& value) {
  m_system.password = value;
  // The link hashes one byte per character.
  m_link.setPasswordHash(passwordHash(value.toLatin1().toStdString()));
}

void ConnectionSequence::setLightCount(int32_t value) {
  // An unchanged count emits nothing.
  if (value == m_system.lightCount) return;
  m_system.lightCount = value;
  emit lightCountChanged(value);
}

void ConnectionSequence::setVexelStaticIp(const QString& value) {
  m_system.vexelStaticIp = value;
  // The setting is always kept, but the link's target changes only when m_staticAddress yields a
  // target for the value.
  if (const auto target = m_staticAddress.target(value)) m_link.setTargetAddress(*target);
}

void ConnectionSequence::setEthernetAdapterId(const QString& value) {
  if (value == m_ethernetAdapterId) return;
  m_ethernetAdapterId = value;
  // Idle or Begin means the next tick starts from the beginning anyway; any other state is sent
  // back to Begin and the log records why.
  if (m_state != ConnectionState::Idle && m_state != ConnectionState::Begin) {
    m_state = ConnectionState::Begin;
    m_log.restarting(QStringLiteral("the adapter setting changed"), m_clock());
  }
}

void ConnectionSequence::takeOptions(const RoomOptions& options) {
  setEthernetAdapterId(options.ethernetAdapterId);
  setUserName(options.userName);
  m_system.vexelNad = options.vexelNad;
  m_system.roomIndex = options.roomIndex;
  setLightCount(options.lightCount);
  // Online moves to WriteSettings, so the next run writes the preferences before it reads values
  // again.
  if (m_state == ConnectionState::Online) m_state = ConnectionState::WriteSettings;
}

// The sequence

bool ConnectionSequence::waitsForLookup() const {
  return m_state == ConnectionState::Registry && m_staticAddress.pending();
}

uint32_t ConnectionSequence::stageHoldLeft() const {
  // Example: with a hold of 2000 ms shown at tick 1000, a clock of 1500 leaves 1500 ms; at 3200,
  // 2200 ms have passed, at least the hold, so 0.
  if (!m_holdingStages || m_state != ConnectionState::Online) return 0;
  const uint32_t held = tickDiff(m_clock(), m_stagesShownAt);
  return held >= m_stageHoldMs ? 0 : m_stageHoldMs - held;
}

void ConnectionSequence::run(uint32_t now) {
  m_log.tick(now);
  // ErrorWait lasts only until the next call of run.
  if (m_state == ConnectionState::ErrorWait) m_state = ConnectionState::Begin;
  if (m_state == ConnectionState::Begin) {
    // Each new attempt resets the tray temperature and draws a fresh stage list before the
    // registry stage.
    m_values.resetTrayTemperature();
    announceStages(false);
    m_state = ConnectionState::Registry;
  }
  runStages();
  // The completed stage list stays up; the values are read once it has been held.
  if (stageHoldLeft() > 0) return;
  if (m_state == ConnectionState::WriteSettings) {
    m_values.writePreferences();
    m_state = ConnectionState::Online;
  }
  if (m_state == ConnectionState::Online) {
    if (const Result<> read = m_values.cycle(); !read) {
      const int32_t failures = m_values.readFailures();
      const QString cause = QString::fromStdString(read.reason());
      m_log.readFailed(failures, cause);
      // fail leaves the state at ErrorWait, so the status check below is skipped on that tick.
      if (failures >= kMaxReadFailures)
        fail(tr("Cannot read values!"),
             QStringLiteral("%1 reads in a row failed; the last: %2").arg(failures).arg(cause));
    }
  }
  if (m_state == ConnectionState::Online && m_values.statusCheckDue(now)) checkStatus(now);
}

void ConnectionSequence::runStages() {
  struct Stage {
    ConnectionState state;
    Result<> (ConnectionSequence::*action)();
    ConnectionState next;
    const char* failure;
    // The commands stay off while the stage is tried.
    bool commandsOff;
  };
  using S = ConnectionState;
  // The table's order follows the chain of next states, so one pass can run every stage in a tick:
  // each stage that passes sets m_state to the state of the entry after it, which the loop then
  // matches.
  static constexpr Stage kStages[] = {
      {S::Registry, &ConnectionSequence::readRegistry, S::Network, QT_TR_NOOP("Cannot read registry!"), true},
      {S::Network, &ConnectionSequence::openNetwork, S::Connect, QT_TR_NOOP("Cannot open socket!"), true},
      {S::Connect, &ConnectionSequence::locateController, S::Program, QT_TR_NOOP("PLC not responding!"), true},
      {S::Program, &ConnectionSequence::checkProgram, S::Allocation, QT_TR_NOOP("PLC has no program!"), true},
      {S::Allocation, &ConnectionSequence::loadAllocation, S::Running, QT_TR_NOOP("ALC data not found!"), true},
      {S::Running, &ConnectionSequence::checkRunning, S::Password, QT_TR_NOOP("PLC not running!"), false},
      {S::Password, &ConnectionSequence::testPassword, S::Online, QT_TR_NOOP("Unable to write to PLC!"), true},
  };
  for (const Stage& stage : kStages) {
    if (m_state != stage.state) continue;
    m_log.stageStarted(m_state);
    announceStages(false);
    if (stage.commandsOff) emit commandsEnabledChanged(kNoCommands);
    if (const Result<> passed = (this->*stage.action)(); !passed) {
      // tr translates the QT_TR_NOOP text only here; returning stops the pass, leaving the later
      // stages for a later attempt.
      fail(tr(stage.failure), QString::fromStdString(passed.reason()));
      return;
    }
    // Meanwhile the ticks return at once and the window goes on.
    if (waitsForLookup()) return;
    m_state = stage.next;
    if (m_state == ConnectionState::Online) reachOnline();
  }
}

void ConnectionSequence::reachOnline() {
  m_lastFailure.clear();
  m_log.online(m_clock());
  emit connected();
  announceStages(false);
}

Result<> ConnectionSequence::readRegistry() {
  followStoredAdapter();
  const QStringList missing = takeSystemSettings();
  // Example result: "missing settings: UserName, Password".
  if (!missing.isEmpty()) return Failure{"missing settings: " + missing.join(QStringLiteral(", ")).toStdString()};
  return {};
}

Result<> ConnectionSequence::openNetwork() {
  // The NAD goes to the link before the socket opens.
  m_link.setNad(m_system.vexelNad);
  Result<> opened = m_link.openSocket(m_ethernetAdapterId.toStdString());
  if (opened) m_log.adapterOpened(m_ethernetAdapterId);
  return opened;
}

Result<> ConnectionSequence::locateController() {
  Result<> found = m_link.locateController();
  if (found) m_log.controllerFound(m_system.vexelStaticIp);
  return found;
}

Result<> ConnectionSequence::checkProgram() { return m_link.hasProgram(); }

Result<> ConnectionSequence::loadAllocation() {
  // Variables are unbound first so no binding to the previous table survives a load.
  m_values.unbind();
  Result<> loaded = loadAllocationData([this] { return m_link.readAllocationArchive(); }, m_values.allocationTable(),
                                       m_values.variables(), m_system.vexelNad);
  if (loaded) m_log.allocationLoaded(m_values.allocationTable(), m_values.variables());
  return loaded;
}

Result<> ConnectionSequence::checkRunning() {
  Result<> running = m_link.isRunning();
  if (running) emit commandsEnabledChanged(boundCommandStates(m_values.variables()));
  return running;
}

// An empty block written to address 0; its Result alone decides the Password stage.
Result<> ConnectionSequence::testPassword() { return m_link.writeBlock(0, 0, nullptr); }

void ConnectionSequence::checkStatus(uint32_t now) {
  m_state = ConnectionState::StatusCheck;
  m_values.statusChecked(now);
  // The program is compared only when the controller runs; a failure of either call keeps its
  // reason for the restart log.
  Result<> same = m_link.isRunning();
  if (same) same = m_link.isSameProgram();
  // A stopped controller or a new program restarts the sequence without a red stage.
  m_state = same ? ConnectionState::Online : ConnectionState::Begin;
  if (!same) m_log.restarting(QStringLiteral("the status check found ") + QString::fromStdString(same.reason()), now);
}

void ConnectionSequence::fail(const QString& reason, const QString& cause) {
  // Logged before announceStages switches to ErrorWait, so the log names the stage that failed.
  m_log.stageFailed(m_state, reason, cause, m_clock());
  m_values.linkLost();
  // The panel only shows the red stage; the reason goes to whoever listens.
  m_lastFailure = reason;
  emit connectionFailed(reason, cause);
  announceStages(true);
}

void ConnectionSequence::announceStages(bool failed) {
  const StageList stages = stageList(m_state, failed);
  // The list is built from the failing state before the switch, so it marks that stage red.
  if (failed) m_state = ConnectionState::ErrorWait;
  emit stagesChanged(stages);
  // The completed list stays up a moment before the panel replaces it.
  if (stages.starting) {
    m_holdingStages = true;
    m_stagesShownAt = m_clock();
  }
}
