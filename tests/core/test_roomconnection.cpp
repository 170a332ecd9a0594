// The room connection's own work: its timers, the settings it reads, the options, the
// controller's name looked up, and the tick's pacing.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include "tests/core/roomtest.h"

namespace {

// The window waits for this signal before it opens the options dialog.
TEST_F(RoomTest, EachWorkingTickAnnouncesItsEndOnceNoLongerBusy) {
  createOnline();
  QSignalSpy ended(m_room.get(), &RoomConnection::tickEnded);
  bool busyAtEnd = true;
  // The handler reads isBusy inside the signal, so it proves the connection has already left its
  // busy state when tickEnded is emitted.
  QObject::connect(m_room.get(), &RoomConnection::tickEnded, [&] { busyAtEnd = m_room->isBusy(); });
  tick(500);
  EXPECT_EQ(ended.count(), 0) << "a tick without work";
  tick(500);
  EXPECT_EQ(ended.count(), 1);
  EXPECT_FALSE(busyAtEnd);
  // With the program stopped, the status check after 10001 ms drops the connection to Begin. The
  // next tick's failed attempt goes to ErrorWait and also emits tickEnded, which brings the count
  // to 3.
  m_sim->setRunning(false);
  tick(10001);
  ASSERT_EQ(m_room->probe().state, ConnectionState::Begin);
  tick();
  ASSERT_EQ(m_room->probe().state, ConnectionState::ErrorWait);
  EXPECT_EQ(ended.count(), 3) << "a failed attempt ends its tick too";
}

TEST_F(RoomTest, SettingsAreReadFromTheStoreAndTheConnectionWritesNone) {
  // The user values are seeded before create(), so loading the settings finds them. Top is never
  // set and stays empty.
  provision();
  m_values[QStringLiteral("LCDColor")] = 3;
  m_values[QStringLiteral("AlwaysOnTop")] = 1;
  m_values[QStringLiteral("Left")] = 20;
  create();
  EXPECT_EQ(m_stored.left, 20);
  EXPECT_FALSE(m_stored.top.has_value());
  EXPECT_EQ(m_stored.lcdColor, 3);
  EXPECT_EQ(m_stored.alwaysOnTop, true);
  const RoomOptions options = m_room->options();
  EXPECT_EQ(options.userName, "Room 1.07 Jane Doe");
  EXPECT_EQ(options.vexelNad, 10000);
  EXPECT_EQ(options.ethernetAdapterId, loopbackAdapterQid());
  // closeDown writes nothing to the store. adapterToSave is how the window learns which adapter to
  // save.
  m_room->closeDown();
  EXPECT_TRUE(m_writes.isEmpty()) << "the user values are the window's to save";
  EXPECT_EQ(m_room->adapterToSave(), loopbackAdapterQid());
}

TEST_F(RoomTest, OptionsWithAnotherAdapterRestartLeaveThePreferencesUnwrittenAndRememberTheAdapterInUse) {
  m_sim->setValue("fc_limit", 0, 3);
  createOnline();
  RoomOptions options = m_room->options();
  // An empty adapter differs from the current one, so applyOptions restarts the connection (Begin)
  // instead of writing settings. The adapter in use is kept. The fan limit of 1 is never written:
  // requestsByCommand[52] counts writes and stays 0, and the reconnect reads the controller's 3
  // back.
  options.ethernetAdapterId.clear();  // nothing chosen in the dialog
  options.fanSpeedLimit = 1;
  m_room->applyOptions(options);
  EXPECT_EQ(m_room->probe().state, ConnectionState::Begin);
  EXPECT_EQ(m_room->adapterToSave(), loopbackAdapterQid());
  EXPECT_EQ(m_room->options().ethernetAdapterId, loopbackAdapterQid());
  tick();
  ASSERT_EQ(m_room->probe().state, ConnectionState::Online);
  EXPECT_EQ(m_sim->getStats().requestsByCommand[52], 0u);
  EXPECT_EQ(m_room->options().fanSpeedLimit, 3);
}

// Running, the connection arms its update timer for the next tick with work instead of
// polling. Ticks at the armed moments: a press is written at once, one read a second,
// the status check on the tenth read, a failed attempt retried four seconds later.
TEST_F(RoomTest, TheArmedUpdateTimerWritesAPressAtOnceAndKeepsTheOneFourAndTenSecondTiming) {
  // Trace: once online the timer is armed 1001 ms ahead. A press re-arms it at 0, the write moves
  // 215 to 220, and the timer goes back to 1001. Each of ten ticks makes one read, with
  // requestsByCommand[51] counting reads. lastStatusCheck only moves on the tenth tick, which
  // finds the program stopped. The failed attempt then waits 4001 ms before succeeding.
  m_sim->setValue("room_setpoint", 0, 215);
  provision();
  create();
  m_room->startUp();
  tick(4000);
  ASSERT_EQ(m_room->probe().state, ConnectionState::Online) << m_room->lastFailure().toStdString();
  const auto firesIn = [this] {
    const std::optional<int> armed = m_room->probe().updateTimer;
    EXPECT_TRUE(armed.has_value());
    // A missing timer becomes -1, which as uint32_t is 4294967295. That fails every comparison
    // instead of passing by chance.
    return static_cast<uint32_t>(armed.value_or(-1));
  };
  const auto reads = [this] { return m_sim->getStats().requestsByCommand[51]; };
  EXPECT_EQ(firesIn(), 1001u);

  m_room->perform(Command::RaiseSetpoint);
  EXPECT_EQ(firesIn(), 0u);
  // The clock stands still: only the armed timer can have run the write.
  for (int i = 0; i < 10 && m_sim->value("room_setpoint", 0).value_or(-1) != 220; ++i)
    QCoreApplication::processEvents();
  EXPECT_EQ(m_sim->value("room_setpoint", 0).value_or(-1), 220);
  EXPECT_EQ(firesIn(), 1001u);

  const uint32_t checked = m_room->probe().lastStatusCheck;
  for (int i = 1; i <= 10; ++i) {
    // The check on the tenth tick finds the program stopped.
    if (i == 10) m_sim->setRunning(false);
    const uint64_t before = reads();
    tick(firesIn());
    EXPECT_EQ(reads(), before + 1) << "tick " << i;
    EXPECT_EQ(m_room->probe().lastStatusCheck, i < 10 ? checked : m_now) << "tick " << i;
  }
  ASSERT_EQ(m_room->probe().state, ConnectionState::Begin);
  tick(firesIn());
  ASSERT_EQ(m_room->probe().state, ConnectionState::ErrorWait);
  EXPECT_EQ(firesIn(), 4001u);
  m_sim->setRunning(true);
  tick(firesIn());
  EXPECT_EQ(m_room->probe().state, ConnectionState::Online);
}

struct TickDelayCase {
  ConnectionState state;
  bool writePending;
  uint32_t elapsed;
  uint32_t delay;
};

class NextTickDelayTest : public testing::TestWithParam<TickDelayCase> {};

// Online ticks are spaced 1001 ms apart, so 400 ms elapsed leaves 601 and 1001 or more leaves 0. A
// pending write makes an online tick due at once. ErrorWait waits 4001 ms, so 1500 elapsed leaves
// 2501, and a pending write does not shorten this wait. Begin counts from 0, like Online.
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

TEST_F(RoomTest, TheSystemResolverAnswersLocalhostFromTheEventLoop) {
  provision(QStringLiteral("localhost:%1").arg(m_sim->port()));
  RoomEnvironment environment;
  // No resolver is put into the environment, so the name is resolved by the connection's default
  // path. stageHoldMs 0 keeps the stage list from delaying the stages.
  environment.settings = std::make_unique<MemorySettings>(m_values, m_writes);
  environment.clock = [this] { return m_now; };
  environment.stageHoldMs = 0;
  m_room = std::make_unique<RoomConnection>(std::move(environment));
  m_room->loadSettings();
  m_room->beginConnecting();
  // qWait lets the event loop deliver the lookup's answer. This allows up to 100 rounds of 10 ms.
  for (int i = 0; i < 100 && m_room->probe().state != ConnectionState::Online; ++i) {
    tick();
    QTest::qWait(10);
  }
  EXPECT_EQ(m_room->probe().state, ConnectionState::Online) << m_room->lastFailure().toStdString();
}

}  // namespace
