// Round trip of one transact (a Ping) against the in-process simulator on 127.0.0.1,
// next to a bare QUdpSocket sending the same request and reading the same answer.
// Every transaction sends from a port of its own, bound as the one before ended. Two
// figures: a request's latency, from its send to its answer taken (goal: at most 1.3
// times the bare socket), and transactions back to back, the binding included. Beside
// them a bare socket bound just before its one round trip (the binding not timed): what
// a first round trip on a fresh port costs by itself.
#include <QCoreApplication>
#include <QNetworkProxy>
#include <QUdpSocket>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "bench/benchloopback.h"
#include "bench/benchmedians.h"
#include "link/communicator.h"
#include "link/datagramsocket.h"

namespace {

using Clock = std::chrono::steady_clock;

// The real socket, timing the last send and the moment the communicator took the answer.
class TimedSocket final : public DatagramSocket {
 public:
  TimedSocket() {
    m_inner.setReceiveHandler([this](const uint8_t* data, size_t size, const std::string& peer) {
      deliver(data, size, peer);
      m_takenAt = Clock::now();
    });
  }
  bool bind(const std::string& address) override { return m_inner.bind(address); }
  void close() override { m_inner.close(); }
  bool isActive() const override { return m_inner.isActive(); }
  uint16_t localPort() const override { return m_inner.localPort(); }
  bool send(const uint8_t* data, size_t size, const std::string& host, int port) override {
    m_sentAt = Clock::now();
    return m_inner.send(data, size, host, port);
  }
  size_t discardPending() override { return m_inner.discardPending(); }
  bool waitForDatagram(int timeoutMs) override { return m_inner.waitForDatagram(timeoutMs); }

  double lastLatencySeconds() const { return std::chrono::duration<double>(m_takenAt - m_sentAt).count(); }

 private:
  UdpDatagramSocket m_inner;
  Clock::time_point m_sentAt;
  Clock::time_point m_takenAt;
};

Communicator* gComm = nullptr;
TimedSocket* gSocket = nullptr;
RawPinger* gRaw = nullptr;

void transactLatency(benchmark::State& state) {
  int failed = 0;
  for (auto _ : state) {
    if (!gComm->transact(gRaw->frame(), 3)) ++failed;
    state.SetIterationTime(gSocket->lastLatencySeconds());
  }
  state.counters["failed"] = failed;
}

void transactBackToBack(benchmark::State& state) {
  int failed = 0;
  for (auto _ : state)
    if (!gComm->transact(gRaw->frame(), 3)) ++failed;
  state.counters["failed"] = failed;
}

void rawFreshRoundTrip(benchmark::State& state) {
  for (auto _ : state) {
    QUdpSocket socket;
    socket.setProxy(QNetworkProxy::NoProxy);
    socket.bind(QHostAddress::LocalHost, 0);
    const Clock::time_point sent = Clock::now();
    gRaw->roundTripOn(socket);
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - sent).count());
  }
  state.counters["failed"] = gRaw->failed;
}

void rawRoundTrip(benchmark::State& state) {
  gRaw->failed = 0;
  for (auto _ : state) gRaw->roundTrip();
  state.counters["failed"] = gRaw->failed;
}

BENCHMARK(transactLatency)
    ->Unit(benchmark::kMicrosecond)
    ->UseManualTime()
    ->MinTime(0.2)
    ->Repetitions(15)
    ->ReportAggregatesOnly(true);
BENCHMARK(transactBackToBack)->Unit(benchmark::kMicrosecond)->MinTime(0.2)->Repetitions(15)->ReportAggregatesOnly(true);
BENCHMARK(rawFreshRoundTrip)
    ->Unit(benchmark::kMicrosecond)
    ->UseManualTime()
    ->MinTime(0.2)
    ->Repetitions(15)
    ->ReportAggregatesOnly(true);
BENCHMARK(rawRoundTrip)->Unit(benchmark::kMicrosecond)->MinTime(0.2)->Repetitions(15)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const auto sim = startQuietSimulator();
  if (!sim) return 1;
  RawPinger raw(sim->port());
  auto socket = std::make_unique<TimedSocket>();
  TimedSocket* timed = socket.get();
  Communicator comm(std::move(socket));
  if (!comm.openSocket("lo")) {
    std::fprintf(stderr, "no loopback adapter\n");
    return 1;
  }
  comm.setNad(10000);
  comm.setTargetAddress("127.0.0.1:" + std::to_string(sim->port()));
  gComm = &comm;
  gSocket = timed;
  gRaw = &raw;

  // Repetitions of the three interleave, so load from elsewhere on the machine hits all alike.
  MedianReporter reporter;
  runBenchmarks(argc, argv, {"--benchmark_enable_random_interleaving=true"}, reporter);
  sim->stop();

  const double latency = reporter.median("transactLatency");
  const double backToBack = reporter.median("transactBackToBack");
  const double r = reporter.median("rawRoundTrip");
  const double fresh = reporter.median("rawFreshRoundTrip");
  if (latency <= 0 || backToBack <= 0 || r <= 0 || fresh <= 0) return 1;
  std::printf(
      "Transact (Ping) latency, send to answer taken: %.1f us; raw QUdpSocket %.1f us per round trip "
      "(medians)\n",
      latency, r);
  std::printf("ratio latency / raw: %.2f (goal <= 1.30)\n", latency / r);
  std::printf("Transact back to back, the next port's binding included: %.1f us (%.2f x raw; no goal)\n", backToBack,
              backToBack / r);
  std::printf("raw QUdpSocket's first round trip on a fresh port: %.1f us (%.2f x raw); latency / that: %.2f\n", fresh,
              fresh / r, latency / fresh);
  return 0;
}
