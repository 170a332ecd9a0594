#include "stages.h"

const char* const kStageTexts[kStageCount] = {
    "Registry settings",     "Network connection", "Vexel connection", "Vexel plc program",
    "Vexel allocation file", "Vexel running",      "Ovibus password",
};

int stageOfState(uint8_t state) {
  switch (state) {
    case StateRegistry: return 1;
    case StateNetwork: return 2;
    case StateConnect: return 3;
    case StateProgram: return 4;
    case StateAllocation: return 5;
    case StateRunning: return 6;
    case StatePassword: return 7;
    default: return 0;
  }
}

StageList stageList(uint8_t state, bool failed) {
  StageList list;
  const int current = stageOfState(state);
  for (int i = 1; i <= kStageCount; ++i) {
    StageColour colour = StageColour::Grey;
    if (i < current) colour = StageColour::Green;
    if (i == current) colour = failed ? StageColour::Red : StageColour::Yellow;
    if (state == StateOnline && !failed) colour = StageColour::Green;
    list.colours[static_cast<size_t>(i - 1)] = colour;
  }
  list.starting = state == StateOnline && !failed;
  return list;
}
