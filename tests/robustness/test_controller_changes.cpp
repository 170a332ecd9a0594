// The controller changes under the running gadget: it stops, gets a new program,
// goes away and comes back, refuses the password; and what becomes of the user's
// changes meanwhile.
#include <gtest/gtest.h>

#include <cstdio>
#include <mutex>
#include <sstream>

#include <QTest>

#include "data/gadgetvariables.h"
#include "link/communicator.h"
#include "tests/robustness/robusttestsupport.h"

namespace {

// The allocation text with every variable `shift` bytes further up in memory.
std::string movedAllocText(const std::string& text, unsigned shift) {
  // Lines starting with ';' and lines without a space pass through unchanged; every output line
  // ends in CRLF, whatever the input used.
  std::istringstream in(text);
  std::string line, out;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t space = line.find(' ');
    if (!line.empty() && line[0] != ';' && space != std::string::npos) {
      const unsigned address = std::stoul(line.substr(0, space), nullptr, 16);
      const bool constant = line.find(" const ") != std::string::npos;
      char moved[8];
      // Lines marked const keep their address; the others gain shift, written as at least four
      // upper-case hex digits, so 0010 with shift 0x400 becomes 0410.
      std::snprintf(moved, sizeof moved, "%04X", constant ? address : address + shift);
      line = moved + line.substr(space);
    }
    out += line + "\r\n";
  }
  return out;
}

// Steps until the predicate holds; false when virtualMs pass first.
template <typename Predicate>
bool stepUntil(GadgetRig& rig, uint32_t virtualMs, Predicate done) {
  // Same loop as stepUntilOnline; the budget is checked before each step.
  const uint32_t start = rig.clock.now();
  while (!done()) {
    if (rig.clock.now() - start > virtualMs) return false;
    rig.step();
  }
  return true;
}

class ControllerChangeTest : public testing::Test {
 protected:
  void SetUp() override {
    // Values are set before the form exists, so the first load already has round-0 values to
    // compare.
    m_rig.setDistinctValues(m_round);
    m_rig.createForm();
    ASSERT_TRUE(m_rig.stepUntilOnline(10000)) << m_rig.form->room().lastFailure().toStdString();
    ASSERT_TRUE(m_rig.mismatches().empty());
  }

  // Back online by the form's own retries, showing the controller's values of this round.
  void expectBackWithRightValues() {
    ASSERT_TRUE(m_rig.stepUntilOnline(60000)) << m_rig.form->room().lastFailure().toStdString();
    // A fresh round after reconnecting, with one more step to show it, proves reads go on rather
    // than showing values from before the outage.
    m_rig.setDistinctValues(++m_round);
    m_rig.step();
    ASSERT_EQ(m_rig.form->room().probe().state, ConnectionState::Online);
    const auto wrong = m_rig.mismatches();
    // gtest streams the message only on failure, so front() is never reached on an empty list.
    EXPECT_TRUE(wrong.empty()) << wrong.front();
  }

  GadgetRig m_rig;
  int m_round = 0;
};

TEST_F(ControllerChangeTest, AStoppedProgramFailsStageSixUntilItRunsAgain) {
  m_rig.sim->setRunning(false);
  ASSERT_TRUE(stepUntil(m_rig, 30000, [&] { return m_rig.form->room().probe().state == ConnectionState::ErrorWait; }));
  EXPECT_EQ(m_rig.form->room().lastFailure(), "PLC not running!");
  // Recorded so that reconnecting can be shown to open a new socket, seen as a different local
  // port.
  const uint16_t portWhileDown = m_rig.socket->port;
  m_rig.step();
  // The step jumps the 4 s retry wait, and the program is still stopped.
  EXPECT_EQ(m_rig.form->room().probe().state, ConnectionState::ErrorWait)
      << "still stopped: the next attempt fails again";

  m_rig.sim->setRunning(true);
  expectBackWithRightValues();
  EXPECT_NE(m_rig.socket->port, portWhileDown);
}

TEST_F(ControllerChangeTest, ANewProgramWithMovedVariablesIsReloadedWithoutARedStage) {
  const uint32_t newId = m_rig.sim->programId() + 0x100;
  const std::string moved = movedAllocText(m_rig.sim->allocText(), 0x400);
  // Holds only if the text has at least one non-const variable line to move.
  ASSERT_NE(moved, m_rig.sim->allocText());
  m_rig.sim->loadProgram(newId, moved);
  m_rig.setDistinctValues(++m_round);

  // The next status check sees the new identity and starts the sequence again silently.
  ASSERT_TRUE(stepUntil(m_rig, 15000, [&] { return m_rig.form->room().probe().state == ConnectionState::Begin; }));
  // An empty failure text shows the restart was silent, not a red stage.
  EXPECT_TRUE(m_rig.form->room().lastFailure().isEmpty());
  m_rig.step();
  ASSERT_EQ(m_rig.form->room().probe().state, ConnectionState::Online)
      << m_rig.form->room().lastFailure().toStdString();
  EXPECT_EQ(m_rig.form->room().probe().programId, newId);
  const VexelVariable* setpoint = boundVariable(m_rig.form->room().gadgetVariables(), VarRoomSetpoint);
  ASSERT_NE(setpoint, nullptr);
  // The binding must come from the new text, where the setpoint sits 0x400 bytes higher.
  EXPECT_GE(setpoint->address, 0x400) << "bound to the moved address";
  expectBackWithRightValues();
}

TEST_F(ControllerChangeTest, AControllerThatGoesAwayAndComesBackOnTheSamePortIsFoundAgain) {
  // The port is kept so a fresh simulator can bind it again, where the form's settings still
  // point.
  const uint16_t port = m_rig.sim->port();
  m_rig.sim->stop();
  // Five failed reads in a row end the online state; then the controller stays silent.
  ASSERT_TRUE(stepUntil(m_rig, 30000, [&] { return m_rig.form->room().probe().state == ConnectionState::ErrorWait; }));
  EXPECT_EQ(m_rig.form->room().lastFailure(), "Cannot read values!");
  m_rig.step();
  // The next attempt, 4 s later, fails at first contact, so the message changes.
  EXPECT_EQ(m_rig.form->room().lastFailure(), "PLC not responding!");

  m_rig.sim = startController(quietController(port));
  m_rig.setDistinctValues(++m_round);
  expectBackWithRightValues();
}

TEST(WrongPassword, StageSevenFailsAndIsRetriedEveryFourSecondsWithoutFlooding) {
  GadgetRig rig;
  rig.sim->setPassword("secret");
  rig.createForm(QStringLiteral("guess"));

  // The update timer's 100 ms beat, on the moving clock: every tick either works or returns at once.
  struct Attempt {
    uint32_t at;
    uint64_t requests, writes;
  };
  std::vector<Attempt> attempts;
  const uint32_t start = rig.clock.now();
  // Ticks on a 100 ms beat for 22 virtual seconds; a tick that sends any request counts as an
  // attempt, with its time, its requests and its command-50 requests.
  while (rig.clock.now() - start < 22000) {
    const uint32_t at = rig.clock.now();
    const uint64_t before = rig.sim->getStats().requests, writesBefore = rig.requests(50);
    rig.tick();
    const uint64_t sent = rig.sim->getStats().requests - before;
    if (sent > 0) {
      attempts.push_back({at, sent, rig.requests(50) - writesBefore});
      EXPECT_EQ(rig.form->room().probe().state, ConnectionState::ErrorWait);
      EXPECT_EQ(rig.form->room().lastFailure(), "Unable to write to PLC!");
    }
    rig.clock.advance(100);
  }

  // About 4 s apart over 22 s gives at least six attempts.
  ASSERT_GE(attempts.size(), 6u);
  uint64_t most = 0;
  uint32_t shortest = UINT32_MAX, longest = 0;
  for (size_t i = 0; i < attempts.size(); ++i) {
    EXPECT_EQ(attempts[i].writes, 3u) << "attempt " << i << ": the write test with its three tries";
    most = std::max(most, attempts[i].requests);
    if (i == 0) continue;
    const uint32_t gap = attempts[i].at - attempts[i - 1].at;
    shortest = std::min(shortest, gap);
    longest = std::max(longest, gap);
    // The 4 s wait, reached on the 100 ms beat plus the real time the ticks took, must land within
    // 200 ms of 4000.
    EXPECT_GE(gap, 4000u) << "attempt " << i;
    EXPECT_LE(gap, 4200u) << "attempt " << i;
  }
  std::printf(
      "[ figures  ] wrong password: %zu attempts in 22 s, %u to %u ms apart, at most %llu requests per "
      "attempt (3 of them the refused write test), none between attempts\n",
      attempts.size(), shortest, longest, static_cast<unsigned long long>(most));
  EXPECT_LE(most, 40u);
}

// Counts what the controller's variable memory receives through command 52.
class WriteLog {
 public:
  explicit WriteLog(vexelsim::Simulator& sim) {
    sim.setWriteObserver([this](const vexelsim::VariableWrite& w) {
      // The mutex guards the list in case the observer runs on another thread than the test;
      // writes() returns a copy taken under the lock.
      std::lock_guard lock(m_mutex);
      m_writes.push_back(w);
    });
  }
  std::vector<vexelsim::VariableWrite> writes() const {
    std::lock_guard lock(m_mutex);
    return m_writes;
  }

 private:
  mutable std::mutex m_mutex;
  std::vector<vexelsim::VariableWrite> m_writes;
};

TEST_F(ControllerChangeTest, ChangesWhileTheLinkIsDownAreDroppedAndAChangeOnlineIsWrittenOnce) {
  WriteLog log(*m_rig.sim);
  const double setpoint = *m_rig.sim->value("room_setpoint", 0);
  const double light = *m_rig.sim->value("room_light_0", 0);

  m_rig.sim->setRunning(false);
  ASSERT_TRUE(stepUntil(m_rig, 30000, [&] { return m_rig.form->room().probe().state == ConnectionState::ErrorWait; }));
  // Commands and a key press while in ErrorWait must leave no write pending.
  m_rig.form->room().perform(Command::RaiseSetpoint);
  QTest::keyClick(m_rig.form.get(), Qt::Key_Up);
  m_rig.form->room().perform(Command::Light0);
  m_rig.form->room().perform(Command::Power);
  EXPECT_FALSE(m_rig.form->room().probe().writePending);

  m_rig.sim->setRunning(true);
  ASSERT_TRUE(m_rig.stepUntilOnline(30000));
  // Three more steps give any queued write time to go out; none may reach command 52 or the
  // memory.
  for (int i = 0; i < 3; ++i) m_rig.step();
  EXPECT_EQ(m_rig.requests(52), 0u);
  EXPECT_TRUE(log.writes().empty());
  EXPECT_EQ(*m_rig.sim->value("room_setpoint", 0), setpoint);
  EXPECT_EQ(*m_rig.sim->value("room_light_0", 0), light);

  m_rig.form->room().perform(Command::RaiseSetpoint);
  // Online, the command marks a write as pending at once, so the next step runs without waiting.
  EXPECT_TRUE(m_rig.form->room().probe().writePending);
  for (int i = 0; i < 5; ++i) m_rig.step();
  const auto writes = log.writes();
  // Exactly one write, the setpoint raised by 5, shows the change went out once and was not
  // repeated over five steps.
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_EQ(writes[0].name, "room_setpoint");
  EXPECT_EQ(writes[0].value, setpoint + 5);
  EXPECT_EQ(m_rig.requests(52), 1u);
  EXPECT_EQ(*m_rig.sim->value("room_setpoint", 0), setpoint + 5);
  // The shown value follows the written one.
  EXPECT_EQ(variantToDouble(boundVariable(m_rig.form->room().gadgetVariables(), VarRoomSetpoint)->value), setpoint + 5);
}

}  // namespace
