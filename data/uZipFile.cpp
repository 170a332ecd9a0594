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

uint32_t ZipCrc32(const void* data, size_t size) {
  // zlib's crc32 is this very CRC (same polynomial, preset and complement), only faster.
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
