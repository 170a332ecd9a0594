// Helpers for the communicator tests: an application for event loops, reply frames built
// by hand, a transport that records requests and answers them from a test's script, and a
// communicator on that transport.
#pragma once

#include <QCoreApplication>
#include <QObject>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "link/communicator.h"
#include "link/datagramsocket.h"
#include "link/ethernet.h"
#include "link/ovibus.h"
#include "tests/loopbackadapter.h"

inline void ensureCoreApp() {
  if (QCoreApplication::instance() != nullptr) return;
  static int argc = 1;
  static char name[] = "link_test";
  static char* argv[] = {name, nullptr};
  static QCoreApplication app(argc, argv);
}

inline std::vector<uint8_t> makeReply(const std::vector<uint8_t>& data, uint8_t kind = 1, uint8_t control = 0,
                                      uint32_t destination = 1, uint32_t source = 10000) {
  const size_t length = data.size() + 2;
  std::vector<uint8_t> f = {0xAA, 0x55, static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8)};
  for (uint32_t v : {source, destination})
    for (int i = 0; i < 4; ++i) f.push_back(static_cast<uint8_t>(v >> (8 * i)));
  f.push_back(kind);
  f.push_back(control);
  f.insert(f.end(), data.begin(), data.end());
  const uint16_t sum = ovibusHash(f.data(), static_cast<int>(f.size()), 0);
  f.push_back(static_cast<uint8_t>(sum));
  f.push_back(static_cast<uint8_t>(sum >> 8));
  return f;
}

struct SentDatagram {
  std::vector<uint8_t> bytes;
  std::string host;
  int port = 0;
  uint16_t fromPort = 0;
  int bindsBefore = 0;  // binds made before this send
  uint8_t command() const { return bytes.size() > 14 ? bytes[14] : 0; }
  // Request data: between the command byte and the password hash.
  std::vector<uint8_t> data() const {
    return bytes.size() >= 19 ? std::vector<uint8_t>(bytes.begin() + 15, bytes.end() - 4) : std::vector<uint8_t>();
  }
};

struct ScriptedDatagram {
  std::vector<uint8_t> bytes;
  std::string peer = "127.0.0.1";
  int delayMs = 0;
};

// Records every send; the responder's datagrams arrive later through the event loop, as
// a network's would.
class FakeTransport final : public QObject, public DatagramSocket {
 public:
  std::vector<SentDatagram> sent;
  std::function<std::vector<ScriptedDatagram>(const SentDatagram&)> responder;
  int binds = 0;
  bool refuseBinds = false;
  // Datagrams the network holds for the socket, not yet delivered.
  size_t pending = 0;

  // Every bind takes a port of its own, as the real socket does.
  bool bind(const std::string&) override {
    if (refuseBinds) return false;
    ++binds;
    m_active = true;
    return true;
  }
  void close() override { m_active = false; }
  bool isActive() const override { return m_active; }
  uint16_t localPort() const override { return static_cast<uint16_t>(m_active ? 40000 + binds : 0); }
  bool send(const uint8_t* data, size_t size, const std::string& host, int port) override {
    if (!m_active || !isValidIp(host)) return false;
    sent.push_back({std::vector<uint8_t>(data, data + size), host, port, localPort(), binds});
    if (responder)
      for (const ScriptedDatagram& d : responder(sent.back())) later(d);
    return true;
  }
  size_t discardPending() override { return std::exchange(pending, 0); }
  bool waitForDatagram(int) override { return false; }
  void later(const ScriptedDatagram& d) {
    QTimer::singleShot(d.delayMs, this, [this, d] { arrive(d); });
  }
  // Delivers a datagram now, whether a request waits or not.
  void arrive(const ScriptedDatagram& d) { deliver(d.bytes.data(), d.bytes.size(), d.peer); }

 private:
  bool m_active = false;
};

// A controller's code memory for the fake transport: answers command 33 with the
// requested block's first count bytes, and every other command with an empty reply.
struct FakeCodeMemory {
  std::vector<uint8_t> image = std::vector<uint8_t>(0x40000, 0);

  void put(uint32_t address, const std::vector<uint8_t>& bytes) {
    for (size_t i = 0; i < bytes.size(); ++i) image.at(address + i) = bytes[i];
  }
  void putLE(uint32_t address, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
      image.at(address + static_cast<uint32_t>(i)) = static_cast<uint8_t>(value >> (8 * i));
  }
  std::vector<ScriptedDatagram> operator()(const SentDatagram& request) const {
    if (request.command() != 33) return {{makeReply({})}};
    const std::vector<uint8_t> d = request.data();
    const uint32_t block = d.at(0) | (d.at(1) << 8);
    const uint32_t count = d.at(2) | (d.at(3) << 8);
    std::vector<uint8_t> data;
    for (uint32_t i = 0; i < count; ++i) {
      const size_t at = block * 256 + i;
      data.push_back(at < image.size() ? image[at] : 0);
    }
    return {{makeReply(data)}};
  }
};

// A communicator on the loopback adapter that talks to NAD 10000 at 127.0.0.1 through a FakeTransport.
class CommunicatorTest : public testing::Test {
 protected:
  void SetUp() override {
    ensureCoreApp();
    auto transport = std::make_unique<FakeTransport>();
    m_fake = transport.get();
    m_comm = std::make_unique<Communicator>(std::move(transport));
    ASSERT_TRUE(m_comm->openSocket(loopbackAdapterId()));
    m_comm->setNad(10000);
    m_comm->setTargetAddress("127.0.0.1");
  }

  void answerAlways(std::vector<ScriptedDatagram> datagrams) {
    m_fake->responder = [datagrams](const SentDatagram&) { return datagrams; };
  }

  Result<ControllerReply> pingWithTries(int tries) {
    return m_comm->transact(*encodeRequest(1, 10000, 16, 0, 0, {}, 0), tries);
  }

  FakeTransport* m_fake = nullptr;
  std::unique_ptr<Communicator> m_comm;
};
