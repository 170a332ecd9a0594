/*
 * Checks the room model that animates variable memory. It covers starting values for an office, a
 * day-minute clock scaled by a speed-up factor, and presence and fan-maximum timers that start on
 * a written report and run out. It also covers temperatures that move toward the set-point with
 * the fan speed limited by fc_limit, and hvac_mode following the outdoor temperature. RoomModel
 * takes the speed-up and a start time in seconds of day; advance steps by real seconds, and react
 * is called after writes to start the timers they trigger.
 */
#include "sim/roommodel.h"

#include <gtest/gtest.h>

#include "sim/simimage.h"

using namespace vexelsim;

namespace {

VariableMemory officeOfRooms(int n) {
  VariableMemory vars(parseAllocText(defaultAllocText(n)));
  setStartingValues(vars);
  return vars;
}

// Index -1 addresses a single variable; value() needs the variable and element to exist.
double valueOf(const VariableMemory& vars, const char* name, int index = -1) { return vars.get(name, index).value(); }

// Runs the model in small steps, as the server's 100 ms tick does.
void runFor(RoomModel& model, VariableMemory& vars, double realSeconds) {
  // The 1e-9 margin stops float drift from adding a step: after 100 steps t is just under 10,
  // which without the margin would still pass t < 10 and run a 101st step.
  for (double t = 0; t < realSeconds - 1e-9; t += 0.1) model.advance(vars, 0.1);
}

}  // namespace

TEST(RoomModelTest, StartingValuesLookLikeAnOccupiedOffice) {
  const VariableMemory vars = officeOfRooms(2);
  EXPECT_EQ(valueOf(vars, "room_setpoint", 1), 215);
  EXPECT_GE(valueOf(vars, "room_temperature", 0), 200);
  EXPECT_LT(valueOf(vars, "room_temperature", 0), 220);
  EXPECT_EQ(valueOf(vars, "room_presence_timer.pt", 0), 900);
  EXPECT_EQ(valueOf(vars, "work_beg"), 420);
  EXPECT_EQ(valueOf(vars, "work_end"), 1020);
  EXPECT_EQ(valueOf(vars, "room_light_0", 0), 1);
  EXPECT_EQ(valueOf(vars, "room_enable", 1), 1);
}

TEST(RoomModelTest, DayminFollowsTheSpedUpClock) {
  VariableMemory vars = officeOfRooms(1);
  RoomModel model(60, 8 * 3600);
  model.advance(vars, 0);
  EXPECT_EQ(valueOf(vars, "daymin"), 480);
  model.advance(vars, 90);  // 90 minutes of model time
  EXPECT_EQ(valueOf(vars, "daymin"), 570);
  // 16 × 60 real seconds at speed 60 are 960 model minutes; 570 + 960 = 1530 passes 1440 and wraps
  // to 90.
  model.advance(vars, 16 * 60);
  EXPECT_EQ(valueOf(vars, "daymin"), 90) << "wraps at midnight";
}

TEST(RoomModelTest, PresenceReportRestartsTheTimerWhichThenClearsPresence) {
  VariableMemory vars = officeOfRooms(2);
  RoomModel model(1, 12 * 3600);
  vars.set("room_presence", 1, 0);
  vars.set("room_presence_timer.pt", 1, 30);
  vars.set("room_presence_timer.et", 1, 30);
  vars.set("room_presence_preset", 1, 1);
  // react takes the preset report: presence goes to 1, et restarts from 0 and the preset is
  // cleared.
  model.react(vars);
  EXPECT_EQ(valueOf(vars, "room_presence", 1), 1);
  EXPECT_EQ(valueOf(vars, "room_presence_timer.et", 1), 0);
  EXPECT_EQ(valueOf(vars, "room_presence_preset", 1), 0) << "the report is taken";
  runFor(model, vars, 10);
  EXPECT_NEAR(valueOf(vars, "room_presence_timer.et", 1), 10, 1);
  EXPECT_EQ(valueOf(vars, "room_presence", 1), 1);
  // After 35 s in all, et stops at pt (30) rather than 35, and presence drops when the timer runs
  // out.
  runFor(model, vars, 25);
  EXPECT_EQ(valueOf(vars, "room_presence_timer.et", 1), 30);
  EXPECT_EQ(valueOf(vars, "room_presence", 1), 0);
}

TEST(RoomModelTest, FanMaximumRunsItsTimerThenSwitchesOff) {
  VariableMemory vars = officeOfRooms(1);
  RoomModel model(10, 12 * 3600);
  vars.set("fc_max_timer.pt", 0, 120);
  vars.set("fc_max", 0, 1);
  model.react(vars);
  EXPECT_EQ(valueOf(vars, "fc_max_timer.et", 0), 0);
  runFor(model, vars, 5);  // 50 s of model time
  EXPECT_NEAR(valueOf(vars, "fc_max_timer.et", 0), 50, 1);
  EXPECT_EQ(valueOf(vars, "fc_max", 0), 1);
  EXPECT_EQ(valueOf(vars, "fc_speed", 0), 3) << "maximum mode runs the fan at full speed";
  // 80 more model seconds bring the total to 130, past pt 120, so et is held at 120 and fc_max
  // clears.
  runFor(model, vars, 8);
  EXPECT_EQ(valueOf(vars, "fc_max", 0), 0);
  EXPECT_EQ(valueOf(vars, "fc_max_timer.et", 0), 120);
}

TEST(RoomModelTest, TemperatureMovesTowardSetPointFasterWithHigherFanLimit) {
  VariableMemory vars = officeOfRooms(2);
  RoomModel model(10, 12 * 3600);
  for (int r = 0; r < 2; ++r) {
    vars.set("room_temperature", r, 180);
    vars.set("room_setpoint", r, 240);
    vars.set("bio_enable", r, 0);
  }
  vars.set("fc_limit", 0, 1);
  vars.set("fc_limit", 1, 3);
  // 10 real seconds at speed 10 are 100 model seconds; bio_enable is cleared in both rooms so only
  // fc_limit differs between them.
  runFor(model, vars, 10);
  const double slow = valueOf(vars, "room_temperature", 0);
  const double fast = valueOf(vars, "room_temperature", 1);
  EXPECT_GT(slow, 180);
  EXPECT_GT(fast, slow);
  // The temperature approaches but never passes the set-point, and fc_speed equals the room's
  // fc_limit.
  EXPECT_LE(fast, 240);
  EXPECT_EQ(valueOf(vars, "fc_speed", 1), 3);
  EXPECT_EQ(valueOf(vars, "fc_speed", 0), 1);
  EXPECT_EQ(valueOf(vars, "fc_valve", 1), 1);
}

TEST(RoomModelTest, RoomSwitchedOffStopsFanAndValveAndBarelyDrifts) {
  VariableMemory vars = officeOfRooms(1);
  RoomModel model(10, 12 * 3600);
  vars.set("room_enable", 0, 0);
  vars.set("room_temperature", 0, 180);
  vars.set("room_setpoint", 0, 240);
  runFor(model, vars, 10);
  EXPECT_EQ(valueOf(vars, "fc_speed", 0), 0);
  EXPECT_EQ(valueOf(vars, "fc_valve", 0), 0);
  // With the room disabled, 100 model seconds leave the temperature within 1 of its start.
  EXPECT_LE(std::abs(valueOf(vars, "room_temperature", 0) - 180), 1);
}

TEST(RoomModelTest, ValuesWrittenFromOutsideAreTakenUp) {
  VariableMemory vars = officeOfRooms(1);
  RoomModel model(1, 12 * 3600);
  model.advance(vars, 0.1);
  vars.set("room_temperature", 0, 250);
  vars.set("room_setpoint", 0, 250);
  // The step after an outside write starts from the written value; with temperature already at
  // set-point it stays at 250.
  model.advance(vars, 0.1);
  EXPECT_EQ(valueOf(vars, "room_temperature", 0), 250);
}

TEST(RoomModelTest, HvacModeFollowsOutdoorTemperature) {
  VariableMemory vars = officeOfRooms(1);
  RoomModel model(1, 12 * 3600);
  vars.set("outdoor_temperature", -1, 300);
  model.advance(vars, 0.1);
  EXPECT_EQ(valueOf(vars, "hvac_mode"), 2);
  vars.set("outdoor_temperature", -1, 20);
  model.advance(vars, 0.1);
  EXPECT_EQ(valueOf(vars, "hvac_mode"), 1);
}

TEST(RoomModelTest, WorksOnAProgramWithoutTheGadgetNames) {
  VariableMemory vars(parseAllocText("0010 M 1 0 2 global word other\n"));
  setStartingValues(vars);
  // None of the gadget variables exist here, so the model must run without them and leave the one
  // variable present at 0.
  RoomModel model(100, 0);
  runFor(model, vars, 1);
  EXPECT_EQ(valueOf(vars, "other"), 0);
}
