// Round trip of one transact (a Ping) against the in-process simulator on 127.0.0.1,
// next to a bare QUdpSocket sending the same request and reading the same answer.
// Goal: the communicator costs at most 1.5 times the bare socket.
#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "BenchLoopback.h"
#include "communicator.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kWarmUp = 200;
constexpr int kRounds = 21;
constexpr int kRunsPerRound = 500;

template <typename F>
double microsecondsPerRun(F&& roundTrip) {
  const auto start = Clock::now();
  for (int i = 0; i < kRunsPerRound; ++i) roundTrip();
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count() / kRunsPerRound;
}


}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const auto sim = startQuietSimulator();
  if (!sim) return 1;
  RawPinger raw(sim->port());

  Communicator comm;
  if (!comm.openSocket("lo")) {
    std::fprintf(stderr, "no loopback adapter\n");
    return 1;
  }
  comm.m_nad = 10000;
  comm.setTargetAddress("127.0.0.1:" + std::to_string(sim->port()));
  int failed = 0;
  auto transact = [&] {
    if (!comm.transact(raw.frame(), raw.length(), 3)) ++failed;
  };

  auto roundTrip = [&] { raw.roundTrip(); };

  // Rounds alternate between the two so that load from elsewhere on the machine hits both
  // alike; the median round stands for each.
  for (int i = 0; i < kWarmUp; ++i) {
    transact();
    roundTrip();
  }
  failed = raw.failed = 0;
  std::vector<double> transactUs, rawUs;
  for (int round = 0; round < kRounds; ++round) {
    transactUs.push_back(microsecondsPerRun(transact));
    rawUs.push_back(microsecondsPerRun(roundTrip));
  }
  const double t = median(transactUs);
  const double r = median(rawUs);

  sim->stop();
  std::printf("%d rounds of %d round trips each, median round:\n", kRounds, kRunsPerRound);
  std::printf("Transact (Ping):             %8.1f us per round trip (%d failed)\n", t, failed);
  std::printf("raw QUdpSocket (same frame): %8.1f us per round trip (%d failed)\n", r, raw.failed);
  std::printf("ratio Transact / raw:        %8.2f (goal <= 1.50)\n", t / r);
  return 0;
}
