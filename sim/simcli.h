// The vexelsim program's command line, values files and text forms of values.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "sim/vexelsim.h"

namespace vexelsim {

struct CliSettings {
  Options options;
  Faults faults;
  std::string allocFile;
  std::string valuesFile;
  bool verbose = false;
  bool help = false;
};

bool parseCommandLine(int argc, const char* const* argv, CliSettings& settings, std::string& error);
std::string helpText();

struct VariableRef {
  std::string name;
  int index = -1;
};
// "name" or "name[index]".
std::optional<VariableRef> parseVariableRef(const std::string& text);
// Decimal, or hexadecimal with 0x.
std::optional<uint32_t> parseUnsigned(const std::string& text);
std::string formatValue(double value);
// "room_setpoint[0]=220", "daymin=480", or "0x01A4=7" when no variable starts there.
std::string describeWrite(const VariableWrite& write);

// Lines "name[index]=value" or "name=value"; blank lines and lines starting with # are skipped.
bool applyValues(Simulator& sim, const std::string& text, std::string& error);

}  // namespace vexelsim
