#include "core/roomvalues.h"

#include <limits>
#include <memory>

#include "link/communicator.h"
#include "data/gadgetvariables.h"

Result<> readBoundValues(Communicator& link, GadgetVariables& gadgets) {
  AllocationTable copies;
  for (int i = 0; i < gadgets.count(); ++i) {
    const GadgetVariable* gadget = gadgets.items(i);
    if (!gadget || !gadget->m_variable) continue;
    auto copy = std::make_unique<VexelVariable>();
    copy->assign(gadget->m_variable);
    copies.add(std::move(copy));
  }
  if (Result<> read = link.readVariables(&copies); !read) return read;
  int next = 0;
  for (int i = 0; i < gadgets.count(); ++i) {
    const GadgetVariable* gadget = gadgets.items(i);
    if (!gadget || !gadget->m_variable) continue;
    const VexelVariable* copy = copies.items(next++);
    if (copy && copy->m_name == gadget->m_variable->m_name && !gadget->m_variable->m_modified)
      gadget->m_variable->setValue(copy->m_value);
  }
  return {};
}

Result<> writePendingValues(Communicator& link, GadgetVariables& gadgets) {
  AllocationTable changes;
  for (int i = 0; i < gadgets.count(); ++i) {
    const GadgetVariable* gadget = gadgets.items(i);
    if (!gadget || !gadget->m_variable || !gadget->m_variable->m_modified) continue;
    auto copy = std::make_unique<VexelVariable>();
    copy->assign(gadget->m_variable);
    changes.add(std::move(copy));
    gadget->m_variable->m_modified = false;
  }
  return link.writeVariables(&changes);
}

namespace {

// The controller's value of a preference, when bound and different from the gadget's.
const VexelVariable* differing(const GadgetVariables& gadgets, int position, int32_t field) {
  const VexelVariable* var = boundVariable(gadgets, position);
  if (!var || variantToDouble(var->m_value) == static_cast<double>(field)) return nullptr;
  return var;
}

}  // namespace

void readControllerSettings(const GadgetVariables& gadgets, Preferences& preferences) {
  if (const VexelVariable* var = differing(gadgets, gvRoomPresenceTimerPt, preferences.presenceTime))
    preferences.presenceTime = variantToInt(var->m_value);
  if (const VexelVariable* var = differing(gadgets, gvFcMaxTimerPt, preferences.maxFanTime))
    preferences.maxFanTime = variantToInt(var->m_value);
  if (const VexelVariable* var = differing(gadgets, gvFcLimit, preferences.fanSpeedLimit))
    preferences.fanSpeedLimit = variantToInt(var->m_value);
  if (const VexelVariable* var = differing(gadgets, gvBioEnable, preferences.bioOffsetEnable ? 1 : 0))
    preferences.bioOffsetEnable = variantToDouble(var->m_value) > 0;
}

std::vector<std::pair<int, int32_t>> preferencesToWrite(const GadgetVariables& gadgets,
                                                        const Preferences& preferences) {
  std::vector<std::pair<int, int32_t>> writes;
  const std::pair<int, int32_t> fields[] = {
      {gvRoomPresenceTimerPt, preferences.presenceTime},
      {gvFcMaxTimerPt, preferences.maxFanTime},
      {gvFcLimit, preferences.fanSpeedLimit},
      {gvBioEnable, preferences.bioOffsetEnable ? 1 : 0},
  };
  for (const auto& [position, field] : fields)
    if (differing(gadgets, position, field)) writes.emplace_back(position, field);
  return writes;
}

int32_t steppedSetpoint(const VariantValue& value, int delta) {
  const int64_t stepped = int64_t{variantToInt(value)} + delta;
  const int64_t low = std::numeric_limits<int32_t>::min();
  const int64_t high = std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(stepped < low ? low : stepped > high ? high : stepped);
}

int32_t toggledValue(const VariantValue& value) { return variantToDouble(value) == 0.0 ? 1 : 0; }

CommandStates boundCommandStates(const GadgetVariables& gadgets) {
  const auto bound = [&gadgets](int position) { return boundVariable(gadgets, position) != nullptr; };
  const bool setpoint = bound(gvRoomSetpoint);
  return {setpoint,           setpoint,           bound(gvFcMax),       bound(gvRoomEnable),
          bound(gvRoomLight0), bound(gvRoomLight1), bound(gvRoomLight2), bound(gvRoomLight3)};
}

int toggledPosition(Command command) {
  switch (command) {
    case Command::RaiseSetpoint:
    case Command::LowerSetpoint: return -1;
    case Command::FanMax: return gvFcMax;
    case Command::Power: return gvRoomEnable;
    case Command::Light0: return gvRoomLight0;
    case Command::Light1: return gvRoomLight1;
    case Command::Light2: return gvRoomLight2;
    case Command::Light3: return gvRoomLight3;
  }
  return -1;
}

bool roomIsOff(const GadgetVariables& gadgets) {
  const VexelVariable* enable = boundVariable(gadgets, gvRoomEnable);
  return enable != nullptr && variantToInt(enable->m_value) <= 0;
}

bool trayTemperatureStep(const GadgetVariables& gadgets, int32_t& trayTemperature) {
  const VexelVariable* var = boundVariable(gadgets, gvRoomTemperature);
  if (var == nullptr) return false;
  const int32_t degrees = roundHalfEven(variantToInt(var->m_value) / 10.0);
  if (degrees == trayTemperature) return false;
  trayTemperature = degrees;
  return true;
}
