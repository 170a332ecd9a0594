// Idle cost and traffic of the real gadget while online at its 1-second refresh.
// Starts the controller simulator (room model running) on 127.0.0.1, provisions a
// settings folder of its own with quillbox-config (adapter lo, fixed address), runs
// the `quillbox` program and, beside it, bench_minimal_window, both offscreen.
// Two spans are measured: first while the presence countdown the simulator starts with
// runs on the panel, then with nobody in the room (the idle case the goals are for).
// Over each it reads both programs' CPU time and wakeups (context switches of all
// their threads) from /proc, lists the gadget's wakeups by thread, and times the
// gadget's requests at a relay between the gadget and the simulator. At the end it
// reads resident memory and counts the idle span's traffic: requests by the
// simulator's stats, bytes at the relay.
// Goals while idle: CPU at most 0.1 % of one core; at most 3 wakeups a second;
// memory at most 1.5 times the minimal window.
// QUILLBOX_IDLE_SECONDS changes the length of each span (default 60).
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "sim/vexelsim.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kSettleSeconds = 3;  // after the first read: the stage hold is over, caches are warm
constexpr int kOnlineTimeoutSeconds = 30;
constexpr int kIpUdpHeaderBytes = 28;  // IPv4 and UDP headers of every datagram

double secondsSince(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// A child process started with extra environment entries; stdout and stderr go to a log.
class Child {
 public:
  Child(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv, const fs::path& log) {
    std::vector<std::string> env(extraEnv);
    for (char** e = environ; *e; ++e) {
      const std::string entry = *e;
      bool overridden = false;
      for (const auto& x : extraEnv) overridden |= entry.compare(0, x.find('=') + 1, x, 0, x.find('=') + 1) == 0;
      if (!overridden) env.push_back(entry);
    }
    std::vector<char*> argv, envp;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    if (posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) m_pid = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Child() { stop(); }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  pid_t pid() const { return m_pid; }
  bool running() {
    if (m_pid <= 0) return false;
    int status = 0;
    if (waitpid(m_pid, &status, WNOHANG) == 0) return true;
    m_status = status;
    m_pid = -1;
    return false;
  }
  // Waits for the exit; the exit code, or -1.
  int wait() {
    if (m_pid > 0) {
      waitpid(m_pid, &m_status, 0);
      m_pid = -1;
    }
    return WIFEXITED(m_status) ? WEXITSTATUS(m_status) : -1;
  }
  // SIGTERM, then SIGKILL if it has not gone within five seconds.
  void stop() {
    if (!running()) return;
    kill(m_pid, SIGTERM);
    const auto start = Clock::now();
    while (running() && secondsSince(start) < 5) usleep(20000);
    if (running()) {
      kill(m_pid, SIGKILL);
      wait();
    }
  }

 private:
  pid_t m_pid = -1;
  int m_status = -1;  // not an exit status until the child was reaped
};

// Context switches of one thread: each voluntary one is a wakeup after a sleep, each
// involuntary one a preemption (more of them on a busy machine).
struct ThreadSample {
  std::string name;
  long long voluntary = 0;
  long long involuntary = 0;
  double cpuSeconds = 0;
};

struct ProcSample {
  double cpuSeconds = 0;                 // utime + stime
  long rssKb = 0;                        // VmRSS
  long rssAnonKb = 0;                    // RssAnon
  std::map<long, ThreadSample> threads;  // by thread id
};

// utime + stime of a /proc stat file, in seconds.
bool readCpuSeconds(const fs::path& statFile, double& seconds) {
  std::ifstream stat(statFile);
  std::string text;
  if (!std::getline(stat, text)) return false;
  // Fields after the command name in parentheses, which may itself hold spaces.
  std::istringstream rest(text.substr(text.rfind(')') + 2));
  std::string field;
  unsigned long long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && rest >> field; ++i) {
    if (i == 14) utime = std::stoull(field);
    if (i == 15) stime = std::stoull(field);
  }
  seconds = static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
  return true;
}

// Every thread alive at the moment; one that ended since the previous sample takes its
// switches with it, so a program that keeps starting threads would show too few.
void readThreads(const fs::path& proc, std::map<long, ThreadSample>& threads) {
  std::error_code error;
  for (const auto& task : fs::directory_iterator(proc / "task", error)) {
    ThreadSample t;
    std::ifstream comm(task.path() / "comm");
    std::getline(comm, t.name);
    std::ifstream status(task.path() / "status");
    std::string line;
    while (std::getline(status, line)) {
      if (line.rfind("voluntary_ctxt_switches:", 0) == 0) t.voluntary = std::stoll(line.substr(24));
      if (line.rfind("nonvoluntary_ctxt_switches:", 0) == 0) t.involuntary = std::stoll(line.substr(27));
    }
    readCpuSeconds(task.path() / "stat", t.cpuSeconds);
    threads[std::stol(task.path().filename().string())] = t;
  }
}

bool readProc(pid_t pid, ProcSample& sample) {
  const fs::path proc = "/proc/" + std::to_string(pid);
  if (!readCpuSeconds(proc / "stat", sample.cpuSeconds)) return false;
  std::ifstream status(proc / "status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) sample.rssKb = std::stol(line.substr(6));
    if (line.rfind("RssAnon:", 0) == 0) sample.rssAnonKb = std::stol(line.substr(8));
  }
  readThreads(proc, sample.threads);
  return sample.rssKb > 0 && !sample.threads.empty();
}

// Wakeups and CPU of each thread over the span, busiest first.
void printThreads(const ProcSample& a, const ProcSample& b, double wall) {
  std::vector<std::pair<long long, std::string>> rows;
  for (const auto& [tid, t] : b.threads) {
    const auto before = a.threads.find(tid);
    const ThreadSample start = before == a.threads.end() ? ThreadSample{} : before->second;
    const long long voluntary = t.voluntary - start.voluntary, involuntary = t.involuntary - start.involuntary;
    char row[160];
    std::snprintf(row, sizeof row, "    %-16s %6.2f wakeups/s (%lld voluntary, %lld involuntary)  CPU %6.3f %%%s",
                  t.name.c_str(), static_cast<double>(voluntary + involuntary) / wall, voluntary, involuntary,
                  (t.cpuSeconds - start.cpuSeconds) / wall * 100,
                  before == a.threads.end() ? "  (started during the span)" : "");
    rows.emplace_back(voluntary + involuntary, row);
  }
  for (const auto& [tid, t] : a.threads)
    if (!b.threads.count(tid))
      rows.emplace_back(0, "    " + t.name + " ended during the span (its switches are not counted)");
  std::sort(rows.rbegin(), rows.rend());
  for (const auto& row : rows) std::printf("%s\n", row.second.c_str());
}

int udpSocketOnLoopback() {
  const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return -1;
  return fd;
}

uint16_t portOf(int fd) {
  sockaddr_in a{};
  socklen_t n = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
  return ntohs(a.sin_port);
}

// Forwards the gadget's requests to the simulator and the answers back, counting both ways.
class Relay {
 public:
  explicit Relay(uint16_t simPort) : m_gadgetSide(udpSocketOnLoopback()), m_simSide(udpSocketOnLoopback()) {
    m_sim.sin_family = AF_INET;
    m_sim.sin_port = htons(simPort);
    m_sim.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  }
  ~Relay() {
    ::close(m_gadgetSide);
    ::close(m_simSide);
  }
  bool ok() const { return m_gadgetSide >= 0 && m_simSide >= 0; }
  uint16_t port() const { return portOf(m_gadgetSide); }

  // Relays for up to timeoutMs.
  void pump(int timeoutMs) {
    pollfd p[2] = {{m_gadgetSide, POLLIN, 0}, {m_simSide, POLLIN, 0}};
    if (::poll(p, 2, timeoutMs) <= 0) return;
    uint8_t buffer[65536];
    if (p[0].revents & POLLIN) {
      socklen_t n = sizeof m_gadget;
      const ssize_t size =
          ::recvfrom(m_gadgetSide, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&m_gadget), &n);
      if (size >= 0) {
        requestTimes.push_back(Clock::now());
        ++datagramsUp;
        bytesUp += static_cast<uint64_t>(size);
        ::sendto(m_simSide, buffer, static_cast<size_t>(size), 0, reinterpret_cast<sockaddr*>(&m_sim), sizeof m_sim);
      }
    }
    if (p[1].revents & POLLIN) {
      const ssize_t size = ::recv(m_simSide, buffer, sizeof buffer, 0);
      if (size >= 0) {
        ++datagramsDown;
        bytesDown += static_cast<uint64_t>(size);
        ::sendto(m_gadgetSide, buffer, static_cast<size_t>(size), 0, reinterpret_cast<sockaddr*>(&m_gadget),
                 sizeof m_gadget);
      }
    }
  }
  void pumpFor(double seconds) {
    const auto start = Clock::now();
    while (secondsSince(start) < seconds) pump(50);
  }

  uint64_t datagramsUp = 0, bytesUp = 0, datagramsDown = 0, bytesDown = 0;
  std::vector<Clock::time_point> requestTimes;  // when each request arrived

 private:
  int m_gadgetSide;
  int m_simSide;
  sockaddr_in m_sim{};
  sockaddr_in m_gadget{};  // the source of the latest request; one request is open at a time
};

// What happened over one measured span.
struct Span {
  ProcSample g0, g1, w0, w1;  // gadget and minimal window, before and after
  vexelsim::Stats s0, s1;
  uint64_t datagramsUp = 0, bytesUp = 0, datagramsDown = 0, bytesDown = 0;
  std::vector<Clock::time_point> requestTimes;
  double wall = 0;
};

bool measure(Child& gadget, Child& window, Relay& relay, const vexelsim::Simulator& sim, double seconds, Span& m) {
  m.s0 = sim.getStats();
  const uint64_t up = relay.bytesUp, down = relay.bytesDown, dup = relay.datagramsUp, ddown = relay.datagramsDown;
  const size_t firstRequest = relay.requestTimes.size();
  const auto start = Clock::now();
  if (!readProc(gadget.pid(), m.g0) || !readProc(window.pid(), m.w0)) return false;
  relay.pumpFor(seconds);
  const bool alive = readProc(gadget.pid(), m.g1) && readProc(window.pid(), m.w1);
  m.wall = secondsSince(start);
  m.s1 = sim.getStats();
  m.bytesUp = relay.bytesUp - up;
  m.bytesDown = relay.bytesDown - down;
  m.datagramsUp = relay.datagramsUp - dup;
  m.datagramsDown = relay.datagramsDown - ddown;
  m.requestTimes.assign(relay.requestTimes.begin() + static_cast<std::ptrdiff_t>(firstRequest),
                        relay.requestTimes.end());
  return alive;
}

// Switches of the threads alive at the end, counted from the start (or from their own start).
long long switchesDuring(const ProcSample& a, const ProcSample& b) {
  long long sum = 0;
  for (const auto& [tid, t] : b.threads) {
    const auto before = a.threads.find(tid);
    sum += t.voluntary + t.involuntary;
    if (before != a.threads.end()) sum -= before->second.voluntary + before->second.involuntary;
  }
  return sum;
}

// CPU, wakeups by thread, and the spacing of the ticks that sent requests (requests less
// than 200 ms apart belong to one tick).
void printActivity(const char* title, const Span& m) {
  auto cpuShare = [&](const ProcSample& a, const ProcSample& b) {
    return (b.cpuSeconds - a.cpuSeconds) / m.wall * 100;
  };
  std::printf("-- %s, %.1f s\n", title, m.wall);
  std::printf("CPU, share of one core:  quillbox %6.3f %%   minimal window %6.3f %%   (goal quillbox <= 0.1 %%)\n",
              cpuShare(m.g0, m.g1), cpuShare(m.w0, m.w1));
  std::printf("wakeups per second:      quillbox %6.2f     minimal window %6.2f     (goal quillbox <= 3)\n",
              static_cast<double>(switchesDuring(m.g0, m.g1)) / m.wall,
              static_cast<double>(switchesDuring(m.w0, m.w1)) / m.wall);
  std::printf("  quillbox by thread:\n");
  printThreads(m.g0, m.g1, m.wall);
  std::vector<double> spacing;
  for (size_t i = 1; i < m.requestTimes.size(); ++i) {
    const double gap = std::chrono::duration<double, std::milli>(m.requestTimes[i] - m.requestTimes[i - 1]).count();
    if (gap >= 200) spacing.push_back(gap);
  }
  if (spacing.empty()) return;
  std::sort(spacing.begin(), spacing.end());
  double sum = 0;
  for (double gap : spacing) sum += gap;
  std::printf("ticks with requests: %zu, spacing min %.0f ms, median %.0f ms, mean %.0f ms, max %.0f ms\n",
              spacing.size() + 1, spacing.front(), spacing[spacing.size() / 2],
              sum / static_cast<double>(spacing.size()), spacing.back());
}

void printLog(const fs::path& log) {
  std::ifstream in(log);
  std::fprintf(stderr, "--- %s\n%s", log.c_str(), std::string(std::istreambuf_iterator<char>(in), {}).c_str());
}

}  // namespace

int main() {
  const double span = std::getenv("QUILLBOX_IDLE_SECONDS") ? std::atof(std::getenv("QUILLBOX_IDLE_SECONDS")) : 60.0;
  const fs::path benchDir = fs::read_symlink("/proc/self/exe").parent_path();
  const fs::path build = benchDir.parent_path();
  const fs::path quillbox = build / "app" / "quillbox";
  const fs::path config = build / "tools" / "config" / "quillbox-config";
  const fs::path minimal = benchDir / "bench_minimal_window";
  for (const auto& p : {quillbox, config, minimal})
    if (!fs::exists(p)) {
      std::fprintf(stderr, "missing %s\n", p.c_str());
      return 1;
    }

  char pattern[] = "/tmp/bench_idle.XXXXXX";
  if (!mkdtemp(pattern)) return 1;
  const fs::path work = pattern;
  struct Cleanup {
    fs::path dir;
    ~Cleanup() { fs::remove_all(dir); }
  } cleanup{work};

  vexelsim::Options options;
  options.port = 0;
  vexelsim::Simulator sim(options);
  if (!sim.start()) {
    std::fprintf(stderr, "simulator did not start\n");
    return 1;
  }
  Relay relay(sim.port());
  if (!relay.ok()) return 1;

  // settings and log of their own, never the user's; adapter lo and a fixed address, so nothing is broadcast.
  const std::vector<std::string> env = {"XDG_CONFIG_HOME=" + (work / "config").string(),
                                        "XDG_STATE_HOME=" + (work / "state").string(), "QT_QPA_PLATFORM=offscreen"};
  {
    Child provision(
        {config.string(), "--user-name", "Bench room", "--room-index", "0", "--nad", "10000", "--password", "",
         "--light-count", "4", "--static-ip", "127.0.0.1:" + std::to_string(relay.port()), "--adapter", "lo"},
        env, work / "config.log");
    if (provision.wait() != 0) {
      printLog(work / "config.log");
      return 1;
    }
  }

  const std::string windowSeconds = std::to_string(2 * static_cast<int>(span) + kOnlineTimeoutSeconds + 30);
  Child gadget({quillbox.string()}, env, work / "quillbox.log");
  Child window({minimal.string(), windowSeconds}, env, work / "minimal.log");

  const auto launched = Clock::now();
  while (sim.getStats().requestsByCommand[51] == 0 && secondsSince(launched) < kOnlineTimeoutSeconds &&
         gadget.running())
    relay.pump(50);
  const double onlineAfter = secondsSince(launched);
  if (sim.getStats().requestsByCommand[51] == 0) {
    std::fprintf(stderr, "the gadget did not come online\n");
    printLog(work / "quillbox.log");
    return 1;
  }
  relay.pumpFor(kSettleSeconds);

  // First with the presence countdown the simulator starts with running on the panel, then
  // with nobody in the room: presence over, so only the clock and the weather move.
  Span countdown, idle;
  const bool measured = measure(gadget, window, relay, sim, span, countdown) &&
                        (sim.setValue("room_presence", 0, 0), relay.pumpFor(kSettleSeconds), true) &&
                        measure(gadget, window, relay, sim, span, idle);
  gadget.stop();
  window.stop();
  sim.stop();
  if (!measured) {
    std::fprintf(stderr, "a program ended during the measurement\n");
    printLog(work / "quillbox.log");
    printLog(work / "minimal.log");
    return 1;
  }

  std::printf("quillbox online %.1f s after launch (includes the 2 s stage hold); offscreen\n", onlineAfter);
  printActivity("presence countdown running on the panel", countdown);
  printActivity("idle room: nobody present, only the clock and the weather change (the goal)", idle);

  const Span& m = idle;
  const double perMinute = 60.0 / m.wall;
  const uint64_t requests = m.s1.requests - m.s0.requests;
  auto cmd = [&](int c) {
    return static_cast<double>(m.s1.requestsByCommand[c] - m.s0.requestsByCommand[c]) * perMinute;
  };
  const double datagramsUp = static_cast<double>(m.datagramsUp) * perMinute;
  const double datagramsDown = static_cast<double>(m.datagramsDown) * perMinute;
  const double bytesUp = static_cast<double>(m.bytesUp) * perMinute;
  const double bytesDown = static_cast<double>(m.bytesDown) * perMinute;
  const double wireBytes = bytesUp + bytesDown + (datagramsUp + datagramsDown) * kIpUdpHeaderBytes;

  std::printf("resident memory VmRSS:   quillbox %6.1f MB   minimal window %6.1f MB   ratio %.2f (goal <= 1.50)\n",
              m.g1.rssKb / 1024.0, m.w1.rssKb / 1024.0,
              static_cast<double>(m.g1.rssKb) / static_cast<double>(m.w1.rssKb));
  std::printf("anonymous memory RssAnon: quillbox %5.1f MB   minimal window %6.1f MB\n", m.g1.rssAnonKb / 1024.0,
              m.w1.rssAnonKb / 1024.0);
  std::printf(
      "traffic per gadget per minute (idle room): %.1f requests (read values %.1f, write values %.1f, status %.1f, "
      "read block %.1f, ping %.1f, write block %.1f)\n",
      static_cast<double>(requests) * perMinute, cmd(51), cmd(52), cmd(17), cmd(33), cmd(16), cmd(50));
  std::printf(
      "  UDP payload: %.0f bytes up in %.1f datagrams, %.0f bytes down in %.1f datagrams; "
      "%.0f bytes with IP and UDP headers\n",
      bytesUp, datagramsUp, bytesDown, datagramsDown, wireBytes);
  for (int gadgets : {100, 300, 1000})
    std::printf("  %4d gadgets on one controller: %7.1f requests/s, %7.1f kB/s on the wire\n", gadgets,
                static_cast<double>(requests) * perMinute * gadgets / 60.0, wireBytes * gadgets / 60.0 / 1000.0);
  return 0;
}
