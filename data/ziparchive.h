// Reader for the controller's allocation archive: the local-header subset of ZIP,
// every entry inflated as deflate data and checked against its CRC-32.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/result.h"

// The allocation text is a few hundred kilobytes at most; a larger claim is refused
// before anything is allocated for it.
constexpr uint32_t kMaxExtractSize = 16u * 1024u * 1024u;

constexpr uint32_t kZipLocalFileSignature = 0x04034B50;
constexpr uint32_t kZipCentralFileSignature = 0x02014B50;
constexpr uint32_t kZipEndOfCentralDirSignature = 0x06054B50;

struct ZipLocalFile {
  uint32_t signature = 0;
  uint16_t versionNeeded = 0;
  uint16_t flags = 0;
  uint16_t compressionMethod = 0;
  uint16_t lastModTime = 0;
  uint16_t lastModDate = 0;
  uint32_t crc32 = 0;
  uint32_t compressedSize = 0;
  uint32_t uncompressedSize = 0;
  uint16_t fileNameLength = 0;
  uint16_t extraFieldLength = 0;
  std::string fileName;
  std::string extraField;
  std::string data;
  // The stream ended inside this record; such an entry never extracts.
  bool truncated = false;
};

struct ZipCentralFile {
  uint32_t signature = 0;
  uint16_t versionMadeBy = 0;
  uint16_t versionNeeded = 0;
  uint16_t flags = 0;
  uint16_t compressionMethod = 0;
  uint16_t lastModTime = 0;
  uint16_t lastModDate = 0;
  uint32_t crc32 = 0;
  uint32_t compressedSize = 0;
  uint32_t uncompressedSize = 0;
  uint16_t fileNameLength = 0;
  uint16_t extraFieldLength = 0;
  uint16_t fileCommentLength = 0;
  uint16_t diskNumberStart = 0;
  uint16_t internalAttributes = 0;
  uint32_t externalAttributes = 0;
  uint32_t localHeaderOffset = 0;
  std::string fileName;
  std::string extraField;
  std::string fileComment;
};

struct ZipEndOfCentralDir {
  uint32_t signature = 0;
  uint16_t diskNumber = 0;
  uint16_t centralDirDisk = 0;
  uint16_t entriesOnDisk = 0;
  uint16_t totalEntries = 0;
  uint32_t centralDirSize = 0;
  uint32_t centralDirOffset = 0;
  uint16_t commentLength = 0;
  std::string comment;
};

// CRC-32 as ZIP uses it (reflected 0xEDB88320, preset and final complement); 0 for no bytes.
uint32_t zipCrc32(const void* data, size_t size);

class ZipArchive {
 public:
  std::vector<ZipLocalFile> localFiles;
  std::vector<ZipCentralFile> centralDirectory;  // always as long as localFiles
  ZipEndOfCentralDir endOfCentralDir;

  // Walks the records from position 0; what it does not recognise ends the walk.
  // Never raises: a length running past the end takes what the stream still has.
  void loadFromStream(std::span<const uint8_t> stream);
  void loadFromStream(const std::vector<uint8_t>& stream);
  int count() const;
  // The text of entry index, inflated; fails with "Index out of range.", zlib's message,
  // "Entry \"<name>\" is too large to extract." past kMaxExtractSize, or
  // "CRC Error in \"<name>\"." for a CRC mismatch or an entry that comes up short.
  Result<std::string> extract(int index) const;
};
