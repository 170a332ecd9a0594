#include "uDatagramSocket.h"

#include <QHostAddress>
#include <QNetworkDatagram>
#include <QNetworkProxy>
#include <QUdpSocket>

#include <algorithm>

#include "uEthernetUtils.h"

namespace {
// Dotted text as the address it means (leading zeros are decimal, as everywhere here).
bool ToHostAddress(const std::string& text, QHostAddress& address) {
  if (!IsValidIP(text) || std::count(text.begin(), text.end(), '.') != 3) return false;
  address = QHostAddress(IPToInt(text));
  return true;
}
}  // namespace

TUdpDatagramSocket::TUdpDatagramSocket() = default;

TUdpDatagramSocket::~TUdpDatagramSocket() { Close(); }

QUdpSocket* TUdpDatagramSocket::NewBoundSocket(const std::string& address) {
  QHostAddress local;
  if (!ToHostAddress(address, local)) return nullptr;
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

bool TUdpDatagramSocket::Bind(const std::string& address) {
  QUdpSocket* fresh = NewBoundSocket(address);
  if (fresh == nullptr) return false;
  connect(fresh, &QUdpSocket::readyRead, this, &TUdpDatagramSocket::ReadPending);
  Close();
  FSocket = fresh;
  return true;
}

void TUdpDatagramSocket::Close() {
  if (FSocket == nullptr) return;
  FSocket->disconnect(this);
  FSocket->close();
  // Close may run inside a slot of this socket; let the event loop free it.
  FSocket->deleteLater();
  FSocket = nullptr;
}

bool TUdpDatagramSocket::IsActive() const {
  return FSocket != nullptr && FSocket->state() == QAbstractSocket::BoundState;
}

uint16_t TUdpDatagramSocket::LocalPort() const { return FSocket != nullptr ? FSocket->localPort() : 0; }

bool TUdpDatagramSocket::Send(const uint8_t* data, size_t size, const std::string& host, int port) {
  // An unbound QUdpSocket would bind itself to any address; only the adapter's binding may send.
  if (!IsActive() || port < 1 || port > 65535) return false;
  QHostAddress to;
  if (!ToHostAddress(host, to)) return false;
  const qint64 sent = FSocket->writeDatagram(reinterpret_cast<const char*>(data), static_cast<qint64>(size), to,
                                             static_cast<quint16>(port));
  return sent == static_cast<qint64>(size);
}

void TUdpDatagramSocket::ReadPending() {
  // Delivery may close or replace the socket; stop reading from it then.
  QUdpSocket* socket = FSocket;
  while (socket != nullptr && socket == FSocket && socket->hasPendingDatagrams()) {
    const QNetworkDatagram datagram = socket->receiveDatagram();
    if (!datagram.isValid()) break;
    bool isV4 = false;
    const quint32 v4 = datagram.senderAddress().toIPv4Address(&isV4);
    const std::string peer = isV4 ? QHostAddress(v4).toString().toStdString()
                                  : datagram.senderAddress().toString().toStdString();
    const QByteArray bytes = datagram.data();
    Deliver(reinterpret_cast<const uint8_t*>(bytes.constData()), static_cast<size_t>(bytes.size()), peer);
  }
}
