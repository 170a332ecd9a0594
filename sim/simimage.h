// The program image in code memory: header at 0x20000, a file table with
// decoys ahead of the real "alc.zip", and the archive made from the allocation text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vexelsim {

constexpr uint32_t kHeaderAddress = 0x20000;
constexpr uint16_t kHeaderMagic = 31415;
constexpr size_t kHeaderSize = 80;
constexpr size_t kFileEntrySize = 46;
// Block numbers are 16 bits of 256 bytes: code memory ends at 16 MiB.
constexpr uint32_t kCodeMemoryLimit = 0x1000000;

// A ZIP archive with one deflated entry, as the program's build tools write it.
std::vector<uint8_t> buildZip(const std::string& entryName, const std::string& content);
// The same around raw deflate data whose CRC and unpacked size the caller states, so a
// hostile archive can claim another size than its data holds.
std::vector<uint8_t> buildZipOfDeflated(const std::string& entryName, const std::vector<uint8_t>& deflated,
                                        uint32_t crc, uint32_t uncompressedSize);

struct ProgramImage {
  std::vector<uint8_t> code;  // code memory from address 0
  uint32_t fileTableAddress = 0;
  uint16_t fileCount = 0;
  uint32_t archiveAddress = 0;
  uint32_t archiveSize = 0;
};

ProgramImage buildProgramImage(uint32_t programId, const std::string& allocText);

std::string defaultAllocText(int rooms);

}  // namespace vexelsim
