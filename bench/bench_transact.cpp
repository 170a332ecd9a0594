// Round trip of one Transact (a Ping) against the in-process simulator on 127.0.0.1,
// next to a bare QUdpSocket sending the same request and reading the same answer.
// Goal: the communicator costs at most 1.5 times the bare socket.
#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "BenchLoopback.h"
#include "uCommunication.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kWarmUp = 200;
constexpr int kRounds = 21;
constexpr int kRunsPerRound = 500;

template <typename F>
double MicrosecondsPerRun(F&& roundTrip) {
  const auto start = Clock::now();
  for (int i = 0; i < kRunsPerRound; ++i) roundTrip();
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count() / kRunsPerRound;
}


}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const auto sim = StartQuietSimulator();
  if (!sim) return 1;
  TRawPinger raw(sim->Port());

  TCommunicator comm;
  if (!comm.OpenSocket("lo")) {
    std::fprintf(stderr, "no loopback adapter\n");
    return 1;
  }
  comm.FNad = 10000;
  comm.SetTargetAddress("127.0.0.1:" + std::to_string(sim->Port()));
  int failed = 0;
  auto transact = [&] {
    if (!comm.Transact(raw.Frame(), raw.Length(), 3)) ++failed;
  };

  auto roundTrip = [&] { raw.RoundTrip(); };

  // Rounds alternate between the two so that load from elsewhere on the machine hits both
  // alike; the median round stands for each.
  for (int i = 0; i < kWarmUp; ++i) {
    transact();
    roundTrip();
  }
  failed = raw.Failed = 0;
  std::vector<double> transactUs, rawUs;
  for (int round = 0; round < kRounds; ++round) {
    transactUs.push_back(MicrosecondsPerRun(transact));
    rawUs.push_back(MicrosecondsPerRun(roundTrip));
  }
  const double t = Median(transactUs);
  const double r = Median(rawUs);

  sim->Stop();
  std::printf("%d rounds of %d round trips each, median round:\n", kRounds, kRunsPerRound);
  std::printf("Transact (Ping):             %8.1f us per round trip (%d failed)\n", t, failed);
  std::printf("raw QUdpSocket (same frame): %8.1f us per round trip (%d failed)\n", r, raw.Failed);
  std::printf("ratio Transact / raw:        %8.2f (goal <= 1.50)\n", t / r);
  return 0;
}
