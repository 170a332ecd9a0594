// Archive bytes from outside: loading never reads out of bounds, nothing allocated
// exceeds what the stream holds or the extraction cap, extraction fails or matches.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "data/ziparchive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ZipArchive zip;
  zip.loadFromStream(std::span<const uint8_t>(data, size));
  if (zip.centralDirectory.size() != zip.localFiles.size()) std::abort();
  for (int i = 0; i < zip.count(); ++i) {
    const ZipLocalFile& entry = zip.localFiles[static_cast<size_t>(i)];
    if (entry.data.size() > size || entry.fileName.size() > size || entry.extraField.size() > size) std::abort();
    const Result<std::string> text = zip.extract(i);
    if (!text) {
      if (text.reason().empty()) std::abort();
      continue;
    }
    if (text->size() != entry.uncompressedSize || text->size() > kMaxExtractSize) std::abort();
    if (zipCrc32(text->data(), text->size()) != entry.crc32) std::abort();
  }
  return 0;
}
