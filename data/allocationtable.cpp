/*
 * Holds the controller variables read from allocation text and converts their values to and from
 * the controller's 32-bit words. The text is split into lines, and lines before the controller's
 * marker are skipped. Each later line is parsed column by column into a VexelVariable that the
 * table owns, and only global, non-constant entries are kept. A line that fails to parse stops
 * loading and yields an error naming that line, leaving the entries added before it in place.
 */
#include "data/allocationtable.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

// Rounds to the nearest integer with ties going to even: 2.5 gives 2, 3.5 gives 4, and -2.5 gives
// -2 (the floor -3 is odd, so it goes up). NaN gives 0, and values beyond the int32 range,
// infinities among them, are clamped to its ends.
int32_t roundHalfEven(double value) {
  if (std::isnan(value)) return 0;
  double whole = std::floor(value);
  const double fraction = value - whole;
  if (fraction > 0.5 || (fraction == 0.5 && std::fmod(whole, 2.0) != 0.0)) whole += 1.0;
  if (whole >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (whole <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(whole);
}

// An int is taken as it is, and a double is rounded half to even.
int32_t variantToInt(const VariantValue& value) {
  if (const auto* i = std::get_if<int32_t>(&value)) return *i;
  return roundHalfEven(std::get<double>(value));
}

double variantToDouble(const VariantValue& value) {
  if (const auto* i = std::get_if<int32_t>(&value)) return *i;
  return std::get<double>(value);
}

VexelVariable::VexelVariable(std::string name, int32_t address, int32_t elementSize, int32_t count, int32_t offset,
                             AllocScope scope, AllocType type, std::string description, VariantValue value)
    : address(address),
      elementSize(elementSize),
      count(count),
      offset(offset),
      scope(scope),
      varType(type),
      name(std::move(name)),
      description(std::move(description)),
      value(value) {}

// Copies every member of source. A null source, or this variable itself, leaves it unchanged.
void VexelVariable::assign(const VexelVariable* source) {
  if (source && source != this) *this = *source;
}

bool VexelVariable::isArray() const { return count > 1; }

int32_t VexelVariable::elementAddress() const {
  // Controller addresses wrap like the controller's own 32-bit arithmetic.
  uint32_t at = static_cast<uint32_t>(address) + static_cast<uint32_t>(offset);
  // For example, address 0x100, offset 4, index 2 and element size 4 give 0x10C. A variable that
  // is not an array ignores index.
  if (isArray()) at += static_cast<uint32_t>(index) * static_cast<uint32_t>(elementSize);
  return static_cast<int32_t>(at);
}

// Packs the value into the controller's word by type. Bit keeps the low 8 bits and word the low
// 16. Int keeps the low 16 sign-extended, so 40000 becomes 0xFFFF9C40. Long keeps all 32, and real
// gives the bits of a single-precision float.
uint32_t VexelVariable::getRawValue() const {
  switch (varType) {
    case TypeBit: return static_cast<uint32_t>(variantToInt(value)) & 0xFFu;
    case TypeWord: return static_cast<uint32_t>(variantToInt(value)) & 0xFFFFu;
    case TypeInt: return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(variantToInt(value))));
    case TypeLong: return static_cast<uint32_t>(variantToInt(value));
    case TypeReal: {
      const float single = static_cast<float>(variantToDouble(value));
      uint32_t bits;
      std::memcpy(&bits, &single, sizeof bits);
      return bits;
    }
    default: return 0;
  }
}

// The inverse of getRawValue: the word is cut to the type's width and, for int, sign-extended. A
// real comes back as the float widened to double, so a value not exact in single precision differs
// from the one that was written.
void VexelVariable::setRawValue(uint32_t word) {
  switch (varType) {
    case TypeBit: value = static_cast<int32_t>(word & 0xFFu); break;
    case TypeWord: value = static_cast<int32_t>(word & 0xFFFFu); break;
    case TypeInt: value = static_cast<int32_t>(static_cast<int16_t>(word & 0xFFFFu)); break;
    case TypeLong: value = static_cast<int32_t>(word); break;
    case TypeReal: {
      float single;
      std::memcpy(&single, &word, sizeof single);
      value = static_cast<double>(single);
      break;
    }
    default: value = int32_t{0}; break;
  }
}

void VexelVariable::setValue(const VariantValue& newValue) { value = newValue; }

// Unlike setValue, this sets the modified flag as well.
void VexelVariable::changeValue(const VariantValue& newValue) {
  value = newValue;
  modified = true;
}

int AllocationTable::add(std::unique_ptr<VexelVariable> var) {
  m_items.push_back(std::move(var));
  // Returns the new entry's index, counted from 0.
  return static_cast<int>(m_items.size()) - 1;
}

int AllocationTable::count() const { return static_cast<int>(m_items.size()); }

VexelVariable* AllocationTable::items(int index) const {
  // An index out of range gives null.
  if (index < 0 || index >= count()) return nullptr;
  return m_items[static_cast<size_t>(index)].get();
}

void AllocationTable::clear() {
  while (!m_items.empty()) m_items.pop_back();
}

namespace {

// -1 doubles as the failure marker, so a count, offset or element size that reads as -1 is refused
// as malformed.
constexpr int32_t kConversionFailed = -1;

// A space and every control character count as blank. Bytes above 127 do not, since they compare
// as unsigned.
bool isBlank(char c) { return static_cast<unsigned char>(c) <= 32; }

std::string_view trimLeft(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && isBlank(s[i])) ++i;
  return s.substr(i);
}

std::string_view trimRight(std::string_view s) {
  size_t n = s.size();
  while (n > 0 && isBlank(s[n - 1])) --n;
  return s.substr(0, n);
}

// Takes the next column from the front of rest. Only a space ends a column; leading
// control characters are skipped, so tabs join columns instead of separating them.
std::string_view nextColumn(std::string_view& rest, int column) {
  rest = trimLeft(rest);
  std::string_view token;
  // Column 9, the description, takes all the rest, spaces included. Column 8 takes the rest only
  // when no space follows it. For columns 1 to 7, a missing space gives an empty token.
  if (column == 9) {
    token = trimRight(rest);
  } else if (const size_t space = rest.find(' '); space != std::string_view::npos) {
    token = trimRight(rest.substr(0, space));
  } else if (column == 8) {
    token = trimRight(rest);
  }
  // The token always starts the trimmed rest, so its first occurrence is at the front.
  rest.remove_prefix(token.size());
  return token;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Hex digits up to FFFFFFFF as a 32-bit word; nothing for anything else.
std::optional<uint32_t> hexWord(std::string_view s) {
  // Leading zeros are allowed because the check is on the value: "000000001" gives 1, while
  // "100000000" overflows and fails.
  if (s.empty()) return std::nullopt;
  uint64_t value = 0;
  for (char c : s) {
    const int digit = hexDigit(c);
    if (digit < 0) return std::nullopt;
    value = value * 16 + static_cast<uint64_t>(digit);
    if (value > 0xFFFFFFFFull) return std::nullopt;
  }
  return static_cast<uint32_t>(value);
}

// Column 1: bare hexadecimal read as two's complement; a "$" or "0x" of its own makes it
// malformed, and FFFFFFFF reads as the failure value.
int32_t parseAddress(std::string_view s) {
  const auto word = hexWord(s);
  return word ? static_cast<int32_t>(*word) : kConversionFailed;
}

// Columns 3 to 5: decimal with optional sign, or hexadecimal after "$", "x" or "0x".
int32_t parseInteger(std::string_view s) {
  bool negative = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return kConversionFailed;
  // A sign comes before the hex marker, so "-$10" gives -16 and "x1F" gives 31. "0x" alone leaves
  // no digits and fails.
  if (s[0] == '$' || s[0] == 'x' || s[0] == 'X' || (s.size() > 1 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X'))) {
    s.remove_prefix(s[0] == '0' ? 2 : 1);
    const auto word = hexWord(s);
    if (!word) return kConversionFailed;
    return static_cast<int32_t>(negative ? 0u - *word : *word);
  }
  // The decimal bound depends on the sign, so -2147483648 is accepted and 2147483648 is not.
  const uint64_t limit = negative ? 2147483648ull : 2147483647ull;
  uint64_t value = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return kConversionFailed;
    value = value * 10 + static_cast<uint64_t>(c - '0');
    if (value > limit) return kConversionFailed;
  }
  // Negating in unsigned arithmetic turns 2147483648 into -2147483648 without signed overflow.
  return static_cast<int32_t>(negative ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value));
}

// Only the ASCII letters of token are lowered, so the keyword must already be in lower case.
bool equalsLower(std::string_view token, std::string_view lowerKeyword) {
  if (token.size() != lowerKeyword.size()) return false;
  for (size_t i = 0; i < token.size(); ++i) {
    char c = token[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lowerKeyword[i]) return false;
  }
  return true;
}

AllocScope scopeOf(std::string_view token) {
  if (equalsLower(token, "global")) return ScopeGlobal;
  if (equalsLower(token, "local")) return ScopeLocal;
  if (equalsLower(token, "reg")) return ScopeReg;
  return ScopeNone;
}

AllocType typeOf(std::string_view token) {
  static constexpr std::string_view kKeywords[] = {"bit",       "word",       "int",        "long", "real",
                                                   "timer",     "counter",    "const",      "void", "timerbit",
                                                   "timerlong", "counterbit", "counterlong"};
  for (size_t i = 0; i < std::size(kKeywords); ++i)
    if (equalsLower(token, kKeywords[i])) return static_cast<AllocType>(i + 1);
  return TypeNone;
}

}  // namespace

bool AllocationTable::parseLine(std::string_view line) {
  std::string_view rest = line;

  const std::string_view addressText = nextColumn(rest, 1);
  // Blank lines and the two header lines are accepted and add nothing.
  if (addressText.empty() || addressText == ";CPU" || addressText == ";Addr") return true;
  const int32_t address = parseAddress(addressText);
  if (address == kConversionFailed) return false;

  // Column 2 is read only to move past it.
  nextColumn(rest, 2);

  const int32_t count = parseInteger(nextColumn(rest, 3));
  if (count == kConversionFailed) return false;
  const int32_t offset = parseInteger(nextColumn(rest, 4));
  if (offset == kConversionFailed) return false;
  const int32_t elementSize = parseInteger(nextColumn(rest, 5));
  if (elementSize == kConversionFailed) return false;

  const AllocScope scope = scopeOf(nextColumn(rest, 6));
  if (scope == ScopeNone) return false;
  const AllocType varType = typeOf(nextColumn(rest, 7));
  if (varType == TypeNone) return false;

  const std::string_view name = nextColumn(rest, 8);
  if (name.empty()) return false;
  const std::string_view description = nextColumn(rest, 9);

  // Every line is validated in full, but only global, non-constant variables enter the table. The
  // rest parse and are dropped.
  if (scope == ScopeGlobal && varType != TypeConst)
    add(std::make_unique<VexelVariable>(std::string(name), address, elementSize, count, offset, scope, varType,
                                        std::string(description)));
  return true;
}

namespace {

// Parsing starts at the ";CPU Vexel-2 " line, or at once for NAD -1. False for a malformed line.
bool loadLine(AllocationTable& list, std::string_view line, int32_t nad, bool& started) {
  // Until the marker line is seen, lines are accepted unread. The marker line itself is then
  // parsed, and its first column ";CPU" makes parseLine accept it.
  if (!started && (nad == -1 || line.find(";CPU Vexel-2 ") != std::string_view::npos)) started = true;
  return !started || list.parseLine(line);
}

Failure parseError(size_t lineNumber) {
  return Failure{"Error parsing ALC data on line " + std::to_string(lineNumber)};
}

// Visits the lines of the text, split at CR LF, CR or LF; a NUL character ends the text.
// The walk stops at the first line the visitor returns false for.
template <typename Visit>
void forEachAllocationLine(std::string_view text, Visit&& visit) {
  // Anything after a NUL is ignored.
  if (const size_t nul = text.find('\0'); nul != std::string_view::npos) text = text.substr(0, nul);
  size_t start = 0;
  while (start < text.size()) {
    size_t end = start;
    while (end < text.size() && text[end] != '\r' && text[end] != '\n') ++end;
    if (!visit(text.substr(start, end - start))) return;
    // CR LF counts as one break, so "a\r\nb\rc\n" gives "a", "b" and "c". A final break adds no
    // empty line, while an empty line inside the text is visited.
    if (end < text.size()) end += (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ? 2 : 1;
    start = end;
  }
}

}  // namespace

Result<> AllocationTable::loadFromLines(const std::vector<std::string>& lines, int32_t nad) {
  bool started = false;
  for (size_t i = 0; i < lines.size(); ++i)
    if (!loadLine(*this, lines[i], nad, started)) return parseError(i);
  return {};
}

Result<> AllocationTable::loadFromText(std::string_view text, int32_t nad) {
  bool started = false;
  size_t number = 0;
  std::optional<size_t> badLine;
  forEachAllocationLine(text, [&](std::string_view line) {
    // number counts from 0 and stops at the bad line, since the visitor then returns false.
    if (!loadLine(*this, line, nad, started)) badLine = number;
    ++number;
    return !badLine;
  });
  if (badLine) return parseError(*badLine);
  return {};
}

std::vector<std::string> splitAllocationLines(std::string_view text) {
  std::vector<std::string> lines;
  forEachAllocationLine(text, [&](std::string_view line) {
    // Keeps every line, blank ones and those before the marker too, without parsing any.
    lines.emplace_back(line);
    return true;
  });
  return lines;
}
