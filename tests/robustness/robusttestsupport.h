// The gadget in trouble: a real window and its room connection against the
// in-process controller on loopback, driven tick by tick on a clock that follows
// the time the link really spends and skips the idle waits between ticks.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/gadgetwindow.h"
#include "link/datagramsocket.h"
#include "sim/vexelsim.h"
#include "tests/app/apptestsupport.h"

class Communicator;

// UDP on loopback that tells other threads which port the gadget currently sends
// from, and counts marked datagrams that reach the link while it awaits a reply.
class WatchedSocket final : public DatagramSocket {
 public:
  WatchedSocket();
  bool bind(const std::string& address) override;
  void close() override;
  bool isActive() const override;
  uint16_t localPort() const override;
  bool send(const uint8_t* data, size_t size, const std::string& host, int port) override;
  size_t discardPending() override;
  bool waitForDatagram(int timeoutMs) override;

  // The communicator whose open wait decides what counts as arriving "in a wait".
  void watch(const Communicator* communicator) { m_communicator = communicator; }

  std::atomic<uint16_t> port{0};
  // Datagrams carrying kForgeryMark that were handed to the link during an open wait.
  uint64_t markedInWait = 0;

 private:
  std::unique_ptr<UdpDatagramSocket> m_inner;
  const Communicator* m_communicator = nullptr;
};

// Eight bytes no reply of these tests carries: the data of every forged datagram starts with them.
extern const std::vector<uint8_t> kForgeryMark;

// The simulator on 127.0.0.1 with a free port (or the given one).
std::unique_ptr<vexelsim::Simulator> startController(vexelsim::Options options);
vexelsim::Options quietController(uint16_t port = 0);

class GadgetRig {
 public:
  explicit GadgetRig(vexelsim::Options options = quietController());
  ~GadgetRig();

  // The form as the program makes it, on a watched socket, with its timers held:
  // the rig runs every tick. settings name the controller at 127.0.0.1 over the loopback adapter.
  void createForm(const QString& password = QString());
  // The same on whatever the settings store holds.
  void makeForm();
  void destroyForm();

  // One tick of the room connection; the clock moves on by the real time it took. Objects the
  // link let go are freed afterwards, as returning to the message loop would.
  void tick();
  // Moves the clock to when the next working tick is due (1 s after the last, 4 s after a
  // failure, at once with a write pending), then ticks.
  void step();
  // Steps until online; false when virtualMs pass first.
  bool stepUntilOnline(uint32_t virtualMs);

  // Gives every bound gadget variable of the controller's current program a value of its
  // own; each round's values differ from the last round's.
  void setDistinctValues(int round);
  // Names of the bound variables whose shown value differs from the controller's.
  std::vector<std::string> mismatches() const;
  // Shown value of every bound gadget variable, by position.
  std::map<int, double> shownValues() const;

  uint64_t requests(uint8_t command) const { return sim->getStats().requestsByCommand[command]; }

  TestSettings settings;
  TestClock clock;
  std::unique_ptr<vexelsim::Simulator> sim;
  std::unique_ptr<GadgetWindow> form;
  WatchedSocket* socket = nullptr;  // owned by the form's communicator
};

// Resident set size and its peak, in KiB, from /proc/self/status; the peak can be reset.
long residentKiB();
long peakResidentKiB();
void resetPeakResident();
