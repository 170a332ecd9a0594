/*
 * Runs loading scenarios against LoadAllocationData, whose fetch callback fills a unique_ptr and
 * returns bool. The fake fails a set number of times, then hands over a copy of a ZIP made by
 * Python's zipfile or by the zip tool. The loader extracts the single entry, parses it into the
 * TVexelVarList and binds the gadget list for room 2. A parse error here comes out as a
 * std::runtime_error rather than a false return.
 */
#include "uAllocationLoading.h"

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

  TReadAllocationArchive Function() {
    // The first failures calls return false and leave stream untouched; later calls replace it
    // with a copy of archive. The lambda holds this, so the FakeFetch must outlive it.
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
  void SetUp() override { CreateGadgetVars(gadgets, 2); }
  TVexelVarList table;
  TGadgetVarList gadgets;
};

TEST_F(LoadAllocationDataTest, FetchThatFailsTwiceThenSucceedsLoadsAndBinds) {
  FakeFetch fetch{MakePythonZip({{"alloc.txt", kAllocText}}, TPythonZipMode::Deflated), 2};
  EXPECT_TRUE(LoadAllocationData(fetch.Function(), table, gadgets, 10000));
  EXPECT_EQ(fetch.calls, 3);
  EXPECT_EQ(table.Count(), 3);
  ASSERT_NE(BoundVar(gadgets, gvRoomSetpoint), nullptr);
  // Room 2, element size 2: 0x1A0 + 2 * 2 = 0x1A4.
  EXPECT_EQ(BoundVar(gadgets, gvRoomSetpoint)->ElementAddress(), 0x1A0 + 2 * 2);
  EXPECT_NE(BoundVar(gadgets, gvDaymin), nullptr);
  EXPECT_EQ(BoundVar(gadgets, gvFcMax), nullptr);
}

TEST_F(LoadAllocationDataTest, ThreeFailedFetchesGiveFalseAndLeaveEverythingUnbound) {
  FakeFetch first{MakeInfoZip({{"alloc.txt", kAllocText}}, TInfoZipMode::Deflated)};
  ASSERT_TRUE(LoadAllocationData(first.Function(), table, gadgets, 10000));
  ASSERT_NE(BoundVar(gadgets, gvDaymin), nullptr);

  FakeFetch failing{{}, 3};
  // Retries stop after the third false return, and the table from the first load is emptied with
  // every binding cleared.
  EXPECT_FALSE(LoadAllocationData(failing.Function(), table, gadgets, 10000));
  EXPECT_EQ(failing.calls, 3);
  EXPECT_EQ(table.Count(), 0);
  for (int i = 0; i < gadgets.Count(); ++i) EXPECT_EQ(gadgets.Items(i)->Variable, nullptr);
}

TEST_F(LoadAllocationDataTest, ArchiveWithTwoEntriesGivesFalse) {
  FakeFetch fetch{MakePythonZip({{"alloc.txt", kAllocText}, {"b.txt", kAllocText}},
                                TPythonZipMode::Deflated)};
  EXPECT_FALSE(LoadAllocationData(fetch.Function(), table, gadgets, 10000));
  EXPECT_EQ(table.Count(), 0);
}

TEST_F(LoadAllocationDataTest, ExtractionFailureGivesFalse) {
  std::vector<uint8_t> archive = MakePythonZip({{"alloc.txt", kAllocText}}, TPythonZipMode::Deflated);
  // Changing the first local header's CRC field makes extraction fail.
  archive.at(kLocalCrc32Offset) ^= 0x55;
  FakeFetch fetch{archive};
  EXPECT_FALSE(LoadAllocationData(fetch.Function(), table, gadgets, 10000));
  FakeFetch stored{MakeInfoZip({{"alloc.txt", kAllocText}}, TInfoZipMode::Stored)};
  EXPECT_FALSE(LoadAllocationData(stored.Function(), table, gadgets, 10000));
  // An empty archive also gives false rather than an empty table.
  FakeFetch none{{}};
  EXPECT_FALSE(LoadAllocationData(none.Function(), table, gadgets, 10000));
}

TEST_F(LoadAllocationDataTest, ParseErrorPassesThroughWithTheTableFilledUpToTheBadLine) {
  FakeFetch fetch{MakePythonZip({{"alloc.txt", kAllocText + "bad line here\r\n"}},
                                TPythonZipMode::Deflated)};
  try {
    LoadAllocationData(fetch.Function(), table, gadgets, 10000);
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Error parsing ALC data on line 6");
  }
  EXPECT_EQ(table.Count(), 3);
  for (int i = 0; i < gadgets.Count(); ++i) EXPECT_EQ(gadgets.Items(i)->Variable, nullptr);
}

TEST_F(LoadAllocationDataTest, TextWithoutAnyGadgetNameLoadsWithNothingBound) {
  // Any entry name is accepted, and text matching no gadget name still loads successfully.
  FakeFetch fetch{MakePythonZip({{"x", ";CPU Vexel-2 r\n10 x 1 0 2 global int other\n"}},
                                TPythonZipMode::Deflated)};
  EXPECT_TRUE(LoadAllocationData(fetch.Function(), table, gadgets, 10000));
  EXPECT_EQ(table.Count(), 1);
  for (int i = 0; i < gadgets.Count(); ++i) EXPECT_EQ(gadgets.Items(i)->Variable, nullptr);
}

}  // namespace
