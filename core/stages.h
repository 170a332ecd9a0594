// The connection states and the list of seven stages the window shows while the
// link comes up: which stage is done, being tried or failed.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// Connection states; the numbers are the stored values.
enum ConnectionState : uint8_t {
  StateIdle = 0,
  StateBegin = 1,
  StateRegistry = 2,
  StateNetwork = 3,
  StateConnect = 4,
  StateProgram = 5,
  StateAllocation = 6,
  StatePassword = 7,
  StateRunning = 8,
  StateWriteSettings = 9,
  StateOnline = 10,
  StateStatusCheck = 11,
  StateErrorWait = 12,
};

// Stage number shown for a state (0 for states without a stage).
int stageOfState(uint8_t state);

constexpr int kStageCount = 7;
// "Registry settings" ... "Ovibus password", in stage order.
extern const char* const kStageTexts[kStageCount];

enum class StageColour { Grey, Green, Yellow, Red };

struct StageList {
  std::array<StageColour, kStageCount> colours{};
  // Every stage passed: "Ok, starting..." is shown under the list.
  bool starting = false;

  bool operator==(const StageList&) const = default;
};

// Stages before the current one green, the current one yellow (red when it failed),
// the rest grey; all green once online.
StageList stageList(uint8_t state, bool failed);
