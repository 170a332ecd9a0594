// A bounded soak: the gadget online for over an hour of its own time against a busy,
// lossy controller whose program now and then changes. Its memory and its open
// files stay level once warmed up.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>

#include "tests/robustness/robusttestsupport.h"

namespace {

// All these times are real milliseconds, checked against a QElapsedTimer: 10 s warm-up, then 55 s
// measured with a sample every 5 s, giving samples at 10, 15 … 60 s, eleven in all.
constexpr qint64 kWarmUpMs = 10000;
constexpr qint64 kMeasureMs = 55000;
constexpr qint64 kSampleMs = 5000;
// Every 250th tick loads a program with the next id; every 17th tick presses RaiseSetpoint.
constexpr int kTicksPerNewProgram = 250;
constexpr int kTicksPerPress = 17;
// Allocator slack and Qt's caches, not a growth with the number of ticks.
constexpr long kMarginKiB = 4096;

// Counts the entries in /proc/self/fd, so this works only where that directory exists.
int openFiles() { return static_cast<int>(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files).size()); }

TEST(Soak, ResidentMemoryAndOpenFilesStayLevelOnlineWithFaults) {
  vexelsim::Options options = quietController();
  options.roomModel = true;
  options.speedUp = 60;
  GadgetRig rig(options);
  vexelsim::Faults faults;
  faults.dropRequestRate = 0.01;
  faults.dropReplyRate = 0.01;
  faults.duplicate = true;
  faults.split = true;
  rig.sim->setFaults(faults);
  rig.createForm();
  ASSERT_TRUE(rig.stepUntilOnline(60000)) << rig.form->room().lastFailure().toStdString();

  QElapsedTimer real;
  real.start();
  long warmKiB = 0;
  int warmFiles = 0;
  std::vector<long> samples;
  qint64 nextSample = kWarmUpMs;
  int ticks = 0, reads = 0, goodReads = 0, programs = 0;
  const uint32_t virtualStart = rig.clock.now();
  while (real.elapsed() < kWarmUpMs + kMeasureMs) {
    ++ticks;
    if (ticks % kTicksPerNewProgram == 0) {
      // The next program id with empty program text.
      rig.sim->loadProgram(rig.sim->programId() + 1, std::string());
      ++programs;
    }
    if (ticks % kTicksPerPress == 0) rig.form->room().perform(Command::RaiseSetpoint);
    const bool wasOnline = rig.form->room().probe().state == ConnectionState::Online;
    rig.step();
    if (wasOnline) {
      ++reads;
      const RoomProbe probe = rig.form->room().probe();
      // The bool adds 1 for a good read and 0 otherwise.
      goodReads += probe.readFailures == 0 && probe.state != ConnectionState::ErrorWait;
    }
    if (real.elapsed() >= nextSample) {
      // The first sample also fixes the warm baseline for memory and files, so that first sample's
      // growth is zero.
      if (samples.empty()) {
        warmKiB = residentKiB();
        warmFiles = openFiles();
      }
      samples.push_back(residentKiB());
      nextSample += kSampleMs;
    }
  }
  const long finalKiB = residentKiB();
  const int finalFiles = openFiles();

  std::printf(
      "[ figures  ] soak: %.0f s real, %.1f h of gadget time, %d ticks, %d/%d refreshes succeeded, "
      "%d program changes, %llu requests\n",
      real.elapsed() / 1000.0, (rig.clock.now() - virtualStart) / 3600000.0, ticks, goodReads, reads, programs,
      static_cast<unsigned long long>(rig.sim->getStats().requests));
  std::printf("[ figures  ] soak: VmRSS after warm-up %ld KiB, then", warmKiB);
  for (long s : samples) std::printf(" %ld", s);
  // The final reading is only printed; the margin is checked against the samples alone.
  std::printf("; final %ld KiB (%+ld KiB); open files %d -> %d\n", finalKiB, finalKiB - warmKiB, warmFiles, finalFiles);

  // More than half of the steps that began online must succeed.
  EXPECT_GT(goodReads, reads / 2);
  EXPECT_LE(*std::max_element(samples.begin(), samples.end()) - warmKiB, kMarginKiB);
  // Up to two descriptors more than at the end of warm-up are tolerated.
  EXPECT_LE(finalFiles, warmFiles + 2);
}

}  // namespace
