// The gadget's 27 fixed variables, bound by name to entries of the allocation table.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "data/allocationtable.h"

// Positions in the gadget list; code elsewhere addresses the variables by these.
enum GadgetVariableIndex : int {
  VarDaymin = 0,
  VarWorkBeg = 1,
  VarWorkEnd = 2,
  VarHvacWaterTemperature = 3,
  VarOutdoorTemperature = 4,
  VarOutdoorHumidity = 5,
  VarOutdoorLightness = 6,
  VarBioEnable = 7,
  VarBioOffset = 8,
  VarRoomPresence = 9,
  VarRoomPresenceTimerPt = 10,
  VarRoomPresenceTimerEt = 11,
  VarRoomPresencePreset = 12,
  VarFcValve = 13,
  VarFcSpeed = 14,
  VarFcMax = 15,
  VarFcLimit = 16,
  VarHvacMode = 17,
  VarFcMaxTimerPt = 18,
  VarFcMaxTimerEt = 19,
  VarRoomEnable = 20,
  VarRoomLight0 = 21,
  VarRoomLight1 = 22,
  VarRoomLight2 = 23,
  VarRoomLight3 = 24,
  VarRoomTemperature = 25,
  VarRoomSetpoint = 26,
  VarCount = 27,
};

struct GadgetVariableDef {
  const char* name;
  bool perRoom;  // indexed by the room index; otherwise a plain variable (index -1)
};
extern const GadgetVariableDef kGadgetVariableDefs[VarCount];

struct GadgetVariable {
  std::string name;
  int32_t index = -1;
  VexelVariable* variable = nullptr;  // not owned; points into the allocation table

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
