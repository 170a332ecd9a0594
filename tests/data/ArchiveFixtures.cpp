/*
 * Builds ZIP archives for tests by running external writers in a throwaway directory. Each entry
 * becomes a file there, then a Python zipfile script or the zip command packs the files into
 * out.zip. The archive's bytes are read back before the directory is removed with the TScratchDir.
 * A failing command throws instead of returning a partial archive. The little-endian helpers read
 * and patch 32-bit fields, so a test can make a header disagree with its data.
 */
#include "ArchiveFixtures.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace {

// The wrapper offers only write and flush, so zipfile cannot seek back to fill in local headers.
// It then puts CRC and sizes into data descriptors. Only the stored mode uses ZIP_STORED; streamed
// is deflated as well.
const char* kPythonZipScript = R"(
import sys, zipfile
out, mode, names = sys.argv[1], sys.argv[2], sys.argv[3:]

class Unseekable:
    def __init__(self, f): self.f = f
    def write(self, b): return self.f.write(b)
    def flush(self): self.f.flush()

with open(out, 'wb') as f:
    target = Unseekable(f) if mode == 'streamed' else f
    method = zipfile.ZIP_STORED if mode == 'stored' else zipfile.ZIP_DEFLATED
    with zipfile.ZipFile(target, 'w', method) as z:
        for name in names:
            z.write(name, arcname=name)
)";

void Run(const TScratchDir& dir, const std::string& command) {
  // The command runs from inside the scratch directory, so bare entry names resolve there. Any
  // nonzero exit throws with the full command line.
  const std::string line = "cd '" + dir.Path().string() + "' && " + command;
  if (std::system(line.c_str()) != 0) throw std::runtime_error("fixture command failed: " + line);
}

std::string NameList(const TEntries& entries) {
  std::string names;
  // Each name gets a leading space and single quotes, so it can be appended straight after a
  // command. No entries give an empty string.
  for (const auto& [name, content] : entries) names += " '" + name + "'";
  return names;
}

}  // namespace

TScratchDir::TScratchDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "quillbox-data-XXXXXX").string();
  // mkdtemp replaces the XXXXXX in the buffer in place, so the same string then holds the created
  // path.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  FPath = pattern;
}

TScratchDir::~TScratchDir() {
  std::error_code ignored;
  // The error_code overload keeps the destructor from throwing when removal fails.
  std::filesystem::remove_all(FPath, ignored);
}

void TScratchDir::WriteFile(const std::string& name, const std::string& content) const {
  std::ofstream(FPath / name, std::ios::binary) << content;
}

std::vector<uint8_t> TScratchDir::ReadFile(const std::string& name) const {
  std::ifstream in(FPath / name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<uint8_t> MakePythonZip(const TEntries& entries, TPythonZipMode mode) {
  TScratchDir dir;
  dir.WriteFile("make_zip.py", kPythonZipScript);
  for (const auto& [name, content] : entries) dir.WriteFile(name, content);
  // Any mode other than Stored or Streamed is passed as deflated.
  const char* modeName = mode == TPythonZipMode::Stored     ? "stored"
                         : mode == TPythonZipMode::Streamed ? "streamed"
                                                            : "deflated";
  Run(dir, std::string(QUILLBOX_PYTHON3) + " make_zip.py out.zip " + modeName + NameList(entries));
  return dir.ReadFile("out.zip");
}

std::vector<uint8_t> MakeInfoZip(const TEntries& entries, TInfoZipMode mode) {
  TScratchDir dir;
  for (const auto& [name, content] : entries) dir.WriteFile(name, content);
  const std::string zip = QUILLBOX_ZIP;
  switch (mode) {
    case TInfoZipMode::Deflated:
      // -9 asks for the strongest compression and -0 (below) for none.
      Run(dir, zip + " -q -9 out.zip" + NameList(entries));
      break;
    case TInfoZipMode::Stored:
      Run(dir, zip + " -q -0 out.zip" + NameList(entries));
      break;
    case TInfoZipMode::Streamed:
      // Writing to a pipe makes zip put CRC and sizes into trailing data descriptors.
      Run(dir, zip + " -q -" + NameList(entries) + " | cat > out.zip");
      break;
  }
  return dir.ReadFile("out.zip");
}

void PutLittleEndian32(std::vector<uint8_t>& bytes, size_t offset, uint32_t value) {
  // Byte i takes bits 8i to 8i+7, so 0x12345678 is stored as 78 56 34 12. at() throws if the four
  // bytes run past the end.
  for (int i = 0; i < 4; ++i) bytes.at(offset + i) = static_cast<uint8_t>(value >> (8 * i));
}

uint32_t GetLittleEndian32(const std::vector<uint8_t>& bytes, size_t offset) {
  uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value |= static_cast<uint32_t>(bytes.at(offset + i)) << (8 * i);
  return value;
}
