// Allocation text from outside, through the text entry point the program uses: every line
// either parses or is reported by number, no line adds more than one variable, and the
// line-list entry point reads the same table and the same error.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "data/allocationtable.h"

namespace {

// The failure's reason, or empty when the whole text parsed.
std::string loadError(const Result<>& loaded) {
  if (loaded) return {};
  if (std::string_view(loaded.reason()).rfind("Error parsing ALC data on line ", 0) != 0) std::abort();
  return loaded.reason();
}

bool sameVariable(const VexelVariable& a, const VexelVariable& b) {
  return a.name == b.name && a.description == b.description && a.address == b.address &&
         a.elementSize == b.elementSize && a.count == b.count && a.offset == b.offset && a.scope == b.scope &&
         a.varType == b.varType;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte picks the controller address: -1 validates every line.
  const int32_t nad = (data[0] & 1) ? -1 : 10000;
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::vector<std::string> lines = splitAllocationLines(text);

  AllocationTable table;
  const std::string textError = loadError(table.loadFromText(text, nad));
  if (static_cast<size_t>(table.count()) > lines.size()) std::abort();

  AllocationTable fromLines;
  const std::string linesError = loadError(fromLines.loadFromLines(lines, nad));
  if (textError != linesError || table.count() != fromLines.count()) std::abort();
  for (int i = 0; i < table.count(); ++i)
    if (!sameVariable(*table.items(i), *fromLines.items(i))) std::abort();

  AllocationTable each;
  for (const std::string& line : lines) {
    const int before = each.count();
    const bool acceptable = each.parseLine(line);
    const int added = each.count() - before;
    if (added > 1 || (!acceptable && added != 0)) std::abort();
    if (added == 1) {
      const VexelVariable* v = each.items(before);
      if (v->name.empty() || v->scope != ScopeGlobal || v->varType == TypeConst || v->varType == TypeNone) std::abort();
      if (v->address == -1 || v->count == -1 || v->offset == -1 || v->elementSize == -1) std::abort();
    }
  }
  return 0;
}
