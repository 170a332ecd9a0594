/*
 * Fetches the allocation archive with up to three tries, unpacks its single file and loads the
 * text into the variable table, then rebinds the gadgets; false means no table was loaded.
 */
#include "uAllocationLoading.h"

#include <string>

#include "uZipFile.h"

namespace {
constexpr int kFetchAttempts = 3;
}

bool LoadAllocationData(const TReadAllocationArchive& readAllocationArchive, TVexelVarList& table,
                        TGadgetVarList& gadgets, int32_t vexelNad) {
  // Bindings go first because they point into the table entries about to be destroyed.
  gadgets.ClearBindings();
  table.Clear();

  auto stream = std::make_unique<std::vector<uint8_t>>();
  bool fetched = false;
  for (int attempt = 0; attempt < kFetchAttempts && !fetched; ++attempt)
    fetched = readAllocationArchive(stream);
  if (!fetched || !stream) return false;

  std::string text;
  {
    TZipFile archive;
    archive.LoadFromStream(*stream);
    if (archive.Count() != 1) return false;
    try {
      archive.Extract(0, text);
    } catch (...) {
      // Whatever went wrong inside the archive, there is no allocation data.
      return false;
    }
  }
  stream.reset();

  table.LoadFromText(text, vexelNad);
  BindGadgetVars(gadgets, table);
  return true;
}
