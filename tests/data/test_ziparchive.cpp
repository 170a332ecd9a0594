/*
 * Tests ZipArchive, which loads a zip image with loadFromStream and returns each entry from
 * extract as a Result holding either the text or a failure reason, without throwing. Archives come
 * from two writer fixtures. Tests patch size and CRC fields in the first local header, shift where
 * the archive starts, and cut it at every length. Replaced global operator new and delete let an
 * AllocationWatch record the largest single allocation. That shows claimed sizes never turn into
 * allocations beyond the bytes present or kMaxExtractSize.
 */
#include "data/ziparchive.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "tests/data/archivefixtures.h"

// The largest single allocation while a test watches, to show that size fields that
// merely claim a size are never allocated.
static std::atomic<bool> gWatchAllocations{false};
static std::atomic<size_t> gLargestAllocation{0};

// Not inlined: a caller that saw the malloc inside would take the matching operator delete
// for a mismatched free.
[[gnu::noinline]] void* operator new(size_t size) {
  // Records the size while a watch is active, then allocates with malloc, asking for one byte when
  // zero is requested, and throws bad_alloc on failure.
  if (gWatchAllocations && size > gLargestAllocation) gLargestAllocation = size;
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
// Both delete forms release with std::free to pair with the malloc above.
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, size_t) noexcept { std::free(p); }

namespace {

// Construction resets the maximum and starts watching and destruction stops it, so only
// allocations within its lifetime count.
class AllocationWatch {
 public:
  AllocationWatch() {
    gLargestAllocation = 0;
    gWatchAllocations = true;
  }
  ~AllocationWatch() { gWatchAllocations = false; }
  size_t largest() const { return gLargestAllocation; }
};

// Builds an allocation listing, two header lines and then the given number of CRLF-ended variable
// lines, as compressible text of known content.
std::string allocationText(int lines) {
  std::string text = ";CPU Vexel-2 rev 3\r\n;Addr Type Count Offset Size Scope Type Name Description\r\n";
  for (int i = 0; i < lines; ++i)
    text += std::to_string(0x100 + 2 * i) + " x 8 0 2 global int var_" + std::to_string(i) + " Variable number " +
            std::to_string(i) + "\r\n";
  return text;
}

const std::string kText = allocationText(200);

// Prepends the given number of zero bytes, shifting where the archive starts.
std::vector<uint8_t> withPrefix(size_t prefix, const std::vector<uint8_t>& archive) {
  std::vector<uint8_t> bytes(prefix, 0);
  bytes.insert(bytes.end(), archive.begin(), archive.end());
  return bytes;
}

// Success maps to "extracted" and failure to the Result's reason, so tests compare outcomes as
// plain strings.
std::string extractMessage(const ZipArchive& zip, int index) {
  const Result<std::string> text = zip.extract(index);
  return text ? "extracted" : text.reason();
}

struct WriterCase {
  const char* writer;
  std::vector<uint8_t> (*make)(const EntryList&);
};

class DeflatedArchiveTest : public testing::TestWithParam<WriterCase> {};

TEST_P(DeflatedArchiveTest, ExtractsEachEntryToExactlyItsBytes) {
  // The empty entry checks that zero-length data also round-trips.
  const EntryList entries = {{"alloc.txt", kText}, {"second.txt", allocationText(3)}, {"empty.txt", ""}};
  ZipArchive zip;
  zip.loadFromStream(GetParam().make(entries));
  ASSERT_EQ(zip.count(), 3);
  ASSERT_EQ(zip.centralDirectory.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    const ZipLocalFile& entry = zip.localFiles[static_cast<size_t>(i)];
    EXPECT_EQ(entry.fileName, entries[static_cast<size_t>(i)].first);
    EXPECT_EQ(zip.centralDirectory[static_cast<size_t>(i)].fileName, entries[static_cast<size_t>(i)].first);
    EXPECT_EQ(zip.centralDirectory[static_cast<size_t>(i)].signature, kZipCentralFileSignature);
    const Result<std::string> text = zip.extract(i);
    // The Result is checked before it is dereferenced, and its reason is printed if it failed.
    ASSERT_TRUE(text) << text.reason();
    EXPECT_EQ(*text, entries[static_cast<size_t>(i)].second);
    EXPECT_EQ(text->size(), entry.uncompressedSize);
    // The stored uncompressed size and stored CRC must both match the real text.
    EXPECT_EQ(zipCrc32(text->data(), text->size()), entry.crc32);
  }
  EXPECT_EQ(zip.endOfCentralDir.signature, kZipEndOfCentralDirSignature);
  EXPECT_EQ(zip.endOfCentralDir.totalEntries, 3);
}

INSTANTIATE_TEST_SUITE_P(
    Writers, DeflatedArchiveTest,
    testing::Values(WriterCase{"python", [](const EntryList& e) { return makePythonZip(e, PythonZipMode::Deflated); }},
                    WriterCase{"infozip", [](const EntryList& e) { return makeInfoZip(e, InfoZipMode::Deflated); }}),
    [](const auto& info) { return std::string(info.param.writer); });

TEST(ZipCrc32, IsTheZipCrcOfTheBytes) {
  // 0xCBF43926 is the standard CRC-32 check value for "123456789"; empty input gives 0.
  EXPECT_EQ(zipCrc32("123456789", 9), 0xCBF43926u);
  EXPECT_EQ(zipCrc32("", 0), 0u);
}

// Bit-at-a-time CRC-32 with the reflected polynomial 0xEDB88320; 0u - (crc & 1u) is all ones only
// when the low bit is set, so the polynomial is applied only then.
uint32_t bitwiseCrc32(const uint8_t* p, size_t n) {
  uint32_t crc = 0xFFFFFFFF;
  for (size_t i = 0; i < n; ++i) {
    crc ^= p[i];
    for (int b = 0; b < 8; ++b) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

TEST(ZipCrc32, MatchesTheBitwiseCrcForEveryLengthAndAlignment) {
  std::vector<uint8_t> bytes(1200);
  // A fixed linear congruential sequence yields the same pseudo-random bytes on each run.
  uint32_t seed = 12345;
  for (auto& b : bytes) {
    seed = seed * 1103515245u + 12345u;
    b = static_cast<uint8_t>(seed >> 16);
  }
  // Each length from 0 up, at start offsets 0, 1 and 2, is checked against the reference.
  for (size_t start = 0; start < 3; ++start)
    for (size_t n = 0; n + start <= 1100; ++n)
      ASSERT_EQ(zipCrc32(bytes.data() + start, n), bitwiseCrc32(bytes.data() + start, n))
          << "start " << start << " length " << n;
}

TEST(Extract, WrongStoredCrcFailsWithTheCrcErrorNamingTheEntry) {
  std::vector<uint8_t> archive = makePythonZip({{"alloc.txt", kText}}, PythonZipMode::Deflated);
  // Flipping the lowest CRC bit in the first local header leaves the data valid, so only the CRC
  // comparison can catch it.
  putLittleEndian32(archive, kLocalCrc32Offset, getLittleEndian32(archive, kLocalCrc32Offset) ^ 1);
  ZipArchive zip;
  zip.loadFromStream(archive);
  EXPECT_EQ(extractMessage(zip, 0), "CRC Error in \"alloc.txt\".");
}

TEST(Extract, IndexOutsideTheEntriesFailsWithIndexOutOfRange) {
  ZipArchive zip;
  zip.loadFromStream(makePythonZip({{"alloc.txt", kText}}, PythonZipMode::Deflated));
  ASSERT_EQ(zip.count(), 1);
  EXPECT_EQ(extractMessage(zip, -1), "Index out of range.");
  EXPECT_EQ(extractMessage(zip, 1), "Index out of range.");
  ZipArchive empty;
  // An empty byte stream loads as zero entries, so index 0 is already out of range.
  empty.loadFromStream(std::vector<uint8_t>{});
  EXPECT_EQ(empty.count(), 0);
  EXPECT_EQ(extractMessage(empty, 0), "Index out of range.");
}

struct StoredCase {
  const char* writer;
  std::vector<uint8_t> (*make)(const EntryList&);
};

class StoredEntryTest : public testing::TestWithParam<StoredCase> {};

TEST_P(StoredEntryTest, IsNotCopiedThrough) {
  ZipArchive zip;
  zip.loadFromStream(GetParam().make({{"alloc.txt", kText}}));
  ASSERT_EQ(zip.count(), 1);
  // Method 0 marks a stored, uncompressed entry; extract must fail rather than return the raw
  // bytes.
  ASSERT_EQ(zip.localFiles[0].compressionMethod, 0);
  EXPECT_NE(extractMessage(zip, 0), "extracted");
}

INSTANTIATE_TEST_SUITE_P(
    Writers, StoredEntryTest,
    testing::Values(StoredCase{"python", [](const EntryList& e) { return makePythonZip(e, PythonZipMode::Stored); }},
                    StoredCase{"infozip", [](const EntryList& e) { return makeInfoZip(e, InfoZipMode::Stored); }}),
    [](const auto& info) { return std::string(info.param.writer); });

TEST(LoadFromStream, DataDescriptorArchiveYieldsOneEmptyEntryThatExtractsToNothing) {
  ZipArchive zip;
  zip.loadFromStream(makePythonZip({{"alloc.txt", kText}, {"b.txt", "more"}}, PythonZipMode::Streamed));
  ASSERT_EQ(zip.count(), 1);
  const ZipLocalFile& entry = zip.localFiles[0];
  // Flag bit 3 (value 8) puts sizes and CRC in a descriptor after the data. Only the first entry
  // is kept, with empty data and zero size and CRC, and it extracts successfully to an empty
  // string.
  EXPECT_NE(entry.flags & 8, 0);
  EXPECT_TRUE(entry.data.empty());
  EXPECT_EQ(entry.uncompressedSize, 0u);
  EXPECT_EQ(entry.crc32, 0u);
  const Result<std::string> text = zip.extract(0);
  ASSERT_TRUE(text) << text.reason();
  EXPECT_EQ(*text, "");
}

TEST(Extract, StreamedEntryThatClaimsBytesButHasNoDataIsACrcErrorNotAnEmptyText) {
  // Info-ZIP streaming keeps the uncompressed size in the local header but CRC 0:
  // the empty result would match that CRC, yet the entry is not what it claims.
  ZipArchive zip;
  zip.loadFromStream(makeInfoZip({{"alloc.txt", kText}}, InfoZipMode::Streamed));
  ASSERT_EQ(zip.count(), 1);
  ASSERT_EQ(zip.localFiles[0].crc32, 0u);
  ASSERT_GT(zip.localFiles[0].uncompressedSize, 0u);
  EXPECT_EQ(extractMessage(zip, 0), "CRC Error in \"alloc.txt\".");
}

class OffsetTest : public testing::TestWithParam<size_t> {};

TEST_P(OffsetTest, ArchiveIsFoundOnlyAtMultiplesOfFour) {
  const std::vector<uint8_t> archive = makePythonZip({{"alloc.txt", kText}}, PythonZipMode::Deflated);
  ZipArchive zip;
  zip.loadFromStream(withPrefix(GetParam(), archive));
  // Prefixes of 0, 4, 8 and 4096 bytes find the entry; 1, 2, 3 and 5 find none.
  EXPECT_EQ(zip.count(), GetParam() % 4 == 0 ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Prefixes, OffsetTest, testing::Values(0, 1, 2, 3, 4, 5, 8, 4096));

// Every cut length must load without reading past the end. Any entry kept fits its name and data
// within the cut, and extraction either yields the full text or fails with a reason that is not
// empty.
TEST(LoadFromStream, EveryTruncationReadsInBoundsAndNeverExtractsWrongText) {
  const std::vector<uint8_t> archive = makeInfoZip({{"alloc.txt", kText}}, InfoZipMode::Deflated);
  for (size_t length = 0; length <= archive.size(); ++length) {
    const std::vector<uint8_t> cut(archive.begin(), archive.begin() + static_cast<long>(length));
    ZipArchive zip;
    zip.loadFromStream(cut);
    ASSERT_LE(zip.count(), 1);
    if (zip.count() == 0) continue;
    EXPECT_LE(zip.localFiles[0].data.size() + zip.localFiles[0].fileName.size(), length);
    const Result<std::string> text = zip.extract(0);
    if (text)
      EXPECT_EQ(*text, kText) << "length " << length;
    else
      EXPECT_FALSE(text.reason().empty()) << "length " << length;
  }
}

TEST(LoadFromStream, SizesRunningPastTheEndAreNotAllocated) {
  std::vector<uint8_t> archive = makePythonZip({{"alloc.txt", kText}}, PythonZipMode::Deflated);
  // A compressed size of 0xFFFFFFF0 claims nearly 4 GiB; no allocation goes past the archive size
  // plus 1024, and the data are clipped to the bytes present.
  putLittleEndian32(archive, kLocalCompressedSizeOffset, 0xFFFFFFF0);
  ZipArchive zip;
  {
    AllocationWatch watch;
    zip.loadFromStream(archive);
    EXPECT_LT(watch.largest(), archive.size() + 1024);
  }
  ASSERT_EQ(zip.count(), 1);
  EXPECT_LT(zip.localFiles[0].data.size(), archive.size());
}

TEST(Extract, RefusesAnEntryLargerThanTheCapBeforeAllocating) {
  // 17 MiB of zeros deflate to about 17 KB: a true claim, with its true CRC, that only the cap refuses.
  const std::string zeros(kMaxExtractSize + (1u << 20), '\0');
  const std::vector<uint8_t> archive = makePythonZip({{"big.txt", zeros}}, PythonZipMode::Deflated);
  // The writer records the true size, so the claim is genuine; the failure message names the
  // entry, and no buffer of 1 MiB is allocated first.
  ASSERT_EQ(getLittleEndian32(archive, kLocalUncompressedSizeOffset), zeros.size());
  ZipArchive zip;
  zip.loadFromStream(archive);
  ASSERT_EQ(zip.count(), 1);
  AllocationWatch watch;
  EXPECT_EQ(extractMessage(zip, 0), "Entry \"big.txt\" is too large to extract.");
  EXPECT_LT(watch.largest(), size_t{1} << 20);
}

TEST(Extract, ClaimBeyondWhatTheDataCanInflateToIsACrcErrorWithoutAllocating) {
  std::vector<uint8_t> archive = makePythonZip({{"alloc.txt", kText}}, PythonZipMode::Deflated);
  // A claim exactly at the cap passes the size check, but the short stream cannot fill it, so the
  // failure is a CRC error, still without a large allocation.
  putLittleEndian32(archive, kLocalUncompressedSizeOffset, kMaxExtractSize);
  ZipArchive zip;
  zip.loadFromStream(archive);
  AllocationWatch watch;
  EXPECT_EQ(extractMessage(zip, 0), "CRC Error in \"alloc.txt\".");
  EXPECT_LT(watch.largest(), size_t{1} << 20);
}

TEST(Extract, BombWithinTheCapInflatesOnlyUpToTheClaimedSize) {
  // 8 MiB of zeros. A claim of 1000 bytes with the CRC of 1000 zeros shows that inflation stops at
  // the claimed size, and no allocation reaches 256 KiB.
  const std::string zeros(8u << 20, '\0');
  std::vector<uint8_t> archive = makePythonZip({{"bomb.bin", zeros}}, PythonZipMode::Deflated);
  const std::string claimed(1000, '\0');
  putLittleEndian32(archive, kLocalUncompressedSizeOffset, 1000);
  putLittleEndian32(archive, kLocalCrc32Offset, zipCrc32(claimed.data(), claimed.size()));
  ZipArchive zip;
  zip.loadFromStream(archive);
  ASSERT_EQ(zip.count(), 1);
  AllocationWatch watch;
  const Result<std::string> text = zip.extract(0);
  ASSERT_TRUE(text) << text.reason();
  EXPECT_EQ(*text, claimed);
  EXPECT_LT(watch.largest(), size_t{256} << 10);
}

TEST(Extract, ShortInflationWithAStoredCrcOfZeroIsStillACrcError) {
  std::vector<uint8_t> archive = makePythonZip({{"alloc.txt", kText}}, PythonZipMode::Deflated);
  // One byte more than the real text, together with CRC 0, must still fail as a CRC error instead
  // of passing as a match.
  putLittleEndian32(archive, kLocalUncompressedSizeOffset, static_cast<uint32_t>(kText.size() + 1));
  putLittleEndian32(archive, kLocalCrc32Offset, 0);
  ZipArchive zip;
  zip.loadFromStream(archive);
  EXPECT_EQ(extractMessage(zip, 0), "CRC Error in \"alloc.txt\".");
}

TEST(Extract, CorruptDeflateDataRaisesZlibsMessage) {
  // First block header: final block of the reserved type 3.
  std::vector<uint8_t> archive = makePythonZip({{"alloc.txt", kText}}, PythonZipMode::Deflated);
  const size_t dataStart = 30 + 9;  // fixed header and the name "alloc.txt"
  archive.at(dataStart) = 0x07;
  ZipArchive zip;
  zip.loadFromStream(archive);
  // zlib's own message for the bad block becomes the Result's reason.
  EXPECT_EQ(extractMessage(zip, 0), "invalid block type");
}

}  // namespace
