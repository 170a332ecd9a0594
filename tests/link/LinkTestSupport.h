// Helpers for the communicator tests: an application for event loops, reply frames built
// by hand, and a transport that records requests and answers them from a test's script.
#pragma once

#include <QCoreApplication>
#include <QObject>
#include <QTimer>

#include <functional>
#include <string>
#include <vector>

#include "uDatagramSocket.h"
#include "uEthernetUtils.h"
#include "uOvibus.h"

inline void EnsureCoreApp() {
  if (QCoreApplication::instance() != nullptr) return;
  static int argc = 1;
  static char name[] = "link_test";
  static char* argv[] = {name, nullptr};
  static QCoreApplication app(argc, argv);
}

inline std::vector<uint8_t> MakeReply(const std::vector<uint8_t>& data, uint8_t kind = 1, uint8_t control = 0,
                                      uint32_t destination = 1, uint32_t source = 10000) {
  const size_t length = data.size() + 2;
  std::vector<uint8_t> f = {0xAA, 0x55, static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8)};
  for (uint32_t v : {source, destination})
    for (int i = 0; i < 4; ++i) f.push_back(static_cast<uint8_t>(v >> (8 * i)));
  f.push_back(kind);
  f.push_back(control);
  f.insert(f.end(), data.begin(), data.end());
  const uint16_t sum = OvibusHash(f.data(), static_cast<int>(f.size()), 0);
  f.push_back(static_cast<uint8_t>(sum));
  f.push_back(static_cast<uint8_t>(sum >> 8));
  return f;
}

struct TSentDatagram {
  std::vector<uint8_t> Bytes;
  std::string Host;
  int Port = 0;
  uint8_t Command() const { return Bytes.size() > 14 ? Bytes[14] : 0; }
  // Request data: between the command byte and the password hash.
  std::vector<uint8_t> Data() const {
    return Bytes.size() >= 19 ? std::vector<uint8_t>(Bytes.begin() + 15, Bytes.end() - 4) : std::vector<uint8_t>();
  }
};

struct TScriptedDatagram {
  std::vector<uint8_t> Bytes;
  std::string Peer = "127.0.0.1";
  int DelayMs = 0;
};

// Records every send; the responder's datagrams arrive later through the event loop, as
// a network's would.
class TFakeTransport final : public QObject, public TDatagramSocket {
 public:
  std::vector<TSentDatagram> Sent;
  std::function<std::vector<TScriptedDatagram>(const TSentDatagram&)> Responder;
  int Binds = 0;

  bool Bind(const std::string&) override {
    ++Binds;
    FActive = true;
    return true;
  }
  void Close() override { FActive = false; }
  bool IsActive() const override { return FActive; }
  uint16_t LocalPort() const override { return static_cast<uint16_t>(FActive ? 40000 + Binds : 0); }
  bool Send(const uint8_t* data, size_t size, const std::string& host, int port) override {
    if (!FActive || !IsValidIP(host)) return false;
    Sent.push_back({std::vector<uint8_t>(data, data + size), host, port});
    if (Responder)
      for (const TScriptedDatagram& d : Responder(Sent.back())) Later(d);
    return true;
  }
  void Later(const TScriptedDatagram& d) {
    QTimer::singleShot(d.DelayMs, this, [this, d] { Deliver(d.Bytes.data(), d.Bytes.size(), d.Peer); });
  }

 private:
  bool FActive = false;
};

// A controller's code memory for the fake transport: answers command 33 with the
// requested block's first Count bytes, and every other command with an empty reply.
struct TFakeCodeMemory {
  std::vector<uint8_t> Image = std::vector<uint8_t>(0x40000, 0);

  void Put(uint32_t address, const std::vector<uint8_t>& bytes) {
    for (size_t i = 0; i < bytes.size(); ++i) Image.at(address + i) = bytes[i];
  }
  void PutLE(uint32_t address, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) Image.at(address + static_cast<uint32_t>(i)) = static_cast<uint8_t>(value >> (8 * i));
  }
  std::vector<TScriptedDatagram> operator()(const TSentDatagram& request) const {
    if (request.Command() != 33) return {{MakeReply({})}};
    const std::vector<uint8_t> d = request.Data();
    const uint32_t block = d.at(0) | (d.at(1) << 8);
    const uint32_t count = d.at(2) | (d.at(3) << 8);
    std::vector<uint8_t> data;
    for (uint32_t i = 0; i < count; ++i) {
      const size_t at = block * 256 + i;
      data.push_back(at < Image.size() ? Image[at] : 0);
    }
    return {{MakeReply(data)}};
  }
};
