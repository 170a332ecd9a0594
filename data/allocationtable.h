// Allocation table of the controller program: one VexelVariable per global,
// non-constant variable, parsed from the allocation text.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/result.h"

enum AllocScope : uint8_t { ScopeNone = 0, ScopeGlobal = 1, ScopeLocal = 2, ScopeReg = 3 };

enum AllocType : uint8_t {
  TypeNone = 0,
  TypeBit = 1,
  TypeWord = 2,
  TypeInt = 3,
  TypeLong = 4,
  TypeReal = 5,
  TypeTimer = 6,
  TypeCounter = 7,
  TypeConst = 8,
  TypeVoid = 9,
  TypeTimerBit = 10,
  TypeTimerLong = 11,
  TypeCounterBit = 12,
  TypeCounterLong = 13,
};

// A variable's value: an integer or a floating value, as read from the wire.
using VariantValue = std::variant<int32_t, double>;

// Nearest integer, halves to the even neighbour (the program's one rounding rule).
int32_t roundHalfEven(double value);
// Integer view of a value: reals are rounded with RoundHalfEven and saturate at the int32 range.
int32_t variantToInt(const VariantValue& value);
double variantToDouble(const VariantValue& value);

struct VexelVariable {
  int32_t address = 0;
  int32_t elementSize = 0;
  int32_t count = 0;
  int32_t offset = 0;
  AllocScope scope = ScopeNone;
  AllocType varType = TypeNone;
  std::string name;
  std::string description;
  VariantValue value = int32_t{0};
  int32_t index = 0;
  bool modified = false;

  VexelVariable() = default;
  VexelVariable(std::string name, int32_t address, int32_t elementSize, int32_t count, int32_t offset, AllocScope scope,
                AllocType type, std::string description, VariantValue value = int32_t{0});

  void assign(const VexelVariable* source);
  bool isArray() const;
  int32_t elementAddress() const;
  uint32_t getRawValue() const;
  void setRawValue(uint32_t word);
  void setValue(const VariantValue& newValue);
  void changeValue(const VariantValue& newValue);
};

class AllocationTable {
 public:
  int add(std::unique_ptr<VexelVariable> var);
  int count() const;
  VexelVariable* items(int index) const;
  void clear();
  bool parseLine(std::string_view line);
  // Stops at the first malformed line with "Error parsing ALC data on line <n>" (counted
  // from 0), the entries before it kept.
  Result<> loadFromLines(const std::vector<std::string>& lines, int32_t nad);
  // The same over the lines of a whole text, one at a time: a text of nothing but line
  // breaks would otherwise cost a string per byte, some fifty times its own size.
  Result<> loadFromText(std::string_view text, int32_t nad);

 private:
  std::vector<std::unique_ptr<VexelVariable>> m_items;
};

// Splits the allocation text at CR LF, CR or LF; a NUL character ends the text.
std::vector<std::string> splitAllocationLines(std::string_view text);
