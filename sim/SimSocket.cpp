/*
 * Wraps a non-blocking POSIX IPv4 UDP socket for the simulator, plus helpers converting dotted
 * addresses to and from host-order integers. bind closes any earlier socket and opens a new one;
 * while the descriptor is -1 the other calls do nothing or return empty. Addresses and ports stay
 * in host byte order and are converted only at the system calls.
 */
#include "SimSocket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

namespace vexelsim {

std::optional<uint32_t> ParseIPv4(const std::string& text) {
  in_addr a{};
  if (inet_pton(AF_INET, text.c_str(), &a) != 1) return std::nullopt;
  return ntohl(a.s_addr);
}

std::string FormatIPv4(uint32_t address) {
  in_addr a{};
  a.s_addr = htonl(address);
  char buf[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &a, buf, sizeof buf);
  return buf;
}

bool IsLoopback(uint32_t address) { return (address >> 24) == 127; }

UdpSocket::~UdpSocket() { close(); }

bool UdpSocket::bind(uint32_t address, uint16_t port, bool shareAddress) {
  close();
  fd_ = ::socket(AF_INET, SOCK_DGRAM, 0);
  if (fd_ < 0) return false;
  const int on = 1;
  if (shareAddress) ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(port);
  sa.sin_addr.s_addr = htonl(address);
  if (::bind(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 ||
      ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) | O_NONBLOCK) != 0) {
    close();
    return false;
  }
  return true;
}

void UdpSocket::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

uint16_t UdpSocket::localPort() const {
  sockaddr_in sa{};
  socklen_t len = sizeof sa;
  // Also 0 when the socket is closed or its name cannot be read; after binding to port 0 this
  // gives the port the system chose.
  if (fd_ < 0 || ::getsockname(fd_, reinterpret_cast<sockaddr*>(&sa), &len) != 0) return 0;
  return ntohs(sa.sin_port);
}

std::optional<Datagram> UdpSocket::Receive() {
  if (fd_ < 0) return std::nullopt;
  // Larger than any frame; a longer datagram arrives truncated and fails the length check.
  uint8_t buf[4096];
  sockaddr_in sa{};
  socklen_t len = sizeof sa;
  // MSG_TRUNC makes recvfrom report the datagram's full length, so n can exceed the buffer; with
  // nothing waiting the non-blocking call returns -1.
  const ssize_t n = ::recvfrom(fd_, buf, sizeof buf, MSG_TRUNC, reinterpret_cast<sockaddr*>(&sa), &len);
  if (n < 0) return std::nullopt;
  Datagram d;
  d.bytes.assign(buf, buf + std::min<size_t>(static_cast<size_t>(n), sizeof buf));
  d.from = {ntohl(sa.sin_addr.s_addr), ntohs(sa.sin_port)};
  // An oversized datagram is handed on empty but with its sender.
  if (static_cast<size_t>(n) > sizeof buf) d.bytes.clear();
  return d;
}

void UdpSocket::SendTo(const Peer& to, const std::vector<uint8_t>& bytes) {
  if (fd_ < 0) return;
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(to.port);
  sa.sin_addr.s_addr = htonl(to.address);
  ::sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
}

}  // namespace vexelsim
