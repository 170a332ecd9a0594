/*
 * Creates the 27 gadget variables for one room from GadgetVarDefs and links each to a global entry
 * of a TVexelVarList. CreateGadgetVars sets per-room entries to the room index and all others to
 * -1. BindGadgetVars then matches them by name, and Bind writes that index into the matched
 * TVexelVar, where ElementAddress uses it to pick the array element. Gadgets hold entry pointers
 * without owning them.
 */
#include "uGadgetVars.h"

const TGadgetVarDef GadgetVarDefs[gvCount] = {
    {"daymin", false},
    {"work_beg", false},
    {"work_end", false},
    {"hvac_water_temperature", false},
    {"outdoor_temperature", false},
    {"outdoor_humidity", false},
    {"outdoor_lightness", false},
    {"bio_enable", true},
    {"bio_offset", false},
    {"room_presence", true},
    {"room_presence_timer.pt", true},
    {"room_presence_timer.et", true},
    {"room_presence_preset", true},
    {"fc_valve", true},
    {"fc_speed", true},
    {"fc_max", true},
    {"fc_limit", true},
    {"hvac_mode", false},
    {"fc_max_timer.pt", true},
    {"fc_max_timer.et", true},
    {"room_enable", true},
    {"room_light_0", true},
    {"room_light_1", true},
    {"room_light_2", true},
    {"room_light_3", true},
    {"room_temperature", true},
    {"room_setpoint", true},
};

TGadgetVar::TGadgetVar(std::string name, int32_t index) : Name(std::move(name)), Index(index) {}

bool TGadgetVar::IsIndexed() const { return Index >= 0; }

// Binding to nullptr only drops the link; the previously bound entry keeps the Index it was given.
void TGadgetVar::Bind(TVexelVar* var) {
  Variable = var;
  if (var && IsIndexed()) var->Index = Index;
}

int TGadgetVarList::Add(std::unique_ptr<TGadgetVar> var) {
  FItems.push_back(std::move(var));
  return static_cast<int>(FItems.size()) - 1;
}

int TGadgetVarList::Count() const { return static_cast<int>(FItems.size()); }

TGadgetVar* TGadgetVarList::Items(int index) const {
  if (index < 0 || index >= Count()) return nullptr;
  return FItems[static_cast<size_t>(index)].get();
}

void TGadgetVarList::Clear() {
  while (!FItems.empty()) FItems.pop_back();
}

void TGadgetVarList::ClearBindings() {
  for (auto& item : FItems) item->Variable = nullptr;
}

void CreateGadgetVars(TGadgetVarList& list, int32_t roomIndex) {
  list.Clear();
  for (const TGadgetVarDef& def : GadgetVarDefs)
    list.Add(std::make_unique<TGadgetVar>(def.Name, def.PerRoom ? roomIndex : -1));
}

void BindGadgetVars(TGadgetVarList& list, const TVexelVarList& table) {
  for (int t = 0; t < table.Count(); ++t) {
    TVexelVar* entry = table.Items(t);
    if (entry->Scope != asGlobal) continue;
    for (int g = 0; g < list.Count(); ++g) {
      TGadgetVar* gadget = list.Items(g);
      // An unindexed gadget has Index -1 and matches any Count from 0 up, while room index 2 needs
      // an entry with Count 3 or more. Each later match replaces the earlier binding.
      if (entry->Name == gadget->Name && entry->Count > gadget->Index) gadget->Bind(entry);
    }
  }
}

TVexelVar* BoundVar(const TGadgetVarList& list, int position) {
  const TGadgetVar* gadget = list.Items(position);
  return gadget ? gadget->Variable : nullptr;
}
