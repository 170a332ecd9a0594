// A thin non-blocking UDP socket over POSIX sockets or Winsock, just what the server loop needs.
#pragma once

#include <cstdint>
#include <initializer_list>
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

std::optional<uint32_t> parseIPv4(const std::string& text);
std::string formatIPv4(uint32_t address);
bool isLoopback(uint32_t address);

#ifdef _WIN32
using SocketHandle = uintptr_t;  // Winsock's SOCKET
#else
using SocketHandle = int;
#endif

class UdpSocket {
 public:
  UdpSocket() = default;
  ~UdpSocket();
  UdpSocket(const UdpSocket&) = delete;
  UdpSocket& operator=(const UdpSocket&) = delete;

  // shareAddress lets a second socket take the same port on another address.
  bool bind(uint32_t address, uint16_t port, bool shareAddress);
  void close();
  bool isOpen() const { return m_open; }
  uint16_t localPort() const;

  std::optional<Datagram> receive();  // nothing when no datagram is waiting
  void sendTo(const Peer& to, const std::vector<uint8_t>& bytes);

  // Waits until one of the open sockets has a datagram or timeoutMs (-1: no limit) has passed.
  static void waitReadable(std::initializer_list<const UdpSocket*> sockets, int timeoutMs);

 private:
  SocketHandle m_handle{};
  bool m_open = false;
};

}  // namespace vexelsim
