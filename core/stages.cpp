/*
 * Maps connection states to the seven stages and colours the stage list from the current state and
 * whether it failed. stageOfState gives each stage's state its number, stageList colours every
 * stage from that number, and stageText translates a stage's label.
 */
#include "core/stages.h"

#include <QCoreApplication>

// These texts are only marked for translation extraction. They are translated when stageText is
// called, so a language change shows on the next call.
const char* const kStageTexts[kStageCount] = {
    QT_TRANSLATE_NOOP("Stages", "Registry settings"),     QT_TRANSLATE_NOOP("Stages", "Network connection"),
    QT_TRANSLATE_NOOP("Stages", "Vexel connection"),      QT_TRANSLATE_NOOP("Stages", "Vexel plc program"),
    QT_TRANSLATE_NOOP("Stages", "Vexel allocation file"), QT_TRANSLATE_NOOP("Stages", "Vexel running"),
    QT_TRANSLATE_NOOP("Stages", "Ovibus password"),
};

QString stageText(int stage) { return QCoreApplication::translate("Stages", kStageTexts[stage - 1]); }

int stageOfState(ConnectionState state) {
  switch (state) {
    case ConnectionState::Registry: return 1;
    case ConnectionState::Network: return 2;
    case ConnectionState::Connect: return 3;
    case ConnectionState::Program: return 4;
    case ConnectionState::Allocation: return 5;
    case ConnectionState::Running: return 6;
    case ConnectionState::Password: return 7;
    default: return 0;
  }
}

// For example, Program not failed gives stages 1 to 3 green, 4 yellow and 5 to 7 grey. A state
// without a stage, such as Online when failed, leaves all seven grey.
StageList stageList(ConnectionState state, bool failed) {
  StageList list;
  const int current = stageOfState(state);
  const bool online = state == ConnectionState::Online && !failed;
  for (int i = 1; i <= kStageCount; ++i) {
    StageColour colour = StageColour::Grey;
    if (i < current) colour = StageColour::Green;
    if (i == current) colour = failed ? StageColour::Red : StageColour::Yellow;
    if (online) colour = StageColour::Green;
    list.colours[static_cast<size_t>(i - 1)] = colour;
  }
  list.starting = online;
  return list;
}
