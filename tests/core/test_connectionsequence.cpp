// The connection sequence through the room connection: the stages in one tick, their
// failures and retries, the hold of the completed list, the restarts.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include "tests/core/roomtest.h"

namespace {

TEST_F(RoomTest, OneTickShowsEveryStageYellowInTurnThenAllGreenAndHoldsTwoSecondsBeforeTheValues) {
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

TEST_F(RoomTest, AFailedStageTurnsRedAndTheReasonIsAnnounced) {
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
  // The cause names the check that failed: the controller's own status.
  EXPECT_TRUE(failed.at(0).at(1).toString().contains("program not running")) << failed.at(0).at(1).toString().toStdString();
  EXPECT_EQ(stages.back(), listOf({Gr, Gr, Gr, Gr, Gr, R, G}));
  EXPECT_FALSE(stages.back().starting) << "only the completed list is held";
  ASSERT_FALSE(commands.isEmpty());
  EXPECT_EQ(commands.last().at(0).value<CommandStates>(), kNoCommands);
}

// A controller that sends every reply twice, the twin 30 ms late, and a password the gadget
// does not know: the twin of the running stage's status reply arrives while the password
// stage's write test waits, and must not pass for its answer.
TEST_F(RoomTest, AWrongPasswordFailsTheLastStageEvenWhenTheStatusReplyComesTwiceAndLate) {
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
  EXPECT_TRUE(failed.at(0).at(1).toString().contains("write")) << failed.at(0).at(1).toString().toStdString();
  EXPECT_EQ(stages.back(), listOf({Gr, Gr, Gr, Gr, Gr, Gr, R}));
}

// Provisioned while the first stage is red: the next attempt takes the stored values, the
// adapter among them, rather than choosing an adapter of its own.
TEST_F(RoomTest, ARoomProvisionedAfterAFailedStartComesOnlineOnTheStoredAdapter) {
  create();
  room->beginConnecting();
  tick(4000);
  ASSERT_EQ(room->probe().state, ConnectionState::ErrorWait);
  provision();
  tick(4000);
  EXPECT_EQ(room->probe().state, ConnectionState::Online) << room->lastFailure().toStdString();
  EXPECT_EQ(room->options().ethernetAdapterId, loopbackAdapterQid());
}

TEST_F(RoomTest, TheInjectedClockPacesTheRetriesWithoutSleeping) {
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

TEST_F(RoomTest, TheTrayTemperatureIsAnnouncedOnlineAndResetWhenTheSequenceBegins) {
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

TEST_F(RoomTest, AControllerNameIsLookedUpWithoutHoldingTheEventLoopAndTheStageWaitsForIt) {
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

TEST_F(RoomTest, TheMachineWorksAtMostOnceASecond) {
  createOnline();
  const uint32_t last = room->probe().lastTick;
  tick(999);
  EXPECT_EQ(room->probe().lastTick, last);
  tick(1);
  EXPECT_EQ(room->probe().lastTick, now);
}

TEST_F(RoomTest, ATickWhileAnotherRunsChangesNothing) {
  createOnline();
  vexelsim::Faults slow;
  slow.delayMs = 150;
  sim->setFaults(slow);
  bool nestedRan = false;
  uint32_t nestedBefore = 0, nestedAfter = 0;
  QTimer::singleShot(40, room.get(), [&] {
    nestedRan = true;
    nestedBefore = room->probe().lastTick;
    now += 5000;
    room->tick();
    nestedAfter = room->probe().lastTick;
  });
  tick();
  ASSERT_TRUE(nestedRan);
  EXPECT_EQ(nestedAfter, nestedBefore);
  EXPECT_EQ(room->probe().state, ConnectionState::Online);
  EXPECT_FALSE(room->isBusy());
}

// A desk whose host name resolves to 127.0.1.1 (Debian, Ubuntu), with no adapter chosen. The
// made-up network card carries a loopback address, so nothing leaves this machine.
TEST_F(RoomTest, WithNoAdapterChosenALoopbackHostAddressConnectsOverTheDefaultRoute) {
  setAdapterSource([] {
    return std::vector<AdapterRecord>{{"lo", "Loopback", "127.0.0.1", "255.0.0.0", true, true},
                                       {"{desk-card}", "Desk network card", "127.0.0.1", "255.0.0.0", true, false}};
  });
  setLocalHostAddressSource([] { return std::string("127.0.1.1"); });
  struct Restore {
    ~Restore() {
      setAdapterSource({});
      setLocalHostAddressSource({});
    }
  } restore;
  provision();
  values[QStringLiteral("EthernetAdapterID")] = QString();
  create();
  room->beginConnecting();
  tick(4000);
  EXPECT_EQ(room->probe().state, ConnectionState::Online) << room->lastFailure().toStdString();
  EXPECT_EQ(room->probe().adapterId, "{desk-card}");
}

TEST_F(RoomTest, ACorrectedPasswordTakesEffectAtTheNextAttempt) {
  sim->setPassword("secret");
  provision();
  values[QStringLiteral("Password")] = QStringLiteral("guess");
  create();
  room->beginConnecting();
  tick(4000);
  EXPECT_EQ(room->probe().state, ConnectionState::ErrorWait);
  EXPECT_EQ(room->lastFailure(), "Unable to write to PLC!");

  values[QStringLiteral("Password")] = QStringLiteral("secret");
  tick(4000);
  EXPECT_EQ(room->probe().state, ConnectionState::Online);
  EXPECT_TRUE(room->lastFailure().isEmpty());
}

TEST_F(RoomTest, ANewProgramWhileOnlineReloadsSilently) {
  createOnline();
  sim->loadProgram(0x51B0C002, vexelsim::Simulator::defaultAllocText(8));
  tick(10001);
  EXPECT_EQ(room->probe().state, ConnectionState::Begin);
  EXPECT_TRUE(room->lastFailure().isEmpty());
  tick();
  EXPECT_EQ(room->probe().state, ConnectionState::Online);
  EXPECT_EQ(room->probe().programId, 0x51B0C002u);
}

}  // namespace
