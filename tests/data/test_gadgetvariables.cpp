/*
 * Checks the gadget list. createGadgetVariables rebuilds it as 27 named entries in a fixed order,
 * each either plain (index -1) or tied to the given room. bindGadgetVariables links each entry to
 * the AllocationTable row with the same name, and for room entries it writes the room into that
 * row's index. The tests cover which rows qualify, which duplicate wins, that plain bindings leave
 * the row's index alone, and how bindings are cleared.
 */
#include "data/gadgetvariables.h"

#include <gtest/gtest.h>

namespace {

VexelVariable* addVar(AllocationTable& table, const std::string& name, int32_t count, AllocScope scope = ScopeGlobal,
                      int32_t address = 0x100) {
  // Rows are 2-byte ints at offset 0, so count alone decides whether a room fits.
  const int i = table.add(std::make_unique<VexelVariable>(name, address, 2, count, 0, scope, TypeInt, ""));
  return table.items(i);
}

// The 27 positions written out by hand, apart from the code's own table, so that a
// swapped name or a wrong plain/room flag fails.
struct ExpectedGadgetVar {
  const char* name;
  bool room;
};
constexpr ExpectedGadgetVar kExpectedOrder[27] = {
    {"daymin", false},
    {"work_beg", false},
    {"work_end", false},
    {"hvac_water_temperature", false},
    {"outdoor_temperature", false},
    {"outdoor_humidity", false},
    {"outdoor_lightness", false},
    {"bio_enable", true},
    {"bio_offset", false},
    {"room_presence", true},
    {"room_presence_timer.pt", true},
    {"room_presence_timer.et", true},
    {"room_presence_preset", true},
    {"fc_valve", true},
    {"fc_speed", true},
    {"fc_max", true},
    {"fc_limit", true},
    {"hvac_mode", false},
    {"fc_max_timer.pt", true},
    {"fc_max_timer.et", true},
    {"room_enable", true},
    {"room_light_0", true},
    {"room_light_1", true},
    {"room_light_2", true},
    {"room_light_3", true},
    {"room_temperature", true},
    {"room_setpoint", true},
};

TEST(CreateGadgetVars, MakesThe27EntriesInTheirFixedOrderForTheRoom) {
  GadgetVariables list;
  // The left-over entry shows the list is cleared before the 27 are added.
  list.add(std::make_unique<GadgetVariable>("left over", 0));
  createGadgetVariables(list, 5);
  ASSERT_EQ(list.count(), 27);
  EXPECT_EQ(list.items(VarDaymin)->name, "daymin");
  EXPECT_EQ(list.items(VarDaymin)->index, -1);
  EXPECT_EQ(list.items(VarBioEnable)->name, "bio_enable");
  EXPECT_EQ(list.items(VarBioEnable)->index, 5);
  EXPECT_EQ(list.items(VarBioOffset)->index, -1);
  EXPECT_EQ(list.items(VarRoomPresenceTimerPt)->name, "room_presence_timer.pt");
  EXPECT_EQ(list.items(VarHvacMode)->index, -1);
  EXPECT_EQ(list.items(VarFcMaxTimerEt)->name, "fc_max_timer.et");
  EXPECT_EQ(list.items(VarRoomLight3)->name, "room_light_3");
  EXPECT_EQ(list.items(VarRoomSetpoint)->name, "room_setpoint");
  EXPECT_EQ(list.items(VarRoomSetpoint)->index, 5);
  int plain = 0;
  for (int i = 0; i < list.count(); ++i) {
    EXPECT_EQ(list.items(i)->name, kExpectedOrder[i].name) << "position " << i;
    EXPECT_EQ(list.items(i)->index, kExpectedOrder[i].room ? 5 : -1) << "position " << i;
    EXPECT_EQ(list.items(i)->variable, nullptr);
    plain += list.items(i)->index == -1;
  }
  // Nine plain entries, so the other 18 all carry room 5.
  EXPECT_EQ(plain, 9);
  EXPECT_EQ(list.items(27), nullptr);
  EXPECT_EQ(list.items(-1), nullptr);
}

struct BindCase {
  int32_t room;
  const char* name;
  int32_t count;
  AllocScope scope;
  bool binds;
};

class BindTest : public testing::TestWithParam<BindCase> {};

TEST_P(BindTest, BindsByExactGlobalNameWhenTheArrayHoldsTheRoom) {
  const BindCase& c = GetParam();
  GadgetVariables list;
  createGadgetVariables(list, c.room);
  AllocationTable table;
  VexelVariable* entry = addVar(table, c.name, c.count, c.scope);
  bindGadgetVariables(list, table);
  int bound = 0;
  for (int i = 0; i < list.count(); ++i) bound += list.items(i)->variable != nullptr;
  EXPECT_EQ(bound, c.binds ? 1 : 0);
  if (c.binds) {
    const GadgetVariable* gadget = nullptr;
    for (int i = 0; i < list.count(); ++i)
      if (list.items(i)->variable) gadget = list.items(i);
    // A room binding writes the room into the row's index; a plain one leaves the fresh row at 0.
    EXPECT_EQ(entry->index, gadget->isIndexed() ? c.room : 0);
  }
}

// A room entry binds only to a global row with the exact, case-sensitive name whose count exceeds
// the room: count 4 holds room 3, count 3 does not, and count 0 cannot hold room 0. Plain daymin
// binds whatever its count. Local scope, a trailing space or an underscore in place of the dot all
// prevent binding.
INSTANTIATE_TEST_SUITE_P(
    Cases, BindTest,
    testing::Values(
        BindCase{3, "room_temperature", 3, ScopeGlobal, false}, BindCase{3, "room_temperature", 4, ScopeGlobal, true},
        BindCase{0, "room_setpoint", 1, ScopeGlobal, true}, BindCase{0, "room_setpoint", 0, ScopeGlobal, false},
        BindCase{2, "daymin", 0, ScopeGlobal, true}, BindCase{2, "daymin", 1, ScopeGlobal, true},
        BindCase{0, "Room_Setpoint", 8, ScopeGlobal, false}, BindCase{0, "room_setpoint ", 8, ScopeGlobal, false},
        BindCase{0, "room_setpoint", 8, ScopeLocal, false}, BindCase{0, "room_light_1", 8, ScopeGlobal, true},
        BindCase{0, "fc_max_timer.pt", 8, ScopeGlobal, true}, BindCase{0, "fc_max_timer_pt", 8, ScopeGlobal, false}));

TEST(BindGadgetVars, RoomEntrySelectsTheRoomsElement) {
  GadgetVariables list;
  createGadgetVariables(list, 3);
  AllocationTable table;
  table.add(std::make_unique<VexelVariable>("room_temperature", 0x200, 4, 4, 0x10, ScopeGlobal, TypeInt, ""));
  bindGadgetVariables(list, table);
  VexelVariable* v = boundVariable(list, VarRoomTemperature);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->index, 3);
  // 0x200 + offset 0x10 + room 3 * element size 4 = 0x21C.
  EXPECT_EQ(v->elementAddress(), 0x200 + 0x10 + 3 * 4);
}

TEST(BindGadgetVars, LaterEntryOfTheSameNameWins) {
  GadgetVariables list;
  createGadgetVariables(list, 0);
  AllocationTable table;
  addVar(table, "fc_speed", 8, ScopeGlobal, 0x10);
  VexelVariable* second = addVar(table, "fc_speed", 8, ScopeGlobal, 0x20);
  bindGadgetVariables(list, table);
  // Each later match replaces the earlier binding, so the row at 0x20 ends up bound.
  EXPECT_EQ(boundVariable(list, VarFcSpeed), second);
}

TEST(BindGadgetVars, PlainEntryKeepsItsTableIndex) {
  GadgetVariables list;
  createGadgetVariables(list, 4);
  AllocationTable table;
  VexelVariable* daymin = addVar(table, "daymin", 3);
  daymin->index = 2;
  bindGadgetVariables(list, table);
  EXPECT_EQ(boundVariable(list, VarDaymin), daymin);
  // Binding a plain entry leaves the row's index as it was.
  EXPECT_EQ(daymin->index, 2);
}

TEST(GadgetVariables, ClearBindingsKeepsTheEntries) {
  GadgetVariables list;
  createGadgetVariables(list, 0);
  AllocationTable table;
  addVar(table, "daymin", 1);
  bindGadgetVariables(list, table);
  ASSERT_NE(boundVariable(list, VarDaymin), nullptr);
  // clearBindings nulls every link but keeps all 27 entries; boundVariable is also null for 27 and
  // -1.
  list.clearBindings();
  EXPECT_EQ(list.count(), 27);
  EXPECT_EQ(boundVariable(list, VarDaymin), nullptr);
  EXPECT_EQ(boundVariable(list, 27), nullptr);
  EXPECT_EQ(boundVariable(list, -1), nullptr);
}

TEST(GadgetVariable, BindNoneUnbindsAndIndexedBindSetsTheElement) {
  GadgetVariable g("x", 2);
  VexelVariable v("x", 0, 2, 4, 0, ScopeGlobal, TypeInt, "");
  EXPECT_TRUE(g.isIndexed());
  // Binding an indexed gadget copies its room into the row's index; binding nullptr removes the
  // link.
  g.bind(&v);
  EXPECT_EQ(v.index, 2);
  g.bind(nullptr);
  EXPECT_EQ(g.variable, nullptr);
  EXPECT_FALSE(GadgetVariable("y", -1).isIndexed());
}

}  // namespace
