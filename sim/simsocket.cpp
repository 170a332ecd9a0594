/*
 * Wraps one IPv4 UDP socket behind the same small API on Winsock and POSIX. The
 * anonymous-namespace helpers hide the platform calls, and UdpSocket uses them to bind, receive,
 * send and wait. bind opens the socket and makes it non-blocking, so receive returns at once with
 * nothing when no datagram is waiting. A server loop therefore pairs waitReadable with receive
 * calls until they come back empty. Addresses cross this API in host byte order and are converted
 * at each system call.
 */
#include "sim/simsocket.h"

#ifdef _WIN32
#include <winsock2.h>
#include <mswsock.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <algorithm>

namespace vexelsim {

namespace {

#ifdef _WIN32
using AddressLength = int;
using PollEntry = WSAPOLLFD;

bool startWinsock() {
  // Runs WSAStartup once per process, from whichever thread first opens a socket; later calls
  // return the cached result.
  static const bool started = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  return started;
}

SocketHandle openUdp() {
  if (!startWinsock()) return INVALID_SOCKET;
  const SOCKET s = ::socket(AF_INET, SOCK_DGRAM, 0);
  if (s == INVALID_SOCKET) return s;
  // Otherwise an ICMP "port unreachable" for an earlier reply fails the next receive.
  BOOL report = FALSE;
  DWORD ignored = 0;
  // The ioctl's result is not checked: the socket is returned either way.
  WSAIoctl(s, SIO_UDP_CONNRESET, &report, sizeof report, nullptr, 0, &ignored, nullptr, nullptr);
  return s;
}
bool isValid(SocketHandle s) { return s != INVALID_SOCKET; }
bool makeNonBlocking(SocketHandle s) {
  u_long on = 1;
  return ioctlsocket(s, FIONBIO, &on) == 0;
}
void closeHandle(SocketHandle s) { ::closesocket(s); }
int pollSockets(PollEntry* entries, size_t count, int timeoutMs) {
  return WSAPoll(entries, static_cast<ULONG>(count), timeoutMs);
}
// A datagram longer than the buffer is reported as an error, not as a long length.
bool wasTruncated() { return WSAGetLastError() == WSAEMSGSIZE; }
constexpr int kTruncFlag = 0;
#else
using AddressLength = socklen_t;
using PollEntry = pollfd;

SocketHandle openUdp() { return ::socket(AF_INET, SOCK_DGRAM, 0); }
bool isValid(SocketHandle s) { return s >= 0; }
bool makeNonBlocking(SocketHandle s) { return ::fcntl(s, F_SETFL, ::fcntl(s, F_GETFL) | O_NONBLOCK) == 0; }
void closeHandle(SocketHandle s) { ::close(s); }
int pollSockets(PollEntry* entries, size_t count, int timeoutMs) { return ::poll(entries, count, timeoutMs); }
bool wasTruncated() { return false; }
// With MSG_TRUNC, recvfrom on Linux returns a datagram's full length even when it exceeds the
// buffer, which receive uses to spot an oversized datagram.
constexpr int kTruncFlag = MSG_TRUNC;
#endif

}  // namespace

std::optional<uint32_t> parseIPv4(const std::string& text) {
  in_addr a{};
  if (inet_pton(AF_INET, text.c_str(), &a) != 1) return std::nullopt;
  return ntohl(a.s_addr);
}

std::string formatIPv4(uint32_t address) {
  in_addr a{};
  a.s_addr = htonl(address);
  char buf[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &a, buf, sizeof buf);
  return buf;
}

// Any 127.x.x.x address counts, since 0x7F000001 >> 24 is 127.
bool isLoopback(uint32_t address) { return (address >> 24) == 127; }

UdpSocket::~UdpSocket() { close(); }

bool UdpSocket::bind(uint32_t address, uint16_t port, bool shareAddress) {
  // Rebinding drops any earlier handle first, so one object never holds two sockets.
  close();
  const SocketHandle s = openUdp();
  if (!isValid(s)) return false;
  m_handle = s;
  m_open = true;
  const int on = 1;
  if (shareAddress) ::setsockopt(m_handle, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&on), sizeof on);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(port);
  sa.sin_addr.s_addr = htonl(address);
  // Port 0 lets the system choose, and localPort then reports the chosen port. Any failure leaves
  // the object closed.
  if (::bind(m_handle, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || !makeNonBlocking(m_handle)) {
    close();
    return false;
  }
  return true;
}

void UdpSocket::close() {
  if (m_open) closeHandle(m_handle);
  m_open = false;
}

uint16_t UdpSocket::localPort() const {
  sockaddr_in sa{};
  AddressLength len = sizeof sa;
  if (!m_open || ::getsockname(m_handle, reinterpret_cast<sockaddr*>(&sa), &len) != 0) return 0;
  return ntohs(sa.sin_port);
}

std::optional<Datagram> UdpSocket::receive() {
  if (!m_open) return std::nullopt;
  // Larger than any frame; a longer datagram arrives truncated and fails the length check.
  uint8_t buf[4096];
  sockaddr_in sa{};
  AddressLength len = sizeof sa;
  const auto n = ::recvfrom(m_handle, reinterpret_cast<char*>(buf), sizeof buf, kTruncFlag,
                            reinterpret_cast<sockaddr*>(&sa), &len);
  Datagram d;
  d.from = {ntohl(sa.sin_addr.s_addr), ntohs(sa.sin_port)};
  // A would-block error gives nothing. An oversized datagram still yields a Datagram with empty
  // bytes and its sender, so the caller's drain loop keeps going.
  if (n < 0) {
    if (wasTruncated()) return d;
    return std::nullopt;
  }
  // n exceeds the buffer only under MSG_TRUNC; such a datagram keeps empty bytes.
  if (static_cast<size_t>(n) <= sizeof buf) d.bytes.assign(buf, buf + n);
  return d;
}

void UdpSocket::sendTo(const Peer& to, const std::vector<uint8_t>& bytes) {
  if (!m_open) return;
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(to.port);
  sa.sin_addr.s_addr = htonl(to.address);
  ::sendto(m_handle, reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()), 0,
           reinterpret_cast<sockaddr*>(&sa), sizeof sa);
}

void UdpSocket::waitReadable(std::initializer_list<const UdpSocket*> sockets, int timeoutMs) {
  PollEntry entries[8] = {};
  size_t count = 0;
  // At most eight open sockets are watched; closed ones and any beyond eight are skipped.
  for (const UdpSocket* s : sockets)
    if (s->m_open && count < std::size(entries)) {
      entries[count].fd = s->m_handle;
      entries[count].events = POLLIN;
      ++count;
    }
  // The poll result is discarded: callers learn what is ready by calling receive on each socket.
  pollSockets(entries, count, timeoutMs);
}

}  // namespace vexelsim
