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
  QSignalSpy ended(room.get(), &RoomConnection::tickEnded);
  bool busyAtEnd = true;
  QObject::connect(room.get(), &RoomConnection::tickEnded, [&] { busyAtEnd = room->isBusy(); });
  tick(500);
  EXPECT_EQ(ended.count(), 0) << "a tick without work";
  tick(500);
  EXPECT_EQ(ended.count(), 1);
  EXPECT_FALSE(busyAtEnd);
  sim->setRunning(false);
  tick(10001);
  ASSERT_EQ(room->probe().state, ConnectionState::Begin);
  tick();
  ASSERT_EQ(room->probe().state, ConnectionState::ErrorWait);
  EXPECT_EQ(ended.count(), 3) << "a failed attempt ends its tick too";
}

TEST_F(RoomTest, SettingsAreReadFromTheStoreAndTheConnectionWritesNone) {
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

TEST_F(RoomTest, OptionsWithAnotherAdapterRestartLeaveThePreferencesUnwrittenAndRememberTheAdapterInUse) {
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

// Running, the connection arms its update timer for the next tick with work instead of
// polling. Ticks at the armed moments: a press is written at once, one read a second,
// the status check on the tenth read, a failed attempt retried four seconds later.
TEST_F(RoomTest, TheArmedUpdateTimerWritesAPressAtOnceAndKeepsTheOneFourAndTenSecondTiming) {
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

TEST_F(RoomTest, TheSystemResolverAnswersLocalhostFromTheEventLoop) {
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
