// Reproduction of a Wine limit: a UDP datagram longer than the reader's buffer. Linux (and
// Windows, where Qt takes WSAEMSGSIZE with the bytes that fit) hand over the first bytes, 2049
// here; Wine 8 hands over 0 bytes, so the reader cannot tell a too-long datagram from an empty
// one. Prints what QUdpSocket::readDatagram returned; exit code 0 when it was the buffer's size.
#include <QCoreApplication>
#include <QUdpSocket>

#include <cstdio>

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  QUdpSocket receiver;
  QUdpSocket sender;
  if (!receiver.bind(QHostAddress::LocalHost, 0)) return 2;
  const QByteArray datagram(2116, '7');
  sender.writeDatagram(datagram, QHostAddress::LocalHost, receiver.localPort());
  if (!receiver.waitForReadyRead(2000)) return 3;
  char buffer[2049];
  const qint64 size = receiver.readDatagram(buffer, sizeof buffer);
  std::printf("readDatagram of a 2116-byte datagram into 2049 bytes returned %lld\n", static_cast<long long>(size));
  return size == static_cast<qint64>(sizeof buffer) ? 0 : 1;
}
