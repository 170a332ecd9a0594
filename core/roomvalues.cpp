/*
 * Holds the value cycle's stateless helpers, each working on a GadgetVariables table passed in:
 * two transfers that read and write the bound variables through a Communicator, the comparison of
 * four preferences with the controller's values, the commands' arithmetic, and the mapping from
 * commands to variable positions. Callers own all state; these functions change only what they are
 * handed, such as a variable's value and its modified mark, or a Preferences or a tray temperature
 * passed by reference.
 */
#include "core/roomvalues.h"

#include <limits>
#include <memory>

#include "data/gadgetvariables.h"
#include "link/communicator.h"

// The copies go into a table of their own, so no gadget variable changes unless the whole transfer
// succeeds.
Result<> readBoundValues(Communicator& link, GadgetVariables& gadgets) {
  AllocationTable copies;
  for (int i = 0; i < gadgets.count(); ++i) {
    const GadgetVariable* gadget = gadgets.items(i);
    if (!gadget || !gadget->variable) continue;
    auto copy = std::make_unique<VexelVariable>();
    copy->assign(gadget->variable);
    copies.add(std::move(copy));
  }
  if (Result<> read = link.readVariables(&copies); !read) return read;
  // next walks the copies in the order they were added; the second loop skips exactly the entries
  // the first one skipped, so the n-th copy pairs with the n-th bound gadget, and the name check
  // guards that pairing.
  int next = 0;
  for (int i = 0; i < gadgets.count(); ++i) {
    const GadgetVariable* gadget = gadgets.items(i);
    if (!gadget || !gadget->variable) continue;
    const VexelVariable* copy = copies.items(next++);
    if (copy && copy->name == gadget->variable->name && !gadget->variable->modified)
      gadget->variable->setValue(copy->value);
  }
  return {};
}

Result<> writePendingValues(Communicator& link, GadgetVariables& gadgets) {
  AllocationTable changes;
  for (int i = 0; i < gadgets.count(); ++i) {
    const GadgetVariable* gadget = gadgets.items(i);
    if (!gadget || !gadget->variable || !gadget->variable->modified) continue;
    auto copy = std::make_unique<VexelVariable>();
    copy->assign(gadget->variable);
    changes.add(std::move(copy));
    gadget->variable->modified = false;
  }
  return link.writeVariables(&changes);
}

namespace {

// The controller's value of a preference, when bound and different from the gadget's.
const VexelVariable* differing(const GadgetVariables& gadgets, int position, int32_t field) {
  const VexelVariable* var = boundVariable(gadgets, position);
  // Compared as doubles, so a controller value of 15.0 matches a field of 15; an unbound position
  // never counts as differing.
  if (!var || variantToDouble(var->value) == static_cast<double>(field)) return nullptr;
  return var;
}

}  // namespace

void readControllerSettings(const GadgetVariables& gadgets, Preferences& preferences) {
  if (const VexelVariable* var = differing(gadgets, VarRoomPresenceTimerPt, preferences.presenceTime))
    preferences.presenceTime = variantToInt(var->value);
  if (const VexelVariable* var = differing(gadgets, VarFcMaxTimerPt, preferences.maxFanTime))
    preferences.maxFanTime = variantToInt(var->value);
  if (const VexelVariable* var = differing(gadgets, VarFcLimit, preferences.fanSpeedLimit))
    preferences.fanSpeedLimit = variantToInt(var->value);
  if (const VexelVariable* var = differing(gadgets, VarBioEnable, preferences.bioOffsetEnable ? 1 : 0))
    preferences.bioOffsetEnable = variantToDouble(var->value) > 0;
}

std::vector<std::pair<int, int32_t>> preferencesToWrite(const GadgetVariables& gadgets,
                                                        const Preferences& preferences) {
  std::vector<std::pair<int, int32_t>> writes;
  const std::pair<int, int32_t> fields[] = {
      {VarRoomPresenceTimerPt, preferences.presenceTime},
      {VarFcMaxTimerPt, preferences.maxFanTime},
      {VarFcLimit, preferences.fanSpeedLimit},
      {VarBioEnable, preferences.bioOffsetEnable ? 1 : 0},
  };
  for (const auto& [position, field] : fields)
    if (differing(gadgets, position, field)) writes.emplace_back(position, field);
  return writes;
}

int32_t steppedSetpoint(const VariantValue& value, int delta) {
  // Widened to 64 bits before adding, then clamped: 2147483647 plus 5 stays 2147483647.
  const int64_t stepped = int64_t{variantToInt(value)} + delta;
  const int64_t low = std::numeric_limits<int32_t>::min();
  const int64_t high = std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(stepped < low ? low : stepped > high ? high : stepped);
}

// Any nonzero value, 2 or -1 as well, toggles to 0.
int32_t toggledValue(const VariantValue& value) { return variantToDouble(value) == 0.0 ? 1 : 0; }

CommandStates boundCommandStates(const GadgetVariables& gadgets) {
  const auto bound = [&gadgets](int position) { return boundVariable(gadgets, position) != nullptr; };
  const bool setpoint = bound(VarRoomSetpoint);
  return {setpoint,
          setpoint,
          bound(VarFcMax),
          bound(VarRoomEnable),
          bound(VarRoomLight0),
          bound(VarRoomLight1),
          bound(VarRoomLight2),
          bound(VarRoomLight3)};
}

int toggledPosition(Command command) {
  switch (command) {
    case Command::RaiseSetpoint:
    case Command::LowerSetpoint: return -1;
    case Command::FanMax: return VarFcMax;
    case Command::Power: return VarRoomEnable;
    case Command::Light0: return VarRoomLight0;
    case Command::Light1: return VarRoomLight1;
    case Command::Light2: return VarRoomLight2;
    case Command::Light3: return VarRoomLight3;
  }
  // Reached only for a value outside the enumerators, which also gets -1.
  return -1;
}

bool roomIsOff(const GadgetVariables& gadgets) {
  const VexelVariable* enable = boundVariable(gadgets, VarRoomEnable);
  return enable != nullptr && variantToInt(enable->value) <= 0;
}

bool trayTemperatureStep(const GadgetVariables& gadgets, int32_t& trayTemperature) {
  const VexelVariable* var = boundVariable(gadgets, VarRoomTemperature);
  if (var == nullptr) return false;
  // The variable holds tenths: 215 gives 21.5 and rounds to 22, and 225 gives 22.5, which also
  // rounds to 22.
  const int32_t degrees = roundHalfEven(variantToInt(var->value) / 10.0);
  if (degrees == trayTemperature) return false;
  trayTemperature = degrees;
  return true;
}
