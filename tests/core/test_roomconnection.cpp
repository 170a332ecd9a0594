// The room connection on its own, without any window: the in-process controller
// on 127.0.0.1, a settings store in memory, a clock the test moves, a resolver
// the test answers and a cursor the test places.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "LoopbackAdapter.h"
#include "VexelSim.h"
#include "communicator.h"
#include "gadgetvariables.h"
#include "roomconnection.h"

namespace {

// Settings held in memory; every write is kept in order.
class MemorySettings final : public SettingsStore {
 public:
  explicit MemorySettings(QVariantMap& values, QList<QPair<QString, QVariant>>& writes)
      : m_values(values), m_writes(writes) {}
  QVariantMap read(const QStringList& names) const override {
    QVariantMap found;
    for (const QString& name : names)
      if (m_values.contains(name)) found.insert(name, m_values.value(name));
    return found;
  }
  void write(const QList<QPair<QString, QVariant>>& values) override {
    for (const auto& [name, value] : values) {
      m_values.insert(name, value);
      m_writes.append({name, value});
    }
  }

 private:
  QVariantMap& m_values;
  QList<QPair<QString, QVariant>>& m_writes;
};

// A lookup the test answers when it likes.
struct PendingLookup {
  QString name;
  std::function<void(const QString&)> done;
};

void ensureCoreApplication() {
  if (QCoreApplication::instance()) return;
  static int argc = 1;
  static char name[] = "test_roomconnection";
  static char* argv[] = {name, nullptr};
  new QCoreApplication(argc, argv);
}

std::unique_ptr<vexelsim::Simulator> quietController() {
  vexelsim::Options options;
  options.host = "127.0.0.1";
  options.port = 0;
  options.roomModel = false;
  auto sim = std::make_unique<vexelsim::Simulator>(options);
  if (!sim->start()) throw std::runtime_error("simulator did not start");
  return sim;
}

class RoomConnectionTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { ensureCoreApplication(); }

  // The system values of a room on the simulator, over the loopback adapter.
  void provision(const QString& staticAddress = QString()) {
    values = {{QStringLiteral("UserName"), QStringLiteral("Room 1.07 Jane Doe")},
              {QStringLiteral("RoomIndex"), 0},
              {QStringLiteral("VexelNad"), 10000},
              {QStringLiteral("Password"), QString()},
              {QStringLiteral("LightCount"), 4},
              {QStringLiteral("VexelStaticIP"),
               staticAddress.isEmpty() ? QStringLiteral("127.0.0.1:%1").arg(sim->port()) : staticAddress},
              {QStringLiteral("EthernetAdapterID"), loopbackAdapterQid()}};
  }

  // Without a hold of the completed stage list unless asked for: the values are read
  // in the tick that connects.
  void create(uint32_t stageHoldMs = 0) {
    RoomEnvironment environment;
    environment.settings = std::make_unique<MemorySettings>(values, writes);
    environment.clock = [this] { return now; };
    environment.stageHoldMs = stageHoldMs;
    environment.resolver = [this](const QString& name, QObject*, std::function<void(const QString&)> done) {
      lookups.push_back({name, std::move(done)});
    };
    environment.cursor = [this] { return cursor; };
    environment.idleTime = std::move(idleTime);
    environment.sessionLock = std::move(sessionLock);
    room = std::make_unique<RoomConnection>(std::move(environment));
    QObject::connect(room.get(), &RoomConnection::stagesChanged, [this](const StageList& list) {
      stages.push_back(list);
      events.push_back(list.starting ? "stages starting" : "stages");
    });
    QObject::connect(room.get(), &RoomConnection::valuesRefreshed, [this] { events.push_back("values"); });
    stored = room->loadSettings();
  }

  void createOnline() {
    provision();
    create();
    room->beginConnecting();
    tick(4000);
    ASSERT_EQ(room->probe().state, ConnectionState::Online) << room->lastFailure().toStdString();
  }

  void tick(uint32_t ms = 1000) {
    now += ms;
    room->tick();
  }

  double localValue(int position) const {
    const VexelVariable* var = boundVariable(room->gadgetVariables(), position);
    return var ? variantToDouble(var->m_value) : -99999;
  }

  std::unique_ptr<vexelsim::Simulator> sim = quietController();
  QVariantMap values;
  QList<QPair<QString, QVariant>> writes;
  uint32_t now = 100000;
  QPoint cursor{0, 0};
  std::unique_ptr<InputIdleTime> idleTime;
  std::unique_ptr<SessionLock> sessionLock;
  std::vector<PendingLookup> lookups;
  std::vector<StageList> stages;
  std::vector<std::string> events;
  std::unique_ptr<RoomConnection> room;
  StoredUserSettings stored;
};

StageList listOf(std::initializer_list<StageColour> colours, bool starting = false) {
  StageList list;
  std::copy(colours.begin(), colours.end(), list.colours.begin());
  list.starting = starting;
  return list;
}

constexpr StageColour G = StageColour::Grey, Gr = StageColour::Green, Y = StageColour::Yellow,
                      R = StageColour::Red;

TEST_F(RoomConnectionTest, OneTickShowsEveryStageYellowInTurnThenAllGreenAndHoldsTwoSecondsBeforeTheValues) {
  provision();
  create(kStageHoldMs);
  room->beginConnecting();
  QSignalSpy connected(room.get(), &RoomConnection::connected);
  tick(4000);
  ASSERT_EQ(room->probe().state, ConnectionState::Online) << room->lastFailure().toStdString();
  const std::vector<StageList> expected = {
      listOf({G, G, G, G, G, G, G}),      listOf({Y, G, G, G, G, G, G}),      listOf({Gr, Y, G, G, G, G, G}),
      listOf({Gr, Gr, Y, G, G, G, G}),    listOf({Gr, Gr, Gr, Y, G, G, G}),   listOf({Gr, Gr, Gr, Gr, Y, G, G}),
      listOf({Gr, Gr, Gr, Gr, Gr, Y, G}), listOf({Gr, Gr, Gr, Gr, Gr, Gr, Y}), listOf({Gr, Gr, Gr, Gr, Gr, Gr, Gr}, true),
  };
  EXPECT_EQ(stages, expected);
  EXPECT_EQ(kStageHoldMs, 2000u);
  // The tick returned with the list up: the hold runs on the clock, not in a sleep.
  const std::vector<std::string> order = {"stages", "stages", "stages", "stages",         "stages",
                                          "stages", "stages", "stages", "stages starting"};
  EXPECT_EQ(events, order);
  EXPECT_EQ(connected.count(), 1);
  tick(kStageHoldMs - 1);
  EXPECT_EQ(events, order) << "nothing is read while the list is held";
  tick(1);
  ASSERT_EQ(events.size(), order.size() + 1);
  EXPECT_EQ(events.back(), "values");
  EXPECT_EQ(stages.size(), expected.size());
}

TEST_F(RoomConnectionTest, AFailedStageTurnsRedAndTheReasonIsAnnounced) {
  provision();
  sim->setRunning(false);
  create(kStageHoldMs);
  room->beginConnecting();
  QSignalSpy failed(room.get(), &RoomConnection::connectionFailed);
  QSignalSpy commands(room.get(), &RoomConnection::commandsEnabledChanged);
  tick(4000);
  EXPECT_EQ(room->probe().state, ConnectionState::ErrorWait);
  ASSERT_EQ(failed.count(), 1);
  EXPECT_EQ(failed.at(0).at(0).toString(), "PLC not running!");
  EXPECT_EQ(stages.back(), listOf({Gr, Gr, Gr, Gr, Gr, R, G}));
  EXPECT_FALSE(stages.back().starting) << "only the completed list is held";
  ASSERT_FALSE(commands.isEmpty());
  EXPECT_EQ(commands.last().at(0).value<CommandStates>(), kNoCommands);
}

// A controller that sends every reply twice, the twin 30 ms late, and a password the gadget
// does not know: the twin of the running stage's status reply arrives while the password
// stage's write test waits, and must not pass for its answer.
TEST_F(RoomConnectionTest, AWrongPasswordFailsTheLastStageEvenWhenTheStatusReplyComesTwiceAndLate) {
  sim->setPassword("secret");
  vexelsim::Faults faults;
  faults.duplicate = true;
  faults.duplicateAfterMs = 30;
  sim->setFaults(faults);
  provision();
  values[QStringLiteral("Password")] = QStringLiteral("wrong");
  create();
  room->beginConnecting();
  QSignalSpy failed(room.get(), &RoomConnection::connectionFailed);
  tick(4000);
  EXPECT_EQ(room->probe().state, ConnectionState::ErrorWait);
  ASSERT_EQ(failed.count(), 1);
  EXPECT_EQ(failed.at(0).at(0).toString(), "Unable to write to PLC!");
  EXPECT_EQ(stages.back(), listOf({Gr, Gr, Gr, Gr, Gr, Gr, R}));
}

// Provisioned while the first stage is red: the next attempt takes the stored values, the
// adapter among them, rather than choosing an adapter of its own.
TEST_F(RoomConnectionTest, ARoomProvisionedAfterAFailedStartComesOnlineOnTheStoredAdapter) {
  create();
  room->beginConnecting();
  tick(4000);
  ASSERT_EQ(room->probe().state, ConnectionState::ErrorWait);
  provision();
  tick(4000);
  EXPECT_EQ(room->probe().state, ConnectionState::Online) << room->lastFailure().toStdString();
  EXPECT_EQ(room->options().ethernetAdapterId, loopbackAdapterQid());
}

TEST_F(RoomConnectionTest, TheInjectedClockPacesTheRetriesWithoutSleeping) {
  create();  // nothing provisioned
  room->beginConnecting();
  tick(4000);
  ASSERT_EQ(room->probe().state, ConnectionState::ErrorWait);
  const size_t drawn = stages.size();
  tick(3999);
  EXPECT_EQ(stages.size(), drawn) << "no attempt before four seconds";
  tick(1);
  EXPECT_GT(stages.size(), drawn);
  EXPECT_EQ(room->probe().lastTick, now);
}

TEST_F(RoomConnectionTest, CommandsChangeLocalValuesThatTheNextTickWrites) {
  sim->setValue("room_setpoint", 0, 215);
  sim->setValue("room_light_1", 0, 5);
  createOnline();
  room->perform(Command::RaiseSetpoint);
  room->perform(Command::RaiseSetpoint);
  room->perform(Command::LowerSetpoint);
  room->perform(Command::Light1);
  EXPECT_TRUE(room->probe().writePending);
  tick(100);
  EXPECT_EQ(sim->value("room_setpoint", 0).value_or(-1), 220);
  EXPECT_EQ(sim->value("room_light_1", 0).value_or(-1), 0);
  EXPECT_FALSE(room->probe().writePending);
}

TEST_F(RoomConnectionTest, AWriteTheControllerRefusesIsDroppedAndTheNextReadShowsTheControllersValue) {
  sim->setValue("room_setpoint", 0, 215);
  createOnline();
  // From now on the controller refuses writes made with the gadget's password.
  sim->setPassword("changed elsewhere");
  const uint64_t reads = sim->getStats().requestsByCommand[51];
  room->perform(Command::RaiseSetpoint);
  EXPECT_EQ(localValue(gvRoomSetpoint), 220);
  tick(100);
  EXPECT_EQ(sim->value("room_setpoint", 0).value_or(-1), 215) << "the write was refused";
  EXPECT_GT(sim->getStats().requestsByCommand[51], reads) << "the same tick read the values";
  EXPECT_EQ(localValue(gvRoomSetpoint), 215) << "the change was dropped, not kept for a retry";
  EXPECT_FALSE(room->probe().writePending);
  EXPECT_EQ(room->probe().state, ConnectionState::Online);

  const uint64_t writesBefore = sim->getStats().requestsByCommand[52];
  tick();
  EXPECT_EQ(sim->getStats().requestsByCommand[52], writesBefore) << "nothing is retried";
  EXPECT_EQ(localValue(gvRoomSetpoint), 215);
}

TEST_F(RoomConnectionTest, TheTrayTemperatureIsAnnouncedOnlineAndResetWhenTheSequenceBegins) {
  provision();
  create();
  QSignalSpy degrees(room.get(), &RoomConnection::trayTemperatureChanged);
  QSignalSpy reset(room.get(), &RoomConnection::trayTemperatureReset);
  room->beginConnecting();
  tick(4000);
  ASSERT_EQ(room->probe().state, ConnectionState::Online);
  ASSERT_EQ(degrees.count(), 1);
  EXPECT_EQ(degrees.at(0).at(0).toInt(), 20);
  EXPECT_EQ(reset.count(), 1);
  tick();
  EXPECT_EQ(degrees.count(), 1) << "the same whole degrees are not announced again";

  sim->setRunning(false);
  tick(10001);
  ASSERT_EQ(room->probe().state, ConnectionState::Begin);
  tick();
  EXPECT_EQ(reset.count(), 2);
  EXPECT_EQ(room->probe().trayTemperature, 0);
  sim->setRunning(true);
  tick(4000);
  ASSERT_EQ(room->probe().state, ConnectionState::Online);
  EXPECT_EQ(degrees.count(), 2) << "after the reset the temperature is announced again";
}

TEST_F(RoomConnectionTest, AMovedCursorIsWrittenAsPresenceAndTheFirstTickCountsUnlessAtTheOrigin) {
  createOnline();
  room->presenceTick();
  EXPECT_FALSE(room->probe().writePending) << "a cursor at (0, 0) has not moved";
  cursor = QPoint(10, 10);
  room->presenceTick();
  EXPECT_TRUE(room->probe().writePending);
  tick(100);
  EXPECT_EQ(sim->value("room_presence_preset", 0).value_or(-1), 1);
  room->presenceTick();
  EXPECT_FALSE(room->probe().writePending);
}

struct SteadyIdleTime final : InputIdleTime {
  explicit SteadyIdleTime(const uint32_t& idle) : m_idle(idle) {}
  std::optional<uint32_t> idleMilliseconds() override { return m_idle; }
  const uint32_t& m_idle;
};

struct SwitchedLock final : SessionLock {
  explicit SwitchedLock(const bool& locked) : m_locked(locked) {}
  bool isLocked() const override { return m_locked; }
  const bool& m_locked;
};

TEST_F(RoomConnectionTest, InputSeenByTheSystemIsPresenceOnlyWhileTheSessionIsUnlocked) {
  uint32_t idle = 0;
  bool locked = true;
  idleTime = std::make_unique<SteadyIdleTime>(idle);
  sessionLock = std::make_unique<SwitchedLock>(locked);
  createOnline();
  room->presenceTick();
  EXPECT_FALSE(room->probe().writePending) << "locked";
  now += 10000;
  locked = false;
  room->presenceTick();
  EXPECT_TRUE(room->probe().writePending) << "a key pressed without moving the mouse";
  tick(100);
  EXPECT_EQ(sim->value("room_presence_preset", 0).value_or(-1), 1);
  now += 10000;
  idle = 25000;
  room->presenceTick();
  EXPECT_FALSE(room->probe().writePending);
}

TEST_F(RoomConnectionTest, SettingsAreReadFromTheStoreAndTheConnectionWritesNone) {
  provision();
  values[QStringLiteral("LCDColor")] = 3;
  values[QStringLiteral("AlwaysOnTop")] = 1;
  values[QStringLiteral("Left")] = 20;
  create();
  EXPECT_EQ(stored.left, 20);
  EXPECT_FALSE(stored.top.has_value());
  EXPECT_EQ(stored.lcdColor, 3);
  EXPECT_EQ(stored.alwaysOnTop, true);
  const RoomOptions options = room->options();
  EXPECT_EQ(options.userName, "Room 1.07 Jane Doe");
  EXPECT_EQ(options.vexelNad, 10000);
  EXPECT_EQ(options.ethernetAdapterId, loopbackAdapterQid());
  room->closeDown();
  EXPECT_TRUE(writes.isEmpty()) << "the user values are the window's to save";
  EXPECT_EQ(room->adapterToSave(), loopbackAdapterQid());
}

TEST_F(RoomConnectionTest, OptionsWithAnotherAdapterRestartLeaveThePreferencesUnwrittenAndRememberTheAdapterInUse) {
  sim->setValue("fc_limit", 0, 3);
  createOnline();
  RoomOptions options = room->options();
  options.ethernetAdapterId.clear();  // nothing chosen in the dialog
  options.fanSpeedLimit = 1;
  room->applyOptions(options);
  EXPECT_EQ(room->probe().state, ConnectionState::Begin);
  EXPECT_EQ(room->adapterToSave(), loopbackAdapterQid());
  EXPECT_EQ(room->options().ethernetAdapterId, loopbackAdapterQid());
  tick();
  ASSERT_EQ(room->probe().state, ConnectionState::Online);
  EXPECT_EQ(sim->getStats().requestsByCommand[52], 0u);
  EXPECT_EQ(room->options().fanSpeedLimit, 3);
}

TEST_F(RoomConnectionTest, AControllerNameIsLookedUpWithoutHoldingTheEventLoopAndTheStageWaitsForIt) {
  provision(QStringLiteral("plc.room107.test:%1").arg(sim->port()));
  create();
  ASSERT_EQ(lookups.size(), 1u) << "the name is looked up as soon as it is read";
  EXPECT_EQ(lookups[0].name, "plc.room107.test");
  lookups[0].done(QStringLiteral("127.0.0.1"));
  lookups.clear();

  // The first attempt takes that answer; the second looks the name up again and waits.
  room->beginConnecting();
  tick(4000);
  ASSERT_EQ(room->probe().state, ConnectionState::Online) << room->lastFailure().toStdString();
  EXPECT_TRUE(lookups.empty());
  sim->setRunning(false);
  tick(10001);
  ASSERT_EQ(room->probe().state, ConnectionState::Begin);
  const uint64_t requests = sim->getStats().requests;
  tick();
  ASSERT_EQ(lookups.size(), 1u);
  EXPECT_EQ(room->probe().state, ConnectionState::Registry);
  EXPECT_EQ(stages.back(), listOf({Y, G, G, G, G, G, G}));
  EXPECT_FALSE(room->isBusy());
  EXPECT_EQ(sim->getStats().requests, requests) << "nothing goes out while the name is looked up";

  // Meanwhile the event loop runs on and further ticks neither wait nor look up again.
  bool loopRan = false;
  QTimer::singleShot(0, [&] { loopRan = true; });
  QCoreApplication::processEvents();
  EXPECT_TRUE(loopRan);
  tick(5000);
  EXPECT_EQ(room->probe().state, ConnectionState::Registry);
  EXPECT_EQ(lookups.size(), 1u);

  sim->setRunning(true);
  lookups[0].done(QStringLiteral("127.0.0.1"));
  tick();
  EXPECT_EQ(room->probe().state, ConnectionState::Online) << room->lastFailure().toStdString();
}

// Running, the connection arms its update timer for the next tick with work instead of
// polling. Ticks at the armed moments: a press is written at once, one read a second,
// the status check on the tenth read, a failed attempt retried four seconds later.
TEST_F(RoomConnectionTest, TheArmedUpdateTimerWritesAPressAtOnceAndKeepsTheOneFourAndTenSecondTiming) {
  sim->setValue("room_setpoint", 0, 215);
  provision();
  create();
  room->startUp();
  tick(4000);
  ASSERT_EQ(room->probe().state, ConnectionState::Online) << room->lastFailure().toStdString();
  const auto firesIn = [this] {
    const std::optional<int> armed = room->probe().updateTimer;
    EXPECT_TRUE(armed.has_value());
    return static_cast<uint32_t>(armed.value_or(-1));
  };
  const auto reads = [this] { return sim->getStats().requestsByCommand[51]; };
  EXPECT_EQ(firesIn(), 1001u);

  room->perform(Command::RaiseSetpoint);
  EXPECT_EQ(firesIn(), 0u);
  // The clock stands still: only the armed timer can have run the write.
  for (int i = 0; i < 10 && sim->value("room_setpoint", 0).value_or(-1) != 220; ++i)
    QCoreApplication::processEvents();
  EXPECT_EQ(sim->value("room_setpoint", 0).value_or(-1), 220);
  EXPECT_EQ(firesIn(), 1001u);

  const uint32_t checked = room->probe().lastStatusCheck;
  for (int i = 1; i <= 10; ++i) {
    // The check on the tenth tick finds the program stopped.
    if (i == 10) sim->setRunning(false);
    const uint64_t before = reads();
    tick(firesIn());
    EXPECT_EQ(reads(), before + 1) << "tick " << i;
    EXPECT_EQ(room->probe().lastStatusCheck, i < 10 ? checked : now) << "tick " << i;
  }
  ASSERT_EQ(room->probe().state, ConnectionState::Begin);
  tick(firesIn());
  ASSERT_EQ(room->probe().state, ConnectionState::ErrorWait);
  EXPECT_EQ(firesIn(), 4001u);
  sim->setRunning(true);
  tick(firesIn());
  EXPECT_EQ(room->probe().state, ConnectionState::Online);
}

struct TickDelayCase {
  ConnectionState state;
  bool writePending;
  uint32_t elapsed;
  uint32_t delay;
};

class NextTickDelayTest : public testing::TestWithParam<TickDelayCase> {};

TEST_P(NextTickDelayTest, WaitsForTheRetryOrTheSpacingOrNotAtAllWithAWritePending) {
  const TickDelayCase& c = GetParam();
  EXPECT_EQ(nextTickDelay(c.state, c.writePending, c.elapsed), c.delay);
}

INSTANTIATE_TEST_SUITE_P(Cases, NextTickDelayTest,
                         testing::Values(TickDelayCase{ConnectionState::Online, false, 0, 1001},
                                         TickDelayCase{ConnectionState::Online, false, 400, 601},
                                         TickDelayCase{ConnectionState::Online, false, 1001, 0},
                                         TickDelayCase{ConnectionState::Online, false, 7000, 0},
                                         TickDelayCase{ConnectionState::Online, true, 0, 0},
                                         TickDelayCase{ConnectionState::Begin, false, 0, 1001},
                                         TickDelayCase{ConnectionState::ErrorWait, false, 1500, 2501},
                                         TickDelayCase{ConnectionState::ErrorWait, true, 0, 4001},
                                         TickDelayCase{ConnectionState::ErrorWait, false, 4001, 0}));

TEST_F(RoomConnectionTest, TheSystemResolverAnswersLocalhostFromTheEventLoop) {
  provision(QStringLiteral("localhost:%1").arg(sim->port()));
  RoomEnvironment environment;
  environment.settings = std::make_unique<MemorySettings>(values, writes);
  environment.clock = [this] { return now; };
  environment.stageHoldMs = 0;
  room = std::make_unique<RoomConnection>(std::move(environment));
  room->loadSettings();
  room->beginConnecting();
  for (int i = 0; i < 100 && room->probe().state != ConnectionState::Online; ++i) {
    tick();
    QTest::qWait(10);
  }
  EXPECT_EQ(room->probe().state, ConnectionState::Online) << room->lastFailure().toStdString();
}

}  // namespace
