// The controller changes under the running gadget: it stops, gets a new program,
// goes away and comes back, refuses the password; and what becomes of the user's
// changes meanwhile.
#include <gtest/gtest.h>

#include <cstdio>
#include <mutex>
#include <sstream>

#include "RobustTestSupport.h"
#include "skiPNGButton.h"
#include "uCommunication.h"
#include "uGadgetVars.h"

namespace {

// The allocation text with every variable `shift` bytes further up in memory.
std::string MovedAllocText(const std::string& text, unsigned shift) {
  std::istringstream in(text);
  std::string line, out;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t space = line.find(' ');
    if (!line.empty() && line[0] != ';' && space != std::string::npos) {
      const unsigned address = std::stoul(line.substr(0, space), nullptr, 16);
      const bool constant = line.find(" const ") != std::string::npos;
      char moved[8];
      std::snprintf(moved, sizeof moved, "%04X", constant ? address : address + shift);
      line = moved + line.substr(space);
    }
    out += line + "\r\n";
  }
  return out;
}

// Steps until the predicate holds; false when virtualMs pass first.
template <typename Predicate>
bool StepUntil(TGadgetRig& rig, uint32_t virtualMs, Predicate done) {
  const uint32_t start = rig.Clock.Now();
  while (!done()) {
    if (rig.Clock.Now() - start > virtualMs) return false;
    rig.Step();
  }
  return true;
}

class ControllerChangeTest : public testing::Test {
 protected:
  void SetUp() override {
    rig.SetDistinctValues(round);
    rig.CreateForm();
    ASSERT_TRUE(rig.StepUntilOnline(10000)) << rig.Form->FLastFailure.toStdString();
    ASSERT_TRUE(rig.Mismatches().empty());
  }

  // Back online by the form's own retries, showing the controller's values of this round.
  void ExpectBackWithRightValues() {
    ASSERT_TRUE(rig.StepUntilOnline(60000)) << rig.Form->FLastFailure.toStdString();
    rig.SetDistinctValues(++round);
    rig.Step();
    ASSERT_EQ(rig.Form->FState, csOnline);
    const auto wrong = rig.Mismatches();
    EXPECT_TRUE(wrong.empty()) << wrong.front();
  }

  TGadgetRig rig;
  int round = 0;
};

TEST_F(ControllerChangeTest, AStoppedProgramFailsStageSixUntilItRunsAgain) {
  rig.Sim->SetRunning(false);
  ASSERT_TRUE(StepUntil(rig, 30000, [&] { return rig.Form->FState == csErrorWait; }));
  EXPECT_EQ(rig.Form->FLastFailure, "PLC not running!");
  const uint16_t portWhileDown = rig.Socket->Port;
  rig.Step();
  EXPECT_EQ(rig.Form->FState, csErrorWait) << "still stopped: the next attempt fails again";

  rig.Sim->SetRunning(true);
  ExpectBackWithRightValues();
  EXPECT_NE(rig.Socket->Port, portWhileDown);
}

TEST_F(ControllerChangeTest, ANewProgramWithMovedVariablesIsReloadedWithoutARedStage) {
  const uint32_t newId = rig.Sim->ProgramId() + 0x100;
  const std::string moved = MovedAllocText(rig.Sim->AllocText(), 0x400);
  ASSERT_NE(moved, rig.Sim->AllocText());
  rig.Sim->LoadProgram(newId, moved);
  rig.SetDistinctValues(++round);

  // The next status check sees the new identity and starts the sequence again silently.
  ASSERT_TRUE(StepUntil(rig, 15000, [&] { return rig.Form->FState == csBegin; }));
  EXPECT_TRUE(rig.Form->FLastFailure.isEmpty());
  rig.Step();
  ASSERT_EQ(rig.Form->FState, csOnline) << rig.Form->FLastFailure.toStdString();
  EXPECT_EQ(rig.Form->FCommunicator->FProgramId, newId);
  const TVexelVar* setpoint = BoundVar(*rig.Form->FGadgetVars, gvRoomSetpoint);
  ASSERT_NE(setpoint, nullptr);
  EXPECT_GE(setpoint->Address, 0x400) << "bound to the moved address";
  ExpectBackWithRightValues();
}

TEST_F(ControllerChangeTest, AControllerThatGoesAwayAndComesBackOnTheSamePortIsFoundAgain) {
  const uint16_t port = rig.Sim->Port();
  rig.Sim->Stop();
  // Five failed reads in a row end the online state; then the controller stays silent.
  ASSERT_TRUE(StepUntil(rig, 30000, [&] { return rig.Form->FState == csErrorWait; }));
  EXPECT_EQ(rig.Form->FLastFailure, "Cannot read values!");
  rig.Step();
  EXPECT_EQ(rig.Form->FLastFailure, "PLC not responding!");

  rig.Sim = StartController(QuietController(port));
  rig.SetDistinctValues(++round);
  ExpectBackWithRightValues();
}

TEST(WrongPassword, StageSevenFailsAndIsRetriedEveryFourSecondsWithoutFlooding) {
  TGadgetRig rig;
  rig.Sim->SetPassword("secret");
  rig.CreateForm(QStringLiteral("guess"));

  // The update timer's 100 ms beat, on the moving clock: every tick either works or returns at once.
  struct TAttempt {
    uint32_t At;
    uint64_t Requests, Writes;
  };
  std::vector<TAttempt> attempts;
  const uint32_t start = rig.Clock.Now();
  while (rig.Clock.Now() - start < 22000) {
    const uint32_t at = rig.Clock.Now();
    const uint64_t before = rig.Sim->GetStats().requests, writesBefore = rig.Requests(50);
    rig.Tick();
    const uint64_t sent = rig.Sim->GetStats().requests - before;
    if (sent > 0) {
      attempts.push_back({at, sent, rig.Requests(50) - writesBefore});
      EXPECT_EQ(rig.Form->FState, csErrorWait);
      EXPECT_EQ(rig.Form->FLastFailure, "Unable to write to PLC!");
    }
    rig.Clock.Advance(100);
  }

  ASSERT_GE(attempts.size(), 6u);
  uint64_t most = 0;
  uint32_t shortest = UINT32_MAX, longest = 0;
  for (size_t i = 0; i < attempts.size(); ++i) {
    EXPECT_EQ(attempts[i].Writes, 3u) << "attempt " << i << ": the write test with its three tries";
    most = std::max(most, attempts[i].Requests);
    if (i == 0) continue;
    const uint32_t gap = attempts[i].At - attempts[i - 1].At;
    shortest = std::min(shortest, gap);
    longest = std::max(longest, gap);
    EXPECT_GE(gap, 4000u) << "attempt " << i;
    EXPECT_LE(gap, 4200u) << "attempt " << i;
  }
  std::printf("[ figures  ] wrong password: %zu attempts in 22 s, %u to %u ms apart, at most %llu requests per "
              "attempt (3 of them the refused write test), none between attempts\n",
              attempts.size(), shortest, longest, static_cast<unsigned long long>(most));
  EXPECT_LE(most, 40u);
}

// Counts what the controller's variable memory receives through command 52.
class TWriteLog {
 public:
  explicit TWriteLog(vexelsim::Simulator& sim) {
    sim.SetWriteObserver([this](const vexelsim::VariableWrite& w) {
      std::lock_guard lock(FMutex);
      FWrites.push_back(w);
    });
  }
  std::vector<vexelsim::VariableWrite> Writes() const {
    std::lock_guard lock(FMutex);
    return FWrites;
  }

 private:
  mutable std::mutex FMutex;
  std::vector<vexelsim::VariableWrite> FWrites;
};

TEST_F(ControllerChangeTest, ChangesWhileTheLinkIsDownAreDroppedAndAChangeOnlineIsWrittenOnce) {
  TWriteLog log(*rig.Sim);
  const double setpoint = *rig.Sim->Value("room_setpoint", 0);
  const double light = *rig.Sim->Value("room_light_0", 0);

  rig.Sim->SetRunning(false);
  ASSERT_TRUE(StepUntil(rig, 30000, [&] { return rig.Form->FState == csErrorWait; }));
  rig.Form->btnUpmousedown();
  rig.Form->FormKeyDown(Qt::Key_Up);
  rig.Form->btnLights0mousedown(rig.Form->btnLights0);
  rig.Form->btnPowermousedown();
  EXPECT_FALSE(rig.Form->FWritePending);

  rig.Sim->SetRunning(true);
  ASSERT_TRUE(rig.StepUntilOnline(30000));
  for (int i = 0; i < 3; ++i) rig.Step();
  EXPECT_EQ(rig.Requests(52), 0u);
  EXPECT_TRUE(log.Writes().empty());
  EXPECT_EQ(*rig.Sim->Value("room_setpoint", 0), setpoint);
  EXPECT_EQ(*rig.Sim->Value("room_light_0", 0), light);

  rig.Form->btnUpmousedown();
  EXPECT_TRUE(rig.Form->FWritePending);
  for (int i = 0; i < 5; ++i) rig.Step();
  const auto writes = log.Writes();
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_EQ(writes[0].name, "room_setpoint");
  EXPECT_EQ(writes[0].value, setpoint + 5);
  EXPECT_EQ(rig.Requests(52), 1u);
  EXPECT_EQ(*rig.Sim->Value("room_setpoint", 0), setpoint + 5);
  EXPECT_EQ(VariantToDouble(BoundVar(*rig.Form->FGadgetVars, gvRoomSetpoint)->Value), setpoint + 5);
}

}  // namespace
