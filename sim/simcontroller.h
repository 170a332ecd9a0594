// What the controller does with one accepted request: the command set over
// code memory and variable memory.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "sim/simframe.h"
#include "sim/simvariables.h"

namespace vexelsim {

enum Command : uint8_t {
  Ping = 16,
  ReadStatus = 17,
  ReadBlock = 33,
  WriteBlock = 50,
  ReadValues = 51,
  WriteValues = 52,
};

struct ControllerState {
  std::vector<uint8_t> code;  // code memory from address 0; beyond its end reads as 0
  VariableMemory vars;
  uint8_t statusFlag = 1;
  uint8_t runState = 2;
};

struct ValueWrite {
  uint16_t address;
  int width;
};

// Reply data, or nothing when the request is malformed or unknown (no reply).
// Variable writes are listed in `writes`, in request order.
std::optional<std::vector<uint8_t>> handleCommand(ControllerState& state, const Request& request,
                                                  std::vector<ValueWrite>& writes);

void writeCodeMemory(std::vector<uint8_t>& code, uint32_t address, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> readCodeMemory(const std::vector<uint8_t>& code, uint32_t address, uint32_t size);

}  // namespace vexelsim
