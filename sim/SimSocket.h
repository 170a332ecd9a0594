// A thin non-blocking UDP socket on POSIX, just what the server loop needs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vexelsim {

struct Peer {
  uint32_t address = 0;  // IPv4, host byte order
  uint16_t port = 0;
};

struct Datagram {
  std::vector<uint8_t> bytes;
  Peer from;
};

std::optional<uint32_t> ParseIPv4(const std::string& text);
std::string FormatIPv4(uint32_t address);
bool IsLoopback(uint32_t address);

class UdpSocket {
 public:
  UdpSocket() = default;
  ~UdpSocket();
  UdpSocket(const UdpSocket&) = delete;
  UdpSocket& operator=(const UdpSocket&) = delete;

  // shareAddress lets a second socket take the same port on another address.
  bool bind(uint32_t address, uint16_t port, bool shareAddress);
  void close();
  bool IsOpen() const { return fd_ >= 0; }
  int Fd() const { return fd_; }
  uint16_t localPort() const;

  std::optional<Datagram> Receive();  // nothing when no datagram is waiting
  void SendTo(const Peer& to, const std::vector<uint8_t>& bytes);

 private:
  int fd_ = -1;
};

}  // namespace vexelsim
