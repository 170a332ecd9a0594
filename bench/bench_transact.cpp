// Round trip of one transact (a Ping) against the in-process simulator on 127.0.0.1,
// next to a bare QUdpSocket sending the same request and reading the same answer.
// Goal: the communicator costs at most 1.3 times the bare socket.
#include <QCoreApplication>

#include <cstdio>
#include <memory>
#include <string>

#include "BenchLoopback.h"
#include "BenchMedians.h"
#include "communicator.h"

namespace {

Communicator* gComm = nullptr;
RawPinger* gRaw = nullptr;

void transact(benchmark::State& state) {
  int failed = 0;
  for (auto _ : state)
    if (!gComm->transact(gRaw->frame(), gRaw->length(), 3)) ++failed;
  state.counters["failed"] = failed;
}

void rawRoundTrip(benchmark::State& state) {
  gRaw->failed = 0;
  for (auto _ : state) gRaw->roundTrip();
  state.counters["failed"] = gRaw->failed;
}

BENCHMARK(transact)->Unit(benchmark::kMicrosecond)->MinTime(0.2)->Repetitions(15)->ReportAggregatesOnly(true);
BENCHMARK(rawRoundTrip)->Unit(benchmark::kMicrosecond)->MinTime(0.2)->Repetitions(15)->ReportAggregatesOnly(true);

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
  gComm = &comm;
  gRaw = &raw;

  // Repetitions of the two interleave, so load from elsewhere on the machine hits both alike.
  MedianReporter reporter;
  runBenchmarks(argc, argv, {"--benchmark_enable_random_interleaving=true"}, reporter);
  sim->stop();

  const double t = reporter.median("transact");
  const double r = reporter.median("rawRoundTrip");
  if (t <= 0 || r <= 0) return 1;
  std::printf("Transact (Ping) %.1f us, raw QUdpSocket %.1f us per round trip (medians)\n", t, r);
  std::printf("ratio Transact / raw: %.2f (goal <= 1.30)\n", t / r);
  return 0;
}
