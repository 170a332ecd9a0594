// Archive bytes from outside: loading never reads out of bounds, nothing allocated
// exceeds what the stream holds or the extraction cap, extraction fails or matches.
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "uZipFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TZipFile zip;
  zip.LoadFromStream(std::span<const uint8_t>(data, size));
  if (zip.CentralDirectory.size() != zip.LocalFiles.size()) std::abort();
  for (int i = 0; i < zip.Count(); ++i) {
    const TZipLocalFile& entry = zip.LocalFiles[static_cast<size_t>(i)];
    if (entry.Data.size() > size || entry.FileName.size() > size || entry.ExtraField.size() > size)
      std::abort();
    std::string text;
    try {
      zip.Extract(i, text);
    } catch (const std::runtime_error&) {
      continue;
    }
    if (text.size() != entry.UncompressedSize || text.size() > kMaxExtractSize) std::abort();
    if (ZipCrc32(text.data(), text.size()) != entry.Crc32) std::abort();
  }
  return 0;
}
