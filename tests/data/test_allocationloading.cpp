#include "allocationloading.h"

#include <gtest/gtest.h>

#include "ArchiveFixtures.h"

namespace {

const std::string kAllocText =
    ";CPU Vexel-2 rev 3\r\n"
    ";Addr Type Count Offset Size Scope Type Name Description\r\n"
    "100 x 1 0 2 global word daymin Minutes since midnight\r\n"
    "1A0 x 8 0 2 global int room_setpoint Room set-point\r\n"
    "200 x 8 0 2 global int room_temperature Room temperature\r\n"
    "300 x 8 0 1 local bit fc_max Fan maximum\r\n";

// Fetches the archive after failing a given number of times.
struct FakeFetch {
  std::vector<uint8_t> archive;
  int failures = 0;
  int calls = 0;

  ArchiveReader function() {
    return [this](std::unique_ptr<std::vector<uint8_t>>& stream) {
      ++calls;
      if (calls <= failures) return false;
      stream = std::make_unique<std::vector<uint8_t>>(archive);
      return true;
    };
  }
};

class LoadAllocationDataTest : public testing::Test {
 protected:
  void SetUp() override { createGadgetVariables(gadgets, 2); }
  AllocationTable table;
  GadgetVariables gadgets;
};

TEST_F(LoadAllocationDataTest, FetchThatFailsTwiceThenSucceedsLoadsAndBinds) {
  FakeFetch fetch{makePythonZip({{"alloc.txt", kAllocText}}, PythonZipMode::Deflated), 2};
  EXPECT_TRUE(loadAllocationData(fetch.function(), table, gadgets, 10000));
  EXPECT_EQ(fetch.calls, 3);
  EXPECT_EQ(table.count(), 3);
  ASSERT_NE(boundVariable(gadgets, gvRoomSetpoint), nullptr);
  EXPECT_EQ(boundVariable(gadgets, gvRoomSetpoint)->elementAddress(), 0x1A0 + 2 * 2);
  EXPECT_NE(boundVariable(gadgets, gvDaymin), nullptr);
  EXPECT_EQ(boundVariable(gadgets, gvFcMax), nullptr);
}

TEST_F(LoadAllocationDataTest, ThreeFailedFetchesGiveFalseAndLeaveEverythingUnbound) {
  FakeFetch first{makeInfoZip({{"alloc.txt", kAllocText}}, InfoZipMode::Deflated)};
  ASSERT_TRUE(loadAllocationData(first.function(), table, gadgets, 10000));
  ASSERT_NE(boundVariable(gadgets, gvDaymin), nullptr);

  FakeFetch failing{{}, 3};
  EXPECT_FALSE(loadAllocationData(failing.function(), table, gadgets, 10000));
  EXPECT_EQ(failing.calls, 3);
  EXPECT_EQ(table.count(), 0);
  for (int i = 0; i < gadgets.count(); ++i) EXPECT_EQ(gadgets.items(i)->m_variable, nullptr);
}

TEST_F(LoadAllocationDataTest, ArchiveWithTwoEntriesGivesFalse) {
  FakeFetch fetch{makePythonZip({{"alloc.txt", kAllocText}, {"b.txt", kAllocText}},
                                PythonZipMode::Deflated)};
  EXPECT_FALSE(loadAllocationData(fetch.function(), table, gadgets, 10000));
  EXPECT_EQ(table.count(), 0);
}

TEST_F(LoadAllocationDataTest, ExtractionFailureGivesFalse) {
  std::vector<uint8_t> archive = makePythonZip({{"alloc.txt", kAllocText}}, PythonZipMode::Deflated);
  archive.at(kLocalCrc32Offset) ^= 0x55;
  FakeFetch fetch{archive};
  EXPECT_FALSE(loadAllocationData(fetch.function(), table, gadgets, 10000));
  FakeFetch stored{makeInfoZip({{"alloc.txt", kAllocText}}, InfoZipMode::Stored)};
  EXPECT_FALSE(loadAllocationData(stored.function(), table, gadgets, 10000));
  FakeFetch none{{}};
  EXPECT_FALSE(loadAllocationData(none.function(), table, gadgets, 10000));
}

TEST_F(LoadAllocationDataTest, AFailureTellsItsCause) {
  std::vector<uint8_t> damaged = makePythonZip({{"alloc.txt", kAllocText}}, PythonZipMode::Deflated);
  damaged.at(kLocalCrc32Offset) ^= 0x55;
  struct {
    FakeFetch fetch;
    std::string cause;  // empty: the fetch failed, which the reader reports itself
  } cases[] = {
      {FakeFetch{damaged}, "CRC Error in \"alloc.txt\"."},
      {FakeFetch{makePythonZip({{"alloc.txt", kAllocText}, {"b.txt", kAllocText}}, PythonZipMode::Deflated)},
       "the archive holds 2 entries, not one"},
      {FakeFetch{{}, 3}, ""},
  };
  for (auto& c : cases) {
    std::string failure;
    EXPECT_FALSE(loadAllocationData(c.fetch.function(), table, gadgets, 10000, &failure));
    EXPECT_EQ(failure, c.cause);
  }
}

TEST_F(LoadAllocationDataTest, ParseErrorPassesThroughWithTheTableFilledUpToTheBadLine) {
  FakeFetch fetch{makePythonZip({{"alloc.txt", kAllocText + "bad line here\r\n"}},
                                PythonZipMode::Deflated)};
  try {
    loadAllocationData(fetch.function(), table, gadgets, 10000);
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Error parsing ALC data on line 6");
  }
  EXPECT_EQ(table.count(), 3);
  for (int i = 0; i < gadgets.count(); ++i) EXPECT_EQ(gadgets.items(i)->m_variable, nullptr);
}

TEST_F(LoadAllocationDataTest, TextWithoutAnyGadgetNameLoadsWithNothingBound) {
  FakeFetch fetch{makePythonZip({{"x", ";CPU Vexel-2 r\n10 x 1 0 2 global int other\n"}},
                                PythonZipMode::Deflated)};
  EXPECT_TRUE(loadAllocationData(fetch.function(), table, gadgets, 10000));
  EXPECT_EQ(table.count(), 1);
  for (int i = 0; i < gadgets.count(); ++i) EXPECT_EQ(gadgets.items(i)->m_variable, nullptr);
}

}  // namespace
