#include "data/ziparchive.h"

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
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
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
  uint16_t u16() {
    const uint16_t value = static_cast<uint16_t>(m_bytes[m_pos] | m_bytes[m_pos + 1] << 8);
    m_pos += 2;
    return value;
  }
  uint32_t u32() {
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
  r.versionNeeded = part.u16();
  r.flags = part.u16();
  r.compressionMethod = part.u16();
  r.lastModTime = part.u16();
  r.lastModDate = part.u16();
  r.crc32 = part.u32();
  r.compressedSize = part.u32();
  r.uncompressedSize = part.u32();
  r.fileNameLength = part.u16();
  r.extraFieldLength = part.u16();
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
  file.versionMadeBy = part.u16();
  readCommonFields(part, file);
  file.fileCommentLength = part.u16();
  file.diskNumberStart = part.u16();
  file.internalAttributes = part.u16();
  file.externalAttributes = part.u32();
  file.localHeaderOffset = part.u32();
  file.fileName = reader.readString(file.fileNameLength);
  file.extraField = reader.readString(file.extraFieldLength);
  file.fileComment = reader.readString(file.fileCommentLength);
  return file;
}

ZipEndOfCentralDir readEndOfCentralDir(StreamReader& reader) {
  ZipEndOfCentralDir end;
  end.signature = kZipEndOfCentralDirSignature;
  FixedPart<18> part(reader);
  end.diskNumber = part.u16();
  end.centralDirDisk = part.u16();
  end.entriesOnDisk = part.u16();
  end.totalEntries = part.u16();
  end.centralDirSize = part.u32();
  end.centralDirOffset = part.u32();
  end.commentLength = part.u16();
  end.comment = reader.readString(end.commentLength);
  return end;
}

// Fills output completely from input: true when it did, false when the data ends before
// that; zlib's message when the data proves corrupt.
Result<bool> inflateAll(const std::string& input, std::string& output) {
  z_stream stream{};
  // Negative window bits: ZIP entries are bare deflate data, without the zlib header and
  // Adler-32 trailer; 15 is the 32 KiB window, the largest a deflate stream may use.
  const int initialized = inflateInit2(&stream, -15);
  if (initialized != Z_OK) return Failure{zError(initialized)};
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
  stream.avail_in = static_cast<uInt>(std::min<size_t>(input.size(), UINT_MAX));
  stream.next_out = reinterpret_cast<Bytef*>(output.data());
  stream.avail_out = static_cast<uInt>(output.size());
  // With all input and all room given, one call runs until the output is full,
  // the deflate stream ends, the input runs out or the data proves corrupt.
  const int rc = inflate(&stream, Z_FINISH);
  Result<bool> filled = stream.avail_out == 0;
  if (!*filled && rc != Z_STREAM_END && rc != Z_BUF_ERROR) filled = Failure{stream.msg ? stream.msg : zError(rc)};
  inflateEnd(&stream);
  return filled;
}

}  // namespace

uint32_t zipCrc32(const void* data, size_t size) {
  // zlib's crc32 is this very CRC (same polynomial, preset and complement).
  uLong crc = crc32(0L, Z_NULL, 0);
  const auto* bytes = static_cast<const Bytef*>(data);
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

Result<std::string> ZipArchive::extract(int index) const {
  if (index < 0 || index >= count()) return Failure{"Index out of range."};
  const ZipLocalFile& entry = localFiles[static_cast<size_t>(index)];
  if (entry.uncompressedSize > kMaxExtractSize)
    return Failure{"Entry \"" + entry.fileName + "\" is too large to extract."};

  const Failure crcError{"CRC Error in \"" + entry.fileName + "\"."};
  if (entry.truncated) return crcError;
  std::string text;
  if (entry.uncompressedSize > 0) {
    // A claim the data cannot meet is a short inflation, found out without allocating.
    if (entry.uncompressedSize > kMaxDeflateRatio * (entry.data.size() + 1)) return crcError;
    text.resize(entry.uncompressedSize);
    // An entry that comes up short is never handed out, even with a stored CRC of 0.
    const Result<bool> filled = inflateAll(entry.data, text);
    if (!filled) return filled.failure();
    if (!*filled) return crcError;
  }
  if (zipCrc32(text.data(), text.size()) != entry.crc32) return crcError;
  return text;
}
