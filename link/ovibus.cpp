/*
 * Builds request frames and checks reply frames of the Ovibus link. Both kinds of frame store
 * multi-byte fields little-endian and end in a two-byte checksum made with ovibusHash over every
 * byte in front of it. A request also carries the password hash just before its checksum.
 * decodeFrame checks the magic, the length range, that all the bytes are present and the checksum
 * before it reads any field. No state is kept between calls.
 */
#include "link/ovibus.h"

#include <string>

#include "link/protocol.h"

namespace {

// Frame layout: magic, length field, source and destination NAD, kind, control, data, checksum.
constexpr size_t kLengthOffset = 2;
constexpr size_t kSourceOffset = 4;
constexpr size_t kDestinationOffset = 8;
constexpr size_t kKindOffset = 12;
constexpr size_t kControlOffset = 13;
// Bytes of a reply beyond what its length field counts (kind, control and data): the 12
// in front of them and the checksum.
constexpr size_t kReplyOverhead = 14;

// Reads count bytes little-endian: bytes 01 00 00 00 give 1. The caller must have checked that
// offset + count is in range.
uint32_t getLE(std::span<const uint8_t> bytes, size_t offset, int count) {
  uint32_t value = 0;
  for (int i = count - 1; i >= 0; --i) value = (value << 8) | bytes[offset + static_cast<size_t>(i)];
  return value;
}

void putLE(std::vector<uint8_t>& bytes, uint32_t value, int count) {
  for (int i = 0; i < count; ++i) bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

}  // namespace

uint16_t ovibusHash(const uint8_t* bytes, int count, uint16_t initial) {
  uint16_t h = initial;
  if (bytes == nullptr) return h;
  for (int i = 0; i < count; ++i) {
    // Each byte is XORed with 0x5A and then weighted by the multiplier at its position modulo 16;
    // the sum wraps at 2^16. A single 0x5A byte adds nothing.
    const uint16_t b = static_cast<uint8_t>(bytes[i] ^ 0x5A);
    h = static_cast<uint16_t>(h + b * kOvibusMultipliers[i % 16]);
  }
  return h;
}

uint16_t ovibusChecksum(const uint8_t* buffer, int count, uint16_t initial) {
  return ovibusHash(buffer, count, initial);
}

uint16_t passwordHash(std::string_view password) {
  return ovibusHash(reinterpret_cast<const uint8_t*>(password.data()), static_cast<int>(password.size()), 0);
}

std::variant<OvibusFrame, FrameDefect> decodeFrame(std::span<const uint8_t> bytes) {
  if (bytes.size() < kReplyHeaderSize) return FrameDefect::Incomplete;
  if (bytes[0] != 0xAA || bytes[1] != 0x55) return FrameDefect::Malformed;
  const uint32_t l = getLE(bytes, kLengthOffset, 2);
  // The length field counts kind, control and data. With l = 2 there is no data and the frame is
  // 16 bytes; the largest, l = 1024, gives 1038 bytes.
  if (l < kMinReplyLength || l > kMaxReplyLength) return FrameDefect::Malformed;
  const size_t frameLength = l + kReplyOverhead;
  if (bytes.size() < frameLength) return FrameDefect::Incomplete;  // still arriving

  // The checksum covers the l + 12 bytes in front of it, magic and length included.
  const size_t checked = l + 12;
  if (ovibusChecksum(bytes.data(), static_cast<int>(checked), 0) != getLE(bytes, checked, 2))
    return FrameDefect::Malformed;

  OvibusFrame frame;
  frame.sourceNad = getLE(bytes, kSourceOffset, 4);
  frame.destinationNad = getLE(bytes, kDestinationOffset, 4);
  frame.kind = bytes[kKindOffset];
  frame.control = bytes[kControlOffset];
  // The data is bytes 14 up to l + 12, which is l − 2 bytes.
  const std::span<const uint8_t> data = bytes.subspan(kReplyHeaderSize, checked - kReplyHeaderSize);
  frame.data.assign(data.begin(), data.end());
  frame.length = frameLength;
  return frame;
}

Result<std::vector<uint8_t>> encodeRequest(uint32_t sourceNad, uint32_t destinationNad, uint8_t command, uint8_t kind,
                                           uint8_t control, std::span<const uint8_t> data, uint16_t passwordHash) {
  if (data.size() > static_cast<size_t>(kMaxRequestData))
    return Failure{"a request carries at most " + std::to_string(kMaxRequestData) + " data bytes"};
  std::vector<uint8_t> frame = {0xAA, 0x55};
  frame.reserve(data.size() + kRequestOverhead);
  // The length counts kind, control, command, the data and the two password-hash bytes. With no
  // data it is 5, and the whole frame is then 19 bytes.
  putLE(frame, static_cast<uint32_t>(data.size() + 5), 2);
  putLE(frame, sourceNad, 4);
  putLE(frame, destinationNad, 4);
  frame.push_back(kind);
  frame.push_back(control);
  frame.push_back(command);
  frame.insert(frame.end(), data.begin(), data.end());
  putLE(frame, passwordHash, 2);
  // The checksum also covers the password hash that was just appended.
  putLE(frame, ovibusChecksum(frame.data(), static_cast<int>(frame.size()), 0), 2);
  return frame;
}
