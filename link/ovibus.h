// Ovibus frames: request building, reply parsing on hex text, the position-weighted hash
// and the hex conversions. Stateless; plain C++.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

inline constexpr std::array<uint16_t, 16> kOvibusMultipliers = {
    0x049D, 0x0C07, 0x1591, 0x1ACF, 0x1D4B, 0x202D, 0x2507, 0x2B4B,
    0x34A5, 0x38C5, 0x3D3F, 0x4445, 0x4D0F, 0x538F, 0x5FB3, 0x6BBF,
};

// Hash of the first count bytes starting from initial; count <= 0 or no bytes gives initial.
uint16_t ovibusHash(const uint8_t* bytes, int count, uint16_t initial);
uint16_t ovibusChecksum(const uint8_t* buffer, int count, uint16_t initial);
// Hash of a link password, one byte per character; empty gives 0.
uint16_t passwordHash(std::string_view password);

// On entry buffer holds `length` data bytes; on success it holds the whole request frame
// and length is data + 19. The buffer must hold data + 19 bytes. More than 1023 data bytes
// are refused with buffer and length untouched.
bool buildFrame(uint32_t sourceNad, uint32_t destinationNad, uint8_t command, uint8_t kind,
                uint8_t control, uint8_t* buffer, uint16_t& length, uint16_t passwordHash);

// Takes one complete, valid reply frame from the front of the hex text rxText. On success
// fills the outputs and removes the frame's characters; otherwise changes nothing.
bool parseFrame(std::string& rxText, std::string& frameText, uint32_t& sourceNad, std::string& dataText,
                uint8_t& kind, uint8_t& control, uint32_t& destinationNad);

// Hex text to bytes: spaces are ignored, all `capacity` bytes are cleared first and at most
// capacity bytes are written; a character that is not a hex digit counts as 0.
void hexToBytes(std::string_view text, uint8_t* buffer, size_t capacity, bool padOdd, size_t& count);

// Two upper-case hex digits per byte, in order.
std::string bytesToHex(const uint8_t* bytes, size_t count);
