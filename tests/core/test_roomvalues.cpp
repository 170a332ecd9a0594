// The value cycle's pure parts: the commands' arithmetic, which buttons apply,
// the preferences kept in controller variables, the tray's whole degrees and the
// stage list. (Whether the room is off is tested with the panel's veil.)
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/roomvalues.h"
#include "core/stages.h"
#include "data/gadgetvariables.h"

namespace {

// The 27 gadget variables of room 0, unbound until set() binds one to a value.
class Room {
 public:
  Room() { createGadgetVariables(vars, 0); }
  // Each position gets its own address, 0x100 + position * 4, so position 5 is at 0x114. The table
  // owns the variable, so the binding stays valid as long as the Room does.
  void set(int position, VariantValue value) {
    auto var = std::make_unique<VexelVariable>(vars.items(position)->name, 0x100 + position * 4, 4, 1, 0, ScopeGlobal,
                                               TypeLong, "", value);
    vars.items(position)->bind(var.get());
    m_table.add(std::move(var));
  }
  GadgetVariables vars;

 private:
  AllocationTable m_table;
};

// Values are in tenths of a degree, and a step of 5 is half a degree. 212.5 + 5 = 217.5 gives 217.
// Results past the int32 range stop at INT32_MAX or INT32_MIN instead of wrapping.
TEST(Commands, TheSetpointStepsByHalfADegreeWithoutLimitsButWithoutOverflow) {
  struct Case {
    VariantValue value;
    int delta;
    int32_t expected;
  };
  const Case cases[] = {{215, 5, 220},
                        {215, -5, 210},
                        {-3, -5, -8},
                        {212.5, 5, 217},
                        {INT32_MAX - 2, 5, INT32_MAX},
                        {INT32_MIN + 1, -5, INT32_MIN}};
  for (const Case& c : cases) EXPECT_EQ(steppedSetpoint(c.value, c.delta), c.expected) << c.delta;
}

TEST(Commands, AToggleWritesOneOnlyFromZero) {
  // Only an exact zero toggles to 1. Any other value, including 0.25 or -1, toggles to 0.
  const std::pair<VariantValue, int32_t> cases[] = {{0, 1}, {1, 0}, {5, 0}, {-1, 0}, {0.0, 1}, {0.25, 0}};
  for (const auto& [value, expected] : cases) EXPECT_EQ(toggledValue(value), expected);
}

struct BindingCase {
  std::vector<int> bound;
  CommandStates enabled;  // up, down, max, power, lights 0..3
};

class BoundCommandsTest : public testing::TestWithParam<BindingCase> {};

TEST_P(BoundCommandsTest, EachCommandButtonFollowsItsBinding) {
  Room room;
  for (int position : GetParam().bound) room.set(position, 0);
  EXPECT_EQ(boundCommandStates(room.vars), GetParam().enabled);
}

// The setpoint enables both up and down. VarFcMax enables max, VarRoomEnable enables power, and
// each light variable enables its own button. With nothing bound, every button is off.
INSTANTIATE_TEST_SUITE_P(
    Cases, BoundCommandsTest,
    testing::Values(BindingCase{{VarRoomSetpoint}, {true, true, false, false, false, false, false, false}},
                    BindingCase{{VarFcMax, VarRoomEnable, VarRoomLight0, VarRoomLight1, VarRoomLight2, VarRoomLight3},
                                {false, false, true, true, true, true, true, true}},
                    BindingCase{{VarRoomLight2, VarRoomEnable}, {false, false, false, true, false, false, true, false}},
                    BindingCase{{}, {false, false, false, false, false, false, false, false}}));

// readControllerSettings takes only bound values. The unbound max fan time keeps the default of
// 15. With nothing changed there is nothing to write. After two edits, only those positions are
// returned, in variable order, with true written as 1.
TEST(Preferences, TheControllersDifferingValuesAreTakenAndOnlyDifferingOnesAreWritten) {
  Room room;
  room.set(VarRoomPresenceTimerPt, 900);
  room.set(VarFcLimit, 2);
  room.set(VarBioEnable, 0);
  Preferences preferences;
  readControllerSettings(room.vars, preferences);
  EXPECT_EQ(preferences.presenceTime, 900);
  EXPECT_EQ(preferences.maxFanTime, 15) << "unbound: the gadget keeps its own";
  EXPECT_EQ(preferences.fanSpeedLimit, 2);
  EXPECT_FALSE(preferences.bioOffsetEnable);
  EXPECT_TRUE(preferencesToWrite(room.vars, preferences).empty());

  preferences.fanSpeedLimit = 1;
  preferences.bioOffsetEnable = true;
  const std::vector<std::pair<int, int32_t>> expected = {{VarFcLimit, 1}, {VarBioEnable, 1}};
  EXPECT_EQ(preferencesToWrite(room.vars, preferences), expected);
}

TEST(TrayTemperature, ShowsWholeDegreesRoundedHalfToEvenAndOnlyWhenTheyChange) {
  // In tenths: 215 is 21.5 and goes to the even 22. 225 is 22.5 and goes to 22. 235 goes to 24.
  // 214 goes to 21. -15 is -1.5 and goes to -2. -25 goes to -2. 224.9 is 22.49 and goes to 22. A
  // second call with the same degrees returns false.
  const std::vector<std::pair<VariantValue, int32_t>> cases = {{215, 22}, {225, 22}, {235, 24},  {214, 21},
                                                               {-15, -2}, {-25, -2}, {224.9, 22}};
  for (const auto& [value, degrees] : cases) {
    Room room;
    room.set(VarRoomTemperature, value);
    int32_t shown = 0;
    EXPECT_TRUE(trayTemperatureStep(room.vars, shown));
    EXPECT_EQ(shown, degrees);
    EXPECT_FALSE(trayTemperatureStep(room.vars, shown)) << "the same degrees again";
  }
}

// An unbound temperature leaves shown at 17. A bound 4 (0.4 degrees) rounds to 0, which equals the
// shown 0, so nothing changes.
TEST(TrayTemperature, ZeroRightAfterARestartAndAnUnboundTemperatureChangeNothing) {
  Room room;
  int32_t shown = 17;
  EXPECT_FALSE(trayTemperatureStep(room.vars, shown));
  EXPECT_EQ(shown, 17);
  room.set(VarRoomTemperature, 4);
  shown = 0;
  EXPECT_FALSE(trayTemperatureStep(room.vars, shown));
}

TEST(Stages, EachStateShowsItsStage) {
  using S = ConnectionState;
  // Registry through Password map to stages 1 to 7. Every other state, including Online and
  // WriteSettings, maps to 0.
  const std::pair<S, int> cases[] = {{S::Idle, 0},     {S::Begin, 0},         {S::Registry, 1},   {S::Network, 2},
                                     {S::Connect, 3},  {S::Program, 4},       {S::Allocation, 5}, {S::Running, 6},
                                     {S::Password, 7}, {S::WriteSettings, 0}, {S::Online, 0},     {S::StatusCheck, 0},
                                     {S::ErrorWait, 0}};
  for (const auto& [state, stage] : cases) EXPECT_EQ(stageOfState(state), stage) << static_cast<int>(state);
}

TEST(Stages, TheListColoursDoneTriedAndFailedStages) {
  using C = StageColour;
  // Running is stage 6: five stages done in green, stage 6 in progress in yellow, stage 7 grey. A
  // failure at Connect turns stage 3 red. Online without a failure is all green and starting.
  const StageList running = stageList(ConnectionState::Running, false);
  EXPECT_EQ(running.colours, (std::array<C, 7>{C::Green, C::Green, C::Green, C::Green, C::Green, C::Yellow, C::Grey}));
  EXPECT_FALSE(running.starting);
  const StageList failed = stageList(ConnectionState::Connect, true);
  EXPECT_EQ(failed.colours, (std::array<C, 7>{C::Green, C::Green, C::Red, C::Grey, C::Grey, C::Grey, C::Grey}));
  const StageList lost = stageList(ConnectionState::Online, true);
  EXPECT_EQ(lost.colours, (std::array<C, 7>{})) << "a failure online has no stage: all grey";
  EXPECT_FALSE(lost.starting);
  const StageList online = stageList(ConnectionState::Online, false);
  EXPECT_EQ(online.colours, (std::array<C, 7>{C::Green, C::Green, C::Green, C::Green, C::Green, C::Green, C::Green}));
  EXPECT_TRUE(online.starting);
}

}  // namespace
