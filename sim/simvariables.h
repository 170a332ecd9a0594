// The controller's variable memory: laid out by the allocation text's
// addresses, element sizes and types, read and written byte-wise by address.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vexelsim {

enum class VarType : uint8_t {
  None,
  Bit,
  Word,
  Int,
  Long,
  Real,
  Timer,
  Counter,
  Const,
  Void,
  TimerBit,
  TimerLong,
  CounterBit,
  CounterLong
};

VarType varTypeFromKeyword(const std::string& keyword);
// bytes a value of this type takes on the wire; 0 for types that are not transferred.
int wireSize(VarType type);

struct AllocEntry {
  uint32_t address = 0;
  int32_t count = 1;
  int32_t offset = 0;
  int32_t elementSize = 0;
  std::string scope;
  VarType type = VarType::None;
  std::string name;
  // Element address as the wire carries it (16 bits).
  uint16_t elementAddress(int index) const;
  bool hasElement(int index) const;
};

// Every line with at least eight readable columns becomes an entry, whatever its
// scope: locals and registers occupy memory too. Other lines are comments to us.
std::vector<AllocEntry> parseAllocText(const std::string& text);

class VariableMemory {
 public:
  static constexpr size_t kSize = 0x10000;

  VariableMemory() = default;
  explicit VariableMemory(std::vector<AllocEntry> entries);

  // Little-endian value of `width` bytes; addresses wrap at 64 KiB like the wire's.
  uint32_t read(uint16_t address, int width) const;
  void write(uint16_t address, uint32_t value, int width);

  const AllocEntry* find(const std::string& name) const;  // the last entry of that name
  // The transferable variable element that starts at this address, if any.
  std::optional<std::pair<const AllocEntry*, int>> elementAt(uint16_t address) const;

  // Values by name; index -1 or 0 for a plain variable.
  std::optional<double> get(const std::string& name, int index) const;
  bool set(const std::string& name, int index, double value);
  std::optional<double> get(const AllocEntry& entry, int index) const;
  bool set(const AllocEntry& entry, int index, double value);

  const std::vector<AllocEntry>& entries() const { return m_entries; }

 private:
  std::vector<AllocEntry> m_entries;
  std::array<uint8_t, kSize> m_bytes{};
};

}  // namespace vexelsim
