// The value cycle through the room connection: commands, marked writes, reads during
// writes, presence and the controller's preferences.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include "tests/core/roomtest.h"

namespace {

// Two raises and one lower make a net +5, so 215 becomes 220. Light1 toggles the nonzero 5 to 0.
// Neither change reaches the controller until the tick.
TEST_F(RoomTest, CommandsChangeLocalValuesThatTheNextTickWrites) {
  m_sim->setValue("room_setpoint", 0, 215);
  m_sim->setValue("room_light_1", 0, 5);
  createOnline();
  m_room->perform(Command::RaiseSetpoint);
  m_room->perform(Command::RaiseSetpoint);
  m_room->perform(Command::LowerSetpoint);
  m_room->perform(Command::Light1);
  EXPECT_TRUE(m_room->probe().writePending);
  tick(100);
  EXPECT_EQ(m_sim->value("room_setpoint", 0).value_or(-1), 220);
  EXPECT_EQ(m_sim->value("room_light_1", 0).value_or(-1), 0);
  EXPECT_FALSE(m_room->probe().writePending);
}

TEST_F(RoomTest, AWriteTheControllerRefusesIsDroppedAndTheNextReadShowsTheControllersValue) {
  m_sim->setValue("room_setpoint", 0, 215);
  createOnline();
  // From now on the controller refuses writes made with the gadget's password.
  m_sim->setPassword("changed elsewhere");
  const uint64_t reads = m_sim->getStats().requestsByCommand[51];
  m_room->perform(Command::RaiseSetpoint);
  EXPECT_EQ(localValue(VarRoomSetpoint), 220);
  tick(100);
  EXPECT_EQ(m_sim->value("room_setpoint", 0).value_or(-1), 215) << "the write was refused";
  EXPECT_GT(m_sim->getStats().requestsByCommand[51], reads) << "the same tick read the values";
  EXPECT_EQ(localValue(VarRoomSetpoint), 215) << "the change was dropped, not kept for a retry";
  EXPECT_FALSE(m_room->probe().writePending);
  EXPECT_EQ(m_room->probe().state, ConnectionState::Online);

  const uint64_t writesBefore = m_sim->getStats().requestsByCommand[52];
  tick();
  EXPECT_EQ(m_sim->getStats().requestsByCommand[52], writesBefore) << "nothing is retried";
  EXPECT_EQ(localValue(VarRoomSetpoint), 215);
}

TEST_F(RoomTest, AMovedCursorIsWrittenAsPresenceAndTheFirstTickCountsUnlessAtTheOrigin) {
  createOnline();
  // Without an idle source set here, presence follows the cursor. The first tick compares against
  // (0, 0). The third tick finds the cursor where the second left it, so nothing is pending.
  m_room->presenceTick();
  EXPECT_FALSE(m_room->probe().writePending) << "a cursor at (0, 0) has not moved";
  m_cursor = QPoint(10, 10);
  m_room->presenceTick();
  EXPECT_TRUE(m_room->probe().writePending);
  tick(100);
  EXPECT_EQ(m_sim->value("room_presence_preset", 0).value_or(-1), 1);
  m_room->presenceTick();
  EXPECT_FALSE(m_room->probe().writePending);
}

// Holds a reference to a test local, so the test can change the idle time between presence ticks.
class SteadyIdleTime final : public InputIdleTime {
 public:
  explicit SteadyIdleTime(const uint32_t& idle) : m_idle(idle) {}
  std::optional<uint32_t> idleMilliseconds() override { return m_idle; }

 private:
  const uint32_t& m_idle;
};

// Holds a reference to a test local, so the test can lock and unlock between presence ticks.
class SwitchedLock final : public SessionLock {
 public:
  explicit SwitchedLock(const bool& locked) : m_locked(locked) {}
  bool isLocked() const override { return m_locked; }

 private:
  const bool& m_locked;
};

// Trace: locked, so no write. Ten seconds on and unlocked, idle 0 counts even though the cursor
// never moved. Another ten seconds with idle 25000 puts the last input before the previous tick,
// so nothing is written.
TEST_F(RoomTest, InputSeenByTheSystemIsPresenceOnlyWhileTheSessionIsUnlocked) {
  uint32_t idle = 0;
  bool locked = true;
  m_idleTime = std::make_unique<SteadyIdleTime>(idle);
  m_sessionLock = std::make_unique<SwitchedLock>(locked);
  createOnline();
  m_room->presenceTick();
  EXPECT_FALSE(m_room->probe().writePending) << "locked";
  m_now += 10000;
  locked = false;
  m_room->presenceTick();
  EXPECT_TRUE(m_room->probe().writePending) << "a key pressed without moving the mouse";
  tick(100);
  EXPECT_EQ(m_sim->value("room_presence_preset", 0).value_or(-1), 1);
  m_now += 10000;
  idle = 25000;
  m_room->presenceTick();
  EXPECT_FALSE(m_room->probe().writePending);
}

// Three presses add 3 × 5 to 215 and give 230 in one write. The lower press then gives 225.
TEST_F(RoomTest, ThreeQuickPressesRaiseTheSetpointByFifteenTenths) {
  m_sim->setValue("room_setpoint", 0, 215);
  createOnline();
  for (int i = 0; i < 3; ++i) m_room->perform(Command::RaiseSetpoint);
  tick(100);
  EXPECT_EQ(m_sim->value("room_setpoint", 0).value_or(-1), 230);
  m_room->perform(Command::LowerSetpoint);
  tick(100);
  EXPECT_EQ(m_sim->value("room_setpoint", 0).value_or(-1), 225);
}

TEST_F(RoomTest, AValueChangedDuringAReadIsNotOverwritten) {
  m_sim->setValue("room_setpoint", 0, 215);
  createOnline();
  // Each simulated reply takes 150 ms, so the press at 40 ms lands while the tick's read is under
  // way. The local 220 survives the read's 215 and stays pending for the next tick.
  vexelsim::Faults slow;
  slow.delayMs = 150;
  m_sim->setFaults(slow);
  QTimer::singleShot(40, m_room.get(), [this] { m_room->perform(Command::RaiseSetpoint); });
  tick();
  EXPECT_EQ(localValue(VarRoomSetpoint), 220);
  EXPECT_TRUE(m_room->probe().writePending);
  m_sim->setFaults({});
  tick(100);
  EXPECT_EQ(m_sim->value("room_setpoint", 0).value_or(-1), 220);
}

TEST_F(RoomTest, APressWhileAWriteWaitsIsWrittenAtTheNextTick) {
  m_sim->setValue("room_setpoint", 0, 215);
  createOnline();
  // The first press starts a slow write of 220. The second press at 40 ms arrives during that
  // write and stays pending. The next tick writes both steps: 215 + 10 = 225.
  m_room->perform(Command::RaiseSetpoint);
  vexelsim::Faults slow;
  slow.delayMs = 150;
  m_sim->setFaults(slow);
  QTimer::singleShot(40, m_room.get(), [this] { m_room->perform(Command::RaiseSetpoint); });
  tick(100);
  EXPECT_TRUE(m_room->probe().writePending);
  m_sim->setFaults({});
  tick(100);
  EXPECT_EQ(m_sim->value("room_setpoint", 0).value_or(-1), 225);
}

TEST_F(RoomTest, APressBeforeTheFirstReadAfterConnectingChangesNothing) {
  provision();
  create();
  m_room->beginConnecting();
  vexelsim::Faults slow;
  slow.delayMs = 60;
  m_sim->setFaults(slow);
  // Presses queued while the stage list was held arrive during the first read.
  bool pressed = false;
  QTimer presser;
  QObject::connect(&presser, &QTimer::timeout, [&] {
    if (m_room->probe().state != ConnectionState::Online || pressed) return;
    pressed = true;
    m_room->perform(Command::RaiseSetpoint);
    m_room->perform(Command::Power);
  });
  presser.start(5);
  tick(4000);
  presser.stop();
  ASSERT_TRUE(pressed);
  ASSERT_EQ(m_room->probe().state, ConnectionState::Online);
  EXPECT_FALSE(m_room->probe().writePending);
  m_sim->setFaults({});
  tick(100);
  EXPECT_EQ(m_sim->value("room_setpoint", 0).value_or(-1), 215);
  EXPECT_EQ(m_sim->value("room_enable", 0).value_or(-1), 1);
}

// The preferences come from the controller variables read while connecting, not from the store.
TEST_F(RoomTest, ControllerPreferencesAreTakenAtTheRefresh) {
  m_sim->setValue("fc_limit", 0, 2);
  m_sim->setValue("room_presence_timer.pt", 0, 900);
  m_sim->setValue("bio_enable", 0, 0);
  createOnline();
  const RoomOptions options = m_room->options();
  EXPECT_EQ(options.fanSpeedLimit, 2);
  EXPECT_EQ(options.presenceTime, 900);
  EXPECT_FALSE(options.bioOffsetEnable);
}

// With the adapter unchanged, applyOptions goes to WriteSettings instead of restarting. Only
// fc_limit differs, so there is exactly one controller write and the presence time stays 900.
TEST_F(RoomTest, ConfirmedPreferencesAreWrittenOnceAndOnlyWhereTheyDiffer) {
  m_sim->setValue("fc_limit", 0, 3);
  m_sim->setValue("room_presence_timer.pt", 0, 900);
  createOnline();
  const uint64_t before = controllerWrites();
  RoomOptions options = m_room->options();
  options.fanSpeedLimit = 1;
  m_room->applyOptions(options);
  EXPECT_EQ(m_room->probe().state, ConnectionState::WriteSettings);
  tick();
  EXPECT_EQ(m_room->probe().state, ConnectionState::Online);
  EXPECT_EQ(controllerWrites(), before + 1);
  EXPECT_EQ(m_sim->value("fc_limit", 0).value_or(-1), 1);
  EXPECT_EQ(m_sim->value("room_presence_timer.pt", 0).value_or(-1), 900);

  // Equal values are not written and leave nothing pending.
  m_room->applyOptions(m_room->options());
  ASSERT_EQ(m_room->probe().state, ConnectionState::WriteSettings);
  tick();
  EXPECT_EQ(controllerWrites(), before + 1);
  EXPECT_FALSE(m_room->probe().writePending);
}

}  // namespace
