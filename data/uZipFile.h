// Reader for the controller's allocation archive: the local-header subset of ZIP,
// every entry inflated as deflate data and checked against its CRC-32.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

// The allocation text is a few hundred kilobytes at most; a larger claim is refused
// before anything is allocated for it.
constexpr uint32_t kMaxExtractSize = 16u * 1024u * 1024u;

constexpr uint32_t kZipLocalFileSignature = 0x04034B50;
constexpr uint32_t kZipCentralFileSignature = 0x02014B50;
constexpr uint32_t kZipEndOfCentralDirSignature = 0x06054B50;

struct TZipLocalFile {
  uint32_t Signature = 0;
  uint16_t VersionNeeded = 0;
  uint16_t Flags = 0;
  uint16_t CompressionMethod = 0;
  uint16_t LastModTime = 0;
  uint16_t LastModDate = 0;
  uint32_t Crc32 = 0;
  uint32_t CompressedSize = 0;
  uint32_t UncompressedSize = 0;
  uint16_t FileNameLength = 0;
  uint16_t ExtraFieldLength = 0;
  std::string FileName;
  std::string ExtraField;
  std::string Data;
  // The stream ended inside this record; such an entry never extracts.
  bool Truncated = false;
};

struct TZipCentralFile {
  uint32_t Signature = 0;
  uint16_t VersionMadeBy = 0;
  uint16_t VersionNeeded = 0;
  uint16_t Flags = 0;
  uint16_t CompressionMethod = 0;
  uint16_t LastModTime = 0;
  uint16_t LastModDate = 0;
  uint32_t Crc32 = 0;
  uint32_t CompressedSize = 0;
  uint32_t UncompressedSize = 0;
  uint16_t FileNameLength = 0;
  uint16_t ExtraFieldLength = 0;
  uint16_t FileCommentLength = 0;
  uint16_t DiskNumberStart = 0;
  uint16_t InternalAttributes = 0;
  uint32_t ExternalAttributes = 0;
  uint32_t LocalHeaderOffset = 0;
  std::string FileName;
  std::string ExtraField;
  std::string FileComment;
};

struct TZipEndOfCentralDir {
  uint32_t Signature = 0;
  uint16_t DiskNumber = 0;
  uint16_t CentralDirDisk = 0;
  uint16_t EntriesOnDisk = 0;
  uint16_t TotalEntries = 0;
  uint32_t CentralDirSize = 0;
  uint32_t CentralDirOffset = 0;
  uint16_t CommentLength = 0;
  std::string Comment;
};

class EZipFileCRCError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// CRC-32 as ZIP uses it (reflected 0xEDB88320, preset and final complement); 0 for no bytes.
uint32_t ZipCrc32(const void* data, size_t size);

class TZipFile {
 public:
  std::vector<TZipLocalFile> LocalFiles;
  std::vector<TZipCentralFile> CentralDirectory;  // always as long as LocalFiles
  TZipEndOfCentralDir EndOfCentralDir;

  // Walks the records from position 0; what it does not recognise ends the walk.
  // Never raises: a length running past the end takes what the stream still has.
  void LoadFromStream(std::span<const uint8_t> stream);
  void LoadFromStream(const std::vector<uint8_t>& stream);
  int Count() const;
  // Inflates entry index into text. Raises std::runtime_error on a bad index, an inflate
  // error or an entry larger than kMaxExtractSize, EZipFileCRCError on a CRC mismatch.
  void Extract(int index, std::string& text) const;
};
