// Ovibus frames as bytes: request encoding, reply decoding and the position-weighted hash.
// Stateless; plain C++.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <variant>
#include <vector>

#include "base/result.h"

inline constexpr std::array<uint16_t, 16> kOvibusMultipliers = {
    0x049D, 0x0C07, 0x1591, 0x1ACF, 0x1D4B, 0x202D, 0x2507, 0x2B4B,
    0x34A5, 0x38C5, 0x3D3F, 0x4445, 0x4D0F, 0x538F, 0x5FB3, 0x6BBF,
};

// Hash of the first count bytes starting from initial; count <= 0 or no bytes gives initial.
uint16_t ovibusHash(const uint8_t* bytes, int count, uint16_t initial);
uint16_t ovibusChecksum(const uint8_t* buffer, int count, uint16_t initial);
// Hash of a link password, one byte per character; empty gives 0.
uint16_t passwordHash(std::string_view password);

// One decoded reply frame.
struct OvibusFrame {
  uint32_t sourceNad = 0;
  uint32_t destinationNad = 0;
  uint8_t kind = 0;
  uint8_t control = 0;
  std::vector<uint8_t> data;
  size_t length = 0;  // bytes the whole frame takes, magic to checksum
};

// Why the front of a buffer holds no frame: more bytes may still complete it, or they never will
// (wrong magic, a length field out of range, a checksum that does not match).
enum class FrameDefect { Incomplete, Malformed };

// The complete, valid frame at the front of bytes, or why there is none. Every field is read
// only after the length check that covers it.
std::variant<OvibusFrame, FrameDefect> decodeFrame(std::span<const uint8_t> bytes);

// The request frame around data: 15 header bytes, data, password hash and checksum. More
// than 1023 data bytes are refused.
Result<std::vector<uint8_t>> encodeRequest(uint32_t sourceNad, uint32_t destinationNad, uint8_t command, uint8_t kind,
                                           uint8_t control, std::span<const uint8_t> data, uint16_t passwordHash);
