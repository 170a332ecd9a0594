#include "uZipFile.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstring>

namespace {

// Deflate cannot expand one input byte into more than 1032 output bytes (a 258-byte
// match coded in two bits), so a larger claim can never be met and is not allocated.
constexpr uint64_t kMaxDeflateRatio = 1032;

// Reads from a bounded buffer; every read takes at most what is left.
class TStreamReader {
 public:
  explicit TStreamReader(std::span<const uint8_t> data) : FData(data) {}

  size_t Read(uint8_t* target, size_t size) {
    if (size > FData.size() - FPos) {
      FShort = true;
      size = FData.size() - FPos;
    }
    if (size > 0) std::memcpy(target, FData.data() + FPos, size);
    FPos += size;
    return size;
  }

  // The word is zeroed first, so a short read matches no signature; true for 4 bytes read.
  bool ReadWord(uint32_t& word) {
    uint8_t bytes[4] = {};
    const size_t got = Read(bytes, sizeof bytes);
    word = LittleEndian32(bytes);
    return got == sizeof bytes;
  }

  std::string ReadString(size_t size) {
    if (size > FData.size() - FPos) {
      FShort = true;
      size = FData.size() - FPos;
    }
    std::string text(reinterpret_cast<const char*>(FData.data() + FPos), size);
    FPos += size;
    return text;
  }

  // True once any read came up short.
  bool CameShort() const { return FShort; }

  static uint32_t LittleEndian32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
  }

 private:
  std::span<const uint8_t> FData;
  size_t FPos = 0;
  bool FShort = false;
};

// Decodes the little-endian fields of one fixed-size record part, read byte for byte;
// a record cut short by the end of the stream leaves its missing fields zero.
template <size_t N>
class TFixedPart {
 public:
  explicit TFixedPart(TStreamReader& reader) { reader.Read(FBytes, N); }
  uint16_t U16() {
    const uint16_t value = static_cast<uint16_t>(FBytes[FPos] | FBytes[FPos + 1] << 8);
    FPos += 2;
    return value;
  }
  uint32_t U32() {
    const uint32_t value = TStreamReader::LittleEndian32(FBytes + FPos);
    FPos += 4;
    return value;
  }

 private:
  uint8_t FBytes[N] = {};
  size_t FPos = 0;
};

// VersionNeeded..ExtraFieldLength, shared by local and central headers (26 bytes).
template <typename Record, size_t N>
void ReadCommonFields(TFixedPart<N>& part, Record& r) {
  r.VersionNeeded = part.U16();
  r.Flags = part.U16();
  r.CompressionMethod = part.U16();
  r.LastModTime = part.U16();
  r.LastModDate = part.U16();
  r.Crc32 = part.U32();
  r.CompressedSize = part.U32();
  r.UncompressedSize = part.U32();
  r.FileNameLength = part.U16();
  r.ExtraFieldLength = part.U16();
}

TZipLocalFile ReadLocalFile(TStreamReader& reader) {
  TZipLocalFile file;
  file.Signature = kZipLocalFileSignature;
  TFixedPart<26> part(reader);
  ReadCommonFields(part, file);
  file.FileName = reader.ReadString(file.FileNameLength);
  file.ExtraField = reader.ReadString(file.ExtraFieldLength);
  file.Data = reader.ReadString(file.CompressedSize);
  file.Truncated = reader.CameShort();
  return file;
}

TZipCentralFile ReadCentralFile(TStreamReader& reader) {
  TZipCentralFile file;
  file.Signature = kZipCentralFileSignature;
  TFixedPart<42> part(reader);
  file.VersionMadeBy = part.U16();
  ReadCommonFields(part, file);
  file.FileCommentLength = part.U16();
  file.DiskNumberStart = part.U16();
  file.InternalAttributes = part.U16();
  file.ExternalAttributes = part.U32();
  file.LocalHeaderOffset = part.U32();
  file.FileName = reader.ReadString(file.FileNameLength);
  file.ExtraField = reader.ReadString(file.ExtraFieldLength);
  file.FileComment = reader.ReadString(file.FileCommentLength);
  return file;
}

TZipEndOfCentralDir ReadEndOfCentralDir(TStreamReader& reader) {
  TZipEndOfCentralDir end;
  end.Signature = kZipEndOfCentralDirSignature;
  TFixedPart<18> part(reader);
  end.DiskNumber = part.U16();
  end.CentralDirDisk = part.U16();
  end.EntriesOnDisk = part.U16();
  end.TotalEntries = part.U16();
  end.CentralDirSize = part.U32();
  end.CentralDirOffset = part.U32();
  end.CommentLength = part.U16();
  end.Comment = reader.ReadString(end.CommentLength);
  return end;
}

class TInflateStream {
 public:
  TInflateStream() {
    // Negative window bits: ZIP entries are bare deflate data, without the zlib header and
    // Adler-32 trailer; 15 is the 32 KiB window, the largest a deflate stream may use.
    const int rc = inflateInit2(&FStream, -15);
    if (rc != Z_OK) throw std::runtime_error(zError(rc));
  }
  ~TInflateStream() { inflateEnd(&FStream); }
  TInflateStream(const TInflateStream&) = delete;
  TInflateStream& operator=(const TInflateStream&) = delete;

  // Fills output completely from input; false when the data ends before that.
  bool Inflate(const std::string& input, std::string& output) {
    FStream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
    FStream.avail_in = static_cast<uInt>(std::min<size_t>(input.size(), UINT_MAX));
    FStream.next_out = reinterpret_cast<Bytef*>(output.data());
    FStream.avail_out = static_cast<uInt>(output.size());
    // With all input and all room given, one call runs until the output is full,
    // the deflate stream ends, the input runs out or the data proves corrupt.
    const int rc = inflate(&FStream, Z_FINISH);
    if (FStream.avail_out == 0) return true;
    if (rc == Z_STREAM_END || rc == Z_BUF_ERROR) return false;
    throw std::runtime_error(FStream.msg ? FStream.msg : zError(rc));
  }

 private:
  z_stream FStream{};
};

}  // namespace

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define QUILLBOX_CRC_FOLDING 1
#include <immintrin.h>

namespace {

#define QUILLBOX_CRC_TARGET __attribute__((target("pclmul,sse4.1")))

QUILLBOX_CRC_TARGET inline __m128i Load128(const uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// Folds the 128-bit remainder x over 128 bits with the constants k and adds next.
QUILLBOX_CRC_TARGET inline __m128i Fold128(__m128i x, __m128i k, __m128i next) {
  return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x11), next),
                       _mm_clmulepi64_si128(x, k, 0x00));
}

// CRC-32 by carry-less multiplication (Gopal et al., "Fast CRC Computation for Generic
// Polynomials Using PCLMULQDQ"), in the bit-reflected domain of 0xEDB88320. Takes the
// inverted register and a length of at least 64 that is a multiple of 16. Extraction
// checks every byte it inflates, and the table method alone costs a quarter of inflate.
QUILLBOX_CRC_TARGET uint32_t CrcFold(const uint8_t* buf, size_t len, uint32_t crc) {
  alignas(16) static const uint64_t k1k2[] = {0x0154442bd4, 0x01c6e41596};
  alignas(16) static const uint64_t k3k4[] = {0x01751997d0, 0x00ccaa009e};
  alignas(16) static const uint64_t k5k0[] = {0x0163cd6124, 0x0000000000};
  alignas(16) static const uint64_t poly[] = {0x01db710641, 0x01f7011641};
  __m128i x1 = Load128(buf), x2 = Load128(buf + 16), x3 = Load128(buf + 32), x4 = Load128(buf + 48);
  x1 = _mm_xor_si128(x1, _mm_cvtsi32_si128(static_cast<int>(crc)));
  __m128i x0 = _mm_load_si128(reinterpret_cast<const __m128i*>(k1k2));
  buf += 64;
  len -= 64;

  // Four lanes of 128 bits each fold 64 bytes ahead.
  while (len >= 64) {
    x1 = Fold128(x1, x0, Load128(buf));
    x2 = Fold128(x2, x0, Load128(buf + 16));
    x3 = Fold128(x3, x0, Load128(buf + 32));
    x4 = Fold128(x4, x0, Load128(buf + 48));
    buf += 64;
    len -= 64;
  }

  // The four lanes into one, then the remaining 16-byte blocks.
  x0 = _mm_load_si128(reinterpret_cast<const __m128i*>(k3k4));
  x1 = Fold128(x1, x0, x2);
  x1 = Fold128(x1, x0, x3);
  x1 = Fold128(x1, x0, x4);
  while (len >= 16) {
    x1 = Fold128(x1, x0, Load128(buf));
    buf += 16;
    len -= 16;
  }

  // 128 bits to 64, then Barrett reduction to 32.
  __m128i x2r = _mm_clmulepi64_si128(x1, x0, 0x10);
  const __m128i mask = _mm_setr_epi32(~0, 0, ~0, 0);
  x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), x2r);
  x0 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(k5k0));
  x2r = _mm_srli_si128(x1, 4);
  x1 = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x1, mask), x0, 0x00), x2r);
  x0 = _mm_load_si128(reinterpret_cast<const __m128i*>(poly));
  x2r = _mm_clmulepi64_si128(_mm_and_si128(x1, mask), x0, 0x10);
  x2r = _mm_clmulepi64_si128(_mm_and_si128(x2r, mask), x0, 0x00);
  x1 = _mm_xor_si128(x1, x2r);
  return static_cast<uint32_t>(_mm_extract_epi32(x1, 1));
}

bool HasCrcFolding() {
  static const bool has = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
  return has;
}

}  // namespace
#endif

uint32_t ZipCrc32(const void* data, size_t size) {
  // zlib's crc32 is this very CRC (same polynomial, preset and complement).
  uLong crc = crc32(0L, Z_NULL, 0);
  const auto* bytes = static_cast<const Bytef*>(data);
#ifdef QUILLBOX_CRC_FOLDING
  if (size >= 64 && HasCrcFolding()) {
    const size_t folded = size & ~size_t{15};
    crc = ~CrcFold(bytes, folded, ~static_cast<uint32_t>(crc));
    bytes += folded;
    size -= folded;
  }
#endif
  while (size > 0) {
    const uInt chunk = static_cast<uInt>(std::min<size_t>(size, UINT_MAX));
    crc = crc32(crc, bytes, chunk);
    bytes += chunk;
    size -= chunk;
  }
  return static_cast<uint32_t>(crc);
}

void TZipFile::LoadFromStream(const std::vector<uint8_t>& stream) {
  LoadFromStream(std::span<const uint8_t>(stream));
}

void TZipFile::LoadFromStream(std::span<const uint8_t> stream) {
  LocalFiles.clear();
  CentralDirectory.clear();
  EndOfCentralDir = TZipEndOfCentralDir{};
  TStreamReader reader(stream);

  // The first local header is looked for only at multiples of 4 bytes from the start.
  uint32_t word = 0;
  bool whole;
  do {
    whole = reader.ReadWord(word);
  } while (word != kZipLocalFileSignature && whole);

  do {
    if (word == kZipLocalFileSignature) {
      LocalFiles.push_back(ReadLocalFile(reader));
      CentralDirectory.emplace_back();
    }
    reader.ReadWord(word);
  } while (word == kZipLocalFileSignature);

  // The central directory has one slot per local entry; records beyond that are dropped.
  size_t k = 0;
  do {
    if (word == kZipCentralFileSignature) {
      TZipCentralFile file = ReadCentralFile(reader);
      if (k < CentralDirectory.size()) CentralDirectory[k] = std::move(file);
      ++k;
    }
    reader.ReadWord(word);
  } while (word == kZipCentralFileSignature);

  if (word == kZipEndOfCentralDirSignature) EndOfCentralDir = ReadEndOfCentralDir(reader);
}

int TZipFile::Count() const { return static_cast<int>(LocalFiles.size()); }

void TZipFile::Extract(int index, std::string& text) const {
  if (index < 0 || index >= Count()) throw std::runtime_error("Index out of range.");
  const TZipLocalFile& entry = LocalFiles[static_cast<size_t>(index)];
  if (entry.UncompressedSize > kMaxExtractSize)
    throw std::runtime_error("Entry \"" + entry.FileName + "\" is too large to extract.");

  text.clear();
  const std::string crcMessage = "CRC Error in \"" + entry.FileName + "\".";
  if (entry.Truncated) throw EZipFileCRCError(crcMessage);
  if (entry.UncompressedSize > 0) {
    // A claim the data cannot meet is a short inflation, found out without allocating.
    if (entry.UncompressedSize > kMaxDeflateRatio * (entry.Data.size() + 1))
      throw EZipFileCRCError(crcMessage);
    text.resize(entry.UncompressedSize);
    TInflateStream inflater;
    if (!inflater.Inflate(entry.Data, text)) {
      // An entry that comes up short is never handed out, even with a stored CRC of 0.
      text.clear();
      throw EZipFileCRCError(crcMessage);
    }
  }
  if (ZipCrc32(text.data(), text.size()) != entry.Crc32) {
    text.clear();
    throw EZipFileCRCError(crcMessage);
  }
}
