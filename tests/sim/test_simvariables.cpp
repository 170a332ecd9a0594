/*
 * Checks allocation-text parsing and VariableMemory. The columns of a line become an AllocEntry,
 * while header, comment and constant lines give no entry. Values are stored little-endian by type
 * in a 16-bit address space that wraps. find looks names up, set and get reach elements by index,
 * and elementAt maps an address back to a name and index.
 */
#include "sim/simvariables.h"

#include <gtest/gtest.h>

using namespace vexelsim;

namespace {

// The columns are address, area, count, offset, element size, scope, type, name and a free
// description; the three tmr lines share one 12-byte record per element.
const char* const kText =
    ";CPU Vexel-2 test\r\n"
    ";Addr Area Count Offset Size Scope Type Name Description\r\n"
    "0010 M 1 0 1 global bit flag A flag\r\n"
    "0012 M 1 0 2 global word minutes\r\n"
    "0014 M 1 0 2 global int temp Temperature\r\n"
    "0018 M 1 0 4 global long counter\r\n"
    "001C M 1 0 4 global real ratio\r\n"
    "1A0 x 8 0 2 global int room_setpoint Room set-point\r\n"
    "0200 T 4 0 12 global timer tmr Timer\r\n"
    "0200 T 4 4 12 global long tmr.pt Preset\r\n"
    "0200 T 4 8 12 global long tmr.et Elapsed\r\n"
    "0000 C 1 0 2 global const LIMIT\r\n"
    "0300 L 1 0 2 local int scratch\r\n"
    "; a comment of several words\r\n"
    "FFFE M 1 0 4 global long edge Spans the top of memory\r\n";

VariableMemory memory() { return VariableMemory(parseAllocText(kText)); }

}  // namespace

TEST(SimVariablesTest, ParsesColumnsOfAVariableLine) {
  // The address may be hex without leading zeros.
  const auto entries = parseAllocText("1A0 x 8 0 2 global int room_setpoint Room set-point\r\n");
  ASSERT_EQ(entries.size(), 1u);
  const AllocEntry& e = entries[0];
  EXPECT_EQ(e.address, 0x1A0u);
  EXPECT_EQ(e.count, 8);
  EXPECT_EQ(e.offset, 0);
  EXPECT_EQ(e.elementSize, 2);
  EXPECT_EQ(e.type, VarType::Int);
  EXPECT_EQ(e.name, "room_setpoint");
  // 0x1A0 + 5 × 2 = 426.
  EXPECT_EQ(e.elementAddress(5), 426);
}

TEST(SimVariablesTest, HeadersCommentsAndConstantsOccupyNoMemoryButLocalsDo) {
  const VariableMemory m = memory();
  EXPECT_EQ(m.find("LIMIT"), nullptr);
  ASSERT_NE(m.find("scratch"), nullptr);
  // Eleven lines give entries; the two headers, the comment and LIMIT do not.
  EXPECT_EQ(m.entries().size(), 11u);
}

TEST(SimVariablesTest, KeywordsAreCaseInsensitive) {
  const auto entries = parseAllocText("0010 M 1 0 4 GLOBAL Real x\n0020 M 1 0 1 Global BIT y\n");
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].type, VarType::Real);
  EXPECT_EQ(entries[1].type, VarType::Bit);
}

struct TypedCase {
  const char* name;
  double value;
  uint16_t address;
  int width;
  uint32_t raw;
  double readBack;
};

class SimVariablesTypedTest : public testing::TestWithParam<TypedCase> {};

TEST_P(SimVariablesTypedTest, StoresLittleEndianByTypeAndReadsBack) {
  const TypedCase& c = GetParam();
  VariableMemory m = memory();
  // Index -1 on set and 0 on get both reach a single variable.
  ASSERT_TRUE(m.set(c.name, -1, c.value));
  EXPECT_EQ(m.read(c.address, c.width), c.raw);
  EXPECT_EQ(m.get(c.name, 0), c.readBack);
}

// The raw column shows each encoding: 300 in a bit saturates to 0xFF, -1 as an int is 0xFFFF,
// -100000 as a long is 0xFFFE7960 in two's complement, and 21.5 as a real is the IEEE 754 single
// 0x41AC0000.
INSTANTIATE_TEST_SUITE_P(Types, SimVariablesTypedTest,
                         testing::Values(TypedCase{"flag", 1, 0x10, 1, 0x01, 1},
                                         TypedCase{"flag", 300, 0x10, 1, 0xFF, 255},
                                         TypedCase{"minutes", 65535, 0x12, 2, 0xFFFF, 65535},
                                         TypedCase{"temp", -1, 0x14, 2, 0xFFFF, -1},
                                         TypedCase{"temp", 215, 0x14, 2, 0x00D7, 215},
                                         TypedCase{"counter", -100000, 0x18, 4, 0xFFFE7960, -100000},
                                         TypedCase{"ratio", 21.5, 0x1C, 4, 0x41AC0000, 21.5}));

TEST(SimVariablesTest, TypedValuesComeFromRawBytes) {
  VariableMemory m = memory();
  m.write(0x14, 0xFFFF, 2);
  m.write(0x12, 0xFFFF, 2);
  // The same bytes 0xFFFF read as -1 through the signed int and as 65535 through the unsigned
  // word.
  EXPECT_EQ(m.get("temp", -1), -1);
  EXPECT_EQ(m.get("minutes", -1), 65535);
}

TEST(SimVariablesTest, ArrayElementsAreAddressedByIndexAndBounded) {
  VariableMemory m = memory();
  ASSERT_TRUE(m.set("room_setpoint", 7, 230));
  // Element 7 starts at 0x1A0 + 7 × 2 = 0x1AE.
  EXPECT_EQ(m.read(0x1A0 + 14, 2), 230u);
  EXPECT_FALSE(m.set("room_setpoint", 8, 1));
  // An array of 8 elements accepts only indexes 0 to 7, and -1 is only for single variables.
  EXPECT_FALSE(m.set("room_setpoint", -1, 1));
  EXPECT_FALSE(m.get("room_setpoint", 8));
  EXPECT_TRUE(m.set("temp", 0, 1));
  // A single variable takes index 0 but not 1.
  EXPECT_FALSE(m.set("temp", 1, 1));
}

TEST(SimVariablesTest, TimerMembersUseTheirOffsetWithinTheRecord) {
  VariableMemory m = memory();
  ASSERT_TRUE(m.set("tmr.pt", 2, 900));
  ASSERT_TRUE(m.set("tmr.et", 2, 120));
  // Element 2 of the 12-byte record starts at 0x218, so pt is at 0x21C and et at 0x220.
  EXPECT_EQ(m.read(0x200 + 2 * 12 + 4, 4), 900u);
  EXPECT_EQ(m.read(0x200 + 2 * 12 + 8, 4), 120u);
  EXPECT_FALSE(m.set("tmr", 0, 1)) << "a timer record has no transfer value";
}

TEST(SimVariablesTest, AddressesWrapAtTheTopOfMemory) {
  VariableMemory m = memory();
  ASSERT_TRUE(m.set("edge", -1, 0x11223344));
  // The four bytes of edge at 0xFFFE run on into 0x0000 and 0x0001, low half first.
  EXPECT_EQ(m.read(0xFFFE, 2), 0x3344u);
  EXPECT_EQ(m.read(0x0000, 2), 0x1122u);
}

TEST(SimVariablesTest, ElementAtNamesTheVariableStartingAtAnAddress) {
  const VariableMemory m = memory();
  const auto element = m.elementAt(0x1A0 + 6);
  ASSERT_TRUE(element);
  EXPECT_EQ(element->first->name, "room_setpoint");
  // 0x1A6 is 6 bytes into room_setpoint, which is element 3 of 2-byte elements.
  EXPECT_EQ(element->second, 3);
  const auto plain = m.elementAt(0x14);
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->first->name, "temp");
  EXPECT_EQ(plain->second, -1);
  // 0x1A1 falls inside element 0 rather than at its start, so no element is named.
  EXPECT_FALSE(m.elementAt(0x1A1));
}

TEST(SimVariablesTest, TheLaterOfTwoEqualNamesWins) {
  const VariableMemory m(parseAllocText("0010 M 1 0 2 global word x\n0020 M 1 0 2 global word x\n"));
  ASSERT_NE(m.find("x"), nullptr);
  // find gives the second x, at 0x20.
  EXPECT_EQ(m.find("x")->address, 0x20u);
}
