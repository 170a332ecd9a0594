/*
 * Encodes and decodes the bus frames and computes their 16-bit checksum. A frame starts with AA
 * 55, a 16-bit length and the source and destination node addresses. A request then carries kind,
 * control, command, data and a password hash, and a reply carries kind, control and data. Each
 * frame ends with simHash over all bytes before it, stored little-endian.
 */
#include "sim/simframe.h"

namespace vexelsim {
namespace {

constexpr uint16_t kMultipliers[16] = {1181,  3079,  5521,  6863,  7499,  8237,  9479,  11083,
                                       13477, 14533, 15679, 17477, 19727, 21391, 24499, 27583};

// Request: magic(2) length(2) source(4) destination(4) kind control command, data, hash(2), sum(2).
constexpr size_t kRequestOverhead = 19;
constexpr size_t kMaxRequestData = 1023;

uint16_t get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t get32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}
void put16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
void put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void putChecksum(std::vector<uint8_t>& frame) { put16(frame, simHash(frame.data(), frame.size())); }

}  // namespace

// Each byte is XORed with 0x5A and weighted by the multiplier for its position modulo 16, and the
// sum is kept to 16 bits. Positions restart at 0 in each call, so passing an earlier result as
// initial matches one call over the joined bytes only when the first part's length is a multiple
// of 16.
uint16_t simHash(const uint8_t* bytes, size_t count, uint16_t initial) {
  uint32_t h = initial;
  for (size_t i = 0; i < count; ++i) h += static_cast<uint32_t>(bytes[i] ^ 0x5A) * kMultipliers[i % 16];
  return static_cast<uint16_t>(h);
}

uint16_t passwordHash(std::string_view password) {
  return simHash(reinterpret_cast<const uint8_t*>(password.data()), password.size());
}

std::optional<Request> parseRequest(const uint8_t* bytes, size_t size) {
  if (size < kRequestOverhead || bytes[0] != 0xAA || bytes[1] != 0x55) return std::nullopt;
  const uint16_t length = get16(bytes + 2);
  // length counts kind, control, command and the password hash besides the data, so n = length − 5
  // and the datagram must be exactly length + 14 bytes. A ping without data has length 5 and is 19
  // bytes long, and its checksum at offset 17 covers bytes 0..16.
  if (length < 5 || length - 5u > kMaxRequestData || size != length + 14u) return std::nullopt;
  const size_t n = length - 5u;
  if (simHash(bytes, n + 17) != get16(bytes + n + 17)) return std::nullopt;
  Request r;
  r.sourceNad = get32(bytes + 4);
  r.destinationNad = get32(bytes + 8);
  r.kind = bytes[12];
  r.control = bytes[13];
  r.command = bytes[14];
  r.data.assign(bytes + 15, bytes + 15 + n);
  r.passwordHash = get16(bytes + 15 + n);
  return r;
}

std::vector<uint8_t> buildReply(const ReplyHeader& header, const std::vector<uint8_t>& data) {
  std::vector<uint8_t> frame{0xAA, 0x55};
  frame.reserve(data.size() + 16);
  // A reply's length counts only kind and control besides the data, so the whole frame is data +
  // 16 bytes.
  put16(frame, static_cast<uint16_t>(data.size() + 2));
  put32(frame, header.sourceNad);
  put32(frame, header.destinationNad);
  frame.push_back(header.kind);
  frame.push_back(header.control);
  frame.insert(frame.end(), data.begin(), data.end());
  putChecksum(frame);
  return frame;
}

std::vector<uint8_t> buildRequest(uint32_t sourceNad, uint32_t destinationNad, uint8_t command,
                                  const std::vector<uint8_t>& data, uint16_t passwordHash) {
  std::vector<uint8_t> frame{0xAA, 0x55};
  put16(frame, static_cast<uint16_t>(data.size() + 5));
  put32(frame, sourceNad);
  put32(frame, destinationNad);
  frame.push_back(0);
  frame.push_back(0);
  frame.push_back(command);
  frame.insert(frame.end(), data.begin(), data.end());
  put16(frame, passwordHash);
  putChecksum(frame);
  return frame;
}

}  // namespace vexelsim
