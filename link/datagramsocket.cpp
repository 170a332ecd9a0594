#include "datagramsocket.h"

#include <QHostAddress>
#include <QNetworkDatagram>
#include <QNetworkProxy>
#include <QUdpSocket>

#include <algorithm>

#include "ethernet.h"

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
  QUdpSocket* fresh = newBoundSocket(address);
  if (fresh == nullptr) return false;
  connect(fresh, &QUdpSocket::readyRead, this, &UdpDatagramSocket::readPending);
  close();
  m_socket = fresh;
  return true;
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

size_t UdpDatagramSocket::DiscardPending() {
  size_t discarded = 0;
  while (m_socket != nullptr && m_socket->hasPendingDatagrams() && m_socket->readDatagram(nullptr, 0) >= 0) ++discarded;
  return discarded;
}

void UdpDatagramSocket::readPending() {
  // Delivery may close or replace the socket; stop reading from it then.
  QUdpSocket* socket = m_socket;
  while (socket != nullptr && socket == m_socket && socket->hasPendingDatagrams()) {
    const QNetworkDatagram datagram = socket->receiveDatagram();
    if (!datagram.isValid()) break;
    bool isV4 = false;
    const quint32 v4 = datagram.senderAddress().toIPv4Address(&isV4);
    const std::string peer = isV4 ? QHostAddress(v4).toString().toStdString()
                                  : datagram.senderAddress().toString().toStdString();
    const QByteArray bytes = datagram.data();
    deliver(reinterpret_cast<const uint8_t*>(bytes.constData()), static_cast<size_t>(bytes.size()), peer);
  }
}
