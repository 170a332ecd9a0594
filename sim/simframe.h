// The controller's side of the Ovibus frame: requests in, replies out. Written
// apart from the gadget's framing on purpose, so a shared bug cannot hide.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace vexelsim {

uint16_t simHash(const uint8_t* bytes, size_t count, uint16_t initial = 0);
uint16_t passwordHash(std::string_view password);

struct Request {
  uint32_t sourceNad = 0;
  uint32_t destinationNad = 0;
  uint8_t kind = 0;
  uint8_t control = 0;
  uint8_t command = 0;
  std::vector<uint8_t> data;
  uint16_t passwordHash = 0;
};

// One whole request frame filling the datagram exactly, with a good checksum;
// anything else is no request.
std::optional<Request> parseRequest(const uint8_t* bytes, size_t size);

struct ReplyHeader {
  uint32_t sourceNad = 0;
  uint32_t destinationNad = 1;
  uint8_t kind = 1;
  uint8_t control = 0;
};

// Reply data is limited by the 16-bit length field's range of 2..1024.
constexpr size_t kMaxReplyData = 1022;

std::vector<uint8_t> buildReply(const ReplyHeader& header, const std::vector<uint8_t>& data);

// A request frame, for tests and tools that play the gadget.
std::vector<uint8_t> buildRequest(uint32_t sourceNad, uint32_t destinationNad, uint8_t command,
                                  const std::vector<uint8_t>& data, uint16_t passwordHash);

}  // namespace vexelsim
