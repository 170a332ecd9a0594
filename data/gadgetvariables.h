// The gadget's 27 fixed variables, bound by name to entries of the allocation table.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "data/allocationtable.h"

// Positions in the gadget list; code elsewhere addresses the variables by these.
enum GadgetVariableIndex : int {
  gvDaymin = 0,
  gvWorkBeg = 1,
  gvWorkEnd = 2,
  gvHvacWaterTemperature = 3,
  gvOutdoorTemperature = 4,
  gvOutdoorHumidity = 5,
  gvOutdoorLightness = 6,
  gvBioEnable = 7,
  gvBioOffset = 8,
  gvRoomPresence = 9,
  gvRoomPresenceTimerPt = 10,
  gvRoomPresenceTimerEt = 11,
  gvRoomPresencePreset = 12,
  gvFcValve = 13,
  gvFcSpeed = 14,
  gvFcMax = 15,
  gvFcLimit = 16,
  gvHvacMode = 17,
  gvFcMaxTimerPt = 18,
  gvFcMaxTimerEt = 19,
  gvRoomEnable = 20,
  gvRoomLight0 = 21,
  gvRoomLight1 = 22,
  gvRoomLight2 = 23,
  gvRoomLight3 = 24,
  gvRoomTemperature = 25,
  gvRoomSetpoint = 26,
  gvCount = 27,
};

struct GadgetVariableDef {
  const char* name;
  bool perRoom;  // indexed by the room index; otherwise a plain variable (index -1)
};
extern const GadgetVariableDef kGadgetVariableDefs[gvCount];

class GadgetVariable {
 public:
  std::string m_name;
  int32_t m_index = -1;
  VexelVariable* m_variable = nullptr;  // not owned; points into the allocation table

  GadgetVariable(std::string name, int32_t index);
  bool isIndexed() const;
  void bind(VexelVariable* var);
};

class GadgetVariables {
 public:
  int add(std::unique_ptr<GadgetVariable> var);
  int count() const;
  GadgetVariable* items(int index) const;
  void clear();
  void clearBindings();

 private:
  std::vector<std::unique_ptr<GadgetVariable>> m_items;
};

// Fills the list with the 27 entries in their fixed order for the given room.
void createGadgetVariables(GadgetVariables& list, int32_t roomIndex);
// Binds by exact name, global scope and an element count above the gadget's index; later table entries win.
void bindGadgetVariables(GadgetVariables& list, const AllocationTable& table);
// The bound variable at a position, or nullptr when the position is missing or unbound.
VexelVariable* boundVariable(const GadgetVariables& list, int position);
