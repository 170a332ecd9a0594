// What the link benchmarks share: a quiet simulator on 127.0.0.1 and the bare
// QUdpSocket round trip that the communicator's figures are compared with.
#pragma once

#include <QHostAddress>
#include <QNetworkProxy>
#include <QUdpSocket>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "VexelSim.h"
#include "uOvibus.h"

inline double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// The simulator without its room model, so every answer costs the same; null when it cannot start.
inline std::unique_ptr<vexelsim::Simulator> StartQuietSimulator() {
  vexelsim::Options options;
  options.port = 0;
  options.roomModel = false;
  auto sim = std::make_unique<vexelsim::Simulator>(options);
  if (!sim->Start()) {
    std::fprintf(stderr, "simulator did not start\n");
    return nullptr;
  }
  return sim;
}

// A Ping to the simulator through a bare socket: the floor of one request.
class TRawPinger {
 public:
  explicit TRawPinger(uint16_t port) : FPort(port) {
    BuildFrame(1, 10000, 16, 0, 0, FPing, FLength, 0);
    FSocket.setProxy(QNetworkProxy::NoProxy);
    FSocket.bind(QHostAddress::LocalHost, 0);
  }

  void RoundTrip() {
    FSocket.writeDatagram(reinterpret_cast<const char*>(FPing), FLength, QHostAddress::LocalHost, FPort);
    char answer[2048];
    if (!FSocket.waitForReadyRead(500) || FSocket.readDatagram(answer, sizeof answer) <= 0) ++Failed;
  }

  const uint8_t* Frame() const { return FPing; }
  uint16_t Length() const { return FLength; }

  int Failed = 0;

 private:
  uint16_t FPort;
  uint8_t FPing[64] = {};
  uint16_t FLength = 0;
  QUdpSocket FSocket;
};
