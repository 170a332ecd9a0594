// Allocation text from outside: every line either parses or is reported by number,
// and no line adds more than one variable.
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>

#include "uVexelVars.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte picks the controller address: -1 validates every line.
  const int32_t nad = (data[0] & 1) ? -1 : 10000;
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::vector<std::string> lines = SplitAllocationLines(text);

  TVexelVarList table;
  try {
    table.LoadFromLines(lines, nad);
  } catch (const std::runtime_error& e) {
    if (std::string_view(e.what()).rfind("Error parsing ALC data on line ", 0) != 0) std::abort();
  }
  if (static_cast<size_t>(table.Count()) > lines.size()) std::abort();

  TVexelVarList each;
  for (const std::string& line : lines) {
    const int before = each.Count();
    const bool acceptable = each.ParseLine(line);
    const int added = each.Count() - before;
    if (added > 1 || (!acceptable && added != 0)) std::abort();
    if (added == 1) {
      const TVexelVar* v = each.Items(before);
      if (v->Name.empty() || v->Scope != asGlobal || v->VarType == atConst || v->VarType == atNone)
        std::abort();
      if (v->Address == -1 || v->Count == -1 || v->Offset == -1 || v->ElementSize == -1) std::abort();
    }
  }
  return 0;
}
