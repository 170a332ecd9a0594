/*
 * Builds real ZIP archives at test time by writing each entry to a fresh scratch directory,
 * running Python's zipfile module or the zip tool there through the shell, and reading back the
 * out.zip it produced. ScratchDir owns that directory: the constructor creates it with mkdtemp and
 * the destructor deletes it with everything in it, so each make call works in its own directory.
 * The two 32-bit little-endian helpers let tests read or overwrite header fields in the returned
 * bytes.
 */
#include "tests/data/archivefixtures.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace {

// The script takes the output path, the mode, then the entry names. Its wrapper offers only write
// and flush, with no seek or tell, so zipfile cannot go back and patch a header it has already
// written. Only "stored" selects ZIP_STORED, so streamed mode still deflates.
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

// Any nonzero status from std::system, a failed cd included, throws with the full command line, so
// a missing tool fails the test instead of yielding an empty archive.
void run(const ScratchDir& dir, const std::string& command) {
  const std::string line = "cd '" + dir.path().string() + "' && " + command;
  if (std::system(line.c_str()) != 0) throw std::runtime_error("fixture command failed: " + line);
}

// Each name gets a leading space and single quotes, e.g. {"a.txt", "b.txt"} gives " 'a.txt'
// 'b.txt'"; an empty list gives "".
std::string nameList(const EntryList& entries) {
  std::string names;
  for (const auto& [name, content] : entries) names += " '" + name + "'";
  return names;
}

}  // namespace

ScratchDir::ScratchDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "quillbox-data-XXXXXX").string();
  // mkdtemp overwrites the trailing XXXXXX in the buffer in place, so the path is taken from
  // pattern only after the call succeeds.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  m_path = pattern;
}

ScratchDir::~ScratchDir() {
  // The error_code overload keeps the destructor from throwing if removal fails.
  std::error_code ignored;
  std::filesystem::remove_all(m_path, ignored);
}

void ScratchDir::writeFile(const std::string& name, const std::string& content) const {
  std::ofstream(m_path / name, std::ios::binary) << content;
}

std::vector<uint8_t> ScratchDir::readFile(const std::string& name) const {
  // A missing file leaves the stream failed, so both iterators match at once and the result is
  // empty.
  std::ifstream in(m_path / name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<uint8_t> makePythonZip(const EntryList& entries, PythonZipMode mode) {
  ScratchDir dir;
  dir.writeFile("make_zip.py", kPythonZipScript);
  for (const auto& [name, content] : entries) dir.writeFile(name, content);
  const char* modeName = mode == PythonZipMode::Stored     ? "stored"
                         : mode == PythonZipMode::Streamed ? "streamed"
                                                           : "deflated";
  run(dir, std::string(QUILLBOX_PYTHON3) + " make_zip.py out.zip " + modeName + nameList(entries));
  return dir.readFile("out.zip");
}

std::vector<uint8_t> makeInfoZip(const EntryList& entries, InfoZipMode mode) {
  ScratchDir dir;
  for (const auto& [name, content] : entries) dir.writeFile(name, content);
  const std::string zip = QUILLBOX_ZIP;
  switch (mode) {
    // -9 is the strongest deflate level and -0 stores entries uncompressed.
    case InfoZipMode::Deflated: run(dir, zip + " -q -9 out.zip" + nameList(entries)); break;
    case InfoZipMode::Stored: run(dir, zip + " -q -0 out.zip" + nameList(entries)); break;
    case InfoZipMode::Streamed:
      // Writing to a pipe makes zip put CRC and sizes into trailing data descriptors.
      run(dir, zip + " -q -" + nameList(entries) + " | cat > out.zip");
      break;
  }
  return dir.readFile("out.zip");
}

void putLittleEndian32(std::vector<uint8_t>& bytes, size_t offset, uint32_t value) {
  // Lowest byte first: 0x12345678 is written as 78 56 34 12. at() throws std::out_of_range if the
  // four bytes do not fit.
  for (int i = 0; i < 4; ++i) bytes.at(offset + i) = static_cast<uint8_t>(value >> (8 * i));
}

uint32_t getLittleEndian32(const std::vector<uint8_t>& bytes, size_t offset) {
  uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value |= static_cast<uint32_t>(bytes.at(offset + i)) << (8 * i);
  return value;
}
