#include "link/datagramsocket.h"

#include <QHostAddress>
#include <QNetworkProxy>
#include <QUdpSocket>

#include <algorithm>
#include <memory>
#include <vector>

#include "link/ethernet.h"
#include "link/protocol.h"

namespace {
// Dotted text as the address it means (leading zeros are decimal, as everywhere here).
bool toHostAddress(const std::string& text, QHostAddress& address) {
  if (!isValidIp(text) || std::count(text.begin(), text.end(), '.') != 3) return false;
  address = QHostAddress(ipToInt(text));
  return true;
}
}  // namespace

UdpDatagramSocket::UdpDatagramSocket() = default;

UdpDatagramSocket::~UdpDatagramSocket() { close(); }

QUdpSocket* UdpDatagramSocket::newBoundSocket(const std::string& address) {
  QHostAddress local;
  if (!toHostAddress(address, local)) return nullptr;
  auto* socket = new QUdpSocket(this);
  // The controller sits on the local network; an application proxy must never carry the
  // link (and looking one up costs more than the whole loopback round trip).
  socket->setProxy(QNetworkProxy::NoProxy);
  if (!socket->bind(local, 0)) {
    delete socket;
    return nullptr;
  }
  return socket;
}

bool UdpDatagramSocket::bind(const std::string& address) {
  // The system may hand out a port again soon after it was closed. A port it offers that
  // is still remembered stays bound (so it is not offered again) until one is found.
  std::vector<std::unique_ptr<QUdpSocket>> refused;
  QUdpSocket* fresh = newBoundSocket(address);
  while (fresh != nullptr && isRemembered(fresh->localPort()) && refused.size() < kMaxPortRetries) {
    refused.emplace_back(fresh);
    fresh = newBoundSocket(address);
  }
  if (fresh == nullptr || isRemembered(fresh->localPort())) {
    delete fresh;
    return false;
  }
  remember(fresh->localPort());
  connect(fresh, &QUdpSocket::readyRead, this, &UdpDatagramSocket::readPending);
  close();
  m_socket = fresh;
  return true;
}

bool UdpDatagramSocket::isRemembered(uint16_t port) const {
  return std::find(m_usedPorts.begin(), m_usedPorts.end(), port) != m_usedPorts.end();
}

void UdpDatagramSocket::remember(uint16_t port) {
  if (m_usedPorts.size() == kRememberedPorts) m_usedPorts.pop_front();
  m_usedPorts.push_back(port);
}

void UdpDatagramSocket::close() {
  if (m_socket == nullptr) return;
  m_socket->disconnect(this);
  m_socket->close();
  // Close may run inside a slot of this socket; let the event loop free it.
  m_socket->deleteLater();
  m_socket = nullptr;
}

bool UdpDatagramSocket::isActive() const {
  return m_socket != nullptr && m_socket->state() == QAbstractSocket::BoundState;
}

uint16_t UdpDatagramSocket::localPort() const { return m_socket != nullptr ? m_socket->localPort() : 0; }

bool UdpDatagramSocket::send(const uint8_t* data, size_t size, const std::string& host, int port) {
  // An unbound QUdpSocket would bind itself to any address; only the adapter's binding may send.
  if (!isActive() || port < 1 || port > 65535) return false;
  QHostAddress to;
  if (!toHostAddress(host, to)) return false;
  const qint64 sent = m_socket->writeDatagram(reinterpret_cast<const char*>(data), static_cast<qint64>(size), to,
                                              static_cast<quint16>(port));
  return sent == static_cast<qint64>(size);
}

size_t UdpDatagramSocket::discardPending() {
  size_t discarded = 0;
  while (m_socket != nullptr && m_socket->hasPendingDatagrams() && m_socket->readDatagram(nullptr, 0) >= 0) ++discarded;
  return discarded;
}

bool UdpDatagramSocket::waitForDatagram(int timeoutMs) {
  // readyRead, and with it the delivery, comes inside the wait.
  return m_socket != nullptr && m_socket->waitForReadyRead(timeoutMs);
}

void UdpDatagramSocket::readPending() {
  // One datagram per readyRead: the notifier fires again while more are waiting, and no
  // extra look at the queue is spent on the usual single reply. One byte beyond the largest
  // datagram the link takes, so that a longer one still shows as too long.
  char buffer[kMaxDatagramSize + 1];
  QHostAddress sender;
  const qint64 size = m_socket != nullptr ? m_socket->readDatagram(buffer, sizeof buffer, &sender) : -1;
  if (size < 0) return;
  bool isV4 = false;
  const quint32 v4 = sender.toIPv4Address(&isV4);
  const std::string peer = isV4 ? intToIp(v4) : sender.toString().toStdString();
  deliver(reinterpret_cast<const uint8_t*>(buffer), static_cast<size_t>(size), peer);
}
