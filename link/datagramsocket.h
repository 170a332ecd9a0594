// The communicator's datagram transport. The real one is a QUdpSocket; tests may put in
// one that records what is sent and injects replies.
#pragma once

#include <QObject>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>

class QUdpSocket;

class DatagramSocket {
 public:
  using ReceiveHandler = std::function<void(const uint8_t* data, size_t size, const std::string& peer)>;

  virtual ~DatagramSocket() = default;

  // Binds to address on a port the system picks, one that none of the last binds had
  // (the real socket remembers kRememberedPorts of them). A bound socket is replaced by a
  // new one bound before the old one closes.
  virtual bool bind(const std::string& address) = 0;
  virtual void close() = 0;
  virtual bool isActive() const = 0;
  virtual uint16_t localPort() const = 0;
  // False when the socket is not bound, the address is not IPv4 text, the port is outside
  // 1..65535 or the system refuses the datagram.
  virtual bool send(const uint8_t* data, size_t size, const std::string& host, int port) = 0;
  // Drops the datagrams that arrived and were not yet delivered; returns how many.
  virtual size_t discardPending() = 0;
  // Blocks up to timeoutMs for a datagram and delivers it; false when none came.
  virtual bool waitForDatagram(int timeoutMs) = 0;

  void setReceiveHandler(ReceiveHandler handler) { m_onReceive = std::move(handler); }

 protected:
  void deliver(const uint8_t* data, size_t size, const std::string& peer) {
    if (m_onReceive) m_onReceive(data, size, peer);
  }

 private:
  ReceiveHandler m_onReceive;
};

// UDP with broadcast enabled (Qt enables it on every UDP socket); datagrams arrive on the
// thread that owns the socket through readyRead.
class UdpDatagramSocket final : public QObject, public DatagramSocket {
  Q_OBJECT
 public:
  UdpDatagramSocket();
  ~UdpDatagramSocket() override;

  bool bind(const std::string& address) override;
  void close() override;
  bool isActive() const override;
  uint16_t localPort() const override;
  bool send(const uint8_t* data, size_t size, const std::string& host, int port) override;
  size_t discardPending() override;
  bool waitForDatagram(int timeoutMs) override;

 private:
  // Ports of earlier binds that a new bind must not take again: at one transaction a
  // second, more than an hour of them.
  static constexpr size_t kRememberedPorts = 4096;
  static constexpr size_t kMaxPortRetries = 64;

  QUdpSocket* newBoundSocket(const std::string& address);
  bool isRemembered(uint16_t port) const;
  void remember(uint16_t port);
  void readPending();

  QUdpSocket* m_socket = nullptr;
  std::deque<uint16_t> m_usedPorts;
};
