// The gadget in trouble: a real main form against the in-process controller on
// loopback, driven tick by tick on a clock that follows the time the link really
// spends and skips the idle waits between ticks.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "AppTestSupport.h"
#include "VexelSim.h"
#include "fMainWhite.h"
#include "uDatagramSocket.h"

class TCommunicator;

// UDP on loopback that tells other threads which port the gadget currently sends
// from, and counts marked datagrams that reach the link while it awaits a reply.
class TWatchedSocket final : public TDatagramSocket {
 public:
  TWatchedSocket();
  bool Bind(const std::string& address) override;
  void Close() override;
  bool IsActive() const override;
  uint16_t LocalPort() const override;
  bool Send(const uint8_t* data, size_t size, const std::string& host, int port) override;

  // The communicator whose open wait decides what counts as arriving "in a wait".
  void Watch(const TCommunicator* communicator) { FCommunicator = communicator; }

  std::atomic<uint16_t> Port{0};
  // Datagrams carrying kForgeryMark that were handed to the link during an open wait.
  uint64_t MarkedInWait = 0;

 private:
  std::unique_ptr<TUdpDatagramSocket> FInner;
  const TCommunicator* FCommunicator = nullptr;
};

// Eight bytes no reply of these tests carries: the data of every forged datagram starts with them.
extern const std::vector<uint8_t> kForgeryMark;

// The simulator on 127.0.0.1 with a free port (or the given one).
std::unique_ptr<vexelsim::Simulator> StartController(vexelsim::Options options);
vexelsim::Options QuietController(uint16_t port = 0);

class TGadgetRig {
 public:
  explicit TGadgetRig(vexelsim::Options options = QuietController());
  ~TGadgetRig();

  // The form as the program makes it, on a watched socket, with its timers held:
  // the rig runs every tick. Settings name the controller at 127.0.0.1 over "lo".
  void CreateForm(const QString& password = QString());
  // The same on whatever the settings store holds.
  void MakeForm();
  void DestroyForm();

  // One run of timUpdateTimer; the clock moves on by the real time it took. Objects the
  // link let go are freed afterwards, as returning to the message loop would.
  void Tick();
  // Moves the clock to when the next working tick is due (1 s after the last, 4 s after a
  // failure, at once with a write pending), then ticks.
  void Step();
  // Steps until online; false when virtualMs pass first.
  bool StepUntilOnline(uint32_t virtualMs);

  // Gives every bound gadget variable of the controller's current program a value of its
  // own; each round's values differ from the last round's.
  void SetDistinctValues(int round);
  // Names of the bound variables whose shown value differs from the controller's.
  std::vector<std::string> Mismatches() const;
  // Shown value of every bound gadget variable, by position.
  std::map<int, double> ShownValues() const;

  uint64_t Requests(uint8_t command) const { return Sim->GetStats().requestsByCommand[command]; }

  TTestSettings Settings;
  TTestClock Clock;
  std::unique_ptr<vexelsim::Simulator> Sim;
  std::unique_ptr<TfmMainWhite> Form;
  TWatchedSocket* Socket = nullptr;  // owned by the form's communicator
};

// Resident set size and its peak, in KiB, from /proc/self/status; the peak can be reset.
long ResidentKiB();
long PeakResidentKiB();
void ResetPeakResident();
