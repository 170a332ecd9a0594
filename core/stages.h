// The connection states and the list of seven stages the window shows while the
// link comes up: which stage is done, being tried or failed.
#pragma once

#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>

// Connection states, in the order they run.
enum class ConnectionState : uint8_t {
  Idle,
  Begin,
  Registry,
  Network,
  Connect,
  Program,
  Allocation,
  Running,
  Password,
  WriteSettings,
  Online,
  StatusCheck,
  ErrorWait,
};

// Stage number shown for a state (0 for states without a stage).
int stageOfState(ConnectionState state);

constexpr int kStageCount = 7;
// "Registry settings" ... "Ovibus password", in stage order, untranslated.
extern const char* const kStageTexts[kStageCount];
// The text of stage 1..7 for the user.
QString stageText(int stage);

enum class StageColour { Grey, Green, Yellow, Red };

struct StageList {
  std::array<StageColour, kStageCount> colours{};
  // Every stage passed: "Ok, starting..." is shown under the list.
  bool starting = false;

  bool operator==(const StageList&) const = default;
};

// Stages before the current one green, the current one yellow (red when it failed),
// the rest grey; all green once online.
StageList stageList(ConnectionState state, bool failed);
