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
  m_room->beginConnecting();
  QSignalSpy connected(m_room.get(), &RoomConnection::connected);
  tick(4000);
  ASSERT_EQ(m_room->probe().state, ConnectionState::Online) << m_room->lastFailure().toStdString();
  const std::vector<StageList> expected = {
      listOf({kG, kG, kG, kG, kG, kG, kG}),
      listOf({kY, kG, kG, kG, kG, kG, kG}),
      listOf({kGr, kY, kG, kG, kG, kG, kG}),
      listOf({kGr, kGr, kY, kG, kG, kG, kG}),
      listOf({kGr, kGr, kGr, kY, kG, kG, kG}),
      listOf({kGr, kGr, kGr, kGr, kY, kG, kG}),
      listOf({kGr, kGr, kGr, kGr, kGr, kY, kG}),
      listOf({kGr, kGr, kGr, kGr, kGr, kGr, kY}),
      listOf({kGr, kGr, kGr, kGr, kGr, kGr, kGr}, true),
  };
  EXPECT_EQ(m_stages, expected);
  EXPECT_EQ(kStageHoldMs, 2000u);
  // The tick returned with the list up: the hold runs on the clock, not in a sleep.
  const std::vector<std::string> order = {"stages", "stages", "stages", "stages",         "stages",
                                          "stages", "stages", "stages", "stages starting"};
  EXPECT_EQ(m_events, order);
  EXPECT_EQ(connected.count(), 1);
  tick(kStageHoldMs - 1);
  EXPECT_EQ(m_events, order) << "nothing is read while the list is held";
  tick(1);
  ASSERT_EQ(m_events.size(), order.size() + 1);
  EXPECT_EQ(m_events.back(), "values");
  EXPECT_EQ(m_stages.size(), expected.size());
}

TEST_F(RoomTest, AFailedStageTurnsRedAndTheReasonIsAnnounced) {
  provision();
  m_sim->setRunning(false);
  create(kStageHoldMs);
  m_room->beginConnecting();
  QSignalSpy failed(m_room.get(), &RoomConnection::connectionFailed);
  QSignalSpy commands(m_room.get(), &RoomConnection::commandsEnabledChanged);
  tick(4000);
  EXPECT_EQ(m_room->probe().state, ConnectionState::ErrorWait);
  ASSERT_EQ(failed.count(), 1);
  EXPECT_EQ(failed.at(0).at(0).toString(), "PLC not running!");
  // The cause names the check that failed: the controller's own status.
  EXPECT_TRUE(failed.at(0).at(1).toString().contains("program not running"))
      << failed.at(0).at(1).toString().toStdString();
  EXPECT_EQ(m_stages.back(), listOf({kGr, kGr, kGr, kGr, kGr, kR, kG}));
  EXPECT_FALSE(m_stages.back().starting) << "only the completed list is held";
  ASSERT_FALSE(commands.isEmpty());
  EXPECT_EQ(commands.last().at(0).value<CommandStates>(), kNoCommands);
}

// A controller that sends every reply twice, the twin 30 ms late, and a password the gadget
// does not know: the twin of the running stage's status reply arrives while the password
// stage's write test waits, and must not pass for its answer.
TEST_F(RoomTest, AWrongPasswordFailsTheLastStageEvenWhenTheStatusReplyComesTwiceAndLate) {
  m_sim->setPassword("secret");
  vexelsim::Faults faults;
  faults.duplicate = true;
  faults.duplicateAfterMs = 30;
  m_sim->setFaults(faults);
  provision();
  m_values[QStringLiteral("Password")] = QStringLiteral("wrong");
  create();
  m_room->beginConnecting();
  QSignalSpy failed(m_room.get(), &RoomConnection::connectionFailed);
  tick(4000);
  EXPECT_EQ(m_room->probe().state, ConnectionState::ErrorWait);
  ASSERT_EQ(failed.count(), 1);
  EXPECT_EQ(failed.at(0).at(0).toString(), "Unable to write to PLC!");
  EXPECT_TRUE(failed.at(0).at(1).toString().contains("write")) << failed.at(0).at(1).toString().toStdString();
  EXPECT_EQ(m_stages.back(), listOf({kGr, kGr, kGr, kGr, kGr, kGr, kR}));
}

// Provisioned while the first stage is red: the next attempt takes the stored values, the
// adapter among them, rather than choosing an adapter of its own.
TEST_F(RoomTest, ARoomProvisionedAfterAFailedStartComesOnlineOnTheStoredAdapter) {
  create();
  m_room->beginConnecting();
  tick(4000);
  ASSERT_EQ(m_room->probe().state, ConnectionState::ErrorWait);
  provision();
  tick(4000);
  EXPECT_EQ(m_room->probe().state, ConnectionState::Online) << m_room->lastFailure().toStdString();
  EXPECT_EQ(m_room->options().ethernetAdapterId, loopbackAdapterQid());
}

TEST_F(RoomTest, TheInjectedClockPacesTheRetriesWithoutSleeping) {
  create();  // nothing provisioned
  m_room->beginConnecting();
  tick(4000);
  ASSERT_EQ(m_room->probe().state, ConnectionState::ErrorWait);
  const size_t drawn = m_stages.size();
  tick(3999);
  EXPECT_EQ(m_stages.size(), drawn) << "no attempt before four seconds";
  tick(1);
  EXPECT_GT(m_stages.size(), drawn);
  EXPECT_EQ(m_room->probe().lastTick, m_now);
}

TEST_F(RoomTest, TheTrayTemperatureIsAnnouncedOnlineAndResetWhenTheSequenceBegins) {
  provision();
  create();
  QSignalSpy degrees(m_room.get(), &RoomConnection::trayTemperatureChanged);
  QSignalSpy reset(m_room.get(), &RoomConnection::trayTemperatureReset);
  m_room->beginConnecting();
  tick(4000);
  ASSERT_EQ(m_room->probe().state, ConnectionState::Online);
  ASSERT_EQ(degrees.count(), 1);
  EXPECT_EQ(degrees.at(0).at(0).toInt(), 20);
  EXPECT_EQ(reset.count(), 1);
  tick();
  EXPECT_EQ(degrees.count(), 1) << "the same whole degrees are not announced again";

  m_sim->setRunning(false);
  tick(10001);
  ASSERT_EQ(m_room->probe().state, ConnectionState::Begin);
  tick();
  EXPECT_EQ(reset.count(), 2);
  EXPECT_EQ(m_room->probe().trayTemperature, 0);
  m_sim->setRunning(true);
  tick(4000);
  ASSERT_EQ(m_room->probe().state, ConnectionState::Online);
  EXPECT_EQ(degrees.count(), 2) << "after the reset the temperature is announced again";
}

TEST_F(RoomTest, AControllerNameIsLookedUpWithoutHoldingTheEventLoopAndTheStageWaitsForIt) {
  provision(QStringLiteral("plc.room107.test:%1").arg(m_sim->port()));
  create();
  ASSERT_EQ(m_lookups.size(), 1u) << "the name is looked up as soon as it is read";
  EXPECT_EQ(m_lookups[0].name, "plc.room107.test");
  m_lookups[0].done(QStringLiteral("127.0.0.1"));
  m_lookups.clear();

  // The first attempt takes that answer; the second looks the name up again and waits.
  m_room->beginConnecting();
  tick(4000);
  ASSERT_EQ(m_room->probe().state, ConnectionState::Online) << m_room->lastFailure().toStdString();
  EXPECT_TRUE(m_lookups.empty());
  m_sim->setRunning(false);
  tick(10001);
  ASSERT_EQ(m_room->probe().state, ConnectionState::Begin);
  const uint64_t requests = m_sim->getStats().requests;
  tick();
  ASSERT_EQ(m_lookups.size(), 1u);
  EXPECT_EQ(m_room->probe().state, ConnectionState::Registry);
  EXPECT_EQ(m_stages.back(), listOf({kY, kG, kG, kG, kG, kG, kG}));
  EXPECT_FALSE(m_room->isBusy());
  EXPECT_EQ(m_sim->getStats().requests, requests) << "nothing goes out while the name is looked up";

  // Meanwhile the event loop runs on and further ticks neither wait nor look up again.
  bool loopRan = false;
  QTimer::singleShot(0, [&] { loopRan = true; });
  QCoreApplication::processEvents();
  EXPECT_TRUE(loopRan);
  tick(5000);
  EXPECT_EQ(m_room->probe().state, ConnectionState::Registry);
  EXPECT_EQ(m_lookups.size(), 1u);

  m_sim->setRunning(true);
  m_lookups[0].done(QStringLiteral("127.0.0.1"));
  tick();
  EXPECT_EQ(m_room->probe().state, ConnectionState::Online) << m_room->lastFailure().toStdString();
}

TEST_F(RoomTest, TheMachineWorksAtMostOnceASecond) {
  createOnline();
  const uint32_t last = m_room->probe().lastTick;
  tick(999);
  EXPECT_EQ(m_room->probe().lastTick, last);
  tick(1);
  EXPECT_EQ(m_room->probe().lastTick, m_now);
}

TEST_F(RoomTest, ATickWhileAnotherRunsChangesNothing) {
  createOnline();
  vexelsim::Faults slow;
  slow.delayMs = 150;
  m_sim->setFaults(slow);
  bool nestedRan = false;
  uint32_t nestedBefore = 0, nestedAfter = 0;
  QTimer::singleShot(40, m_room.get(), [&] {
    nestedRan = true;
    nestedBefore = m_room->probe().lastTick;
    m_now += 5000;
    m_room->tick();
    nestedAfter = m_room->probe().lastTick;
  });
  tick();
  ASSERT_TRUE(nestedRan);
  EXPECT_EQ(nestedAfter, nestedBefore);
  EXPECT_EQ(m_room->probe().state, ConnectionState::Online);
  EXPECT_FALSE(m_room->isBusy());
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
  m_values[QStringLiteral("EthernetAdapterID")] = QString();
  create();
  m_room->beginConnecting();
  tick(4000);
  EXPECT_EQ(m_room->probe().state, ConnectionState::Online) << m_room->lastFailure().toStdString();
  EXPECT_EQ(m_room->probe().adapterId, "{desk-card}");
}

TEST_F(RoomTest, ACorrectedPasswordTakesEffectAtTheNextAttempt) {
  m_sim->setPassword("secret");
  provision();
  m_values[QStringLiteral("Password")] = QStringLiteral("guess");
  create();
  m_room->beginConnecting();
  tick(4000);
  EXPECT_EQ(m_room->probe().state, ConnectionState::ErrorWait);
  EXPECT_EQ(m_room->lastFailure(), "Unable to write to PLC!");

  m_values[QStringLiteral("Password")] = QStringLiteral("secret");
  tick(4000);
  EXPECT_EQ(m_room->probe().state, ConnectionState::Online);
  EXPECT_TRUE(m_room->lastFailure().isEmpty());
}

TEST_F(RoomTest, ANewProgramWhileOnlineReloadsSilently) {
  createOnline();
  m_sim->loadProgram(0x51B0C002, vexelsim::Simulator::defaultAllocText(8));
  tick(10001);
  EXPECT_EQ(m_room->probe().state, ConnectionState::Begin);
  EXPECT_TRUE(m_room->lastFailure().isEmpty());
  tick();
  EXPECT_EQ(m_room->probe().state, ConnectionState::Online);
  EXPECT_EQ(m_room->probe().programId, 0x51B0C002u);
}

}  // namespace
