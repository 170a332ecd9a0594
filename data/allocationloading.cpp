#include "allocationloading.h"

#include <exception>
#include <string>

#include "ziparchive.h"

namespace {
constexpr int kFetchAttempts = 3;
}

bool loadAllocationData(const ArchiveReader& readAllocationArchive, AllocationTable& table,
                        GadgetVariables& gadgets, int32_t vexelNad, std::string* failure) {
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
    if (archive.count() != 1) {
      if (failure) *failure = std::string("the archive holds ") + std::to_string(archive.count()) + " entries, not one";
      return false;
    }
    try {
      archive.extract(0, text);
    } catch (const std::exception& error) {
      // Whatever went wrong inside the archive (a CRC error among others), there is no allocation data.
      if (failure) *failure = error.what();
      return false;
    } catch (...) {
      if (failure) *failure = "the archive cannot be extracted";
      return false;
    }
  }
  stream.reset();

  table.loadFromText(text, vexelNad);
  bindGadgetVariables(gadgets, table);
  return true;
}
