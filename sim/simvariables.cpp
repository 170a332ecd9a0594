/*
 * Turns allocation text into entries and keeps a flat 64 KiB byte array that those entries index
 * into. parseAllocText splits each line into columns, parses the numbers and type keyword, and
 * drops comment, constant and unknown-type lines. VariableMemory then looks entries up by name or
 * element address and converts between doubles and the little-endian bytes each type stores.
 * Lookups scan from the list's end, so a later entry hides an earlier one of the same name or
 * address.
 */
#include "sim/simvariables.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <charconv>
#include <cmath>
#include <sstream>

namespace vexelsim {
namespace {

// Leading bytes up to 32 are skipped, but columns end only at a space, so a tab inside a column
// stays part of it. The last allowed column takes the rest of the line, trimmed. With maxColumns
// 9, "10 a 1 0 2 g int x long note" gives eight single words and then "long note".
std::vector<std::string> splitColumns(const std::string& line, size_t maxColumns) {
  std::vector<std::string> columns;
  size_t pos = 0;
  while (columns.size() < maxColumns) {
    while (pos < line.size() && static_cast<unsigned char>(line[pos]) <= 32) ++pos;
    if (pos >= line.size()) break;
    if (columns.size() + 1 == maxColumns) {
      size_t end = line.size();
      while (end > pos && static_cast<unsigned char>(line[end - 1]) <= 32) --end;
      columns.push_back(line.substr(pos, end - pos));
      break;
    }
    size_t end = line.find(' ', pos);
    if (end == std::string::npos) end = line.size();
    columns.push_back(line.substr(pos, end - pos));
    pos = end;
  }
  return columns;
}

template <typename T>
bool parseNumber(const std::string& text, T& out, int base) {
  const char* first = text.data();
  const char* last = first + text.size();
  // from_chars rejects a leading '+', so it is skipped here. It takes no "0x" prefix, so hex must
  // be bare digits, and trailing characters or empty text fail.
  if (first != last && *first == '+') ++first;
  auto [ptr, ec] = std::from_chars(first, last, out, base);
  return ec == std::errc() && ptr == last && first != last;
}

int64_t clamp(double value, int64_t lo, int64_t hi) {
  // NaN becomes 0. Other values round to nearest, ties to even under the default mode, and then
  // clamp: 2.5 gives 2, and 70000 for a word gives 65535.
  if (std::isnan(value)) return 0;
  return static_cast<int64_t>(
      std::clamp<double>(std::nearbyint(value), static_cast<double>(lo), static_cast<double>(hi)));
}

}  // namespace

VarType varTypeFromKeyword(const std::string& keyword) {
  static const char* const kNames[] = {"bit",   "word", "int",      "long",      "real",       "timer",      "counter",
                                       "const", "void", "timerbit", "timerlong", "counterbit", "counterlong"};
  std::string lower = keyword;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  // kNames must follow VarType's order from Bit on: index 0, "bit", maps to enum value 1.
  for (size_t i = 0; i < std::size(kNames); ++i)
    if (lower == kNames[i]) return static_cast<VarType>(i + 1);
  return VarType::None;
}

int wireSize(VarType type) {
  switch (type) {
    case VarType::Bit: return 1;
    case VarType::Word:
    case VarType::Int: return 2;
    case VarType::Long:
    case VarType::Real: return 4;
    default: return 0;
  }
}

uint16_t AllocEntry::elementAddress(int index) const {
  uint32_t a = address + static_cast<uint32_t>(offset);
  // Only arrays step by element size, and the sum is cut to 16 bits. Address 0x1FFF0, offset 4,
  // size 2 and index 3 give 0x1FFFA, carried as 0xFFFA.
  if (count > 1 && index > 0) a += static_cast<uint32_t>(index) * static_cast<uint32_t>(elementSize);
  return static_cast<uint16_t>(a);
}

bool AllocEntry::hasElement(int index) const {
  // A count of 1 or less is a plain variable, reachable as index -1 or 0.
  if (count > 1) return index >= 0 && index < count;
  return index == -1 || index == 0;
}

std::vector<AllocEntry> parseAllocText(const std::string& text) {
  std::vector<AllocEntry> entries;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const auto columns = splitColumns(line, 9);
    // splitColumns never yields an empty column, so front() is safe. Column 1 and any ninth column
    // are not read.
    if (columns.size() < 8 || columns[0].front() == ';') continue;
    AllocEntry e;
    if (!parseNumber(columns[0], e.address, 16) || !parseNumber(columns[2], e.count, 10) ||
        !parseNumber(columns[3], e.offset, 10) || !parseNumber(columns[4], e.elementSize, 10))
      continue;
    e.scope = columns[5];
    e.type = varTypeFromKeyword(columns[6]);
    e.name = columns[7];
    // Timer and counter types are kept although their wire size is 0; get and set refuse them.
    if (e.type == VarType::None || e.type == VarType::Const) continue;
    entries.push_back(std::move(e));
  }
  return entries;
}

VariableMemory::VariableMemory(std::vector<AllocEntry> entries) : m_entries(std::move(entries)) {}

uint32_t VariableMemory::read(uint16_t address, int width) const {
  uint32_t v = 0;
  // Each byte address wraps on its own: width 2 at 0xFFFF reads bytes 0xFFFF and 0x0000.
  for (int i = 0; i < width; ++i) v |= static_cast<uint32_t>(m_bytes[static_cast<uint16_t>(address + i)]) << (8 * i);
  return v;
}

void VariableMemory::write(uint16_t address, uint32_t value, int width) {
  for (int i = 0; i < width; ++i) m_bytes[static_cast<uint16_t>(address + i)] = static_cast<uint8_t>(value >> (8 * i));
}

const AllocEntry* VariableMemory::find(const std::string& name) const {
  for (auto it = m_entries.rbegin(); it != m_entries.rend(); ++it)
    if (it->name == name) return &*it;
  return nullptr;
}

std::optional<std::pair<const AllocEntry*, int>> VariableMemory::elementAt(uint16_t address) const {
  // Matches only the exact start address of an element, not a byte inside it; plain variables
  // report index -1.
  for (auto it = m_entries.rbegin(); it != m_entries.rend(); ++it) {
    if (wireSize(it->type) == 0) continue;
    const int n = std::max(it->count, 1);
    for (int i = 0; i < n; ++i)
      if (it->elementAddress(i) == address) return std::make_pair(&*it, it->count > 1 ? i : -1);
  }
  return std::nullopt;
}

std::optional<double> VariableMemory::get(const std::string& name, int index) const {
  const AllocEntry* e = find(name);
  return e ? get(*e, index) : std::nullopt;
}

bool VariableMemory::set(const std::string& name, int index, double value) {
  const AllocEntry* e = find(name);
  return e && set(*e, index, value);
}

std::optional<double> VariableMemory::get(const AllocEntry& e, int index) const {
  const int width = wireSize(e.type);
  if (width == 0 || !e.hasElement(index)) return std::nullopt;
  const uint32_t raw = read(e.elementAddress(index), width);
  switch (e.type) {
    // Int sign-extends 16 bits, so raw 0xFFFE reads as -2; Bit and Word stay unsigned.
    case VarType::Int: return static_cast<int16_t>(raw);
    case VarType::Long: return static_cast<int32_t>(raw);
    case VarType::Real: return std::bit_cast<float>(raw);
    default: return raw;
  }
}

bool VariableMemory::set(const AllocEntry& e, int index, double value) {
  const int width = wireSize(e.type);
  if (width == 0 || !e.hasElement(index)) return false;
  uint32_t raw = 0;
  switch (e.type) {
    case VarType::Bit: raw = static_cast<uint32_t>(clamp(value, 0, 0xFF)); break;
    case VarType::Word: raw = static_cast<uint32_t>(clamp(value, 0, 0xFFFF)); break;
    case VarType::Int: raw = static_cast<uint16_t>(clamp(value, INT16_MIN, INT16_MAX)); break;
    case VarType::Long: raw = static_cast<uint32_t>(clamp(value, INT32_MIN, INT32_MAX)); break;
    // Real narrows to float without clamping, so precision beyond float is lost.
    case VarType::Real: raw = std::bit_cast<uint32_t>(static_cast<float>(value)); break;
    default: return false;
  }
  write(e.elementAddress(index), raw, width);
  return true;
}

}  // namespace vexelsim
