// The gadget's 27 fixed variables, bound by name to entries of the allocation table.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "uVexelVars.h"

// Positions in the gadget list; code elsewhere addresses the variables by these.
enum TGadgetVarIndex : int {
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

struct TGadgetVarDef {
  const char* Name;
  bool PerRoom;  // indexed by the room index; otherwise a plain variable (index -1)
};
extern const TGadgetVarDef GadgetVarDefs[gvCount];

class TGadgetVar {
 public:
  std::string Name;
  int32_t Index = -1;
  TVexelVar* Variable = nullptr;  // not owned; points into the allocation table

  TGadgetVar(std::string name, int32_t index);
  bool IsIndexed() const;
  void Bind(TVexelVar* var);
};

class TGadgetVarList {
 public:
  int Add(std::unique_ptr<TGadgetVar> var);
  int Count() const;
  TGadgetVar* Items(int index) const;
  void Clear();
  void ClearBindings();

 private:
  std::vector<std::unique_ptr<TGadgetVar>> FItems;
};

// Fills the list with the 27 entries in their fixed order for the given room.
void CreateGadgetVars(TGadgetVarList& list, int32_t roomIndex);
// Binds by exact name, global scope and Count > Index; later table entries win.
void BindGadgetVars(TGadgetVarList& list, const TVexelVarList& table);
// The bound variable at a position, or nullptr when the position is missing or unbound.
TVexelVar* BoundVar(const TGadgetVarList& list, int position);
