// Wine's loopback, in plain Winsock calls and nothing of ours: what the cases left out
// under Wine would need, and what Wine does instead. On Linux, and on Windows, a datagram
// from a socket bound to 127.0.0.2 comes from 127.0.0.2, a socket bound to the loopback
// broadcast address takes broadcasts only, beside a unicast socket on the same port, and a
// datagram longer than the reader's buffer is reported with the bytes that fit.
#include <gtest/gtest.h>

#include <winsock2.h>
#include <ws2tcpip.h>

#include <string>

namespace {

class Socket {
 public:
  explicit Socket(const char* address, unsigned short port = 0) : m_handle(socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP)) {
    const BOOL on = TRUE;
    setsockopt(m_handle, SOL_SOCKET, SO_BROADCAST, reinterpret_cast<const char*>(&on), sizeof on);
    const sockaddr_in local = endpoint(address, port);
    m_error = bind(m_handle, reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0 ? 0 : WSAGetLastError();
  }
  ~Socket() { closesocket(m_handle); }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;

  int bindError() const { return m_error; }
  unsigned short port() const {
    sockaddr_in local{};
    int size = sizeof local;
    getsockname(m_handle, reinterpret_cast<sockaddr*>(&local), &size);
    return ntohs(local.sin_port);
  }
  void sendTo(const char* address, unsigned short port, const std::string& bytes = "x") const {
    const sockaddr_in to = endpoint(address, port);
    sendto(m_handle, bytes.data(), static_cast<int>(bytes.size()), 0, reinterpret_cast<const sockaddr*>(&to),
           sizeof to);
  }
  bool readable() const {
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(m_handle, &readable);
    timeval second{1, 0};
    return select(0, &readable, nullptr, nullptr, &second) == 1;
  }
  SOCKET handle() const { return m_handle; }
  // The sender of the next datagram within a second; empty when none came.
  std::string receiveFrom() const {
    if (!readable()) return {};
    char byte[16];
    sockaddr_in from{};
    int size = sizeof from;
    if (recvfrom(m_handle, byte, sizeof byte, 0, reinterpret_cast<sockaddr*>(&from), &size) < 0) return {};
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &from.sin_addr, text, sizeof text);
    return text;
  }

 private:
  static sockaddr_in endpoint(const char* address, unsigned short port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    inet_pton(AF_INET, address, &a.sin_addr);
    return a;
  }

  SOCKET m_handle;
  int m_error = 0;
};

class WineLoopback : public testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &m_data), 0); }
  void TearDown() override { WSACleanup(); }

 private:
  WSADATA m_data{};
};

// Left out for this: replies from another loopback address than the controller's
// (test_vexelsim, test_communicator_sim).
TEST_F(WineLoopback, ADatagramFrom127002ArrivesAsFrom127001) {
  Socket receiver("127.0.0.1");
  Socket other("127.0.0.2");
  ASSERT_EQ(other.bindError(), 0);
  other.sendTo("127.0.0.1", receiver.port());
  EXPECT_EQ(receiver.receiveFrom(), "127.0.0.1") << "Wine now reports the sender: run the 127.0.0.2 cases again";
}

// Left out for this: discovery by broadcast on 127.255.255.255, which needs the controller to
// listen on the loopback broadcast address beside its unicast socket (test_vexelsim,
// test_communicator_sim).
TEST_F(WineLoopback, ASocketBoundToTheLoopbackBroadcastAddressIsBoundToEveryAddress) {
  Socket unicast("127.0.0.1");
  Socket besideIt("127.255.255.255", unicast.port());
  EXPECT_EQ(besideIt.bindError(), WSAEADDRINUSE) << "Wine now binds the broadcast address beside a unicast socket";

  Socket broadcast("127.255.255.255");
  ASSERT_EQ(broadcast.bindError(), 0);
  Socket client("127.0.0.1");
  client.sendTo("127.0.0.1", broadcast.port());
  EXPECT_EQ(broadcast.receiveFrom(), "127.0.0.1") << "Wine now keeps unicasts away from a broadcast socket";
}

// Left out for this: a datagram too long for a controller counted as discarded
// (test_communicator_sim). Qt takes the byte count that WSARecvFrom reports with WSAEMSGSIZE;
// Wine fills the buffer but leaves the count as it was, so the datagram reads as 0 bytes.
TEST_F(WineLoopback, ADatagramLongerThanTheBufferIsReportedWithoutItsByteCount) {
  Socket receiver("127.0.0.1");
  Socket sender("127.0.0.1");
  sender.sendTo("127.0.0.1", receiver.port(), std::string(2116, '7'));
  ASSERT_TRUE(receiver.readable());
  char buffer[2049] = {};
  WSABUF piece{sizeof buffer, buffer};
  DWORD count = 12345;
  DWORD flags = 0;
  ASSERT_EQ(WSARecvFrom(receiver.handle(), &piece, 1, &count, &flags, nullptr, nullptr, nullptr, nullptr),
            SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEMSGSIZE);
  EXPECT_EQ(buffer[2048], '7') << "the bytes that fit are there";
  EXPECT_EQ(count, 12345u) << "Wine now reports the bytes read: run the too-long datagram case again";
}

}  // namespace
