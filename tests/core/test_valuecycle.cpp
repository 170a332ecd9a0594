// The value cycle through the room connection: commands, marked writes, reads during
// writes, presence and the controller's preferences.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include "tests/core/roomtest.h"

namespace {

TEST_F(RoomTest, CommandsChangeLocalValuesThatTheNextTickWrites) {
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

TEST_F(RoomTest, AWriteTheControllerRefusesIsDroppedAndTheNextReadShowsTheControllersValue) {
  sim->setValue("room_setpoint", 0, 215);
  createOnline();
  // From now on the controller refuses writes made with the gadget's password.
  sim->setPassword("changed elsewhere");
  const uint64_t reads = sim->getStats().requestsByCommand[51];
  room->perform(Command::RaiseSetpoint);
  EXPECT_EQ(localValue(VarRoomSetpoint), 220);
  tick(100);
  EXPECT_EQ(sim->value("room_setpoint", 0).value_or(-1), 215) << "the write was refused";
  EXPECT_GT(sim->getStats().requestsByCommand[51], reads) << "the same tick read the values";
  EXPECT_EQ(localValue(VarRoomSetpoint), 215) << "the change was dropped, not kept for a retry";
  EXPECT_FALSE(room->probe().writePending);
  EXPECT_EQ(room->probe().state, ConnectionState::Online);

  const uint64_t writesBefore = sim->getStats().requestsByCommand[52];
  tick();
  EXPECT_EQ(sim->getStats().requestsByCommand[52], writesBefore) << "nothing is retried";
  EXPECT_EQ(localValue(VarRoomSetpoint), 215);
}

TEST_F(RoomTest, AMovedCursorIsWrittenAsPresenceAndTheFirstTickCountsUnlessAtTheOrigin) {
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

class SteadyIdleTime final : public InputIdleTime {
 public:
  explicit SteadyIdleTime(const uint32_t& idle) : m_idle(idle) {}
  std::optional<uint32_t> idleMilliseconds() override { return m_idle; }

 private:
  const uint32_t& m_idle;
};

class SwitchedLock final : public SessionLock {
 public:
  explicit SwitchedLock(const bool& locked) : m_locked(locked) {}
  bool isLocked() const override { return m_locked; }

 private:
  const bool& m_locked;
};

TEST_F(RoomTest, InputSeenByTheSystemIsPresenceOnlyWhileTheSessionIsUnlocked) {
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

TEST_F(RoomTest, ThreeQuickPressesRaiseTheSetpointByFifteenTenths) {
  sim->setValue("room_setpoint", 0, 215);
  createOnline();
  for (int i = 0; i < 3; ++i) room->perform(Command::RaiseSetpoint);
  tick(100);
  EXPECT_EQ(sim->value("room_setpoint", 0).value_or(-1), 230);
  room->perform(Command::LowerSetpoint);
  tick(100);
  EXPECT_EQ(sim->value("room_setpoint", 0).value_or(-1), 225);
}

TEST_F(RoomTest, AValueChangedDuringAReadIsNotOverwritten) {
  sim->setValue("room_setpoint", 0, 215);
  createOnline();
  vexelsim::Faults slow;
  slow.delayMs = 150;
  sim->setFaults(slow);
  QTimer::singleShot(40, room.get(), [this] { room->perform(Command::RaiseSetpoint); });
  tick();
  EXPECT_EQ(localValue(VarRoomSetpoint), 220);
  EXPECT_TRUE(room->probe().writePending);
  sim->setFaults({});
  tick(100);
  EXPECT_EQ(sim->value("room_setpoint", 0).value_or(-1), 220);
}

TEST_F(RoomTest, APressWhileAWriteWaitsIsWrittenAtTheNextTick) {
  sim->setValue("room_setpoint", 0, 215);
  createOnline();
  room->perform(Command::RaiseSetpoint);
  vexelsim::Faults slow;
  slow.delayMs = 150;
  sim->setFaults(slow);
  QTimer::singleShot(40, room.get(), [this] { room->perform(Command::RaiseSetpoint); });
  tick(100);
  EXPECT_TRUE(room->probe().writePending);
  sim->setFaults({});
  tick(100);
  EXPECT_EQ(sim->value("room_setpoint", 0).value_or(-1), 225);
}

TEST_F(RoomTest, APressBeforeTheFirstReadAfterConnectingChangesNothing) {
  provision();
  create();
  room->beginConnecting();
  vexelsim::Faults slow;
  slow.delayMs = 60;
  sim->setFaults(slow);
  // Presses queued while the stage list was held arrive during the first read.
  bool pressed = false;
  QTimer presser;
  QObject::connect(&presser, &QTimer::timeout, [&] {
    if (room->probe().state != ConnectionState::Online || pressed) return;
    pressed = true;
    room->perform(Command::RaiseSetpoint);
    room->perform(Command::Power);
  });
  presser.start(5);
  tick(4000);
  presser.stop();
  ASSERT_TRUE(pressed);
  ASSERT_EQ(room->probe().state, ConnectionState::Online);
  EXPECT_FALSE(room->probe().writePending);
  sim->setFaults({});
  tick(100);
  EXPECT_EQ(sim->value("room_setpoint", 0).value_or(-1), 215);
  EXPECT_EQ(sim->value("room_enable", 0).value_or(-1), 1);
}

TEST_F(RoomTest, ControllerPreferencesAreTakenAtTheRefresh) {
  sim->setValue("fc_limit", 0, 2);
  sim->setValue("room_presence_timer.pt", 0, 900);
  sim->setValue("bio_enable", 0, 0);
  createOnline();
  const RoomOptions options = room->options();
  EXPECT_EQ(options.fanSpeedLimit, 2);
  EXPECT_EQ(options.presenceTime, 900);
  EXPECT_FALSE(options.bioOffsetEnable);
}

TEST_F(RoomTest, ConfirmedPreferencesAreWrittenOnceAndOnlyWhereTheyDiffer) {
  sim->setValue("fc_limit", 0, 3);
  sim->setValue("room_presence_timer.pt", 0, 900);
  createOnline();
  const uint64_t before = controllerWrites();
  RoomOptions options = room->options();
  options.fanSpeedLimit = 1;
  room->applyOptions(options);
  EXPECT_EQ(room->probe().state, ConnectionState::WriteSettings);
  tick();
  EXPECT_EQ(room->probe().state, ConnectionState::Online);
  EXPECT_EQ(controllerWrites(), before + 1);
  EXPECT_EQ(sim->value("fc_limit", 0).value_or(-1), 1);
  EXPECT_EQ(sim->value("room_presence_timer.pt", 0).value_or(-1), 900);

  // Equal values are not written and leave nothing pending.
  room->applyOptions(room->options());
  ASSERT_EQ(room->probe().state, ConnectionState::WriteSettings);
  tick();
  EXPECT_EQ(controllerWrites(), before + 1);
  EXPECT_FALSE(room->probe().writePending);
}

}  // namespace
