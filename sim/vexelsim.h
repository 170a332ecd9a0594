// In-process Vexel controller simulator: a UDP server on its own thread that
// answers Ovibus requests from a code memory image and a variable memory.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vexelsim {

// Misbehaviour chosen by a test; every field off by default.
struct Faults {
  double dropRequestRate = 0.0;  // share of requests ignored (0..1)
  double dropReplyRate = 0.0;    // share of replies not sent (0..1)
  int dropNextRequests = 0;      // ignore this many requests, then answer again
  int delayMs = 0;               // send each reply this late
  bool duplicate = false;        // send each reply twice
  int duplicateAfterMs = 0;      // the second copy this much later than the first
  bool split = false;            // send each reply as two datagrams
  int garbagePrefix = 0;         // bytes of noise before the frame
  bool kind0 = false;            // answer with Kind 0
  bool control1 = false;         // answer with Control 1
  uint32_t destinationNad = 1;   // destination NAD put into replies
  bool corruptChecksum = false;  // flip a checksum bit
  std::string fromAddress;       // answer from this loopback address (e.g. 127.0.0.2), from a
                                 // socket on a system-chosen port; other addresses are ignored
};

struct Options {
  std::string host = "127.0.0.1";
  uint16_t port = 8442;  // 0 picks a free port; port() tells which
  int32_t nad = 10000;
  std::string password;   // writes (commands 50, 52) with another password hash get no reply
  std::string allocText;  // empty: the built-in default program for `rooms` rooms
  int rooms = 8;
  uint32_t programId = 0x51B0C001;
  bool roomModel = true;  // run the room model (clock, temperature, timers)
  double speedUp = 1.0;   // room model time factor
  // Also take datagrams sent to the loopback broadcast address 127.255.255.255
  // (a second socket on the same port); replies still leave from `host`.
  bool listenBroadcast = false;
  bool allowRemote = false;  // without it start() refuses a host outside 127.0.0.0/8
};

// One variable element written by a request (command 52).
struct VariableWrite {
  uint16_t address = 0;
  uint32_t raw = 0;  // the bytes written, little-endian
  std::string name;  // empty when no variable starts at this address
  int index = -1;    // element, -1 for a plain variable
  double value = 0;  // decoded by the variable's type
};
using WriteObserver = std::function<void(const VariableWrite&)>;

struct Stats {
  uint64_t requests = 0;  // valid requests received, those a fault dropped included
  uint64_t replies = 0;   // replies sent
  uint64_t requestsByCommand[256] = {};
};

class Simulator {
 public:
  explicit Simulator(Options options = {});
  ~Simulator();
  Simulator(const Simulator&) = delete;
  Simulator& operator=(const Simulator&) = delete;

  bool start();  // binds and starts the server thread
  void stop();
  uint16_t port() const;

  void setFaults(const Faults& faults);
  Stats getStats() const;

  void setRunning(bool running);  // status reply 01 02 when running, 01 00 when stopped
  void setStatusBytes(uint8_t flag, uint8_t runState);
  void setPassword(const std::string& password);
  // A new program: new identity and allocation text, variables laid out anew.
  void loadProgram(uint32_t programId, const std::string& allocText);
  void setHeaderMagic(uint16_t magic);

  // Variables by allocation name and element (-1 or 0 for plain variables).
  bool setValue(const std::string& name, int index, double value);
  std::optional<double> value(const std::string& name, int index) const;

  // Raw code memory, for hostile-controller tests.
  void writeCode(uint32_t address, const std::vector<uint8_t>& bytes);
  std::vector<uint8_t> readCode(uint32_t address, uint32_t size) const;
  uint32_t fileTableAddress() const;
  uint32_t archiveAddress() const;
  uint32_t archiveSize() const;
  uint32_t programId() const;
  std::string allocText() const;  // the allocation text the current program carries

  // Called on the server thread after each request that wrote variables.
  void setWriteObserver(WriteObserver observer);

  static std::string defaultAllocText(int rooms);

 private:
  struct Impl;
  std::unique_ptr<Impl> d;
};

}  // namespace vexelsim
