// Round trip of one Transact (a Ping) against the in-process simulator on 127.0.0.1,
// next to a bare QUdpSocket sending the same request and reading the same answer.
// Goal: the communicator costs at most 1.5 times the bare socket.
#include <QCoreApplication>
#include <QHostAddress>
#include <QNetworkProxy>
#include <QUdpSocket>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "VexelSim.h"
#include "uCommunication.h"
#include "uOvibus.h"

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

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  vexelsim::Options options;
  options.port = 0;
  options.roomModel = false;
  vexelsim::Simulator sim(options);
  if (!sim.Start()) {
    std::fprintf(stderr, "simulator did not start\n");
    return 1;
  }

  uint8_t frame[64] = {};
  uint16_t length = 0;
  BuildFrame(1, 10000, 16, 0, 0, frame, length, 0);

  TCommunicator comm;
  if (!comm.OpenSocket("lo")) {
    std::fprintf(stderr, "no loopback adapter\n");
    return 1;
  }
  comm.FNad = 10000;
  comm.SetTargetAddress("127.0.0.1:" + std::to_string(sim.Port()));
  int failed = 0;
  auto transact = [&] {
    if (!comm.Transact(frame, length, 3)) ++failed;
  };

  QUdpSocket raw;
  raw.setProxy(QNetworkProxy::NoProxy);
  raw.bind(QHostAddress::LocalHost, 0);
  char answer[2048];
  int rawFailed = 0;
  auto roundTrip = [&] {
    raw.writeDatagram(reinterpret_cast<const char*>(frame), length, QHostAddress::LocalHost, sim.Port());
    if (!raw.waitForReadyRead(500) || raw.readDatagram(answer, sizeof answer) <= 0) ++rawFailed;
  };

  // Rounds alternate between the two so that load from elsewhere on the machine hits both
  // alike; the median round stands for each.
  for (int i = 0; i < kWarmUp; ++i) {
    transact();
    roundTrip();
  }
  failed = rawFailed = 0;
  std::vector<double> transactUs, rawUs;
  for (int round = 0; round < kRounds; ++round) {
    transactUs.push_back(MicrosecondsPerRun(transact));
    rawUs.push_back(MicrosecondsPerRun(roundTrip));
  }
  const double t = Median(transactUs);
  const double r = Median(rawUs);

  sim.Stop();
  std::printf("%d rounds of %d round trips each, median round:\n", kRounds, kRunsPerRound);
  std::printf("Transact (Ping):             %8.1f us per round trip (%d failed)\n", t, failed);
  std::printf("raw QUdpSocket (same frame): %8.1f us per round trip (%d failed)\n", r, rawFailed);
  std::printf("ratio Transact / raw:        %8.2f (goal <= 1.50)\n", t / r);
  return 0;
}
