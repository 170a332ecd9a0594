/*
 * Builds a rig for the robustness tests: a loopback simulator, a UDP socket wrapped so it can be
 * watched, and a window whose room connection is ticked by hand. createForm writes loopback
 * settings and then calls makeForm. makeForm hands the watched socket to a Communicator and the
 * Communicator to the window, keeping only a raw pointer to the socket. tick and step move the
 * shared test clock forward. setDistinctValues, mismatches and shownValues compare the
 * controller's memory with what the window has bound, and small helpers read memory figures from
 * /proc.
 */
#include "tests/robustness/robusttestsupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QTimer>

#include <algorithm>
#include <fstream>
#include <stdexcept>

#include "data/allocationtable.h"
#include "data/gadgetvariables.h"
#include "link/communicator.h"

const std::vector<uint8_t> kForgeryMark = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};

WatchedSocket::WatchedSocket() : m_inner(std::make_unique<UdpDatagramSocket>()) {
  // Every datagram goes on to deliver unchanged. It is counted only when a communicator is watched
  // and waiting for a reply, and the mark occurs anywhere in its bytes, not only at the start.
  m_inner->setReceiveHandler([this](const uint8_t* data, size_t size, const std::string& peer) {
    const bool waiting = m_communicator && m_communicator->isWaitingForReply();
    if (waiting && std::search(data, data + size, kForgeryMark.begin(), kForgeryMark.end()) != data + size)
      ++markedInWait;
    deliver(data, size, peer);
  });
}

bool WatchedSocket::bind(const std::string& address) {
  const bool ok = m_inner->bind(address);
  // port is refreshed even when bind fails, so it always matches what the inner socket reports;
  // being atomic, it can be read from other threads.
  port = m_inner->localPort();
  return ok;
}

void WatchedSocket::close() {
  m_inner->close();
  // Zero tells readers of port that no socket is open.
  port = 0;
}

bool WatchedSocket::isActive() const { return m_inner->isActive(); }

uint16_t WatchedSocket::localPort() const { return m_inner->localPort(); }

bool WatchedSocket::send(const uint8_t* data, size_t size, const std::string& host, int port) {
  return m_inner->send(data, size, host, port);
}

size_t WatchedSocket::discardPending() { return m_inner->discardPending(); }

bool WatchedSocket::waitForDatagram(int timeoutMs) { return m_inner->waitForDatagram(timeoutMs); }

vexelsim::Options quietController(uint16_t port) {
  vexelsim::Options options;
  options.host = "127.0.0.1";
  options.port = port;
  options.roomModel = false;  // values stay as the test sets them
  return options;
}

std::unique_ptr<vexelsim::Simulator> startController(vexelsim::Options options) {
  auto sim = std::make_unique<vexelsim::Simulator>(std::move(options));
  if (!sim->start()) throw std::runtime_error("simulator did not start");
  return sim;
}

// The simulator starts in the member initializer, so a start failure throws before any application
// setup and no rig is made.
GadgetRig::GadgetRig(vexelsim::Options options) : sim(startController(std::move(options))) { ensureApplication(); }

GadgetRig::~GadgetRig() { destroyForm(); }

void GadgetRig::createForm(const QString& password) {
  destroyForm();
  // The settings use the simulator's actual port, which may have been picked free at start.
  settings.write(loopbackSettings(sim->port(), password));
  makeForm();
}

void GadgetRig::makeForm() {
  destroyForm();
  auto watched = std::make_unique<WatchedSocket>();
  // The pointer is taken before ownership moves into the communicator and then into the window; it
  // is valid only while form lives, which is why destroyForm nulls it.
  socket = watched.get();
  auto link = std::make_unique<Communicator>(std::move(watched));
  // Links the socket back to this communicator so markedInWait follows its waits.
  socket->watch(link.get());
  form = heldWindow(std::move(link));
  form->room().beginConnecting();
}

void GadgetRig::destroyForm() {
  form.reset();
  socket = nullptr;
  // Flushing deferred deletes here frees objects released with deleteLater before a new form is
  // built.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void GadgetRig::tick() {
  QElapsedTimer spent;
  spent.start();
  form->room().tick();
  // The clock moves at least 1 ms even for a tick under a millisecond, so two ticks never share a
  // timestamp.
  clock.advance(static_cast<uint32_t>(std::max<qint64>(1, spent.elapsed())));
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void GadgetRig::step() {
  // With a write pending the tick runs at once; otherwise the clock jumps to lastTick plus 4000 ms
  // in ErrorWait or 1000 ms in any other state.
  if (!form->room().probe().writePending) {
    const RoomProbe probe = form->room().probe();
    const uint32_t due = probe.lastTick + (probe.state == ConnectionState::ErrorWait ? 4000u : 1000u);
    // Signed so an overdue tick gives ahead <= 0 and the clock never goes back; e.g. lastTick
    // 10000, Online, now 10300 gives ahead 700 and the clock lands on 11000.
    const int32_t ahead = static_cast<int32_t>(due - clock.now());
    if (ahead > 0) clock.advance(static_cast<uint32_t>(ahead));
  }
  tick();
}

bool GadgetRig::stepUntilOnline(uint32_t virtualMs) {
  const uint32_t start = clock.now();
  while (form->room().probe().state != ConnectionState::Online) {
    // The budget is checked before each step, so the last step may carry the clock past virtualMs;
    // unsigned subtraction stays right across a clock wrap.
    if (clock.now() - start > virtualMs) return false;
    step();
  }
  return true;
}

namespace {

// A value of its own for each position and type; consecutive rounds always differ.
double distinctValue(AllocType type, int position, int round) {
  switch (type) {
    // Bits follow round parity except VarRoomEnable, held at 1; e.g. TypeWord at position 2 in
    // round 3 gives 100 + 74 + 3 = 177.
    case TypeBit: return position == VarRoomEnable ? 1 : (position + round) % 2;
    case TypeWord: return 100 + 37 * position + round % 16;
    case TypeInt: return -400 + 29 * position + round % 16;
    case TypeLong: return 100000 + 1000 * position + round % 500;
    case TypeReal: return 10.25 + position + 0.25 * (round % 8);
    default: return 0;
  }
}

}  // namespace

void GadgetRig::setDistinctValues(int round) {
  AllocationTable table;
  // The table is built from the simulator's current allocation text, apart from the window, so
  // values follow the controller's program even while the window still holds an older binding.
  table.loadFromLines(splitAllocationLines(sim->allocText()), -1);
  GadgetVariables gadgets;
  createGadgetVariables(gadgets, 0);
  bindGadgetVariables(gadgets, table);
  for (int i = 0; i < gadgets.count(); ++i)
    if (const VexelVariable* var = boundVariable(gadgets, i)) {
      const GadgetVariable* gadget = gadgets.items(i);
      // Throws with the variable's name when the simulator cannot set it.
      if (!sim->setValue(gadget->name, gadget->index, distinctValue(var->varType, i, round)))
        throw std::runtime_error("the controller has no " + gadget->name);
    }
}

std::vector<std::string> GadgetRig::mismatches() const {
  std::vector<std::string> names;
  for (int i = 0; i < form->room().gadgetVariables().count(); ++i)
    if (const VexelVariable* var = boundVariable(form->room().gadgetVariables(), i)) {
      const GadgetVariable* gadget = form->room().gadgetVariables().items(i);
      const auto held = sim->value(gadget->name, gadget->index);
      // A missing controller value counts as a mismatch, as does any exact difference from the
      // shown value turned into a double.
      if (!held || *held != variantToDouble(var->value)) names.push_back(gadget->name);
    }
  return names;
}

std::map<int, double> GadgetRig::shownValues() const {
  std::map<int, double> values;
  for (int i = 0; i < form->room().gadgetVariables().count(); ++i)
    if (const VexelVariable* var = boundVariable(form->room().gadgetVariables(), i))
      values[i] = variantToDouble(var->value);
  return values;
}

namespace {

long statusKiB(const std::string& field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(field + ":", 0) == 0) return std::stol(line.substr(field.size() + 1));
  return -1;
}

}  // namespace

long residentKiB() { return statusKiB("VmRSS"); }

long peakResidentKiB() { return statusKiB("VmHWM"); }

void resetPeakResident() {
  // Writing 5 to clear_refs sets the peak back to the current resident size.
  std::ofstream("/proc/self/clear_refs") << "5";
}
