// Archives made at test time by independent writers (Python's zipfile module and
// Info-ZIP's zip), so the reader is never checked only against its own idea of ZIP.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

using EntryList = std::vector<std::pair<std::string, std::string>>;  // name, content

enum class PythonZipMode { Deflated, Stored, Streamed };
enum class InfoZipMode { Deflated, Stored, Streamed };

// A fresh directory under the system temp dir, removed with the object.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::filesystem::path& path() const { return m_path; }
  void writeFile(const std::string& name, const std::string& content) const;
  std::vector<uint8_t> readFile(const std::string& name) const;

 private:
  std::filesystem::path m_path;
};

std::vector<uint8_t> makePythonZip(const EntryList& entries, PythonZipMode mode);
std::vector<uint8_t> makeInfoZip(const EntryList& entries, InfoZipMode mode);

// Field offsets in a local file header, for tests that make a header lie.
constexpr size_t kLocalCrc32Offset = 14;
constexpr size_t kLocalCompressedSizeOffset = 18;
constexpr size_t kLocalUncompressedSizeOffset = 22;
void putLittleEndian32(std::vector<uint8_t>& bytes, size_t offset, uint32_t value);
uint32_t getLittleEndian32(const std::vector<uint8_t>& bytes, size_t offset);
