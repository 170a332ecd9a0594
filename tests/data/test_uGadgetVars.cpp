/*
 * Tests how gadget entries are built for one room and then bound to allocation-table variables.
 * CreateGadgetVars fills a TGadgetVarList with the fixed GadgetVarDefs entries, in order. Each
 * entry is either plain (Index -1) or indexed by the room number. BindGadgetVars then points
 * matching entries at variables of a TVexelVarList and sets the element index of indexed ones to
 * the room. Binding must follow creation, and ClearBindings undoes it without removing entries.
 */
#include "uGadgetVars.h"

#include <gtest/gtest.h>

namespace {

// Adds a global atInt entry with element size 2, offset 0 and an empty description, hands
// ownership to the table, and returns the table's own pointer so a test can compare it with what a
// gadget ends up bound to.
TVexelVar* AddVar(TVexelVarList& table, const std::string& name, int32_t count,
                  TAllocScope scope = asGlobal, int32_t address = 0x100) {
  const int i = table.Add(std::make_unique<TVexelVar>(name, address, 2, count, 0, scope, atInt, ""));
  return table.Items(i);
}

TEST(CreateGadgetVars, MakesThe27EntriesInTheirFixedOrderForTheRoom) {
  TGadgetVarList list;
  // The leftover entry shows that CreateGadgetVars discards what the list held: the count comes
  // out as 27, not 28.
  list.Add(std::make_unique<TGadgetVar>("left over", 0));
  CreateGadgetVars(list, 5);
  ASSERT_EQ(list.Count(), 27);
  EXPECT_EQ(list.Items(gvDaymin)->Name, "daymin");
  EXPECT_EQ(list.Items(gvDaymin)->Index, -1);
  EXPECT_EQ(list.Items(gvBioEnable)->Name, "bio_enable");
  EXPECT_EQ(list.Items(gvBioEnable)->Index, 5);
  EXPECT_EQ(list.Items(gvBioOffset)->Index, -1);
  EXPECT_EQ(list.Items(gvRoomPresenceTimerPt)->Name, "room_presence_timer.pt");
  EXPECT_EQ(list.Items(gvHvacMode)->Index, -1);
  EXPECT_EQ(list.Items(gvFcMaxTimerEt)->Name, "fc_max_timer.et");
  EXPECT_EQ(list.Items(gvRoomLight3)->Name, "room_light_3");
  EXPECT_EQ(list.Items(gvRoomSetpoint)->Name, "room_setpoint");
  EXPECT_EQ(list.Items(gvRoomSetpoint)->Index, 5);
  // Counts entries with Index -1; all the others carry the room number passed in.
  int plain = 0;
  for (int i = 0; i < list.Count(); ++i) {
    EXPECT_EQ(list.Items(i)->Name, GadgetVarDefs[i].Name);
    EXPECT_EQ(list.Items(i)->Variable, nullptr);
    plain += list.Items(i)->Index == -1;
  }
  // 9 plain entries plus 18 room-indexed ones make up the 27.
  EXPECT_EQ(plain, 9);
  // Items returns nullptr rather than failing for an index outside 0..26.
  EXPECT_EQ(list.Items(27), nullptr);
  EXPECT_EQ(list.Items(-1), nullptr);
}

// One binding scenario: the room, the table entry's name, its element count and scope, and whether
// exactly one gadget should end up bound.
struct BindCase {
  int32_t room;
  const char* name;
  int32_t count;
  TAllocScope scope;
  bool binds;
};

class BindTest : public testing::TestWithParam<BindCase> {};

TEST_P(BindTest, BindsByExactGlobalNameWhenTheArrayHoldsTheRoom) {
  const BindCase& c = GetParam();
  TGadgetVarList list;
  CreateGadgetVars(list, c.room);
  TVexelVarList table;
  TVexelVar* entry = AddVar(table, c.name, c.count, c.scope);
  BindGadgetVars(list, table);
  int bound = 0;
  for (int i = 0; i < list.Count(); ++i) bound += list.Items(i)->Variable != nullptr;
  EXPECT_EQ(bound, c.binds ? 1 : 0);
  if (c.binds) {
    const TGadgetVar* gadget = nullptr;
    for (int i = 0; i < list.Count(); ++i)
      if (list.Items(i)->Variable) gadget = list.Items(i);
    // A bound indexed gadget writes the room into the variable's element index; a plain one leaves
    // AddVar's default index of 0.
    EXPECT_EQ(entry->Index, gadget->IsIndexed() ? c.room : 0);
  }
}

// An indexed entry needs Count above the room (room 3 fails with Count 3 and binds with 4; room 0
// needs Count 1), a plain entry binds even with Count 0, names match exactly and by case, dots
// belong to the name, and a local variable never binds.
INSTANTIATE_TEST_SUITE_P(
    Cases, BindTest,
    testing::Values(BindCase{3, "room_temperature", 3, asGlobal, false},
                    BindCase{3, "room_temperature", 4, asGlobal, true},
                    BindCase{0, "room_setpoint", 1, asGlobal, true},
                    BindCase{0, "room_setpoint", 0, asGlobal, false},
                    BindCase{2, "daymin", 0, asGlobal, true},
                    BindCase{2, "daymin", 1, asGlobal, true},
                    BindCase{0, "Room_Setpoint", 8, asGlobal, false},
                    BindCase{0, "room_setpoint ", 8, asGlobal, false},
                    BindCase{0, "room_setpoint", 8, asLocal, false},
                    BindCase{0, "room_light_1", 8, asGlobal, true},
                    BindCase{0, "fc_max_timer.pt", 8, asGlobal, true},
                    BindCase{0, "fc_max_timer_pt", 8, asGlobal, false}));

TEST(BindGadgetVars, RoomEntrySelectsTheRoomsElement) {
  TGadgetVarList list;
  CreateGadgetVars(list, 3);
  TVexelVarList table;
  table.Add(std::make_unique<TVexelVar>("room_temperature", 0x200, 4, 4, 0x10, asGlobal, atInt, ""));
  BindGadgetVars(list, table);
  TVexelVar* v = BoundVar(list, gvRoomTemperature);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->Index, 3);
  // 0x200 + 0x10 + 3 * 4: base address, then offset, then room 3 times the element size 4.
  EXPECT_EQ(v->ElementAddress(), 0x200 + 0x10 + 3 * 4);
}

TEST(BindGadgetVars, LaterEntryOfTheSameNameWins) {
  TGadgetVarList list;
  CreateGadgetVars(list, 0);
  TVexelVarList table;
  AddVar(table, "fc_speed", 8, asGlobal, 0x10);
  // Both entries match "fc_speed" and the gadget ends on the second, so binding keeps the last
  // match rather than the first.
  TVexelVar* second = AddVar(table, "fc_speed", 8, asGlobal, 0x20);
  BindGadgetVars(list, table);
  EXPECT_EQ(BoundVar(list, gvFcSpeed), second);
}

TEST(BindGadgetVars, PlainEntryKeepsItsTableIndex) {
  TGadgetVarList list;
  CreateGadgetVars(list, 4);
  TVexelVarList table;
  TVexelVar* daymin = AddVar(table, "daymin", 3);
  // A nonzero index set beforehand shows that binding a plain gadget leaves the variable's index
  // alone.
  daymin->Index = 2;
  BindGadgetVars(list, table);
  EXPECT_EQ(BoundVar(list, gvDaymin), daymin);
  EXPECT_EQ(daymin->Index, 2);
}

TEST(TGadgetVarList, ClearBindingsKeepsTheEntries) {
  TGadgetVarList list;
  CreateGadgetVars(list, 0);
  TVexelVarList table;
  AddVar(table, "daymin", 1);
  BindGadgetVars(list, table);
  ASSERT_NE(BoundVar(list, gvDaymin), nullptr);
  // Only the Variable links are cleared; BoundVar gives nullptr both for an unbound entry and for
  // an id outside the list.
  list.ClearBindings();
  EXPECT_EQ(list.Count(), 27);
  EXPECT_EQ(BoundVar(list, gvDaymin), nullptr);
  EXPECT_EQ(BoundVar(list, 27), nullptr);
  EXPECT_EQ(BoundVar(list, -1), nullptr);
}

TEST(TGadgetVar, BindNoneUnbindsAndIndexedBindSetsTheElement) {
  // Index 2 makes the gadget indexed; Bind copies it into the variable's element index, and
  // Bind(nullptr) drops the link.
  TGadgetVar g("x", 2);
  TVexelVar v("x", 0, 2, 4, 0, asGlobal, atInt, "");
  EXPECT_TRUE(g.IsIndexed());
  g.Bind(&v);
  EXPECT_EQ(v.Index, 2);
  g.Bind(nullptr);
  EXPECT_EQ(g.Variable, nullptr);
  EXPECT_FALSE(TGadgetVar("y", -1).IsIndexed());
}

}  // namespace
