#include "allocationloading.h"

#include <string>

#include "ziparchive.h"

namespace {
constexpr int kFetchAttempts = 3;
}

bool loadAllocationData(const ArchiveReader& readAllocationArchive, AllocationTable& table,
                        GadgetVariables& gadgets, int32_t vexelNad) {
  gadgets.clearBindings();
  table.clear();

  auto stream = std::make_unique<std::vector<uint8_t>>();
  bool fetched = false;
  for (int attempt = 0; attempt < kFetchAttempts && !fetched; ++attempt)
    fetched = readAllocationArchive(stream);
  if (!fetched || !stream) return false;

  std::string text;
  {
    ZipArchive archive;
    archive.loadFromStream(*stream);
    if (archive.count() != 1) return false;
    try {
      archive.extract(0, text);
    } catch (...) {
      // Whatever went wrong inside the archive, there is no allocation data.
      return false;
    }
  }
  stream.reset();

  table.loadFromText(text, vexelNad);
  bindGadgetVariables(gadgets, table);
  return true;
}
