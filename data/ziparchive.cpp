#include "ziparchive.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstring>

namespace {

// Deflate cannot expand one input byte into more than 1032 output bytes (a 258-byte
// match coded in two bits), so a larger claim can never be met and is not allocated.
constexpr uint64_t kMaxDeflateRatio = 1032;

// Reads from a bounded buffer; every read takes at most what is left.
class StreamReader {
 public:
  explicit StreamReader(std::span<const uint8_t> data) : m_data(data) {}

  size_t read(uint8_t* target, size_t size) {
    if (size > m_data.size() - m_pos) {
      m_short = true;
      size = m_data.size() - m_pos;
    }
    if (size > 0) std::memcpy(target, m_data.data() + m_pos, size);
    m_pos += size;
    return size;
  }

  // The word is zeroed first, so a short read matches no signature; true for 4 bytes read.
  bool readWord(uint32_t& word) {
    uint8_t bytes[4] = {};
    const size_t got = read(bytes, sizeof bytes);
    word = littleEndian32(bytes);
    return got == sizeof bytes;
  }

  std::string readString(size_t size) {
    if (size > m_data.size() - m_pos) {
      m_short = true;
      size = m_data.size() - m_pos;
    }
    std::string text(reinterpret_cast<const char*>(m_data.data() + m_pos), size);
    m_pos += size;
    return text;
  }

  // True once any read came up short.
  bool cameShort() const { return m_short; }

  static uint32_t littleEndian32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
  }

 private:
  std::span<const uint8_t> m_data;
  size_t m_pos = 0;
  bool m_short = false;
};

// Decodes the little-endian fields of one fixed-size record part, read byte for byte;
// a record cut short by the end of the stream leaves its missing fields zero.
template <size_t N>
class FixedPart {
 public:
  explicit FixedPart(StreamReader& reader) { reader.read(m_bytes, N); }
  uint16_t U16() {
    const uint16_t value = static_cast<uint16_t>(m_bytes[m_pos] | m_bytes[m_pos + 1] << 8);
    m_pos += 2;
    return value;
  }
  uint32_t U32() {
    const uint32_t value = StreamReader::littleEndian32(m_bytes + m_pos);
    m_pos += 4;
    return value;
  }

 private:
  uint8_t m_bytes[N] = {};
  size_t m_pos = 0;
};

// versionNeeded..extraFieldLength, shared by local and central headers (26 bytes).
template <typename Record, size_t N>
void readCommonFields(FixedPart<N>& part, Record& r) {
  r.versionNeeded = part.U16();
  r.flags = part.U16();
  r.compressionMethod = part.U16();
  r.lastModTime = part.U16();
  r.lastModDate = part.U16();
  r.crc32 = part.U32();
  r.compressedSize = part.U32();
  r.uncompressedSize = part.U32();
  r.fileNameLength = part.U16();
  r.extraFieldLength = part.U16();
}

ZipLocalFile readLocalFile(StreamReader& reader) {
  ZipLocalFile file;
  file.signature = kZipLocalFileSignature;
  FixedPart<26> part(reader);
  readCommonFields(part, file);
  file.fileName = reader.readString(file.fileNameLength);
  file.extraField = reader.readString(file.extraFieldLength);
  file.data = reader.readString(file.compressedSize);
  file.truncated = reader.cameShort();
  return file;
}

ZipCentralFile readCentralFile(StreamReader& reader) {
  ZipCentralFile file;
  file.signature = kZipCentralFileSignature;
  FixedPart<42> part(reader);
  file.versionMadeBy = part.U16();
  readCommonFields(part, file);
  file.fileCommentLength = part.U16();
  file.diskNumberStart = part.U16();
  file.internalAttributes = part.U16();
  file.externalAttributes = part.U32();
  file.localHeaderOffset = part.U32();
  file.fileName = reader.readString(file.fileNameLength);
  file.extraField = reader.readString(file.extraFieldLength);
  file.fileComment = reader.readString(file.fileCommentLength);
  return file;
}

ZipEndOfCentralDir readEndOfCentralDir(StreamReader& reader) {
  ZipEndOfCentralDir end;
  end.signature = kZipEndOfCentralDirSignature;
  FixedPart<18> part(reader);
  end.diskNumber = part.U16();
  end.centralDirDisk = part.U16();
  end.entriesOnDisk = part.U16();
  end.totalEntries = part.U16();
  end.centralDirSize = part.U32();
  end.centralDirOffset = part.U32();
  end.commentLength = part.U16();
  end.comment = reader.readString(end.commentLength);
  return end;
}

class InflateStream {
 public:
  InflateStream() {
    // Negative window bits: ZIP entries are bare deflate data, without the zlib header and
    // Adler-32 trailer; 15 is the 32 KiB window, the largest a deflate stream may use.
    const int rc = inflateInit2(&m_stream, -15);
    if (rc != Z_OK) throw std::runtime_error(zError(rc));
  }
  ~InflateStream() { inflateEnd(&m_stream); }
  InflateStream(const InflateStream&) = delete;
  InflateStream& operator=(const InflateStream&) = delete;

  // Fills output completely from input; false when the data ends before that.
  bool inflateAll(const std::string& input, std::string& output) {
    m_stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
    m_stream.avail_in = static_cast<uInt>(std::min<size_t>(input.size(), UINT_MAX));
    m_stream.next_out = reinterpret_cast<Bytef*>(output.data());
    m_stream.avail_out = static_cast<uInt>(output.size());
    // With all input and all room given, one call runs until the output is full,
    // the deflate stream ends, the input runs out or the data proves corrupt.
    const int rc = inflate(&m_stream, Z_FINISH);
    if (m_stream.avail_out == 0) return true;
    if (rc == Z_STREAM_END || rc == Z_BUF_ERROR) return false;
    throw std::runtime_error(m_stream.msg ? m_stream.msg : zError(rc));
  }

 private:
  z_stream m_stream{};
};

}  // namespace

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define QUILLBOX_CRC_FOLDING 1
#include <immintrin.h>

namespace {

#define QUILLBOX_CRC_TARGET __attribute__((target("pclmul,sse4.1")))

QUILLBOX_CRC_TARGET inline __m128i load128(const uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// Folds the 128-bit remainder x over 128 bits with the constants k and adds next.
QUILLBOX_CRC_TARGET inline __m128i fold128(__m128i x, __m128i k, __m128i next) {
  return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x11), next),
                       _mm_clmulepi64_si128(x, k, 0x00));
}

// CRC-32 by carry-less multiplication (Gopal et al., "Fast CRC Computation for Generic
// Polynomials Using PCLMULQDQ"), in the bit-reflected domain of 0xEDB88320. Takes the
// inverted register and a length of at least 64 that is a multiple of 16. Extraction
// checks every byte it inflates, and the table method alone costs a quarter of inflate.
QUILLBOX_CRC_TARGET uint32_t crcFold(const uint8_t* buf, size_t len, uint32_t crc) {
  alignas(16) static const uint64_t k1k2[] = {0x0154442bd4, 0x01c6e41596};
  alignas(16) static const uint64_t k3k4[] = {0x01751997d0, 0x00ccaa009e};
  alignas(16) static const uint64_t k5k0[] = {0x0163cd6124, 0x0000000000};
  alignas(16) static const uint64_t poly[] = {0x01db710641, 0x01f7011641};
  __m128i x1 = load128(buf), x2 = load128(buf + 16), x3 = load128(buf + 32), x4 = load128(buf + 48);
  x1 = _mm_xor_si128(x1, _mm_cvtsi32_si128(static_cast<int>(crc)));
  __m128i x0 = _mm_load_si128(reinterpret_cast<const __m128i*>(k1k2));
  buf += 64;
  len -= 64;

  // Four lanes of 128 bits each fold 64 bytes ahead.
  while (len >= 64) {
    x1 = fold128(x1, x0, load128(buf));
    x2 = fold128(x2, x0, load128(buf + 16));
    x3 = fold128(x3, x0, load128(buf + 32));
    x4 = fold128(x4, x0, load128(buf + 48));
    buf += 64;
    len -= 64;
  }

  // The four lanes into one, then the remaining 16-byte blocks.
  x0 = _mm_load_si128(reinterpret_cast<const __m128i*>(k3k4));
  x1 = fold128(x1, x0, x2);
  x1 = fold128(x1, x0, x3);
  x1 = fold128(x1, x0, x4);
  while (len >= 16) {
    x1 = fold128(x1, x0, load128(buf));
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

bool hasCrcFolding() {
  static const bool has = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
  return has;
}

}  // namespace
#endif

uint32_t zipCrc32(const void* data, size_t size) {
  // zlib's crc32 is this very CRC (same polynomial, preset and complement).
  uLong crc = crc32(0L, Z_NULL, 0);
  const auto* bytes = static_cast<const Bytef*>(data);
#ifdef QUILLBOX_CRC_FOLDING
  if (size >= 64 && hasCrcFolding()) {
    const size_t folded = size & ~size_t{15};
    crc = ~crcFold(bytes, folded, ~static_cast<uint32_t>(crc));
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

void ZipArchive::loadFromStream(const std::vector<uint8_t>& stream) {
  loadFromStream(std::span<const uint8_t>(stream));
}

void ZipArchive::loadFromStream(std::span<const uint8_t> stream) {
  localFiles.clear();
  centralDirectory.clear();
  endOfCentralDir = ZipEndOfCentralDir{};
  StreamReader reader(stream);

  // The first local header is looked for only at multiples of 4 bytes from the start.
  uint32_t word = 0;
  bool whole;
  do {
    whole = reader.readWord(word);
  } while (word != kZipLocalFileSignature && whole);

  do {
    if (word == kZipLocalFileSignature) {
      localFiles.push_back(readLocalFile(reader));
      centralDirectory.emplace_back();
    }
    reader.readWord(word);
  } while (word == kZipLocalFileSignature);

  // The central directory has one slot per local entry; records beyond that are dropped.
  size_t k = 0;
  do {
    if (word == kZipCentralFileSignature) {
      ZipCentralFile file = readCentralFile(reader);
      if (k < centralDirectory.size()) centralDirectory[k] = std::move(file);
      ++k;
    }
    reader.readWord(word);
  } while (word == kZipCentralFileSignature);

  if (word == kZipEndOfCentralDirSignature) endOfCentralDir = readEndOfCentralDir(reader);
}

int ZipArchive::count() const { return static_cast<int>(localFiles.size()); }

void ZipArchive::extract(int index, std::string& text) const {
  if (index < 0 || index >= count()) throw std::runtime_error("Index out of range.");
  const ZipLocalFile& entry = localFiles[static_cast<size_t>(index)];
  if (entry.uncompressedSize > kMaxExtractSize)
    throw std::runtime_error("Entry \"" + entry.fileName + "\" is too large to extract.");

  text.clear();
  const std::string crcMessage = "CRC Error in \"" + entry.fileName + "\".";
  if (entry.truncated) throw ZipCrcError(crcMessage);
  if (entry.uncompressedSize > 0) {
    // A claim the data cannot meet is a short inflation, found out without allocating.
    if (entry.uncompressedSize > kMaxDeflateRatio * (entry.data.size() + 1))
      throw ZipCrcError(crcMessage);
    text.resize(entry.uncompressedSize);
    InflateStream inflater;
    if (!inflater.inflateAll(entry.data, text)) {
      // An entry that comes up short is never handed out, even with a stored CRC of 0.
      text.clear();
      throw ZipCrcError(crcMessage);
    }
  }
  if (zipCrc32(text.data(), text.size()) != entry.crc32) {
    text.clear();
    throw ZipCrcError(crcMessage);
  }
}
