/*
 * Sets up the fixed gadget variable list for one room and links each entry to a global allocation
 * table entry of the same name. createGadgetVariables gives per-room definitions the room index
 * and all others -1, and bind copies that index into the table entry it links to. Gadgets only
 * borrow table entries, so clearBindings belongs before any clear or reload of the table.
 */
#include "data/gadgetvariables.h"

// Array order becomes list order, so it must match GadgetVariableIndex position for position.
const GadgetVariableDef kGadgetVariableDefs[VarCount] = {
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

GadgetVariable::GadgetVariable(std::string name, int32_t index) : name(std::move(name)), index(index) {}

bool GadgetVariable::isIndexed() const { return index >= 0; }

void GadgetVariable::bind(VexelVariable* var) {
  variable = var;
  if (var && isIndexed()) var->index = index;
}

int GadgetVariables::add(std::unique_ptr<GadgetVariable> var) {
  m_items.push_back(std::move(var));
  return static_cast<int>(m_items.size()) - 1;
}

int GadgetVariables::count() const { return static_cast<int>(m_items.size()); }

GadgetVariable* GadgetVariables::items(int index) const {
  if (index < 0 || index >= count()) return nullptr;
  return m_items[static_cast<size_t>(index)].get();
}

void GadgetVariables::clear() {
  while (!m_items.empty()) m_items.pop_back();
}

void GadgetVariables::clearBindings() {
  for (auto& item : m_items) item->variable = nullptr;
}

void createGadgetVariables(GadgetVariables& list, int32_t roomIndex) {
  list.clear();
  for (const GadgetVariableDef& def : kGadgetVariableDefs)
    list.add(std::make_unique<GadgetVariable>(def.name, def.perRoom ? roomIndex : -1));
}

void bindGadgetVariables(GadgetVariables& list, const AllocationTable& table) {
  for (int t = 0; t < table.count(); ++t) {
    VexelVariable* entry = table.items(t);
    if (entry->scope != ScopeGlobal) continue;
    for (int g = 0; g < list.count(); ++g) {
      GadgetVariable* gadget = list.items(g);
      // A plain gadget (index -1) passes for any count of 0 or more, while room index 1 needs a
      // count of at least 2. Every table entry is tried against every gadget, so the last matching
      // entry keeps the binding.
      if (entry->name == gadget->name && entry->count > gadget->index) gadget->bind(entry);
    }
  }
}

VexelVariable* boundVariable(const GadgetVariables& list, int position) {
  const GadgetVariable* gadget = list.items(position);
  return gadget ? gadget->variable : nullptr;
}
