#include "tests/sim/simclient.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QNetworkProxy>

#include "sim/simframe.h"

namespace simtest {

void ensureCoreApplication() {
  if (QCoreApplication::instance()) return;
  // Static storage keeps argc and argv valid as long as the application object, which holds
  // references to them.
  static int argc = 1;
  static char name[] = "simtest";
  static char* argv[] = {name, nullptr};
  static QCoreApplication app(argc, argv);
}

SimClient::SimClient(uint16_t port, int32_t nad, const QString& host) : m_host(host), m_port(port), m_nad(nad) {
  ensureCoreApplication();
  m_socket.setProxy(QNetworkProxy::NoProxy);
  // Binding to port 0 picks a free port, where the simulator's replies arrive.
  m_socket.bind(QHostAddress(QStringLiteral("127.0.0.1")), 0);
}

void SimClient::sendRaw(const std::vector<uint8_t>& bytes) {
  m_socket.writeDatagram(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()), m_host,
                         m_port);
}

void SimClient::send(uint8_t command, const std::vector<uint8_t>& data, uint16_t passwordHash) {
  // The nad set in the constructor goes into every request, so all requests from one client carry
  // the same nad.
  sendRaw(vexelsim::buildRequest(1, static_cast<uint32_t>(m_nad), command, data, passwordHash));
}

std::optional<Received> SimClient::next(int timeoutMs) {
  QElapsedTimer timer;
  timer.start();
  while (!m_socket.hasPendingDatagrams()) {
    const qint64 left = timeoutMs - timer.elapsed();
    // Even after a failed or expired wait a datagram may be queued, so the queue is checked once
    // more before returning nothing.
    if (left <= 0 || !m_socket.waitForReadyRead(static_cast<int>(left))) {
      if (!m_socket.hasPendingDatagrams()) return std::nullopt;
    }
  }
  Received r;
  // The size is clamped at 0 because the call returns -1 when no datagram is pending.
  r.bytes.resize(static_cast<size_t>(std::max<qint64>(m_socket.pendingDatagramSize(), 0)));
  m_socket.readDatagram(reinterpret_cast<char*>(r.bytes.data()), static_cast<qint64>(r.bytes.size()), &r.from);
  return r;
}

std::optional<Reply> SimClient::transact(uint8_t command, const std::vector<uint8_t>& data, uint16_t passwordHash) {
  send(command, data, passwordHash);
  // The first datagram within the default wait is taken, whatever its source, and parsed as the
  // reply.
  const auto r = next();
  if (!r) return std::nullopt;
  return parseReply(r->bytes);
}

}  // namespace simtest
