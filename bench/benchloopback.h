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

#include "link/ovibus.h"
#include "sim/vexelsim.h"

inline double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// The simulator without its room model, so every answer costs the same; null when it cannot start.
inline std::unique_ptr<vexelsim::Simulator> startQuietSimulator() {
  vexelsim::Options options;
  options.port = 0;
  options.roomModel = false;
  auto sim = std::make_unique<vexelsim::Simulator>(options);
  if (!sim->start()) {
    std::fprintf(stderr, "simulator did not start\n");
    return nullptr;
  }
  return sim;
}

// A Ping to the simulator through a bare socket: the floor of one request.
class RawPinger {
 public:
  explicit RawPinger(uint16_t port) : m_port(port), m_ping(*encodeRequest(1, 10000, 16, 0, 0, {}, 0)) {
    m_socket.setProxy(QNetworkProxy::NoProxy);
    m_socket.bind(QHostAddress::LocalHost, 0);
  }

  void roundTrip() { roundTripOn(m_socket); }
  // The same request through a socket of the caller's.
  void roundTripOn(QUdpSocket& socket) {
    socket.writeDatagram(reinterpret_cast<const char*>(m_ping.data()), static_cast<qint64>(m_ping.size()),
                         QHostAddress::LocalHost, m_port);
    char answer[2048];
    if (!socket.waitForReadyRead(500) || socket.readDatagram(answer, sizeof answer) <= 0) ++failed;
  }

  const std::vector<uint8_t>& frame() const { return m_ping; }

  int failed = 0;

 private:
  uint16_t m_port;
  std::vector<uint8_t> m_ping;
  QUdpSocket m_socket;
};
