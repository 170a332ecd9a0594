// A raw Ovibus client on loopback for the simulator tests: sends request
// frames from a QUdpSocket and collects whatever datagrams come back.
#pragma once

#include <QHostAddress>
#include <QUdpSocket>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tests/sim/simtestutil.h"

namespace simtest {

// Qt's sockets want an application object; tests create this one first.
void ensureCoreApplication();

struct Received {
  std::vector<uint8_t> bytes;
  QHostAddress from;
};

class SimClient {
 public:
  explicit SimClient(uint16_t port, int32_t nad = 10000, const QString& host = "127.0.0.1");

  void sendRaw(const std::vector<uint8_t>& bytes);
  void send(uint8_t command, const std::vector<uint8_t>& data = {}, uint16_t passwordHash = 0);
  // The next datagram, waiting up to timeoutMs.
  std::optional<Received> next(int timeoutMs = 2000);
  // A request and its reply frame; nothing when no valid reply came.
  std::optional<Reply> transact(uint8_t command, const std::vector<uint8_t>& data = {}, uint16_t passwordHash = 0);

  void setTarget(const QString& host) { m_host = QHostAddress(host); }

 private:
  QUdpSocket m_socket;
  QHostAddress m_host;
  uint16_t m_port;
  int32_t m_nad;
};

}  // namespace simtest
