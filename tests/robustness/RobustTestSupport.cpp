/*
 * Test support for the robustness tests. It starts a simulated controller, builds the main form
 * around a socket wrapper that watches incoming datagrams, and drives the form's update timer
 * against a virtual clock. Create a rig first, then call CreateForm or MakeForm, and only then
 * Tick, Step or StepUntilOnline. Each of those reads Form without checking it, and DestroyForm
 * leaves it empty. SetDistinctValues writes values into the simulator; Mismatches and ShownValues
 * compare them with what the form's bound variables hold. Resident-memory helpers read the
 * process's own /proc status.
 */
#include "RobustTestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QTimer>

#include <algorithm>
#include <fstream>
#include <stdexcept>

#include "uCommunication.h"
#include "uGadgetVars.h"
#include "uVexelVars.h"

const std::vector<uint8_t> kForgeryMark = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};

// The receive handler is installed on the inner socket, so every datagram passes through this
// check before Deliver passes it on.
TWatchedSocket::TWatchedSocket() : FInner(std::make_unique<TUdpDatagramSocket>()) {
  FInner->SetReceiveHandler([this](const uint8_t* data, size_t size, const std::string& peer) {
    const bool waiting = FCommunicator && (FCommunicator->FReplyState == 4 || FCommunicator->FReplyState == 5);
    // Counts datagrams that contain the marker bytes, but only while the watched communicator's
    // FReplyState is 4 or 5. Without a watched communicator nothing is counted.
    if (waiting && std::search(data, data + size, kForgeryMark.begin(), kForgeryMark.end()) != data + size)
      ++MarkedInWait;
    Deliver(data, size, peer);
  });
}

bool TWatchedSocket::Bind(const std::string& address) {
  const bool ok = FInner->Bind(address);
  // Port is updated even when binding fails, to whatever the inner socket then reports.
  Port = FInner->LocalPort();
  return ok;
}

void TWatchedSocket::Close() {
  FInner->Close();
  Port = 0;
}

bool TWatchedSocket::IsActive() const { return FInner->IsActive(); }

uint16_t TWatchedSocket::LocalPort() const { return FInner->LocalPort(); }

bool TWatchedSocket::Send(const uint8_t* data, size_t size, const std::string& host, int port) {
  return FInner->Send(data, size, host, port);
}

vexelsim::Options QuietController(uint16_t port) {
  vexelsim::Options options;
  options.host = "127.0.0.1";
  options.port = port;
  // With the room model off the simulator does not change values on its own, so a test sees
  // exactly what it set.
  options.roomModel = false;  // values stay as the test sets them
  return options;
}

std::unique_ptr<vexelsim::Simulator> StartController(vexelsim::Options options) {
  auto sim = std::make_unique<vexelsim::Simulator>(std::move(options));
  // Throws rather than returning a dead simulator, so every rig holds a running controller.
  if (!sim->Start()) throw std::runtime_error("simulator did not start");
  return sim;
}

TGadgetRig::TGadgetRig(vexelsim::Options options) : Sim(StartController(std::move(options))) {
  EnsureApplication();
}

TGadgetRig::~TGadgetRig() { DestroyForm(); }

void TGadgetRig::CreateForm(const QString& password) {
  // Any earlier form is destroyed first, so its socket is closed before the new settings take
  // effect.
  DestroyForm();
  Settings.Write(LoopbackSettings(Sim->Port(), password));
  MakeForm();
}

void TGadgetRig::MakeForm() {
  // The socket pointer is cleared before the new form exists, so it never points at the old form's
  // socket.
  DestroyForm();
  Form = std::make_unique<TfmMainWhite>();
  Form->FStageHoldMs = 0;
  // The startup and presence timers are stopped, so the form moves only when the rig calls Tick.
  Form->timStartup->stop();
  Form->timPresence->stop();
  auto socket = std::make_unique<TWatchedSocket>();
  // Socket is a non-owning pointer taken before the move; the communicator, which the form owns,
  // holds the socket.
  Socket = socket.get();
  Form->FCommunicator = std::make_unique<TCommunicator>(std::move(socket));
  // Gives the socket the communicator whose reply state decides when marked datagrams are counted.
  Socket->Watch(Form->FCommunicator.get());
  Form->FState = csBegin;
}

void TGadgetRig::DestroyForm() {
  Form.reset();
  Socket = nullptr;
  // Flushing deferred deletions makes objects queued with deleteLater go away now rather than at
  // some later event loop turn.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TGadgetRig::Tick() {
  QElapsedTimer spent;
  spent.start();
  Form->timUpdateTimer();
  // The clock advances by the real time the tick took, and by at least 1 ms, so virtual time
  // always moves forward.
  Clock.Advance(static_cast<uint32_t>(std::max<qint64>(1, spent.elapsed())));
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TGadgetRig::Step() {
  if (!Form->FWritePending) {
    // Without a pending write, the clock jumps to when the next tick is due: 1000 ms after
    // FLastTick, or 4000 ms in csErrorWait. With FLastTick 5000 and the clock at 5300, ahead is
    // 700 and the clock reaches 6000. At 6200, ahead is -200 and the clock stays. The signed
    // difference keeps this right across wraparound.
    const uint32_t due = Form->FLastTick + (Form->FState == csErrorWait ? 4000u : 1000u);
    const int32_t ahead = static_cast<int32_t>(due - Clock.Now());
    if (ahead > 0) Clock.Advance(static_cast<uint32_t>(ahead));
  }
  Tick();
}

bool TGadgetRig::StepUntilOnline(uint32_t virtualMs) {
  const uint32_t start = Clock.Now();
  while (Form->FState != csOnline) {
    // Unsigned subtraction keeps the elapsed time right when the clock wraps; a false result means
    // csOnline was not reached within virtualMs.
    if (Clock.Now() - start > virtualMs) return false;
    Step();
  }
  return true;
}

namespace {

// A value of its own for each position and type; consecutive rounds always differ.
double DistinctValue(TAllocType type, int position, int round) {
  switch (type) {
    // gvRoomEnable is held at 1; every other bit flips with the round's parity.
    case atBit: return position == gvRoomEnable ? 1 : (position + round) % 2;
    // For example, a word at position 3 in round 17 gets 100 + 111 + 1 = 212.
    case atWord: return 100 + 37 * position + round % 16;
    case atInt: return -400 + 29 * position + round % 16;
    case atLong: return 100000 + 1000 * position + round % 500;
    case atReal: return 10.25 + position + 0.25 * (round % 8);
    default: return 0;
  }
}

}  // namespace

void TGadgetRig::SetDistinctValues(int round) {
  TVexelVarList table;
  // A fresh table from the simulator's allocation text, bound to a fresh gadget list, so positions
  // match the ones the form uses.
  table.LoadFromLines(SplitAllocationLines(Sim->AllocText()), -1);
  TGadgetVarList gadgets;
  CreateGadgetVars(gadgets, 0);
  BindGadgetVars(gadgets, table);
  for (int i = 0; i < gadgets.Count(); ++i)
    if (const TVexelVar* var = BoundVar(gadgets, i)) {
      const TGadgetVar* gadget = gadgets.Items(i);
      // Throws if the simulator refuses a variable the gadget list binds.
      if (!Sim->SetValue(gadget->Name, gadget->Index, DistinctValue(var->VarType, i, round)))
        throw std::runtime_error("the controller has no " + gadget->Name);
    }
}

std::vector<std::string> TGadgetRig::Mismatches() const {
  std::vector<std::string> names;
  for (int i = 0; i < Form->FGadgetVars->Count(); ++i)
    if (const TVexelVar* var = BoundVar(*Form->FGadgetVars, i)) {
      const TGadgetVar* gadget = Form->FGadgetVars->Items(i);
      const auto held = Sim->Value(gadget->Name, gadget->Index);
      // A variable the simulator no longer holds also counts as a mismatch; the comparison is
      // exact on doubles.
      if (!held || *held != VariantToDouble(var->Value)) names.push_back(gadget->Name);
    }
  return names;
}

std::map<int, double> TGadgetRig::ShownValues() const {
  std::map<int, double> values;
  for (int i = 0; i < Form->FGadgetVars->Count(); ++i)
    if (const TVexelVar* var = BoundVar(*Form->FGadgetVars, i)) values[i] = VariantToDouble(var->Value);
  return values;
}

namespace {

long StatusKiB(const std::string& field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(field + ":", 0) == 0) return std::stol(line.substr(field.size() + 1));
  return -1;
}

}  // namespace

long ResidentKiB() { return StatusKiB("VmRSS"); }

long PeakResidentKiB() { return StatusKiB("VmHWM"); }

void ResetPeakResident() {
  // Writing 5 to clear_refs sets the peak back to the current resident size.
  std::ofstream("/proc/self/clear_refs") << "5";
}
