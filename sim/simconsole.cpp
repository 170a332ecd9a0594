#include "sim/simconsole.h"

#ifdef _WIN32
#include <windows.h>

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <thread>
#else
#include <poll.h>
#include <unistd.h>

#include <csignal>
#endif

namespace vexelsim {

namespace {

std::string withoutLineEnd(std::string line) {
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

}  // namespace

#ifdef _WIN32

// A reader thread blocks on stdin; the console's control handler runs on a thread of its own.
struct ConsoleInput::Impl {
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<std::string> lines;
  bool endRequested = false;
};

namespace {

ConsoleInput::Impl* active = nullptr;

BOOL WINAPI onControl(DWORD) {
  if (!active) return FALSE;
  std::lock_guard lock(active->mutex);
  active->endRequested = true;
  active->changed.notify_all();
  return TRUE;
}

}  // namespace

ConsoleInput::ConsoleInput() : d(std::make_unique<Impl>()) {
  active = d.get();
  SetConsoleCtrlHandler(onControl, TRUE);
  // The thread may outlive us blocked in a read; it only touches the state it shares.
  std::thread([impl = d.get()] {
    char buf[1024];
    std::string pending;
    while (std::fgets(buf, sizeof buf, stdin)) {
      pending += buf;
      if (pending.back() != '\n') continue;
      pending.pop_back();
      std::lock_guard lock(impl->mutex);
      impl->lines.push_back(withoutLineEnd(std::move(pending)));
      pending.clear();
      impl->changed.notify_all();
    }
  }).detach();
}

ConsoleInput::~ConsoleInput() {
  SetConsoleCtrlHandler(onControl, FALSE);
  std::lock_guard lock(d->mutex);
  active = nullptr;
  // The reader still holds the state: it is left to the end of the process.
  d.release();
}

std::optional<std::string> ConsoleInput::next() {
  std::unique_lock lock(d->mutex);
  d->changed.wait(lock, [&] { return d->endRequested || !d->lines.empty(); });
  if (d->endRequested) return std::nullopt;
  std::string line = std::move(d->lines.front());
  d->lines.pop_front();
  return line;
}

#else

// Signals reach the waiting poll through a pipe.
struct ConsoleInput::Impl {
  bool readStdin = true;
  std::string pending;
};

namespace {

int signalPipe[2] = {-1, -1};

void onSignal(int) {
  const char c = 1;
  (void)!::write(signalPipe[1], &c, 1);
}

}  // namespace

ConsoleInput::ConsoleInput() : d(std::make_unique<Impl>()) {
  if (signalPipe[0] < 0 && ::pipe(signalPipe) != 0) signalPipe[0] = signalPipe[1] = -1;
  std::signal(SIGINT, onSignal);
  std::signal(SIGTERM, onSignal);
  std::signal(SIGPIPE, SIG_IGN);
}

ConsoleInput::~ConsoleInput() = default;

std::optional<std::string> ConsoleInput::next() {
  for (;;) {
    const size_t eol = d->pending.find('\n');
    if (eol != std::string::npos) {
      std::string line = d->pending.substr(0, eol);
      d->pending.erase(0, eol + 1);
      return withoutLineEnd(std::move(line));
    }
    pollfd fds[2] = {{signalPipe[0], POLLIN, 0}, {d->readStdin ? 0 : -1, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) continue;
    if (fds[0].revents & POLLIN) return std::nullopt;
    if (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) {
      char buf[1024];
      const ssize_t n = ::read(0, buf, sizeof buf);
      if (n <= 0)
        d->readStdin = false;
      else
        d->pending.append(buf, static_cast<size_t>(n));
    }
  }
}

#endif

}  // namespace vexelsim
