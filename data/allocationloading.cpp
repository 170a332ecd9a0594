/*
 * Loads the allocation table from a fetched archive. The fetch is retried, the one entry is
 * extracted, its text is parsed, and the gadget variables are bound to the table.
 */
#include "data/allocationloading.h"

#include <string>
#include <utility>

#include "data/ziparchive.h"

namespace {
constexpr int kFetchAttempts = 3;

Failure archiveFailure(const std::string& cause) { return Failure{"the archive: " + cause}; }
}  // namespace

Result<> loadAllocationData(const ArchiveReader& fetchArchive, AllocationTable& table, GadgetVariables& gadgets,
                            int32_t vexelNad) {
  gadgets.clearBindings();
  table.clear();

  Result<std::vector<uint8_t>> stream = Failure{};
  // The reader is called until it succeeds or three attempts have failed. The last failure's
  // reason is returned.
  for (int attempt = 0; attempt < kFetchAttempts && !stream; ++attempt) stream = fetchArchive();
  if (!stream) return stream.failure();

  std::string text;
  {
    ZipArchive archive;
    archive.loadFromStream(*stream);
    if (archive.count() != 1)
      return archiveFailure("the archive holds " + std::to_string(archive.count()) + " entries, not one");
    // Whatever went wrong inside the archive (a CRC error among others), there is no allocation data.
    Result<std::string> extracted = archive.extract(0);
    if (!extracted) return archiveFailure(extracted.reason());
    text = std::move(*extracted);
  }
  // The downloaded bytes are released before parsing, which needs only the text.
  stream = std::vector<uint8_t>();

  if (const Result<> loaded = table.loadFromText(text, vexelNad); !loaded) return archiveFailure(loaded.reason());
  bindGadgetVariables(gadgets, table);
  return {};
}
