/*
 * Pins down the allocation-table parser and value model. parseLine judges a single line,
 * loadFromLines finds the start line and stops at the first bad one, and splitAllocationLines
 * breaks raw text into lines. roundHalfEven and the variant helpers feed getRawValue and
 * setRawValue, which turn a VexelVariable's value into a 32-bit transfer word and back according
 * to its type. Plain tests cover element addressing, assign, the modified flag and AllocationTable
 * bounds.
 */
#include "data/allocationtable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

struct LineCase {
  const char* line;
  // acceptable is parseLine's verdict; added is how many rows the table holds afterwards.
  bool acceptable;
  int added;
};

class ParseLineTest : public testing::TestWithParam<LineCase> {};

// A data line needs at least eight space-separated columns: hex address, a second column, count,
// offset, element size, scope, type and name. Any further words form the description. Only global
// rows whose type is not const are added. Local, REG and const rows are accepted but skipped,
// while a seven-column line is malformed.
TEST_P(ParseLineTest, AcceptsOrRejectsTheLineAndAddsOnlyGlobalNonConstVariables) {
  const LineCase& c = GetParam();
  AllocationTable list;
  EXPECT_EQ(list.parseLine(c.line), c.acceptable) << '"' << c.line << '"';
  EXPECT_EQ(list.count(), c.added) << '"' << c.line << '"';
}

// Column 1 must be bare hex that fits in 32 bits: leading zeros are fine, so 00000000001a0 reads
// as 0x1A0, but 100000000 overflows. Columns 3 to 5 must fit a signed 32-bit int: 2147483648
// fails, while -2147483648 passes as an offset. A tab at either end of the line or beside a space
// is dropped, but "x\t1" stays one column, leaving seven, and "1\t0" is not a number.
INSTANTIATE_TEST_SUITE_P(
    Lines, ParseLineTest,
    testing::Values(
        LineCase{"1A0 x 8 0 2 global int room_setpoint Room set-point", true, 1}, LineCase{"", true, 0},
        LineCase{"      ", true, 0}, LineCase{"lonely", true, 0}, LineCase{";CPU Vexel-2 rev 3", true, 0},
        LineCase{";Addr Type Count Offset Size Scope Type Name Description", true, 0},
        LineCase{"; a comment of several words", false, 0}, LineCase{";cpu Vexel-2 rev 3", false, 0},
        LineCase{";ADDR Type Count", false, 0},
        // Column 1: bare hexadecimal only; FFFFFFFF is the failure value.
        LineCase{"FFFFFFFF x 1 0 2 global int a", false, 0}, LineCase{"ffffffff x 1 0 2 global int a", false, 0},
        LineCase{"FFFFFFFE x 1 0 2 global int a", true, 1}, LineCase{"100000000 x 1 0 2 global int a", false, 0},
        LineCase{"00000000001a0 x 1 0 2 global int a", true, 1}, LineCase{"$1A0 x 1 0 2 global int a", false, 0},
        LineCase{"0x1A0 x 1 0 2 global int a", false, 0}, LineCase{"-1A0 x 1 0 2 global int a", false, 0},
        LineCase{"1G0 x 1 0 2 global int a", false, 0},
        // Columns 3 to 5: -1 and anything not a number are malformed.
        LineCase{"1A0 x -1 0 2 global int a", false, 0}, LineCase{"1A0 x 1 -1 2 global int a", false, 0},
        LineCase{"1A0 x 1 0 -1 global int a", false, 0}, LineCase{"1A0 x 1 0 $FFFFFFFF global int a", false, 0},
        LineCase{"1A0 x one 0 2 global int a", false, 0}, LineCase{"1A0 x 1 0 2147483648 global int a", false, 0},
        LineCase{"1A0 x 1 -2147483648 2 global int a", true, 1}, LineCase{"1A0 x 1 0 2a global int a", false, 0},
        // Keywords in any case; unknown keywords are malformed.
        LineCase{"1A0 x 1 0 2 GLOBAL Int a", true, 1}, LineCase{"1A0 x 1 0 4 Global REAL a", true, 1},
        LineCase{"1A0 x 1 0 4 global counterlong a", true, 1}, LineCase{"1A0 x 1 0 2 globals int a", false, 0},
        LineCase{"1A0 x 1 0 2 global integer a", false, 0},
        // Well-formed lines kept out of the table.
        LineCase{"1A0 x 1 0 2 local int a", true, 0}, LineCase{"1A0 x 1 0 2 REG int a", true, 0},
        LineCase{"1A0 x 1 0 2 global const a", true, 0}, LineCase{"1A0 x 1 0 2 local int", false, 0},
        // Column count.
        LineCase{"1A0 x 1 0 2 global int", false, 0}, LineCase{"1A0 x 1 0 2 global int a", true, 1},
        LineCase{"1A0 x 1 0 2 global int a\t", true, 1},
        // Only spaces separate: an all-tab line is one word, a tab inside joins columns.
        LineCase{"1A0\tx\t1\t0\t2\tglobal\tint\ta", true, 0}, LineCase{"1A0 x\t1 0 2 global int a", false, 0},
        LineCase{"1A0 x 1\t0 2 global int a", false, 0}, LineCase{"1A0 x 1 0 2 global\tint a b", false, 0},
        LineCase{"\t 1A0   x  1 0 2 \tglobal int a", true, 1}));

// A fresh row starts with int 0, index 0 and modified clear. With count 8 it is an array, so a
// copy with index 5 sits at 416 + 5 * 2 = 426.
TEST(ParseLine, TakesAllNineColumnsOfTheRoomSetpointLine) {
  AllocationTable list;
  ASSERT_TRUE(list.parseLine("1A0 x 8 0 2 global int room_setpoint Room set-point"));
  const VexelVariable* v = list.items(0);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->address, 416);
  EXPECT_EQ(v->count, 8);
  EXPECT_EQ(v->offset, 0);
  EXPECT_EQ(v->elementSize, 2);
  EXPECT_EQ(v->scope, ScopeGlobal);
  EXPECT_EQ(v->varType, TypeInt);
  EXPECT_EQ(v->name, "room_setpoint");
  EXPECT_EQ(v->description, "Room set-point");
  EXPECT_EQ(v->value, VariantValue(int32_t{0}));
  EXPECT_EQ(v->index, 0);
  EXPECT_FALSE(v->modified);
  VexelVariable selected;
  selected.assign(v);
  selected.index = 5;
  EXPECT_EQ(selected.elementAddress(), 426);
}

struct NumberCase {
  const char* line;
  int32_t address, count, offset, elementSize;
  const char* name;
  const char* description;
};

class ParseLineNumbersTest : public testing::TestWithParam<NumberCase> {};

TEST_P(ParseLineNumbersTest, ConvertsEachColumn) {
  const NumberCase& c = GetParam();
  AllocationTable list;
  ASSERT_TRUE(list.parseLine(c.line)) << c.line;
  const VexelVariable* v = list.items(0);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->address, c.address);
  EXPECT_EQ(v->count, c.count);
  EXPECT_EQ(v->offset, c.offset);
  EXPECT_EQ(v->elementSize, c.elementSize);
  EXPECT_EQ(v->name, c.name);
  EXPECT_EQ(v->description, c.description);
}

// Columns 3 to 5 also accept $, x and 0x hex prefixes in either case and a leading + or -, so 0X1f
// reads as 31. An address above 0x7FFFFFFF comes out negative as int32_t. The description keeps
// its inner gaps but loses its trailing spaces and tab.
INSTANTIATE_TEST_SUITE_P(Columns, ParseLineNumbersTest,
                         testing::Values(NumberCase{"ffff0000 x 1 0 2 global int a", static_cast<int32_t>(0xFFFF0000),
                                                    1, 0, 2, "a", ""},
                                         NumberCase{"1a0 x $10 x10 0x10 global int a b", 0x1A0, 16, 16, 16, "a", "b"},
                                         NumberCase{"1a0 x +3 -4 0X1f global int a b", 0x1A0, 3, -4, 31, "a", "b"},
                                         NumberCase{"10 x 1 0 2 global int name.with.dots   words  with   gaps \t",
                                                    0x10, 1, 0, 2, "name.with.dots", "words  with   gaps"}));

TEST(LoadFromLines, SkipsLinesBeforeTheStartLineAndNamesTheBadLineFromZero) {
  AllocationTable list;
  const std::vector<std::string> lines = {"Vexel allocation listing, free text",
                                          ";CPU Vexel-2 rev 3",
                                          ";Addr Type Count Offset Size Scope Type Name Description",
                                          "10 x 1 0 2 global int first",
                                          "12 x 1 0 2 global int second",
                                          "this line is bad",
                                          "14 x 1 0 2 global int never"};
  const Result<> loaded = list.loadFromLines(lines, 10000);
  EXPECT_FALSE(loaded);
  EXPECT_EQ(loaded.reason(), "Error parsing ALC data on line 5");
  ASSERT_EQ(list.count(), 2);
  EXPECT_EQ(list.items(1)->name, "second");
}

TEST(LoadFromLines, WithNadMinusOneValidatesFromTheFirstLine) {
  AllocationTable list;
  const Result<> loaded = list.loadFromLines({"not an allocation line", ";CPU Vexel-2 rev 3"}, -1);
  EXPECT_FALSE(loaded);
  EXPECT_EQ(loaded.reason(), "Error parsing ALC data on line 0");
}

TEST(LoadFromLines, WithoutStartLineYieldsAnEmptyTable) {
  AllocationTable list;
  // The start text needs its trailing space.
  EXPECT_TRUE(list.loadFromLines({";CPU Vexel-2", "10 x 1 0 2 global int a", "bad bad"}, 1));
  // Without a matching start line nothing is parsed, so even "bad bad" leaves the result true and
  // the table empty.
  EXPECT_EQ(list.count(), 0);
}

TEST(LoadFromLines, DoesNotClearTheListAndKeepsDuplicateNames) {
  AllocationTable list;
  // The placeholder row survives loading, so the parsed rows land at 1 and 2. Both fc_speed rows
  // are kept.
  list.add(std::make_unique<VexelVariable>());
  ASSERT_TRUE(
      list.loadFromLines({";CPU Vexel-2 r", "10 x 1 0 2 global int fc_speed", "20 x 1 0 2 global int fc_speed"}, 7));
  ASSERT_EQ(list.count(), 3);
  EXPECT_EQ(list.items(1)->address, 0x10);
  EXPECT_EQ(list.items(2)->address, 0x20);
}

struct SplitCase {
  std::string text;
  std::vector<std::string> lines;
};

class SplitTest : public testing::TestWithParam<SplitCase> {};

// CRLF, CR and LF each end one line, while LF followed by CR counts as two breaks, hence the empty
// line in "a\n\rb". A final break adds no empty line, a NUL ends the text, and tabs and spaces
// inside a line are kept.
TEST_P(SplitTest, BreaksAtCrLfCrOrLfAndStopsAtNul) {
  EXPECT_EQ(splitAllocationLines(GetParam().text), GetParam().lines);
}

INSTANTIATE_TEST_SUITE_P(Texts, SplitTest,
                         testing::Values(SplitCase{"", {}}, SplitCase{"a", {"a"}}, SplitCase{"a\r\nb", {"a", "b"}},
                                         SplitCase{"a\rb\nc\r\n", {"a", "b", "c"}}, SplitCase{"a\n\nb", {"a", "", "b"}},
                                         SplitCase{"\r\n\r\n", {"", ""}}, SplitCase{"a\n\rb", {"a", "", "b"}},
                                         SplitCase{std::string("a\nb\0c\nd", 7), {"a", "b"}},
                                         SplitCase{"x\ty \n", {"x\ty "}}));

struct RoundCase {
  double value;
  int32_t rounded;
};

class RoundHalfEvenTest : public testing::TestWithParam<RoundCase> {};

// Exact halves go to the even neighbour (2.5 to 2, -2.5 to -2), other values to the nearest
// integer (2.5000001 to 3). Values outside int32 clamp to INT32_MAX or INT32_MIN, and NaN gives 0.
TEST_P(RoundHalfEvenTest, RoundsHalvesToEvenAndSaturates) {
  EXPECT_EQ(roundHalfEven(GetParam().value), GetParam().rounded) << GetParam().value;
}

INSTANTIATE_TEST_SUITE_P(Values, RoundHalfEvenTest,
                         testing::Values(RoundCase{0.5, 0}, RoundCase{1.5, 2}, RoundCase{2.5, 2}, RoundCase{-0.5, 0},
                                         RoundCase{-1.5, -2}, RoundCase{-2.5, -2}, RoundCase{2.4999, 2},
                                         RoundCase{2.5000001, 3}, RoundCase{-2.6, -3}, RoundCase{1e12, INT32_MAX},
                                         RoundCase{-1e12, INT32_MIN}, RoundCase{2147483647.4, INT32_MAX},
                                         RoundCase{std::numeric_limits<double>::quiet_NaN(), 0}));

TEST(VariantConversion, IntegersPassThroughAndRealsRound) {
  EXPECT_EQ(variantToInt(int32_t{-7}), -7);
  EXPECT_EQ(variantToInt(3.5), 4);
  EXPECT_EQ(variantToInt(1e300), INT32_MAX);
  EXPECT_DOUBLE_EQ(variantToDouble(int32_t{-7}), -7.0);
  EXPECT_DOUBLE_EQ(variantToDouble(21.5), 21.5);
}

// Arguments run name, address, element size, count, offset, scope, type, description, value, so
// this is a single 2-byte element at 0x100.
VexelVariable varOfType(AllocType type, VariantValue value = int32_t{0}) {
  return VexelVariable("v", 0x100, 2, 1, 0, ScopeGlobal, type, "", value);
}

struct GetRawCase {
  AllocType type;
  VariantValue value;
  uint32_t word;
};

class GetRawValueTest : public testing::TestWithParam<GetRawCase> {};

TEST_P(GetRawValueTest, CutsTheValueToTheTypesTransferWord) {
  EXPECT_EQ(varOfType(GetParam().type, GetParam().value).getRawValue(), GetParam().word);
}

// The word is cut to the type's width. Bit keeps the low byte (300 gives 44), word the low 16 bits
// (70000 gives 4464), int the low 16 bits sign-extended (0x18000 gives 0xFFFF8000), long all 32.
// Real yields the single-precision bit pattern. A real value is rounded half-even first for
// integer types, saturating for 1e12. Timer, void and none give 0.
INSTANTIATE_TEST_SUITE_P(
    Words, GetRawValueTest,
    testing::Values(GetRawCase{TypeBit, int32_t{300}, 44}, GetRawCase{TypeBit, int32_t{-1}, 0xFF},
                    GetRawCase{TypeWord, int32_t{70000}, 4464}, GetRawCase{TypeWord, int32_t{-1}, 0xFFFF},
                    GetRawCase{TypeInt, int32_t{-1}, 0xFFFFFFFF}, GetRawCase{TypeInt, int32_t{0x18000}, 0xFFFF8000},
                    GetRawCase{TypeInt, int32_t{215}, 215}, GetRawCase{TypeLong, int32_t{-2}, 0xFFFFFFFE},
                    GetRawCase{TypeReal, 21.5, 0x41AC0000}, GetRawCase{TypeReal, int32_t{5}, 0x40A00000},
                    GetRawCase{TypeInt, 2.5, 2}, GetRawCase{TypeInt, 3.5, 4}, GetRawCase{TypeInt, -2.5, 0xFFFFFFFE},
                    GetRawCase{TypeLong, 1e12, 0x7FFFFFFF}, GetRawCase{TypeTimer, int32_t{9}, 0},
                    GetRawCase{TypeVoid, int32_t{9}, 0}, GetRawCase{TypeNone, int32_t{9}, 0}));

struct SetRawCase {
  AllocType type;
  uint32_t word;
  VariantValue value;
};

class SetRawValueTest : public testing::TestWithParam<SetRawCase> {};

TEST_P(SetRawValueTest, TurnsTheTransferWordIntoAValueByType) {
  VexelVariable v = varOfType(GetParam().type, int32_t{77});
  v.setRawValue(GetParam().word);
  EXPECT_EQ(v.value, GetParam().value);
}

// The reverse direction: int sign-extends the low 16 bits (0x12345 gives 0x2345), word and bit
// zero-extend 16 and 8 bits, long takes all 32, and real decodes the bit pattern. Timer and
// counterlong replace the old 77 with int 0.
INSTANTIATE_TEST_SUITE_P(
    Words, SetRawValueTest,
    testing::Values(SetRawCase{TypeInt, 0xFFFF, int32_t{-1}}, SetRawCase{TypeWord, 0xFFFF, int32_t{65535}},
                    SetRawCase{TypeBit, 0x1FF, int32_t{255}}, SetRawCase{TypeInt, 0x12345, int32_t{0x2345}},
                    SetRawCase{TypeLong, 0xFFFFFFFF, int32_t{-1}}, SetRawCase{TypeReal, 0x41AC0000, 21.5},
                    SetRawCase{TypeReal, 0xC1AC0000, -21.5}, SetRawCase{TypeTimer, 0x1234, int32_t{0}},
                    SetRawCase{TypeCounterLong, 0x1234, int32_t{0}}));

// Only a count above 1 adds index * element size: the plain row ignores index 5 (0x100 + 4 =
// 0x104), the array gives 0x100 + 4 + 3 * 2 = 0x10A.
TEST(ElementAddress, AddsTheElementOnlyForArrays) {
  VexelVariable plain("p", 0x100, 2, 1, 4, ScopeGlobal, TypeInt, "");
  plain.index = 5;
  EXPECT_EQ(plain.elementAddress(), 0x104);
  VexelVariable array("a", 0x100, 2, 4, 4, ScopeGlobal, TypeInt, "");
  array.index = 3;
  EXPECT_EQ(array.elementAddress(), 0x10A);
}

TEST(VexelVariable, AssignCopiesEveryFieldAndIgnoresAMissingSource) {
  VexelVariable source("n", 1, 2, 3, 4, ScopeGlobal, TypeReal, "d", 1.25);
  source.index = 2;
  source.modified = true;
  VexelVariable copy;
  copy.assign(&source);
  EXPECT_EQ(copy.name, "n");
  EXPECT_EQ(copy.address, 1);
  EXPECT_EQ(copy.elementSize, 2);
  EXPECT_EQ(copy.count, 3);
  EXPECT_EQ(copy.offset, 4);
  EXPECT_EQ(copy.varType, TypeReal);
  EXPECT_EQ(copy.description, "d");
  EXPECT_EQ(copy.value, VariantValue(1.25));
  EXPECT_EQ(copy.index, 2);
  EXPECT_TRUE(copy.modified);
  // A null source leaves every field of the target as it was.
  copy.assign(nullptr);
  EXPECT_EQ(copy.name, "n");
}

// setValue neither sets nor clears the mark that changeValue leaves.
TEST(VexelVariable, ChangeValueMarksModifiedAndSetValueLeavesTheMark) {
  VexelVariable v = varOfType(TypeInt);
  v.setValue(int32_t{3});
  EXPECT_FALSE(v.modified);
  v.changeValue(int32_t{4});
  EXPECT_TRUE(v.modified);
  v.setValue(int32_t{5});
  EXPECT_TRUE(v.modified);
  EXPECT_EQ(v.value, VariantValue(int32_t{5}));
}

// items is null for any index outside 0 to count - 1; add returns the new row's index.
TEST(AllocationTable, ItemsOutOfBoundsAreNone) {
  AllocationTable list;
  EXPECT_EQ(list.items(0), nullptr);
  EXPECT_EQ(list.add(std::make_unique<VexelVariable>()), 0);
  EXPECT_EQ(list.add(std::make_unique<VexelVariable>()), 1);
  EXPECT_NE(list.items(1), nullptr);
  EXPECT_EQ(list.items(-1), nullptr);
  EXPECT_EQ(list.items(2), nullptr);
  list.clear();
  EXPECT_EQ(list.count(), 0);
  EXPECT_EQ(list.items(0), nullptr);
}

}  // namespace
