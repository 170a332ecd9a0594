// Helpers the simulator tests share: reading replies and unpacking archives.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace simtest {

uint16_t le16(const std::vector<uint8_t>& b, size_t at);
uint32_t le32(const std::vector<uint8_t>& b, size_t at);

struct Reply {
  uint32_t sourceNad = 0;
  uint32_t destinationNad = 0;
  uint8_t kind = 0;
  uint8_t control = 0;
  std::vector<uint8_t> data;
};
// Exactly one reply frame with a good checksum.
std::optional<Reply> parseReply(const std::vector<uint8_t>& bytes);

struct ZipEntry {
  std::string name;
  std::string content;
  uint32_t storedCrc = 0;
};
// The first entry of an archive that starts at offset 0, raw-inflated; nothing
// when the header is wrong or the data does not inflate to the stated size.
std::optional<ZipEntry> extractFirstEntry(const std::vector<uint8_t>& zip);

}  // namespace simtest
