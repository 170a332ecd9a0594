// The communicator's datagram transport. The real one is a QUdpSocket; tests may put in
// one that records what is sent and injects replies.
#pragma once

#include <QObject>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class QUdpSocket;

class TDatagramSocket {
 public:
  using TReceiveHandler = std::function<void(const uint8_t* data, size_t size, const std::string& peer)>;

  virtual ~TDatagramSocket() = default;

  // Binds to address on a port the system picks. A bound socket is replaced by a new one
  // bound before the old one closes, so the new port always differs from the old.
  virtual bool Bind(const std::string& address) = 0;
  virtual void Close() = 0;
  virtual bool IsActive() const = 0;
  virtual uint16_t LocalPort() const = 0;
  // False when the socket is not bound, the address is not IPv4 text, the port is outside
  // 1..65535 or the system refuses the datagram.
  virtual bool Send(const uint8_t* data, size_t size, const std::string& host, int port) = 0;

  void SetReceiveHandler(TReceiveHandler handler) { FOnReceive = std::move(handler); }

 protected:
  void Deliver(const uint8_t* data, size_t size, const std::string& peer) {
    if (FOnReceive) FOnReceive(data, size, peer);
  }

 private:
  TReceiveHandler FOnReceive;
};

// UDP with broadcast enabled (Qt enables it on every UDP socket); datagrams arrive on the
// thread that owns the socket through readyRead.
class TUdpDatagramSocket final : public QObject, public TDatagramSocket {
  Q_OBJECT
 public:
  TUdpDatagramSocket();
  ~TUdpDatagramSocket() override;

  bool Bind(const std::string& address) override;
  void Close() override;
  bool IsActive() const override;
  uint16_t LocalPort() const override;
  bool Send(const uint8_t* data, size_t size, const std::string& host, int port) override;

 private:
  QUdpSocket* NewBoundSocket(const std::string& address);
  void ReadPending();

  QUdpSocket* FSocket = nullptr;
};
