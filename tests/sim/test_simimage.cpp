/*
 * Checks the program image the simulator serves. It holds a header at kHeaderAddress that points
 * to a table of 46-byte file entries, one deflated ZIP holding the allocation text, and entries
 * before that ZIP which a reader must pass over. The tests also check the default allocation text
 * for 1, 8 and 256 rooms. That text must have two header lines and CR LF line ends, and every name
 * the room model uses must be a global. Its transferable elements must fit below 0x10000 without
 * sharing a byte. The ZIP is read back with simtest::extractFirstEntry, and its CRC is compared
 * with zlib's crc32.
 */
#include "sim/simimage.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <set>
#include <sstream>

#include "sim/simvariables.h"
#include "tests/sim/simtestutil.h"

using namespace vexelsim;
using simtest::le16;
using simtest::le32;

namespace {

uint32_t crc(const std::string& s) {
  // zlib's crc32 seeded with 0 gives the CRC of the whole string.
  return static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(s.data()), static_cast<uInt>(s.size())));
}

std::vector<uint8_t> slice(const std::vector<uint8_t>& code, uint32_t at, uint32_t size) {
  // The caller must keep at + size within code.
  return {code.begin() + at, code.begin() + at + size};
}

struct FileEntry {
  std::string name;
  uint32_t address;
  int32_t size;
};

std::vector<FileEntry> fileTable(const ProgramImage& image) {
  std::vector<FileEntry> files;
  // The table address sits at header offset 64 and the entry count at offset 68.
  const uint16_t count = le16(image.code, kHeaderAddress + 68);
  const uint32_t table = le32(image.code, kHeaderAddress + 64);
  for (uint16_t i = 0; i < count; ++i) {
    // Entry i starts at table + 46 × i, so the fourth entry is 138 bytes in.
    const auto e = slice(image.code, table + i * 46, 46);
    // An entry holds the name bytes from offset 0, the name length at 32, the address at 34 and a
    // signed size at 38.
    files.push_back({std::string(e.begin(), e.begin() + le16(e, 32)), le32(e, 34), static_cast<int32_t>(le32(e, 38))});
  }
  return files;
}

// Every variable name the room model tests read or write.
const char* const kGadgetNames[27] = {"daymin",
                                      "work_beg",
                                      "work_end",
                                      "hvac_water_temperature",
                                      "outdoor_temperature",
                                      "outdoor_humidity",
                                      "outdoor_lightness",
                                      "bio_enable",
                                      "bio_offset",
                                      "room_presence",
                                      "room_presence_timer.pt",
                                      "room_presence_timer.et",
                                      "room_presence_preset",
                                      "fc_valve",
                                      "fc_speed",
                                      "fc_max",
                                      "fc_limit",
                                      "hvac_mode",
                                      "fc_max_timer.pt",
                                      "fc_max_timer.et",
                                      "room_enable",
                                      "room_light_0",
                                      "room_light_1",
                                      "room_light_2",
                                      "room_light_3",
                                      "room_temperature",
                                      "room_setpoint"};
// The names defined once; every other gadget name has one element per room.
const std::set<std::string> kPlainNames = {"daymin",
                                           "work_beg",
                                           "work_end",
                                           "hvac_water_temperature",
                                           "outdoor_temperature",
                                           "outdoor_humidity",
                                           "outdoor_lightness",
                                           "bio_offset",
                                           "hvac_mode"};

}  // namespace

TEST(SimImageTest, ZipHoldsOneDeflatedEntryThatInflatesWithMatchingCrc) {
  const std::string text = "0010 M 1 0 2 global word daymin Time of day\r\n";
  const auto zip = buildZip("alc.txt", text);
  const auto entry = simtest::extractFirstEntry(zip);
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->name, "alc.txt");
  EXPECT_EQ(entry->content, text);
  EXPECT_EQ(entry->storedCrc, crc(text));
}

TEST(SimImageTest, ZipCentralDirectoryAndEndRecordFollowTheEntry) {
  const auto zip = buildZip("alc.txt", std::string(3000, 'x'));
  const uint32_t compressed = le32(zip, 18);
  // The central directory follows the 30-byte local header, the 7-byte name and the compressed
  // data, which assumes no extra field and no data descriptor.
  const size_t central = 30 + 7 + compressed;
  // Leaves room for a 46-byte central header, its copy of the name and the 22-byte end record.
  ASSERT_GE(zip.size(), central + 46 + 7 + 22);
  EXPECT_EQ(le32(zip, central), 0x02014B50u);
  const size_t end = zip.size() - 22;
  EXPECT_EQ(le32(zip, end), 0x06054B50u);
  // Offsets 10, 12 and 16 of the end record hold the total entry count, the directory size and the
  // directory offset.
  EXPECT_EQ(le16(zip, end + 10), 1);
  EXPECT_EQ(le32(zip, end + 16), central);
  EXPECT_EQ(le32(zip, end + 12), end - central);
  // 3000 repeated bytes compress far below 3000, which a stored entry could not do.
  EXPECT_LT(compressed, 3000u) << "the entry is deflated, not stored";
}

TEST(SimImageTest, HeaderCarriesMagicIdentityAndFileTable) {
  const auto image = buildProgramImage(0xCAFE0042, "x");
  const auto& c = image.code;
  EXPECT_EQ(le16(c, kHeaderAddress), 0);
  EXPECT_EQ(le16(c, kHeaderAddress + 2), 31415);
  // The program id passed in appears at header offset 12.
  EXPECT_EQ(le32(c, kHeaderAddress + 12), 0xCAFE0042u);
  EXPECT_EQ(le32(c, kHeaderAddress + 64), image.fileTableAddress);
  EXPECT_EQ(le16(c, kHeaderAddress + 68), image.fileCount);
}

TEST(SimImageTest, TableAndArchiveSitOffBlockBoundaries) {
  const auto image = buildProgramImage(1, defaultAllocText(8));
  // Neither address is a multiple of 256, so reading either one means taking bytes from inside a
  // block.
  EXPECT_NE(image.fileTableAddress % 256, 0u);
  EXPECT_NE(image.archiveAddress % 256, 0u);
}

TEST(SimImageTest, DecoysComeBeforeTheRealArchive) {
  const auto image = buildProgramImage(1, "text");
  const auto files = fileTable(image);
  ASSERT_EQ(files.size(), 4u);
  EXPECT_NE(files[0].name, "alc.zip");
  EXPECT_EQ(files[1].name, "ALC.ZIP");
  EXPECT_EQ(files[2].name, "alc.zip");
  // A reader that takes the first exact name match gets this zero-size entry; only the last entry
  // points at the archive.
  EXPECT_EQ(files[2].size, 0);
  EXPECT_EQ(files[3].name, "alc.zip");
  EXPECT_EQ(files[3].address, image.archiveAddress);
  EXPECT_EQ(static_cast<uint32_t>(files[3].size), image.archiveSize);
  EXPECT_FALSE(simtest::extractFirstEntry(slice(image.code, files[1].address, files[1].size)))
      << "the upper-case decoy is no archive";
}

TEST(SimImageTest, RealArchiveExtractsToTheAllocationText) {
  const std::string text = defaultAllocText(3);
  const auto image = buildProgramImage(7, text);
  const auto entry = simtest::extractFirstEntry(slice(image.code, image.archiveAddress, image.archiveSize));
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->content, text);
}

TEST(SimImageTest, DefaultTextStartsWithTheTwoHeaderLines) {
  std::istringstream in(defaultAllocText(8));
  std::string first, second;
  std::getline(in, first);
  std::getline(in, second);
  EXPECT_EQ(first.rfind(";CPU Vexel-2 ", 0), 0u);
  EXPECT_EQ(second.rfind(";Addr ", 0), 0u);
}

class SimImageRoomsTest : public testing::TestWithParam<int> {};

TEST_P(SimImageRoomsTest, DefaultTextDefinesAllGadgetNamesAsGlobals) {
  const int rooms = GetParam();
  const auto entries = parseAllocText(defaultAllocText(rooms));
  for (const char* name : kGadgetNames) {
    const AllocEntry* found = nullptr;
    for (const auto& e : entries)
      if (e.name == name) found = &e;
    ASSERT_NE(found, nullptr) << name;
    EXPECT_EQ(found->scope, "global") << name;
    EXPECT_GT(wireSize(found->type), 0) << name;
    // Array names have one element per room, so 256 elements for 256 rooms.
    EXPECT_EQ(found->count, kPlainNames.count(name) ? 1 : rooms) << name;
  }
}

TEST_P(SimImageRoomsTest, TransferableElementsFitBelow64KiBWithoutOverlap) {
  const auto entries = parseAllocText(defaultAllocText(GetParam()));
  // owner records which entry holds each of the 65536 bytes, with -1 for none.
  std::vector<int> owner(0x10000, -1);
  for (size_t i = 0; i < entries.size(); ++i) {
    const auto& e = entries[i];
    const int width = wireSize(e.type);
    // A width of 0 marks a type that is not transferred, so it claims no bytes here.
    if (width == 0) continue;
    // A count of 0 is checked as one element.
    for (int k = 0; k < std::max(e.count, 1); ++k) {
      // 64-bit arithmetic keeps a large k × elementSize from wrapping before the bound check.
      const uint64_t start = static_cast<uint64_t>(e.address) + e.offset + static_cast<uint64_t>(k) * e.elementSize;
      ASSERT_LE(start + width, 0x10000u) << e.name;
      for (int b = 0; b < width; ++b) {
        // The failure names the entry that claimed the byte first.
        EXPECT_EQ(owner[start + b], -1) << e.name << "[" << k << "] overlaps " << entries[owner[start + b]].name;
        owner[start + b] = static_cast<int>(i);
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Rooms, SimImageRoomsTest, testing::Values(1, 8, 256));

TEST(SimImageTest, DefaultTextHasRealLocalRegAndConstLines) {
  const std::string text = defaultAllocText(2);
  // The spaces around each word make it match a whole column, not part of a name.
  for (const char* needle : {" real ", " local ", " reg ", " const ", " bit ", " int ", " word ", " long "})
    EXPECT_NE(text.find(needle), std::string::npos) << needle;
}

TEST(SimImageTest, EveryDefaultLineIsAHeaderOrHasEightColumnsAndAHexAddress) {
  std::istringstream in(defaultAllocText(4));
  std::string line;
  while (std::getline(in, line)) {
    ASSERT_FALSE(line.empty());
    ASSERT_EQ(line.back(), '\r') << "lines end in CR LF";
    line.pop_back();
    // rfind(prefix, 0) == 0 tests whether the line starts with the prefix.
    if (line.rfind(";CPU", 0) == 0 || line.rfind(";Addr", 0) == 0) continue;
    std::istringstream cols(line);
    std::vector<std::string> c;
    for (std::string w; cols >> w;) c.push_back(w);
    ASSERT_GE(c.size(), 8u) << line;
    // The address column may hold only digits and upper-case A to F.
    EXPECT_EQ(c[0].find_first_not_of("0123456789ABCDEF"), std::string::npos) << line;
  }
}
