// Lost requests and lost replies: the gadget still comes online with the
// controller's allocation and keeps its panel fresh.
#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <numeric>

#include "data/allocationtable.h"
#include "tests/robustness/robusttestsupport.h"

namespace {

// One loss level: the same drop rate for both directions, and how many refreshes to run after each
// start; the name appears only in the printed figures.
struct LossCase {
  const char* name;
  double rate;  // of requests and of replies alike
  // Multiplied by kStarts this gives the total refreshes: 3 × 20 = 60 at 5 %, 3 × 12 = 36 at 20 %.
  int refreshesPerStart;
};

class PacketLossTest : public testing::TestWithParam<LossCase> {};

// Each case brings the form online three times, so the min, mean and max time to online come from
// three samples.
constexpr int kStarts = 3;

TEST_P(PacketLossTest, TheGadgetComesOnlineWithTheAllocationAndMostRefreshesSucceed) {
  const LossCase& c = GetParam();
  GadgetRig rig;
  vexelsim::Faults faults;
  faults.dropRequestRate = c.rate;
  faults.dropReplyRate = c.rate;
  rig.sim->setFaults(faults);

  AllocationTable table;
  // The table parsed from the simulator's own allocation text supplies the count that every start
  // must report as allocated.
  table.loadFromLines(splitAllocationLines(rig.sim->allocText()), -1);

  int round = 0;
  rig.setDistinctValues(round);
  std::vector<double> toOnline;
  int reads = 0, goodReads = 0;
  QElapsedTimer real;
  real.start();
  for (int start = 0; start < kStarts; ++start) {
    rig.createForm();
    const uint32_t begin = rig.clock.now();
    ASSERT_TRUE(rig.stepUntilOnline(180000)) << "last failure: " << rig.form->room().lastFailure().toStdString();
    // The clock difference is divided by 1000 to print seconds.
    toOnline.push_back((rig.clock.now() - begin) / 1000.0);
    EXPECT_EQ(rig.form->room().probe().allocatedVariables, table.count()) << "the whole allocation table was loaded";

    for (int i = 0; i < c.refreshesPerStart; ++i) {
      // New distinct values before every step, so a reply left over from an earlier round shows up
      // as a mismatch.
      rig.setDistinctValues(++round);
      const bool wasOnline = rig.form->room().probe().state == ConnectionState::Online;
      rig.step();
      // Only a step that began online counts as a read; steps spent reconnecting are left out of
      // the share.
      if (!wasOnline) continue;
      ++reads;
      // The fifth failure in a row resets the count and waits in state 12.
      const RoomProbe probe = rig.form->room().probe();
      const bool ok = probe.readFailures == 0 && probe.state != ConnectionState::ErrorWait;
      if (!ok) continue;
      ++goodReads;
      const auto wrong = rig.mismatches();
      // The streamed message is built only when the expectation fails, so front() is reached only
      // on a non-empty list.
      EXPECT_TRUE(wrong.empty()) << "round " << round << ": " << wrong.front();
    }
  }

  // With no reads the share is 0, which fails the bound below instead of dividing by zero.
  const double share = reads ? static_cast<double>(goodReads) / reads : 0;
  const double mean = std::accumulate(toOnline.begin(), toOnline.end(), 0.0) / toOnline.size();
  const auto stats = rig.sim->getStats();
  std::printf(
      "[ figures  ] loss %s: time to online %.2f s mean, %.2f..%.2f s over %d starts; "
      "refreshes %d/%d succeeded (%.1f %%); %llu requests, %llu replies; %.1f s real\n",
      c.name, mean, *std::min_element(toOnline.begin(), toOnline.end()),
      *std::max_element(toOnline.begin(), toOnline.end()), kStarts, goodReads, reads, 100 * share,
      static_cast<unsigned long long>(stats.requests), static_cast<unsigned long long>(stats.replies),
      real.elapsed() / 1000.0);
  // Example: 27 good reads out of 36 gives exactly 0.75, the lowest share that passes.
  EXPECT_GE(share, 0.75);
}

INSTANTIATE_TEST_SUITE_P(Rates, PacketLossTest, testing::Values(LossCase{"5%", 0.05, 20}, LossCase{"20%", 0.20, 12}),
                         [](const testing::TestParamInfo<LossCase>& info) {
                           // The name comes from the rate alone: anything below 0.1 is
                           // FivePercent, so a second case under 0.1 would need its own branch.
                           return std::string(info.param.rate < 0.1 ? "FivePercent" : "TwentyPercent");
                         });

}  // namespace
