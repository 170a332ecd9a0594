// Allocation text from outside: every line either parses or is reported by number,
// and no line adds more than one variable.
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>

#include "allocationtable.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte picks the controller address: -1 validates every line.
  const int32_t nad = (data[0] & 1) ? -1 : 10000;
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::vector<std::string> lines = splitAllocationLines(text);

  AllocationTable table;
  try {
    table.loadFromLines(lines, nad);
  } catch (const std::runtime_error& e) {
    if (std::string_view(e.what()).rfind("Error parsing ALC data on line ", 0) != 0) std::abort();
  }
  if (static_cast<size_t>(table.count()) > lines.size()) std::abort();

  AllocationTable each;
  for (const std::string& line : lines) {
    const int before = each.count();
    const bool acceptable = each.parseLine(line);
    const int added = each.count() - before;
    if (added > 1 || (!acceptable && added != 0)) std::abort();
    if (added == 1) {
      const VexelVariable* v = each.items(before);
      if (v->m_name.empty() || v->m_scope != ScopeGlobal || v->m_varType == TypeConst || v->m_varType == TypeNone)
        std::abort();
      if (v->m_address == -1 || v->m_count == -1 || v->m_offset == -1 || v->m_elementSize == -1) std::abort();
    }
  }
  return 0;
}
