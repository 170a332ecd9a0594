/*
 * Tests the zip reader TZipFile on archives built by two writer fixtures. LoadFromStream records
 * local headers, the central directory and the end record. Extract inflates one entry into a
 * string, checks size and CRC, and throws on any failure. Global operator new and delete are
 * replaced so an AllocationWatch can record the largest single allocation while it exists. Several
 * tests patch size or CRC fields in the first local header to show that claimed sizes are bounded
 * by the bytes present and by kMaxExtractSize.
 */
#include "uZipFile.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "ArchiveFixtures.h"

// The largest single allocation while a test watches, to show that size fields that
// merely claim a size are never allocated.
static std::atomic<bool> gWatchAllocations{false};
static std::atomic<size_t> gLargestAllocation{0};

// Records the size while a watch is active, then allocates with malloc, turning a zero-byte
// request into one byte, and throws bad_alloc on failure as the replaceable operator must.
void* operator new(size_t size) {
  if (gWatchAllocations && size > gLargestAllocation) gLargestAllocation = size;
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
// Both delete forms free with std::free, matching the malloc in operator new.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }

namespace {

// Construction resets the maximum and starts watching; destruction stops it, so only allocations
// made during its lifetime count.
class AllocationWatch {
 public:
  AllocationWatch() {
    gLargestAllocation = 0;
    gWatchAllocations = true;
  }
  ~AllocationWatch() { gWatchAllocations = false; }
  size_t Largest() const { return gLargestAllocation; }
};

// Builds an allocation listing: the two header lines, then the given number of CRLF-ended variable
// lines, giving compressible text of known content.
std::string AllocationText(int lines) {
  std::string text = ";CPU Vexel-2 rev 3\r\n;Addr Type Count Offset Size Scope Type Name Description\r\n";
  for (int i = 0; i < lines; ++i)
    text += std::to_string(0x100 + 2 * i) + " x 8 0 2 global int var_" + std::to_string(i) +
            " Variable number " + std::to_string(i) + "\r\n";
  return text;
}

const std::string kText = AllocationText(200);

// Prepends the given number of zero bytes, shifting where the archive starts.
std::vector<uint8_t> WithPrefix(size_t prefix, const std::vector<uint8_t>& archive) {
  std::vector<uint8_t> bytes(prefix, 0);
  bytes.insert(bytes.end(), archive.begin(), archive.end());
  return bytes;
}

// Returns the message of whatever Extract throws, or "no exception", so tests can compare failures
// as text.
std::string ExtractMessage(const TZipFile& zip, int index) {
  std::string text;
  try {
    zip.Extract(index, text);
  } catch (const std::exception& e) {
    return e.what();
  }
  return "no exception";
}

struct WriterCase {
  const char* writer;
  std::vector<uint8_t> (*make)(const TEntries&);
};

class DeflatedArchiveTest : public testing::TestWithParam<WriterCase> {};

TEST_P(DeflatedArchiveTest, ExtractsEachEntryToExactlyItsBytes) {
  // The empty entry checks that zero-length data round-trips too.
  const TEntries entries = {{"alloc.txt", kText}, {"second.txt", AllocationText(3)}, {"empty.txt", ""}};
  TZipFile zip;
  zip.LoadFromStream(GetParam().make(entries));
  ASSERT_EQ(zip.Count(), 3);
  ASSERT_EQ(zip.CentralDirectory.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    const TZipLocalFile& entry = zip.LocalFiles[static_cast<size_t>(i)];
    EXPECT_EQ(entry.FileName, entries[static_cast<size_t>(i)].first);
    EXPECT_EQ(zip.CentralDirectory[static_cast<size_t>(i)].FileName, entries[static_cast<size_t>(i)].first);
    EXPECT_EQ(zip.CentralDirectory[static_cast<size_t>(i)].Signature, kZipCentralFileSignature);
    // Starting from "stale" shows that Extract replaces the output string rather than appending to
    // it.
    std::string text = "stale";
    zip.Extract(i, text);
    EXPECT_EQ(text, entries[static_cast<size_t>(i)].second);
    EXPECT_EQ(text.size(), entry.UncompressedSize);
    // Both the stored uncompressed size and the stored CRC must match the real text.
    EXPECT_EQ(ZipCrc32(text.data(), text.size()), entry.Crc32);
  }
  EXPECT_EQ(zip.EndOfCentralDir.Signature, kZipEndOfCentralDirSignature);
  EXPECT_EQ(zip.EndOfCentralDir.TotalEntries, 3);
}

INSTANTIATE_TEST_SUITE_P(
    Writers, DeflatedArchiveTest,
    testing::Values(
        WriterCase{"python", [](const TEntries& e) { return MakePythonZip(e, TPythonZipMode::Deflated); }},
        WriterCase{"infozip", [](const TEntries& e) { return MakeInfoZip(e, TInfoZipMode::Deflated); }}),
    [](const auto& info) { return std::string(info.param.writer); });

TEST(ZipCrc32, IsTheZipCrcOfTheBytes) {
  // 0xCBF43926 is the standard CRC-32 check value for "123456789"; empty input gives 0.
  EXPECT_EQ(ZipCrc32("123456789", 9), 0xCBF43926u);
  EXPECT_EQ(ZipCrc32("", 0), 0u);
}

// Bit-at-a-time CRC-32 with the reflected polynomial 0xEDB88320; 0u - (crc & 1u) is all ones only
// when the low bit is set, so the polynomial is XORed in only then.
uint32_t BitwiseCrc32(const uint8_t* p, size_t n) {
  uint32_t crc = 0xFFFFFFFF;
  for (size_t i = 0; i < n; ++i) {
    crc ^= p[i];
    for (int b = 0; b < 8; ++b) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

TEST(ZipCrc32, MatchesTheBitwiseCrcForEveryLengthAndAlignment) {
  std::vector<uint8_t> bytes(1200);
  // A fixed linear congruential sequence gives the same pseudo-random bytes on every run.
  uint32_t seed = 12345;
  for (auto& b : bytes) {
    seed = seed * 1103515245u + 12345u;
    b = static_cast<uint8_t>(seed >> 16);
  }
  // Every length from 0 up, at start offsets 0, 1 and 2, is compared with the bit-at-a-time
  // reference.
  for (size_t start = 0; start < 3; ++start)
    for (size_t n = 0; n + start <= 1100; ++n)
      ASSERT_EQ(ZipCrc32(bytes.data() + start, n), BitwiseCrc32(bytes.data() + start, n))
          << "start " << start << " length " << n;
}

TEST(Extract, WrongStoredCrcRaisesTheCrcErrorNamingTheEntry) {
  std::vector<uint8_t> archive = MakePythonZip({{"alloc.txt", kText}}, TPythonZipMode::Deflated);
  // Flipping the lowest CRC bit in the first local header leaves the data intact, so only the CRC
  // check can catch it.
  PutLittleEndian32(archive, kLocalCrc32Offset, GetLittleEndian32(archive, kLocalCrc32Offset) ^ 1);
  TZipFile zip;
  zip.LoadFromStream(archive);
  std::string text;
  try {
    zip.Extract(0, text);
    FAIL() << "no exception";
  } catch (const EZipFileCRCError& e) {
    EXPECT_STREQ(e.what(), "CRC Error in \"alloc.txt\".");
  }
}

TEST(Extract, IndexOutsideTheEntriesRaisesIndexOutOfRange) {
  TZipFile zip;
  zip.LoadFromStream(MakePythonZip({{"alloc.txt", kText}}, TPythonZipMode::Deflated));
  ASSERT_EQ(zip.Count(), 1);
  EXPECT_EQ(ExtractMessage(zip, -1), "Index out of range.");
  EXPECT_EQ(ExtractMessage(zip, 1), "Index out of range.");
  TZipFile empty;
  // An empty byte stream loads as zero entries, so even index 0 is out of range.
  empty.LoadFromStream(std::vector<uint8_t>{});
  EXPECT_EQ(empty.Count(), 0);
  EXPECT_EQ(ExtractMessage(empty, 0), "Index out of range.");
  std::string text;
  EXPECT_THROW(zip.Extract(-1, text), std::runtime_error);
  // The CRC handler is tried first, so a CRC error is told apart from any other runtime_error; a
  // bad index must be the latter.
  try {
    zip.Extract(1, text);
  } catch (const EZipFileCRCError&) {
    ADD_FAILURE() << "a bad index is not a CRC error";
  } catch (const std::runtime_error&) {
  }
}

struct StoredCase {
  const char* writer;
  std::vector<uint8_t> (*make)(const TEntries&);
};

class StoredEntryTest : public testing::TestWithParam<StoredCase> {};

TEST_P(StoredEntryTest, IsNotCopiedThrough) {
  TZipFile zip;
  zip.LoadFromStream(GetParam().make({{"alloc.txt", kText}}));
  ASSERT_EQ(zip.Count(), 1);
  // Method 0 marks a stored, uncompressed entry; Extract refuses it instead of handing back the
  // raw bytes.
  ASSERT_EQ(zip.LocalFiles[0].CompressionMethod, 0);
  std::string text;
  EXPECT_THROW(zip.Extract(0, text), std::runtime_error);
  EXPECT_NE(text, kText);
}

INSTANTIATE_TEST_SUITE_P(
    Writers, StoredEntryTest,
    testing::Values(
        StoredCase{"python", [](const TEntries& e) { return MakePythonZip(e, TPythonZipMode::Stored); }},
        StoredCase{"infozip", [](const TEntries& e) { return MakeInfoZip(e, TInfoZipMode::Stored); }}),
    [](const auto& info) { return std::string(info.param.writer); });

// General-purpose flag bit 3 (value 8) says sizes and CRC follow the data in a descriptor. Only
// the first entry is kept, with empty data and zero size and CRC, and it extracts to an empty
// string.
TEST(LoadFromStream, DataDescriptorArchiveYieldsOneEmptyEntryThatExtractsToNothing) {
  TZipFile zip;
  zip.LoadFromStream(MakePythonZip({{"alloc.txt", kText}, {"b.txt", "more"}}, TPythonZipMode::Streamed));
  ASSERT_EQ(zip.Count(), 1);
  const TZipLocalFile& entry = zip.LocalFiles[0];
  EXPECT_NE(entry.Flags & 8, 0);
  EXPECT_TRUE(entry.Data.empty());
  EXPECT_EQ(entry.UncompressedSize, 0u);
  EXPECT_EQ(entry.Crc32, 0u);
  std::string text = "stale";
  EXPECT_NO_THROW(zip.Extract(0, text));
  EXPECT_EQ(text, "");
}

TEST(Extract, StreamedEntryThatClaimsBytesButHasNoDataIsACrcErrorNotAnEmptyText) {
  // Info-ZIP streaming keeps the uncompressed size in the local header but CRC 0:
  // the empty result would match that CRC, yet the entry is not what it claims.
  TZipFile zip;
  zip.LoadFromStream(MakeInfoZip({{"alloc.txt", kText}}, TInfoZipMode::Streamed));
  ASSERT_EQ(zip.Count(), 1);
  ASSERT_EQ(zip.LocalFiles[0].Crc32, 0u);
  ASSERT_GT(zip.LocalFiles[0].UncompressedSize, 0u);
  EXPECT_EQ(ExtractMessage(zip, 0), "CRC Error in \"alloc.txt\".");
}

class OffsetTest : public testing::TestWithParam<size_t> {};

TEST_P(OffsetTest, ArchiveIsFoundOnlyAtMultiplesOfFour) {
  const std::vector<uint8_t> archive = MakePythonZip({{"alloc.txt", kText}}, TPythonZipMode::Deflated);
  TZipFile zip;
  zip.LoadFromStream(WithPrefix(GetParam(), archive));
  // Prefixes of 0, 4, 8 and 4096 bytes find the entry; 1, 2, 3 and 5 find none.
  EXPECT_EQ(zip.Count(), GetParam() % 4 == 0 ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Prefixes, OffsetTest, testing::Values(0, 1, 2, 3, 4, 5, 8, 4096));

// Every cut length, from 0 to the whole archive, must load without reading past the end. Any entry
// kept must fit its name and data within the cut, and extraction either returns the full text or
// throws with the output left empty.
TEST(LoadFromStream, EveryTruncationReadsInBoundsAndNeverExtractsWrongText) {
  const std::vector<uint8_t> archive = MakeInfoZip({{"alloc.txt", kText}}, TInfoZipMode::Deflated);
  for (size_t length = 0; length <= archive.size(); ++length) {
    const std::vector<uint8_t> cut(archive.begin(), archive.begin() + static_cast<long>(length));
    TZipFile zip;
    zip.LoadFromStream(cut);
    ASSERT_LE(zip.Count(), 1);
    if (zip.Count() == 0) continue;
    EXPECT_LE(zip.LocalFiles[0].Data.size() + zip.LocalFiles[0].FileName.size(), length);
    std::string text;
    try {
      zip.Extract(0, text);
      EXPECT_EQ(text, kText) << "length " << length;
    } catch (const std::runtime_error&) {
      EXPECT_TRUE(text.empty()) << "length " << length;
    }
  }
}

TEST(LoadFromStream, SizesRunningPastTheEndAreNotAllocated) {
  std::vector<uint8_t> archive = MakePythonZip({{"alloc.txt", kText}}, TPythonZipMode::Deflated);
  // A compressed size of 0xFFFFFFF0 claims nearly 4 GiB. The watch sees nothing beyond the archive
  // size plus 1024, and the data are clipped to the bytes present.
  PutLittleEndian32(archive, kLocalCompressedSizeOffset, 0xFFFFFFF0);
  TZipFile zip;
  {
    AllocationWatch watch;
    zip.LoadFromStream(archive);
    EXPECT_LT(watch.Largest(), archive.size() + 1024);
  }
  ASSERT_EQ(zip.Count(), 1);
  EXPECT_LT(zip.LocalFiles[0].Data.size(), archive.size());
}

TEST(Extract, RefusesAnEntryLargerThanTheCapBeforeAllocating) {
  std::vector<uint8_t> archive = MakePythonZip({{"alloc.txt", kText}}, TPythonZipMode::Deflated);
  // One byte over kMaxExtractSize must fail before any buffer of 1 MiB or more is allocated.
  PutLittleEndian32(archive, kLocalUncompressedSizeOffset, kMaxExtractSize + 1);
  TZipFile zip;
  zip.LoadFromStream(archive);
  std::string text;
  AllocationWatch watch;
  EXPECT_THROW(zip.Extract(0, text), std::runtime_error);
  EXPECT_LT(watch.Largest(), size_t{1} << 20);
}

TEST(Extract, ClaimBeyondWhatTheDataCanInflateToIsACrcErrorWithoutAllocating) {
  std::vector<uint8_t> archive = MakePythonZip({{"alloc.txt", kText}}, TPythonZipMode::Deflated);
  // A claim exactly at the cap passes the size check, but the short stream cannot fill it, so the
  // result is a CRC error, still without a large allocation.
  PutLittleEndian32(archive, kLocalUncompressedSizeOffset, kMaxExtractSize);
  TZipFile zip;
  zip.LoadFromStream(archive);
  std::string text;
  AllocationWatch watch;
  EXPECT_THROW(zip.Extract(0, text), EZipFileCRCError);
  EXPECT_LT(watch.Largest(), size_t{1} << 20);
}

TEST(Extract, BombWithinTheCapInflatesOnlyUpToTheClaimedSize) {
  // 8 MiB of zeros. Claiming 1000 bytes, with the CRC of 1000 zeros, shows that inflation stops at
  // the claimed size; no allocation reaches 256 KiB.
  const std::string zeros(8u << 20, '\0');
  std::vector<uint8_t> archive = MakePythonZip({{"bomb.bin", zeros}}, TPythonZipMode::Deflated);
  const std::string claimed(1000, '\0');
  PutLittleEndian32(archive, kLocalUncompressedSizeOffset, 1000);
  PutLittleEndian32(archive, kLocalCrc32Offset, ZipCrc32(claimed.data(), claimed.size()));
  TZipFile zip;
  zip.LoadFromStream(archive);
  ASSERT_EQ(zip.Count(), 1);
  std::string text;
  AllocationWatch watch;
  zip.Extract(0, text);
  EXPECT_EQ(text, claimed);
  EXPECT_LT(watch.Largest(), size_t{256} << 10);
}

TEST(Extract, ShortInflationWithAStoredCrcOfZeroIsStillACrcError) {
  std::vector<uint8_t> archive = MakePythonZip({{"alloc.txt", kText}}, TPythonZipMode::Deflated);
  // Claiming one byte more than the real text while setting CRC 0 must not pass as a match, and
  // the output stays empty.
  PutLittleEndian32(archive, kLocalUncompressedSizeOffset, static_cast<uint32_t>(kText.size() + 1));
  PutLittleEndian32(archive, kLocalCrc32Offset, 0);
  TZipFile zip;
  zip.LoadFromStream(archive);
  std::string text;
  EXPECT_THROW(zip.Extract(0, text), EZipFileCRCError);
  EXPECT_TRUE(text.empty());
}

TEST(Extract, CorruptDeflateDataRaisesZlibsMessage) {
  // First block header: final block of the reserved type 3.
  std::vector<uint8_t> archive = MakePythonZip({{"alloc.txt", kText}}, TPythonZipMode::Deflated);
  const size_t dataStart = 30 + 9;  // fixed header and the name "alloc.txt"
  archive.at(dataStart) = 0x07;
  TZipFile zip;
  zip.LoadFromStream(archive);
  // zlib's own message for the bad block is passed through as the exception text.
  EXPECT_EQ(ExtractMessage(zip, 0), "invalid block type");
}

}  // namespace
