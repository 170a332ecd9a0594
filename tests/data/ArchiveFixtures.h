// Archives made at test time by independent writers (Python's zipfile module and
// Info-ZIP's zip), so the reader is never checked only against its own idea of ZIP.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

using TEntries = std::vector<std::pair<std::string, std::string>>;  // name, content

enum class TPythonZipMode { Deflated, Stored, Streamed };
enum class TInfoZipMode { Deflated, Stored, Streamed };

// A fresh directory under the system temp dir, removed with the object.
class TScratchDir {
 public:
  TScratchDir();
  ~TScratchDir();
  TScratchDir(const TScratchDir&) = delete;
  TScratchDir& operator=(const TScratchDir&) = delete;

  const std::filesystem::path& Path() const { return FPath; }
  void WriteFile(const std::string& name, const std::string& content) const;
  std::vector<uint8_t> ReadFile(const std::string& name) const;

 private:
  std::filesystem::path FPath;
};

std::vector<uint8_t> MakePythonZip(const TEntries& entries, TPythonZipMode mode);
std::vector<uint8_t> MakeInfoZip(const TEntries& entries, TInfoZipMode mode);

// Field offsets in a local file header, for tests that make a header lie.
constexpr size_t kLocalCrc32Offset = 14;
constexpr size_t kLocalCompressedSizeOffset = 18;
constexpr size_t kLocalUncompressedSizeOffset = 22;
void PutLittleEndian32(std::vector<uint8_t>& bytes, size_t offset, uint32_t value);
uint32_t GetLittleEndian32(const std::vector<uint8_t>& bytes, size_t offset);
