/*
 * Tests the allocation-listing reader. ParseLine splits one text line into columns, checks each
 * one, and adds a TVexelVar only for global, non-const entries. LoadFromLines feeds it lines after
 * a start line and raises an error naming the failing line. SplitAllocationLines breaks raw text
 * into those lines. Further tests cover how a variable converts its value to and from the raw
 * transfer word of its type, rounding reals half to even and saturating, and how ElementAddress,
 * Assign, the Modified flag and list bounds behave.
 */
#include "uVexelVars.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// One input line, whether ParseLine should call it acceptable, and how many variables it should
// add; an acceptable line can still add none.
struct LineCase {
  const char* line;
  bool acceptable;
  int added;
};

class ParseLineTest : public testing::TestWithParam<LineCase> {};

TEST_P(ParseLineTest, AcceptsOrRejectsTheLineAndAddsOnlyGlobalNonConstVariables) {
  const LineCase& c = GetParam();
  TVexelVarList list;
  EXPECT_EQ(list.ParseLine(c.line), c.acceptable) << '"' << c.line << '"';
  EXPECT_EQ(list.Count(), c.added) << '"' << c.line << '"';
}

// Columns follow the header order: address, a type word, count, offset, element size, scope, type,
// name, and everything after the name as description.
INSTANTIATE_TEST_SUITE_P(
    Lines, ParseLineTest,
    testing::Values(
        LineCase{"1A0 x 8 0 2 global int room_setpoint Room set-point", true, 1},
        LineCase{"", true, 0},
        LineCase{"      ", true, 0},
        LineCase{"lonely", true, 0},
        LineCase{";CPU Vexel-2 rev 3", true, 0},
        LineCase{";Addr Type Count Offset Size Scope Type Name Description", true, 0},
        LineCase{"; a comment of several words", false, 0},
        LineCase{";cpu Vexel-2 rev 3", false, 0},
        LineCase{";ADDR Type Count", false, 0},
        // Column 1: bare hexadecimal only; FFFFFFFF is the failure value.
        LineCase{"FFFFFFFF x 1 0 2 global int a", false, 0},
        LineCase{"ffffffff x 1 0 2 global int a", false, 0},
        LineCase{"FFFFFFFE x 1 0 2 global int a", true, 1},
        LineCase{"100000000 x 1 0 2 global int a", false, 0},
        LineCase{"00000000001a0 x 1 0 2 global int a", true, 1},
        LineCase{"$1A0 x 1 0 2 global int a", false, 0},
        LineCase{"0x1A0 x 1 0 2 global int a", false, 0},
        LineCase{"-1A0 x 1 0 2 global int a", false, 0},
        LineCase{"1G0 x 1 0 2 global int a", false, 0},
        // Columns 3 to 5: -1 and anything not a number are malformed.
        LineCase{"1A0 x -1 0 2 global int a", false, 0},
        LineCase{"1A0 x 1 -1 2 global int a", false, 0},
        LineCase{"1A0 x 1 0 -1 global int a", false, 0},
        LineCase{"1A0 x 1 0 $FFFFFFFF global int a", false, 0},
        LineCase{"1A0 x one 0 2 global int a", false, 0},
        LineCase{"1A0 x 1 0 2147483648 global int a", false, 0},
        LineCase{"1A0 x 1 -2147483648 2 global int a", true, 1},
        LineCase{"1A0 x 1 0 2a global int a", false, 0},
        // Keywords in any case; unknown keywords are malformed.
        LineCase{"1A0 x 1 0 2 GLOBAL Int a", true, 1},
        LineCase{"1A0 x 1 0 4 Global REAL a", true, 1},
        LineCase{"1A0 x 1 0 4 global counterlong a", true, 1},
        LineCase{"1A0 x 1 0 2 globals int a", false, 0},
        LineCase{"1A0 x 1 0 2 global integer a", false, 0},
        // Well-formed lines kept out of the table.
        LineCase{"1A0 x 1 0 2 local int a", true, 0},
        LineCase{"1A0 x 1 0 2 REG int a", true, 0},
        LineCase{"1A0 x 1 0 2 global const a", true, 0},
        LineCase{"1A0 x 1 0 2 local int", false, 0},
        // Column count.
        LineCase{"1A0 x 1 0 2 global int", false, 0},
        LineCase{"1A0 x 1 0 2 global int a", true, 1},
        LineCase{"1A0 x 1 0 2 global int a\t", true, 1},
        // Only spaces separate: an all-tab line is one word, a tab inside joins columns.
        LineCase{"1A0\tx\t1\t0\t2\tglobal\tint\ta", true, 0},
        LineCase{"1A0 x\t1 0 2 global int a", false, 0},
        LineCase{"1A0 x 1\t0 2 global int a", false, 0},
        LineCase{"1A0 x 1 0 2 global\tint a b", false, 0},
        LineCase{"\t 1A0   x  1 0 2 \tglobal int a", true, 1}));

TEST(ParseLine, TakesAllNineColumnsOfTheRoomSetpointLine) {
  TVexelVarList list;
  // 1A0 hexadecimal is 416; count 8, offset 0 and size 2 follow, and "Room set-point" is
  // everything after the name.
  ASSERT_TRUE(list.ParseLine("1A0 x 8 0 2 global int room_setpoint Room set-point"));
  const TVexelVar* v = list.Items(0);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->Address, 416);
  EXPECT_EQ(v->Count, 8);
  EXPECT_EQ(v->Offset, 0);
  EXPECT_EQ(v->ElementSize, 2);
  EXPECT_EQ(v->Scope, asGlobal);
  EXPECT_EQ(v->VarType, atInt);
  EXPECT_EQ(v->Name, "room_setpoint");
  EXPECT_EQ(v->Description, "Room set-point");
  // A freshly parsed variable starts with value int32_t 0, element index 0 and Modified unset.
  EXPECT_EQ(v->Value, TVariantValue(int32_t{0}));
  EXPECT_EQ(v->Index, 0);
  EXPECT_FALSE(v->Modified);
  TVexelVar selected;
  selected.Assign(v);
  selected.Index = 5;
  // Count 8 makes this an array, so the address is 416 + 0 + 5 * 2 = 426.
  EXPECT_EQ(selected.ElementAddress(), 426);
}

// Expected numeric columns, name and description for one accepted line.
struct NumberCase {
  const char* line;
  int32_t address, count, offset, elementSize;
  const char* name;
  const char* description;
};

class ParseLineNumbersTest : public testing::TestWithParam<NumberCase> {};

TEST_P(ParseLineNumbersTest, ConvertsEachColumn) {
  const NumberCase& c = GetParam();
  TVexelVarList list;
  ASSERT_TRUE(list.ParseLine(c.line)) << c.line;
  const TVexelVar* v = list.Items(0);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->Address, c.address);
  EXPECT_EQ(v->Count, c.count);
  EXPECT_EQ(v->Offset, c.offset);
  EXPECT_EQ(v->ElementSize, c.elementSize);
  EXPECT_EQ(v->Name, c.name);
  EXPECT_EQ(v->Description, c.description);
}

// Count, offset and size accept the $, x, 0x and 0X hexadecimal prefixes and a sign: $10, x10 and
// 0x10 all give 16, and 0X1f gives 31. The description keeps its inner spacing but loses trailing
// blanks.
INSTANTIATE_TEST_SUITE_P(
    Columns, ParseLineNumbersTest,
    testing::Values(
        NumberCase{"ffff0000 x 1 0 2 global int a", static_cast<int32_t>(0xFFFF0000), 1, 0, 2, "a", ""},
        NumberCase{"1a0 x $10 x10 0x10 global int a b", 0x1A0, 16, 16, 16, "a", "b"},
        NumberCase{"1a0 x +3 -4 0X1f global int a b", 0x1A0, 3, -4, 31, "a", "b"},
        NumberCase{"10 x 1 0 2 global int name.with.dots   words  with   gaps \t", 0x10, 1, 0, 2,
                   "name.with.dots", "words  with   gaps"}));

// Lines before ";CPU Vexel-2 " are skipped unparsed, so the free text at index 0 raises nothing;
// the bad line sits at index 5 and the message uses that zero-based number.
TEST(LoadFromLines, SkipsLinesBeforeTheStartLineAndNamesTheBadLineFromZero) {
  TVexelVarList list;
  const std::vector<std::string> lines = {
      "Vexel allocation listing, free text",
      ";CPU Vexel-2 rev 3",
      ";Addr Type Count Offset Size Scope Type Name Description",
      "10 x 1 0 2 global int first",
      "12 x 1 0 2 global int second",
      "this line is bad",
      "14 x 1 0 2 global int never"};
  try {
    list.LoadFromLines(lines, 10000);
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Error parsing ALC data on line 5");
  }
  // Lines parsed before the failure stay in the list; the line after the bad one is never read.
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list.Items(1)->Name, "second");
}

TEST(LoadFromLines, WithNadMinusOneValidatesFromTheFirstLine) {
  TVexelVarList list;
  try {
    // With -1 as the second argument no start line is sought, so index 0 is parsed and fails at
    // once.
    list.LoadFromLines({"not an allocation line", ";CPU Vexel-2 rev 3"}, -1);
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Error parsing ALC data on line 0");
  }
}

TEST(LoadFromLines, WithoutStartLineYieldsAnEmptyTable) {
  TVexelVarList list;
  // The start text needs its trailing space.
  EXPECT_NO_THROW(list.LoadFromLines({";CPU Vexel-2", "10 x 1 0 2 global int a", "bad bad"}, 1));
  // Without a start line no line is parsed at all, so even "bad bad" raises nothing.
  EXPECT_EQ(list.Count(), 0);
}

TEST(LoadFromLines, DoesNotClearTheListAndKeepsDuplicateNames) {
  TVexelVarList list;
  // The pre-existing entry stays at index 0; loaded entries follow at 1 and 2, and both entries
  // named fc_speed are kept.
  list.Add(std::make_unique<TVexelVar>());
  list.LoadFromLines({";CPU Vexel-2 r", "10 x 1 0 2 global int fc_speed",
                      "20 x 1 0 2 global int fc_speed"},
                     7);
  ASSERT_EQ(list.Count(), 3);
  EXPECT_EQ(list.Items(1)->Address, 0x10);
  EXPECT_EQ(list.Items(2)->Address, 0x20);
}

// Raw text and the lines SplitAllocationLines should return for it.
struct SplitCase {
  std::string text;
  std::vector<std::string> lines;
};

class SplitTest : public testing::TestWithParam<SplitCase> {};

TEST_P(SplitTest, BreaksAtCrLfCrOrLfAndStopsAtNul) {
  EXPECT_EQ(SplitAllocationLines(GetParam().text), GetParam().lines);
}

// CR, LF and CRLF each end a line, but LF followed by CR counts as two breaks with an empty line
// between. A final terminator adds no empty line, a NUL ends the text, and tabs and trailing
// spaces stay.
INSTANTIATE_TEST_SUITE_P(
    Texts, SplitTest,
    testing::Values(SplitCase{"", {}}, SplitCase{"a", {"a"}}, SplitCase{"a\r\nb", {"a", "b"}},
                    SplitCase{"a\rb\nc\r\n", {"a", "b", "c"}},
                    SplitCase{"a\n\nb", {"a", "", "b"}}, SplitCase{"\r\n\r\n", {"", ""}},
                    SplitCase{"a\n\rb", {"a", "", "b"}},
                    SplitCase{std::string("a\nb\0c\nd", 7), {"a", "b"}},
                    SplitCase{"x\ty \n", {"x\ty "}}));

struct RoundCase {
  double value;
  int32_t rounded;
};

class RoundHalfEvenTest : public testing::TestWithParam<RoundCase> {};

// Exact halves go to the even neighbour (2.5 gives 2, -2.5 gives -2) and other values to the
// nearest integer; values beyond int32_t saturate, and NaN gives 0.
TEST_P(RoundHalfEvenTest, RoundsHalvesToEvenAndSaturates) {
  EXPECT_EQ(RoundHalfEven(GetParam().value), GetParam().rounded) << GetParam().value;
}

INSTANTIATE_TEST_SUITE_P(
    Values, RoundHalfEvenTest,
    testing::Values(RoundCase{0.5, 0}, RoundCase{1.5, 2}, RoundCase{2.5, 2}, RoundCase{-0.5, 0},
                    RoundCase{-1.5, -2}, RoundCase{-2.5, -2}, RoundCase{2.4999, 2},
                    RoundCase{2.5000001, 3}, RoundCase{-2.6, -3}, RoundCase{1e12, INT32_MAX},
                    RoundCase{-1e12, INT32_MIN}, RoundCase{2147483647.4, INT32_MAX},
                    RoundCase{std::numeric_limits<double>::quiet_NaN(), 0}));

// Reals convert to integers with the same rounding, so 3.5 becomes 4 and 1e300 saturates to
// INT32_MAX.
TEST(VariantConversion, IntegersPassThroughAndRealsRound) {
  EXPECT_EQ(VariantToInt(int32_t{-7}), -7);
  EXPECT_EQ(VariantToInt(3.5), 4);
  EXPECT_EQ(VariantToInt(1e300), INT32_MAX);
  EXPECT_DOUBLE_EQ(VariantToDouble(int32_t{-7}), -7.0);
  EXPECT_DOUBLE_EQ(VariantToDouble(21.5), 21.5);
}

// Builds a single 2-byte global variable at 0x100 of the given type, holding the given initial
// value.
TVexelVar VarOfType(TAllocType type, TVariantValue value = int32_t{0}) {
  return TVexelVar("v", 0x100, 2, 1, 0, asGlobal, type, "", value);
}

struct GetRawCase {
  TAllocType type;
  TVariantValue value;
  uint32_t word;
};

class GetRawValueTest : public testing::TestWithParam<GetRawCase> {};

TEST_P(GetRawValueTest, CutsTheValueToTheTypesTransferWord) {
  EXPECT_EQ(VarOfType(GetParam().type, GetParam().value).GetRawValue(), GetParam().word);
}

// atBit keeps the low byte (300 gives 44, -1 gives 0xFF). atWord keeps the low 16 bits (70000 -
// 65536 = 4464). atInt sign-extends its low 16 bits (0x18000 becomes 0x8000, then 0xFFFF8000).
// atLong keeps all 32 bits. atReal gives the IEEE-754 single-precision bits. Reals rounded into
// integer types go half to even and saturate. Timer, void and none give 0.
INSTANTIATE_TEST_SUITE_P(
    Words, GetRawValueTest,
    testing::Values(
        GetRawCase{atBit, int32_t{300}, 44}, GetRawCase{atBit, int32_t{-1}, 0xFF},
        GetRawCase{atWord, int32_t{70000}, 4464}, GetRawCase{atWord, int32_t{-1}, 0xFFFF},
        GetRawCase{atInt, int32_t{-1}, 0xFFFFFFFF}, GetRawCase{atInt, int32_t{0x18000}, 0xFFFF8000},
        GetRawCase{atInt, int32_t{215}, 215}, GetRawCase{atLong, int32_t{-2}, 0xFFFFFFFE},
        GetRawCase{atReal, 21.5, 0x41AC0000}, GetRawCase{atReal, int32_t{5}, 0x40A00000},
        GetRawCase{atInt, 2.5, 2}, GetRawCase{atInt, 3.5, 4}, GetRawCase{atInt, -2.5, 0xFFFFFFFE},
        GetRawCase{atLong, 1e12, 0x7FFFFFFF}, GetRawCase{atTimer, int32_t{9}, 0},
        GetRawCase{atVoid, int32_t{9}, 0}, GetRawCase{atNone, int32_t{9}, 0}));

struct SetRawCase {
  TAllocType type;
  uint32_t word;
  TVariantValue value;
};

class SetRawValueTest : public testing::TestWithParam<SetRawCase> {};

TEST_P(SetRawValueTest, TurnsTheTransferWordIntoAValueByType) {
  TVexelVar v = VarOfType(GetParam().type, int32_t{77});
  v.SetRawValue(GetParam().word);
  EXPECT_EQ(v.Value, GetParam().value);
}

// In the other direction, atInt reads the low 16 bits as signed (0xFFFF gives -1, 0x12345 gives
// 0x2345), atWord as unsigned, atBit only the low byte, atLong all 32 bits signed, and atReal the
// single-precision bits; timer and counter-long replace the previous 77 with 0.
INSTANTIATE_TEST_SUITE_P(
    Words, SetRawValueTest,
    testing::Values(SetRawCase{atInt, 0xFFFF, int32_t{-1}}, SetRawCase{atWord, 0xFFFF, int32_t{65535}},
                    SetRawCase{atBit, 0x1FF, int32_t{255}}, SetRawCase{atInt, 0x12345, int32_t{0x2345}},
                    SetRawCase{atLong, 0xFFFFFFFF, int32_t{-1}},
                    SetRawCase{atReal, 0x41AC0000, 21.5}, SetRawCase{atReal, 0xC1AC0000, -21.5},
                    SetRawCase{atTimer, 0x1234, int32_t{0}},
                    SetRawCase{atCounterLong, 0x1234, int32_t{0}}));

// With Count 1 the index is ignored and only the offset is added (0x100 + 4 = 0x104); with Count 4
// Index times ElementSize is added too (0x100 + 4 + 3 * 2 = 0x10A).
TEST(ElementAddress, AddsTheElementOnlyForArrays) {
  TVexelVar plain("p", 0x100, 2, 1, 4, asGlobal, atInt, "");
  plain.Index = 5;
  EXPECT_EQ(plain.ElementAddress(), 0x104);
  TVexelVar array("a", 0x100, 2, 4, 4, asGlobal, atInt, "");
  array.Index = 3;
  EXPECT_EQ(array.ElementAddress(), 0x10A);
}

// Assign copies Index and Modified along with the declared fields; a nullptr source leaves the
// target unchanged.
TEST(TVexelVar, AssignCopiesEveryFieldAndIgnoresAMissingSource) {
  TVexelVar source("n", 1, 2, 3, 4, asGlobal, atReal, "d", 1.25);
  source.Index = 2;
  source.Modified = true;
  TVexelVar copy;
  copy.Assign(&source);
  EXPECT_EQ(copy.Name, "n");
  EXPECT_EQ(copy.Address, 1);
  EXPECT_EQ(copy.ElementSize, 2);
  EXPECT_EQ(copy.Count, 3);
  EXPECT_EQ(copy.Offset, 4);
  EXPECT_EQ(copy.VarType, atReal);
  EXPECT_EQ(copy.Description, "d");
  EXPECT_EQ(copy.Value, TVariantValue(1.25));
  EXPECT_EQ(copy.Index, 2);
  EXPECT_TRUE(copy.Modified);
  copy.Assign(nullptr);
  EXPECT_EQ(copy.Name, "n");
}

// SetValue stores without touching Modified, so it neither sets nor clears the mark; only
// ChangeValue sets it.
TEST(TVexelVar, ChangeValueMarksModifiedAndSetValueLeavesTheMark) {
  TVexelVar v = VarOfType(atInt);
  v.SetValue(int32_t{3});
  EXPECT_FALSE(v.Modified);
  v.ChangeValue(int32_t{4});
  EXPECT_TRUE(v.Modified);
  v.SetValue(int32_t{5});
  EXPECT_TRUE(v.Modified);
  EXPECT_EQ(v.Value, TVariantValue(int32_t{5}));
}

// Add returns the new entry's index, and Items gives nullptr for any index outside the list,
// including after Clear.
TEST(TVexelVarList, ItemsOutOfBoundsAreNone) {
  TVexelVarList list;
  EXPECT_EQ(list.Items(0), nullptr);
  EXPECT_EQ(list.Add(std::make_unique<TVexelVar>()), 0);
  EXPECT_EQ(list.Add(std::make_unique<TVexelVar>()), 1);
  EXPECT_NE(list.Items(1), nullptr);
  EXPECT_EQ(list.Items(-1), nullptr);
  EXPECT_EQ(list.Items(2), nullptr);
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.Items(0), nullptr);
}

}  // namespace
