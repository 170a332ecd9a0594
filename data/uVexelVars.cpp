/*
 * Parses the controller's allocation text into a list of owned variable records and converts their
 * values to and from 32-bit controller words. ForEachAllocationLine splits the text, LoadLine
 * holds off parsing until the CPU header line, and ParseLine cuts each line into nine columns,
 * keeping only global, non-constant entries. GetRawValue and SetRawValue pack the
 * integer-or-double value by VarType, and ElementAddress combines Address, Offset and the Index a
 * gadget binding writes.
 */
#include "uVexelVars.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

// Ties go to the even integer: 2.5 gives 2, 3.5 gives 4, and -2.5 gives -2 (floor -3, fraction
// 0.5, odd floor so +1). NaN gives 0, and values beyond the int32 range clamp to its ends.
int32_t RoundHalfEven(double value) {
  if (std::isnan(value)) return 0;
  double whole = std::floor(value);
  const double fraction = value - whole;
  if (fraction > 0.5 || (fraction == 0.5 && std::fmod(whole, 2.0) != 0.0)) whole += 1.0;
  if (whole >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (whole <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(whole);
}

int32_t VariantToInt(const TVariantValue& value) {
  if (const auto* i = std::get_if<int32_t>(&value)) return *i;
  return RoundHalfEven(std::get<double>(value));
}

double VariantToDouble(const TVariantValue& value) {
  if (const auto* i = std::get_if<int32_t>(&value)) return *i;
  return std::get<double>(value);
}

TVexelVar::TVexelVar(std::string name, int32_t address, int32_t elementSize, int32_t count,
                     int32_t offset, TAllocScope scope, TAllocType varType,
                     std::string description, TVariantValue value)
    : Address(address),
      ElementSize(elementSize),
      Count(count),
      Offset(offset),
      Scope(scope),
      VarType(varType),
      Name(std::move(name)),
      Description(std::move(description)),
      Value(value) {}

void TVexelVar::Assign(const TVexelVar* source) {
  if (source && source != this) *this = *source;
}

bool TVexelVar::IsArray() const { return Count > 1; }

// For arrays, the Index set by a gadget binding picks the element: Address 0x100, Offset 4, Index
// 2 and ElementSize 4 give 0x10C. With Count 1 or less, Index is ignored.
int32_t TVexelVar::ElementAddress() const {
  // Controller addresses wrap like the controller's own 32-bit arithmetic.
  uint32_t address = static_cast<uint32_t>(Address) + static_cast<uint32_t>(Offset);
  if (IsArray()) address += static_cast<uint32_t>(Index) * static_cast<uint32_t>(ElementSize);
  return static_cast<int32_t>(address);
}

// Packs the value by type. Bit keeps the low 8 bits and word the low 16. Int sign-extends the low
// 16, so -2 gives 0xFFFFFFFE. Long is the full 32 bits, and real is the IEEE single bit pattern
// (1.0 gives 0x3F800000). Every other type gives 0.
uint32_t TVexelVar::GetRawValue() const {
  switch (VarType) {
    case atBit:
      return static_cast<uint32_t>(VariantToInt(Value)) & 0xFFu;
    case atWord:
      return static_cast<uint32_t>(VariantToInt(Value)) & 0xFFFFu;
    case atInt:
      return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(VariantToInt(Value))));
    case atLong:
      return static_cast<uint32_t>(VariantToInt(Value));
    case atReal: {
      const float single = static_cast<float>(VariantToDouble(Value));
      uint32_t bits;
      std::memcpy(&bits, &single, sizeof bits);
      return bits;
    }
    default:
      return 0;
  }
}

// Inverse of GetRawValue: int reads the low 16 bits as signed, so 0xFFFE becomes -2, and real
// leaves a double in Value; unlisted types reset to integer 0.
void TVexelVar::SetRawValue(uint32_t word) {
  switch (VarType) {
    case atBit:
      Value = static_cast<int32_t>(word & 0xFFu);
      break;
    case atWord:
      Value = static_cast<int32_t>(word & 0xFFFFu);
      break;
    case atInt:
      Value = static_cast<int32_t>(static_cast<int16_t>(word & 0xFFFFu));
      break;
    case atLong:
      Value = static_cast<int32_t>(word);
      break;
    case atReal: {
      float single;
      std::memcpy(&single, &word, sizeof single);
      Value = static_cast<double>(single);
      break;
    }
    default:
      Value = int32_t{0};
      break;
  }
}

void TVexelVar::SetValue(const TVariantValue& value) { Value = value; }

// Only this setter marks the variable Modified; SetValue replaces the value without it.
void TVexelVar::ChangeValue(const TVariantValue& value) {
  Value = value;
  Modified = true;
}

int TVexelVarList::Add(std::unique_ptr<TVexelVar> var) {
  FItems.push_back(std::move(var));
  return static_cast<int>(FItems.size()) - 1;
}

int TVexelVarList::Count() const { return static_cast<int>(FItems.size()); }

TVexelVar* TVexelVarList::Items(int index) const {
  if (index < 0 || index >= Count()) return nullptr;
  return FItems[static_cast<size_t>(index)].get();
}

void TVexelVarList::Clear() {
  while (!FItems.empty()) FItems.pop_back();
}

namespace {

constexpr int32_t kConversionFailed = -1;

bool IsBlank(char c) { return static_cast<unsigned char>(c) <= 32; }

std::string_view TrimLeft(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && IsBlank(s[i])) ++i;
  return s.substr(i);
}

std::string_view TrimRight(std::string_view s) {
  size_t n = s.size();
  while (n > 0 && IsBlank(s[n - 1])) --n;
  return s.substr(0, n);
}

// Takes the next column from the front of rest. Only a space ends a column; leading
// control characters are skipped, so tabs join columns instead of separating them.
std::string_view NextColumn(std::string_view& rest, int column) {
  rest = TrimLeft(rest);
  std::string_view token;
  // Column 9 takes everything left, so a description may contain spaces. Column 8 may end the line
  // without a following space. Any earlier column without one yields an empty token, which its
  // parser rejects.
  if (column == 9) {
    token = TrimRight(rest);
  } else if (const size_t space = rest.find(' '); space != std::string_view::npos) {
    token = TrimRight(rest.substr(0, space));
  } else if (column == 8) {
    token = TrimRight(rest);
  }
  // The token always starts the trimmed rest, so its first occurrence is at the front.
  rest.remove_prefix(token.size());
  return token;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Hex digits up to FFFFFFFF as a 32-bit word; nothing for anything else.
std::optional<uint32_t> HexWord(std::string_view s) {
  // Overflow is checked after each digit, so nine significant digits fail while leading zeros such
  // as 000000001 still pass.
  if (s.empty()) return std::nullopt;
  uint64_t value = 0;
  for (char c : s) {
    const int digit = HexDigit(c);
    if (digit < 0) return std::nullopt;
    value = value * 16 + static_cast<uint64_t>(digit);
    if (value > 0xFFFFFFFFull) return std::nullopt;
  }
  return static_cast<uint32_t>(value);
}

// Column 1: bare hexadecimal read as two's complement; a "$" or "0x" of its own makes it
// malformed, and FFFFFFFF reads as the failure value.
int32_t ParseAddress(std::string_view s) {
  const auto word = HexWord(s);
  return word ? static_cast<int32_t>(*word) : kConversionFailed;
}

// Columns 3 to 5: decimal with optional sign, or hexadecimal after "$", "x" or "0x".
int32_t ParseInteger(std::string_view s) {
  bool negative = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return kConversionFailed;
  // A sign may precede the hex prefix: -$10 gives -16 by negating the 32-bit word.
  if (s[0] == '$' || s[0] == 'x' || s[0] == 'X' ||
      (s.size() > 1 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X'))) {
    s.remove_prefix(s[0] == '0' ? 2 : 1);
    const auto word = HexWord(s);
    if (!word) return kConversionFailed;
    return static_cast<int32_t>(negative ? 0u - *word : *word);
  }
  // The limit allows -2147483648 but only 2147483647 for unsigned or plus-signed input; anything
  // larger fails instead of wrapping.
  const uint64_t limit = negative ? 2147483648ull : 2147483647ull;
  uint64_t value = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return kConversionFailed;
    value = value * 10 + static_cast<uint64_t>(c - '0');
    if (value > limit) return kConversionFailed;
  }
  return static_cast<int32_t>(negative ? 0u - static_cast<uint32_t>(value)
                                       : static_cast<uint32_t>(value));
}

// Only the token is folded to lower case, so keywords must be passed in lower case.
bool EqualsLower(std::string_view token, std::string_view lowerKeyword) {
  if (token.size() != lowerKeyword.size()) return false;
  for (size_t i = 0; i < token.size(); ++i) {
    char c = token[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lowerKeyword[i]) return false;
  }
  return true;
}

TAllocScope ScopeOf(std::string_view token) {
  if (EqualsLower(token, "global")) return asGlobal;
  if (EqualsLower(token, "local")) return asLocal;
  if (EqualsLower(token, "reg")) return asReg;
  return asNone;
}

TAllocType TypeOf(std::string_view token) {
  static constexpr std::string_view kKeywords[] = {
      "bit",  "word",     "int",      "long",      "real",       "timer",      "counter",
      "const", "void",    "timerbit", "timerlong", "counterbit", "counterlong"};
  // The enum value is the keyword's position plus one, so this list must keep the enum's order.
  for (size_t i = 0; i < std::size(kKeywords); ++i)
    if (EqualsLower(token, kKeywords[i])) return static_cast<TAllocType>(i + 1);
  return atNone;
}

}  // namespace

bool TVexelVarList::ParseLine(std::string_view line) {
  std::string_view rest = line;

  const std::string_view addressText = NextColumn(rest, 1);
  // Blank lines and header lines whose first column is ;CPU or ;Addr are accepted without adding
  // anything.
  if (addressText.empty() || addressText == ";CPU" || addressText == ";Addr") return true;
  const int32_t address = ParseAddress(addressText);
  if (address == kConversionFailed) return false;

  // Column 2 is read only to move past it.
  NextColumn(rest, 2);

  // Columns come as count, offset and element size, while the constructor takes element size
  // before count.
  const int32_t count = ParseInteger(NextColumn(rest, 3));
  if (count == kConversionFailed) return false;
  const int32_t offset = ParseInteger(NextColumn(rest, 4));
  if (offset == kConversionFailed) return false;
  const int32_t elementSize = ParseInteger(NextColumn(rest, 5));
  if (elementSize == kConversionFailed) return false;

  const TAllocScope scope = ScopeOf(NextColumn(rest, 6));
  if (scope == asNone) return false;
  const TAllocType varType = TypeOf(NextColumn(rest, 7));
  if (varType == atNone) return false;

  const std::string_view name = NextColumn(rest, 8);
  if (name.empty()) return false;
  const std::string_view description = NextColumn(rest, 9);

  // Lines of other scopes or of constant type must still parse, but only global non-constant ones
  // are stored.
  if (scope == asGlobal && varType != atConst)
    Add(std::make_unique<TVexelVar>(std::string(name), address, elementSize, count, offset, scope,
                                    varType, std::string(description)));
  return true;
}

namespace {

// Parsing starts at the ";CPU Vexel-2 " line, or at once for NAD -1.
void LoadLine(TVexelVarList& list, std::string_view line, size_t number, int32_t nad, bool& started) {
  // The started flag persists across lines, so lines before the header go unparsed. A header line
  // that starts with ;CPU is then parsed and accepted by ParseLine.
  if (!started && (nad == -1 || line.find(";CPU Vexel-2 ") != std::string_view::npos)) started = true;
  // Line numbers count from 0 across all lines, including those skipped before the header.
  if (started && !list.ParseLine(line))
    throw std::runtime_error("Error parsing ALC data on line " + std::to_string(number));
}

// Visits the lines of the text, split at CR LF, CR or LF; a NUL character ends the text.
template <typename Visit>
void ForEachAllocationLine(std::string_view text, Visit&& visit) {
  if (const size_t nul = text.find('\0'); nul != std::string_view::npos) text = text.substr(0, nul);
  size_t start = 0;
  while (start < text.size()) {
    size_t end = start;
    while (end < text.size() && text[end] != '\r' && text[end] != '\n') ++end;
    visit(text.substr(start, end - start));
    // A CR directly followed by LF counts as one break. A break at the very end yields no trailing
    // empty line, so "a", LF, LF visits "a" and one empty line.
    if (end < text.size()) end += (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ? 2 : 1;
    start = end;
  }
}

}  // namespace

void TVexelVarList::LoadFromLines(const std::vector<std::string>& lines, int32_t nad) {
  bool started = false;
  for (size_t i = 0; i < lines.size(); ++i) LoadLine(*this, lines[i], i, nad, started);
}

void TVexelVarList::LoadFromText(std::string_view text, int32_t nad) {
  bool started = false;
  size_t number = 0;
  // number advances once per visited line, giving the same numbering as LoadFromLines over
  // SplitAllocationLines of the same text.
  ForEachAllocationLine(text, [&](std::string_view line) { LoadLine(*this, line, number++, nad, started); });
}

std::vector<std::string> SplitAllocationLines(std::string_view text) {
  std::vector<std::string> lines;
  ForEachAllocationLine(text, [&](std::string_view line) { lines.emplace_back(line); });
  return lines;
}
