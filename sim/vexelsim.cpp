/*
 * Runs a simulated controller that answers request frames over UDP on a background thread.
 * Simulator forwards its calls to Impl, which keeps controller, program, fault and queue state
 * behind one mutex. The thread in run waits on the sockets and passes each datagram to
 * handleDatagram, which executes the command and queues any reply. sendDue later sends the replies
 * whose time has come, and an optional room model is stepped about every 100 ms. start binds the
 * sockets before launching the thread; stop sets a flag, wakes the thread and joins it before
 * closing them.
 */
#include "sim/vexelsim.h"

#include <chrono>
#include <ctime>
#include <deque>
#include <mutex>
#include <random>
#include <thread>

#include "sim/roommodel.h"
#include "sim/simcontroller.h"
#include "sim/simfaults.h"
#include "sim/simframe.h"
#include "sim/simimage.h"
#include "sim/simsocket.h"

namespace vexelsim {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kModelStep = std::chrono::milliseconds(100);
constexpr uint32_t kLoopback = 0x7F000001;

double secondsOfDayNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
#ifdef _WIN32
  localtime_s(&local, &now);
#else
  localtime_r(&now, &local);
#endif
  // Seconds since local midnight: 13:05:20 gives 47120.
  return local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec;
}

struct PendingSend {
  Clock::time_point due;
  Peer to;
  std::vector<uint8_t> bytes;
  // Chosen when the reply is queued; if the alternate socket has closed by send time, the main
  // socket sends instead.
  bool fromAlternate;
};

}  // namespace

struct Simulator::Impl {
  Options options;

  mutable std::mutex mutex;  // guards everything below except the thread handle and the wake socket
  ControllerState state;
  uint32_t programId = 0;
  std::string allocText;
  ProgramImage image;
  uint16_t passwordHash = 0;
  Faults faults;
  Stats stats;
  // A fixed seed makes the sequence of fault draws repeat from run to run.
  std::mt19937 random{20240315};
  std::unique_ptr<RoomModel> model;
  std::deque<PendingSend> pending;
  WriteObserver observer;

  UdpSocket socket;
  UdpSocket broadcastSocket;
  UdpSocket alternateSocket;
  uint16_t port = 0;

  std::thread thread;
  UdpSocket wake;  // a datagram to itself ends the wait for traffic
  bool stopping = false;

  // The caller holds the mutex, except in the constructor before the thread exists. Code and
  // variable memory are replaced wholesale, so earlier writeCode and setValue changes are lost;
  // empty text means the default text for options.rooms. A zero-second advance lets a new model
  // fill in its variables at once.
  void loadProgramLocked(uint32_t id, const std::string& text) {
    programId = id;
    allocText = text.empty() ? defaultAllocText(options.rooms) : text;
    image = buildProgramImage(id, allocText);
    state.code = image.code;
    state.vars = VariableMemory(parseAllocText(allocText));
    setStartingValues(state.vars);
    model.reset();
    if (options.roomModel) {
      model = std::make_unique<RoomModel>(options.speedUp, secondsOfDayNow());
      model->advance(state.vars, 0);
    }
  }

  void wakeServer() {
    // One byte to the socket's own port makes it readable and ends the run loop's wait.
    if (wake.isOpen()) wake.sendTo({kLoopback, wake.localPort()}, {0});
  }

  bool chance(double rate) {
    // A rate of 0 or below draws nothing, so the random sequence advances only for active rates; a
    // rate of 1 or more always hits.
    if (rate <= 0) return false;
    return std::uniform_real_distribution<double>(0, 1)(random) < rate;
  }

  // Handles one datagram; the variable writes it made are returned for the observer.
  std::vector<VariableWrite> handleDatagram(const Datagram& d) {
    std::vector<VariableWrite> reported;
    // Parsing touches only the datagram, so it runs before the lock.
    const auto request = parseRequest(d.bytes.data(), d.bytes.size());
    std::lock_guard lock(mutex);
    // Frames for another NAD, or not shaped as requests, are ignored without touching the stats.
    if (!request || request->destinationNad != static_cast<uint32_t>(options.nad) || request->kind != 0 ||
        request->control != 0)
      return reported;
    ++stats.requests;
    ++stats.requestsByCommand[request->command];
    if (faults.dropNextRequests > 0) {
      --faults.dropNextRequests;
      return reported;
    }
    // The password guards changes: reads answer whatever the hash, writes only with the right one.
    const bool write = request->command == 50 || request->command == 52;
    // The drop draw is taken before the password comparison, on every counted request.
    if (chance(faults.dropRequestRate) || (write && request->passwordHash != passwordHash)) return reported;

    std::vector<ValueWrite> writes;
    const auto data = handleCommand(state, *request, writes);
    if (!data) return reported;
    if (!writes.empty() && model) model->react(state.vars);
    for (const auto& w : writes) reported.push_back(describeWrite(w));

    // Drawn after the command ran, so a write whose reply is dropped still takes effect.
    if (chance(faults.dropReplyRate)) return reported;
    ReplyHeader header;
    header.sourceNad = static_cast<uint32_t>(options.nad);
    header.destinationNad = faults.destinationNad;
    header.kind = faults.kind0 ? 0 : 1;
    header.control = faults.control1 ? 1 : 0;
    const bool alternate = alternateSocket.isOpen();
    // A negative delay counts as none, and all datagrams of one reply share one due time.
    const auto due = Clock::now() + std::chrono::milliseconds(std::max(faults.delayMs, 0));
    const auto datagrams = shapeReply(buildReply(header, *data), faults);
    for (const auto& bytes : datagrams) pending.push_back({due, d.from, bytes, alternate});
    if (faults.duplicate) {
      const auto twinDue = due + std::chrono::milliseconds(std::max(faults.duplicateAfterMs, 0));
      for (const auto& bytes : datagrams) pending.push_back({twinDue, d.from, bytes, alternate});
    }
    // Counts one reply even when twin copies were queued.
    ++stats.replies;
    return reported;
  }

  VariableWrite describeWrite(const ValueWrite& w) const {
    VariableWrite out;
    out.address = w.address;
    out.raw = state.vars.read(w.address, w.width);
    out.value = out.raw;
    if (const auto element = state.vars.elementAt(w.address)) {
      out.name = element->first->name;
      out.index = element->second;
      // An address that starts no known element reports its raw bytes as the value.
      out.value = state.vars.get(*element->first, element->second).value_or(out.raw);
    }
    return out;
  }

  // Sends what is due; returns the time until the next pending send.
  std::optional<Clock::duration> sendDue() {
    std::lock_guard lock(mutex);
    const auto now = Clock::now();
    std::optional<Clock::duration> next;
    std::deque<PendingSend> later;
    for (auto& p : pending) {
      if (p.due <= now) {
        (p.fromAlternate && alternateSocket.isOpen() ? alternateSocket : socket).sendTo(p.to, p.bytes);
      } else {
        next = next ? std::min(*next, p.due - now) : p.due - now;
        later.push_back(std::move(p));
      }
    }
    pending.swap(later);
    return next;
  }

  void run() {
    auto lastStep = Clock::now();
    auto nextStep = lastStep + kModelStep;
    for (;;) {
      auto wait = nextStep - Clock::now();
      if (const auto next = sendDue()) wait = std::min(wait, *next);
      // Rounding up keeps the loop from waking just before a send or step is due and spinning with
      // a zero timeout; a past due time gives 0.
      const int timeoutMs =
          static_cast<int>(std::max<int64_t>(0, std::chrono::ceil<std::chrono::milliseconds>(wait).count()));
      UdpSocket::waitReadable({&wake, &socket, &broadcastSocket}, timeoutMs);
      {
        std::lock_guard lock(mutex);
        // Checked after the wait, so stop's wake datagram ends the loop promptly.
        if (stopping) return;
      }
      while (wake.receive()) {
      }
      for (UdpSocket* s : {&socket, &broadcastSocket})
        while (auto d = s->receive()) {
          const auto writes = handleDatagram(*d);
          // The observer is copied under the lock and called outside it, so it may call Simulator
          // methods that lock without deadlocking.
          WriteObserver notify;
          {
            std::lock_guard lock(mutex);
            notify = observer;
          }
          if (notify)
            for (const auto& w : writes) notify(w);
        }
      const auto now = Clock::now();
      if (now >= nextStep) {
        std::lock_guard lock(mutex);
        // The model advances by the real time since its last step, which can exceed 100 ms when
        // traffic delayed the check.
        if (model) model->advance(state.vars, std::chrono::duration<double>(now - lastStep).count());
        lastStep = now;
        nextStep = now + kModelStep;
      }
    }
  }
};

Simulator::Simulator(Options options) : d(std::make_unique<Impl>()) {
  d->options = std::move(options);
  d->passwordHash = passwordHash(d->options.password);
  d->loadProgramLocked(d->options.programId, d->options.allocText);
}

Simulator::~Simulator() { stop(); }

bool Simulator::start() {
  if (d->thread.joinable()) return true;
  const auto host = parseIPv4(d->options.host);
  if (!host || (!isLoopback(*host) && !d->options.allowRemote) || *host == 0) return false;
  if (!d->socket.bind(*host, d->options.port, false)) return false;
  d->port = d->socket.localPort();
  if (d->options.listenBroadcast) {
    if (!isLoopback(*host)) {
      d->socket.close();
      return false;
    }
#ifndef _WIN32
    // A socket bound to 127.0.0.1 does not see datagrams sent to the loopback
    // broadcast address; a second one bound there on the same port does. (Windows
    // refuses to bind a broadcast address: there the simulator answers unicast only.)
    const uint32_t broadcast = *host | 0x00FFFFFF;
    if (!d->broadcastSocket.bind(broadcast, d->port, true)) {
      d->socket.close();
      return false;
    }
#endif
  }
  // The wake socket takes a system-chosen loopback port; a failure here undoes the earlier binds.
  if (!d->wake.bind(kLoopback, 0, false)) {
    d->socket.close();
    d->broadcastSocket.close();
    return false;
  }
  d->stopping = false;
  d->thread = std::thread([this] { d->run(); });
  return true;
}

void Simulator::stop() {
  if (!d->thread.joinable()) return;
  {
    std::lock_guard lock(d->mutex);
    d->stopping = true;
  }
  d->wakeServer();
  // Sockets are closed only after join, because the thread uses them without the lock.
  d->thread.join();
  d->wake.close();
  d->socket.close();
  d->broadcastSocket.close();
  std::lock_guard lock(d->mutex);
  // setFaults changes the alternate socket under the lock, so it is closed under it too; unsent
  // replies are discarded.
  d->alternateSocket.close();
  d->pending.clear();
}

uint16_t Simulator::port() const { return d->port; }

void Simulator::setFaults(const Faults& faults) {
  std::lock_guard lock(d->mutex);
  // Rebinds when the address changes, or when the open state disagrees with whether an address is
  // set, e.g. after stop. Only a loopback address is bound, on a system-chosen port; otherwise
  // replies leave from the main socket.
  if (faults.fromAddress != d->faults.fromAddress || !faults.fromAddress.empty() != d->alternateSocket.isOpen()) {
    d->alternateSocket.close();
    const auto from = parseIPv4(faults.fromAddress);
    if (from && isLoopback(*from)) d->alternateSocket.bind(*from, 0, false);
  }
  d->faults = faults;
  // Wakes the loop so it recomputes its wait under the new settings.
  d->wakeServer();
}

Stats Simulator::getStats() const {
  std::lock_guard lock(d->mutex);
  return d->stats;
}

void Simulator::setRunning(bool running) { setStatusBytes(1, running ? 2 : 0); }

void Simulator::setStatusBytes(uint8_t flag, uint8_t runState) {
  std::lock_guard lock(d->mutex);
  d->state.statusFlag = flag;
  d->state.runState = runState;
}

void Simulator::setPassword(const std::string& password) {
  std::lock_guard lock(d->mutex);
  d->passwordHash = passwordHash(password);
}

void Simulator::loadProgram(uint32_t programId, const std::string& allocText) {
  std::lock_guard lock(d->mutex);
  d->loadProgramLocked(programId, allocText);
}

void Simulator::setHeaderMagic(uint16_t magic) {
  // Little-endian, two bytes past the header start: 0x1234 becomes 34 12.
  writeCode(kHeaderAddress + 2, {static_cast<uint8_t>(magic), static_cast<uint8_t>(magic >> 8)});
}

bool Simulator::setValue(const std::string& name, int index, double value) {
  std::lock_guard lock(d->mutex);
  if (!d->state.vars.set(name, index, value)) return false;
  // The model reacts as it does to wire writes, but the write observer is not called.
  if (d->model) d->model->react(d->state.vars);
  return true;
}

std::optional<double> Simulator::value(const std::string& name, int index) const {
  std::lock_guard lock(d->mutex);
  return d->state.vars.get(name, index);
}

void Simulator::writeCode(uint32_t address, const std::vector<uint8_t>& bytes) {
  std::lock_guard lock(d->mutex);
  writeCodeMemory(d->state.code, address, bytes);
}

std::vector<uint8_t> Simulator::readCode(uint32_t address, uint32_t size) const {
  std::lock_guard lock(d->mutex);
  // The read is capped at 16 MiB, the end of code memory.
  return readCodeMemory(d->state.code, address, std::min(size, kCodeMemoryLimit));
}

uint32_t Simulator::fileTableAddress() const {
  std::lock_guard lock(d->mutex);
  return d->image.fileTableAddress;
}

uint32_t Simulator::archiveAddress() const {
  std::lock_guard lock(d->mutex);
  return d->image.archiveAddress;
}

uint32_t Simulator::archiveSize() const {
  std::lock_guard lock(d->mutex);
  return d->image.archiveSize;
}

uint32_t Simulator::programId() const {
  std::lock_guard lock(d->mutex);
  return d->programId;
}

std::string Simulator::allocText() const {
  std::lock_guard lock(d->mutex);
  return d->allocText;
}

void Simulator::setWriteObserver(WriteObserver observer) {
  std::lock_guard lock(d->mutex);
  d->observer = std::move(observer);
}

std::string Simulator::defaultAllocText(int rooms) { return vexelsim::defaultAllocText(rooms); }

}  // namespace vexelsim
