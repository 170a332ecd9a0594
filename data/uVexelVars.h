// Allocation table of the controller program: one TVexelVar per global,
// non-constant variable, parsed from the allocation text.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

enum TAllocScope : uint8_t { asNone = 0, asGlobal = 1, asLocal = 2, asReg = 3 };

enum TAllocType : uint8_t {
  atNone = 0,
  atBit = 1,
  atWord = 2,
  atInt = 3,
  atLong = 4,
  atReal = 5,
  atTimer = 6,
  atCounter = 7,
  atConst = 8,
  atVoid = 9,
  atTimerBit = 10,
  atTimerLong = 11,
  atCounterBit = 12,
  atCounterLong = 13,
};

// A variable's value: an integer or a floating value, as read from the wire.
using TVariantValue = std::variant<int32_t, double>;

// Nearest integer, halves to the even neighbour (the program's one rounding rule).
int32_t RoundHalfEven(double value);
// Integer view of a value: reals are rounded with RoundHalfEven and saturate at the int32 range.
int32_t VariantToInt(const TVariantValue& value);
double VariantToDouble(const TVariantValue& value);

class TVexelVar {
 public:
  int32_t Address = 0;
  int32_t ElementSize = 0;
  int32_t Count = 0;
  int32_t Offset = 0;
  TAllocScope Scope = asNone;
  TAllocType VarType = atNone;
  std::string Name;
  std::string Description;
  TVariantValue Value = int32_t{0};
  int32_t Index = 0;
  bool Modified = false;

  TVexelVar() = default;
  TVexelVar(std::string name, int32_t address, int32_t elementSize, int32_t count, int32_t offset,
            TAllocScope scope, TAllocType varType, std::string description,
            TVariantValue value = int32_t{0});

  void Assign(const TVexelVar* source);
  bool IsArray() const;
  int32_t ElementAddress() const;
  uint32_t GetRawValue() const;
  void SetRawValue(uint32_t word);
  void SetValue(const TVariantValue& value);
  void ChangeValue(const TVariantValue& value);
};

class TVexelVarList {
 public:
  int Add(std::unique_ptr<TVexelVar> var);
  int Count() const;
  TVexelVar* Items(int index) const;
  void Clear();
  bool ParseLine(std::string_view line);
  // Throws std::runtime_error("Error parsing ALC data on line <n>") on the first malformed line.
  void LoadFromLines(const std::vector<std::string>& lines, int32_t nad);
  // The same over the lines of a whole text, one at a time: a text of nothing but line
  // breaks would otherwise cost a string per byte, some fifty times its own size.
  void LoadFromText(std::string_view text, int32_t nad);

 private:
  std::vector<std::unique_ptr<TVexelVar>> FItems;
};

// Splits the allocation text at CR LF, CR or LF; a NUL character ends the text.
std::vector<std::string> SplitAllocationLines(std::string_view text);
