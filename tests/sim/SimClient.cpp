#include "SimClient.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QNetworkProxy>

#include "SimFrame.h"

namespace simtest {

void ensureCoreApplication() {
  if (QCoreApplication::instance()) return;
  // The arguments are static because QCoreApplication keeps references to argc and argv for its
  // whole life.
  static int argc = 1;
  static char name[] = "simtest";
  static char* argv[] = {name, nullptr};
  static QCoreApplication app(argc, argv);
}

SimClient::SimClient(uint16_t port, int32_t nad, const QString& host) : host_(host), port_(port), nad_(nad) {
  ensureCoreApplication();
  socket_.setProxy(QNetworkProxy::NoProxy);
  // Port 0 lets the system choose a free port.
  socket_.bind(QHostAddress(QStringLiteral("127.0.0.1")), 0);
}

void SimClient::sendRaw(const std::vector<uint8_t>& bytes) {
  socket_.writeDatagram(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()), host_, port_);
}

void SimClient::send(uint8_t command, const std::vector<uint8_t>& data, uint16_t passwordHash) {
  sendRaw(vexelsim::buildRequest(1, static_cast<uint32_t>(nad_), command, data, passwordHash));
}

std::optional<Received> SimClient::next(int timeoutMs) {
  QElapsedTimer timer;
  timer.start();
  while (!socket_.hasPendingDatagrams()) {
    const qint64 left = timeoutMs - timer.elapsed();
    // A timeout that is already used up, or a false return from the wait, still gets one last
    // check for a datagram before giving up.
    if (left <= 0 || !socket_.waitForReadyRead(static_cast<int>(left))) {
      if (!socket_.hasPendingDatagrams()) return std::nullopt;
    }
  }
  Received r;
  // pendingDatagramSize is negative when nothing is pending, so it is clamped to 0.
  r.bytes.resize(static_cast<size_t>(std::max<qint64>(socket_.pendingDatagramSize(), 0)));
  socket_.readDatagram(reinterpret_cast<char*>(r.bytes.data()), static_cast<qint64>(r.bytes.size()), &r.from);
  return r;
}

std::optional<Reply> SimClient::transact(uint8_t command, const std::vector<uint8_t>& data, uint16_t passwordHash) {
  send(command, data, passwordHash);
  // Whatever datagram arrives first is parsed as the reply, from any sender.
  const auto r = next();
  if (!r) return std::nullopt;
  return parseReply(r->bytes);
}

}  // namespace simtest
