// The value cycle's pure parts: reading and writing the bound variables, the
// preferences kept in controller variables, the commands' arithmetic, which
// command buttons apply, and the whole degrees of the tray icon.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "base/result.h"
#include "data/allocationtable.h"

class Communicator;
class GadgetVariables;

// Reads every bound variable in one transfer. A variable changed locally meanwhile
// keeps its local value until it has been written. When the transfer fails, no local
// value changes.
Result<> readBoundValues(Communicator& link, GadgetVariables& gadgets);
// Writes the variables changed locally. Their marks are cleared before the write and
// whatever its outcome: a failed write is replaced by the controller's value at the
// next read.
Result<> writePendingValues(Communicator& link, GadgetVariables& gadgets);

// The four preferences that live in controller variables. Times in seconds.
struct Preferences {
  int32_t presenceTime = 15;
  int32_t maxFanTime = 15;
  int32_t fanSpeedLimit = 3;
  bool bioOffsetEnable = true;
};
// Controller to gadget: takes each bound preference whose value differs.
void readControllerSettings(const GadgetVariables& gadgets, Preferences& preferences);
// Gadget to controller: the positions whose bound value differs, with the value to write.
std::vector<std::pair<int, int32_t>> preferencesToWrite(const GadgetVariables& gadgets, const Preferences& preferences);

// The set-point moved by delta tenths; the gadget sets no limits, but a controller
// value at the end of the 32-bit range must not overflow.
int32_t steppedSetpoint(const VariantValue& value, int delta);
// A toggle: 1 from 0, otherwise 0.
int32_t toggledValue(const VariantValue& value);

// The user's commands, in the fixed order of the window's buttons.
enum class Command { RaiseSetpoint, LowerSetpoint, FanMax, Power, Light0, Light1, Light2, Light3 };
constexpr size_t kCommandCount = 8;
constexpr Command kLightCommands[] = {Command::Light0, Command::Light1, Command::Light2, Command::Light3};

// Which commands are enabled.
struct CommandStates {
  std::array<bool, kCommandCount> enabled{};

  bool operator[](Command command) const { return enabled[static_cast<size_t>(command)]; }
  bool operator==(const CommandStates&) const = default;
};
constexpr CommandStates kAllCommands = {true, true, true, true, true, true, true, true};
constexpr CommandStates kNoCommands = {};
constexpr CommandStates kPowerOnly = {false, false, false, true, false, false, false, false};
// Each command whose variable is bound; lowering follows raising.
CommandStates boundCommandStates(const GadgetVariables& gadgets);

// The gadget variable a toggle command changes; -1 for the set-point steps.
int toggledPosition(Command command);

// The room counts as off only when room_enable is bound and not above 0.
bool roomIsOff(const GadgetVariables& gadgets);

// The room temperature in whole degrees, halves to even, into trayTemperature. False,
// leaving it alone, when room_temperature is unbound or its whole degrees are already shown.
bool trayTemperatureStep(const GadgetVariables& gadgets, int32_t& trayTemperature);
