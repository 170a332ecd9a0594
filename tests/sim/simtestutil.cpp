/*
 * Decodes simulator reply frames and the first entry of a ZIP archive for the tests, reading every
 * multi-byte field as little-endian through le16 and le32; both parsers answer std::nullopt rather
 * than a partial result.
 */
#include "tests/sim/simtestutil.h"

#include <zlib.h>

#include "sim/simframe.h"

namespace simtest {

// The caller must keep at + 1 (at + 3 for le32) inside b, because the bytes are not
// bounds-checked.
uint16_t le16(const std::vector<uint8_t>& b, size_t at) { return static_cast<uint16_t>(b[at] | (b[at + 1] << 8)); }
uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
  return le16(b, at) | (static_cast<uint32_t>(le16(b, at + 2)) << 16);
}

std::optional<Reply> parseReply(const std::vector<uint8_t>& b) {
  if (b.size() < 16 || b[0] != 0xAA || b[1] != 0x55) return std::nullopt;
  const uint16_t length = le16(b, 2);
  // The length field counts kind, control and data, so a frame is length + 14 bytes; an empty
  // reply has length 2 and is 16 bytes long.
  if (length < 2 || b.size() != length + 14u) return std::nullopt;
  // The checksum covers every byte before it and sits right after the data.
  if (vexelsim::simHash(b.data(), length + 12u) != le16(b, length + 12u)) return std::nullopt;
  Reply r;
  r.sourceNad = le32(b, 4);
  r.destinationNad = le32(b, 8);
  r.kind = b[12];
  r.control = b[13];
  // Data is the length - 2 bytes that follow control.
  r.data.assign(b.begin() + 14, b.begin() + 12 + length);
  return r;
}

std::optional<ZipEntry> extractFirstEntry(const std::vector<uint8_t>& zip) {
  // Only a local header at offset 0 with method 8 (deflate) is accepted.
  if (zip.size() < 30 || le32(zip, 0) != 0x04034B50 || le16(zip, 8) != 8) return std::nullopt;
  const uint32_t compressed = le32(zip, 18);
  const uint32_t size = le32(zip, 22);
  const size_t nameLength = le16(zip, 26);
  const size_t start = 30 + nameLength + le16(zip, 28);
  // Since start already includes the name, this check also keeps the name inside zip, and the size
  // cap bounds the buffer resized below.
  if (start + compressed > zip.size() || size > (1u << 24)) return std::nullopt;
  ZipEntry entry;
  entry.name.assign(zip.begin() + 30, zip.begin() + 30 + static_cast<ptrdiff_t>(nameLength));
  entry.storedCrc = le32(zip, 14);
  entry.content.resize(size);
  z_stream z{};
  // Raw deflate: a ZIP entry carries neither zlib header nor trailer.
  if (inflateInit2(&z, -15) != Z_OK) return std::nullopt;
  z.next_in = const_cast<Bytef*>(zip.data() + start);
  z.avail_in = compressed;
  z.next_out = reinterpret_cast<Bytef*>(entry.content.data());
  z.avail_out = size;
  const int rc = inflate(&z, Z_FINISH);
  // The stored CRC is returned but not checked here; a stream that ends early or fills fewer bytes
  // than stated fails.
  const bool ok = rc == Z_STREAM_END && z.total_out == size;
  inflateEnd(&z);
  if (!ok) return std::nullopt;
  return entry;
}

}  // namespace simtest
