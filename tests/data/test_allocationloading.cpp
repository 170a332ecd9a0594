/*
 * Tests loadAllocationData end to end. A fake fetcher hands over a ZIP made by Python's zipfile or
 * by the zip tool. The loader retries the fetch, extracts the single entry, parses it into the
 * AllocationTable and binds the gadget list built for room 2. The tests check the number of fetch
 * attempts, the Result reason returned for each kind of failure, and what the table and bindings
 * hold afterwards.
 */
#include "data/allocationloading.h"

#include <gtest/gtest.h>

#include "tests/data/archivefixtures.h"

namespace {

// Of the four data rows only the three global ones enter the table; fc_max is local, which is why
// its gadget stays unbound below.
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
  // The number of leading calls that fail; calls counts every call, failed or not.
  int failures = 0;
  int calls = 0;

  ArchiveReader function() {
    // The callable captures this, so the FakeFetch must outlive it. Calls 1 to failures return a
    // Failure naming the call number, and later calls return a copy of archive.
    return [this]() -> Result<std::vector<uint8_t>> {
      ++calls;
      if (calls <= failures) return Failure{"no answer " + std::to_string(calls)};
      return archive;
    };
  }
};

class LoadAllocationDataTest : public testing::Test {
 protected:
  // Every test starts from the 27-entry gadget list for room 2.
  void SetUp() override { createGadgetVariables(m_gadgets, 2); }
  AllocationTable m_table;
  GadgetVariables m_gadgets;
};

TEST_F(LoadAllocationDataTest, FetchThatFailsTwiceThenSucceedsLoadsAndBinds) {
  FakeFetch fetch{makePythonZip({{"alloc.txt", kAllocText}}, PythonZipMode::Deflated), 2};
  EXPECT_TRUE(loadAllocationData(fetch.function(), m_table, m_gadgets, 10000));
  EXPECT_EQ(fetch.calls, 3);
  EXPECT_EQ(m_table.count(), 3);
  ASSERT_NE(boundVariable(m_gadgets, VarRoomSetpoint), nullptr);
  // room_setpoint is bound at room 2's element: 0x1A0 + 2 * element size 2 = 0x1A4.
  EXPECT_EQ(boundVariable(m_gadgets, VarRoomSetpoint)->elementAddress(), 0x1A0 + 2 * 2);
  EXPECT_NE(boundVariable(m_gadgets, VarDaymin), nullptr);
  EXPECT_EQ(boundVariable(m_gadgets, VarFcMax), nullptr);
}

TEST_F(LoadAllocationDataTest, ThreeFailedFetchesGiveFalseAndLeaveEverythingUnbound) {
  FakeFetch first{makeInfoZip({{"alloc.txt", kAllocText}}, InfoZipMode::Deflated)};
  ASSERT_TRUE(loadAllocationData(first.function(), m_table, m_gadgets, 10000));
  ASSERT_NE(boundVariable(m_gadgets, VarDaymin), nullptr);

  // Three failures use up the attempts: calls stops at 3, the table loaded above is emptied and
  // every binding is cleared.
  FakeFetch failing{{}, 3};
  EXPECT_FALSE(loadAllocationData(failing.function(), m_table, m_gadgets, 10000));
  EXPECT_EQ(failing.calls, 3);
  EXPECT_EQ(m_table.count(), 0);
  for (int i = 0; i < m_gadgets.count(); ++i) EXPECT_EQ(m_gadgets.items(i)->variable, nullptr);
}

TEST_F(LoadAllocationDataTest, ArchiveWithTwoEntriesGivesFalse) {
  FakeFetch fetch{makePythonZip({{"alloc.txt", kAllocText}, {"b.txt", kAllocText}}, PythonZipMode::Deflated)};
  EXPECT_FALSE(loadAllocationData(fetch.function(), m_table, m_gadgets, 10000));
  EXPECT_EQ(m_table.count(), 0);
}

TEST_F(LoadAllocationDataTest, ExtractionFailureGivesFalse) {
  std::vector<uint8_t> archive = makePythonZip({{"alloc.txt", kAllocText}}, PythonZipMode::Deflated);
  // Flipping bits in the first local header's CRC field makes extraction fail its check.
  archive.at(kLocalCrc32Offset) ^= 0x55;
  FakeFetch fetch{archive};
  EXPECT_FALSE(loadAllocationData(fetch.function(), m_table, m_gadgets, 10000));
  FakeFetch stored{makeInfoZip({{"alloc.txt", kAllocText}}, InfoZipMode::Stored)};
  EXPECT_FALSE(loadAllocationData(stored.function(), m_table, m_gadgets, 10000));
  // An empty archive counts as an extraction failure, not as an empty table.
  FakeFetch none{{}};
  EXPECT_FALSE(loadAllocationData(none.function(), m_table, m_gadgets, 10000));
}

TEST_F(LoadAllocationDataTest, AFailureTellsItsCause) {
  std::vector<uint8_t> damaged = makePythonZip({{"alloc.txt", kAllocText}}, PythonZipMode::Deflated);
  damaged.at(kLocalCrc32Offset) ^= 0x55;
  // Archive failures carry the "the archive: " prefix ahead of the extractor's or the entry-count
  // reason.
  struct {
    FakeFetch fetch;
    std::string cause;
  } cases[] = {
      {FakeFetch{damaged}, "the archive: CRC Error in \"alloc.txt\"."},
      {FakeFetch{makePythonZip({{"alloc.txt", kAllocText}, {"b.txt", kAllocText}}, PythonZipMode::Deflated)},
       "the archive: the archive holds 2 entries, not one"},
      // The reader's own reason for its last try.
      {FakeFetch{{}, 3}, "no answer 3"},
  };
  // Iterating by reference keeps each callable pointing at the FakeFetch stored in the array.
  for (auto& c : cases) {
    const Result<> loaded = loadAllocationData(c.fetch.function(), m_table, m_gadgets, 10000);
    EXPECT_FALSE(loaded);
    EXPECT_EQ(loaded.reason(), c.cause);
  }
}

TEST_F(LoadAllocationDataTest, ParseErrorIsTheFailureWithTheTableFilledUpToTheBadLine) {
  FakeFetch fetch{makePythonZip({{"alloc.txt", kAllocText + "bad line here\r\n"}}, PythonZipMode::Deflated)};
  const Result<> loaded = loadAllocationData(fetch.function(), m_table, m_gadgets, 10000);
  EXPECT_FALSE(loaded);
  EXPECT_EQ(loaded.reason(), "the archive: Error parsing ALC data on line 6");
  EXPECT_EQ(m_table.count(), 3);
  for (int i = 0; i < m_gadgets.count(); ++i) EXPECT_EQ(m_gadgets.items(i)->variable, nullptr);
}

TEST_F(LoadAllocationDataTest, TextWithoutAnyGadgetNameLoadsWithNothingBound) {
  // The entry need not be named alloc.txt, and text matching no gadget name still loads
  // successfully.
  FakeFetch fetch{makePythonZip({{"x", ";CPU Vexel-2 r\n10 x 1 0 2 global int other\n"}}, PythonZipMode::Deflated)};
  EXPECT_TRUE(loadAllocationData(fetch.function(), m_table, m_gadgets, 10000));
  EXPECT_EQ(m_table.count(), 1);
  for (int i = 0; i < m_gadgets.count(); ++i) EXPECT_EQ(m_gadgets.items(i)->variable, nullptr);
}

}  // namespace
