// Simulator speed: program image build time, and request round trips per second
// over loopback for a ping and for a read of 27 variables (one gadget refresh).
// Goal: a refresh round trip well under 1 ms, so the simulator never paces a test.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <vector>

#include "sim/simframe.h"
#include "sim/simimage.h"
#include "sim/simvariables.h"
#include "sim/vexelsim.h"

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// Builds the program image 50 times from the same allocation text and prints the mean archive size
// and mean milliseconds per build.
void benchImage(int rooms) {
  const std::string text = vexelsim::defaultAllocText(rooms);
  constexpr int kRounds = 50;
  const auto start = Clock::now();
  size_t bytes = 0;
  for (int i = 0; i < kRounds; ++i) bytes += vexelsim::buildProgramImage(i, text).archiveSize;
  std::printf("image build, %3d rooms (%zu text bytes, %zu archive bytes): %.3f ms\n", rooms, text.size(),
              bytes / kRounds, secondsSince(start) / kRounds * 1000);
}

// Sends one request at a time and waits up to a second for a reply before sending the next, so a
// lost reply costs up to 1 s. Round trips per second count only answered requests, while the time
// each divides by all 5000.
void benchRoundTrips(const char* what, uint16_t port, const std::vector<uint8_t>& request) {
  const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  constexpr int kRounds = 5000;
  int answered = 0;
  const auto start = Clock::now();
  for (int i = 0; i < kRounds; ++i) {
    ::sendto(fd, request.data(), request.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 1000) == 1) {
      uint8_t buf[2048];
      if (::recv(fd, buf, sizeof buf, 0) > 0) ++answered;
    }
  }
  const double s = secondsSince(start);
  std::printf("%-28s %d/%d answered, %.0f round trips/s, %.1f us each\n", what, answered, kRounds, answered / s,
              s / kRounds * 1e6);
  ::close(fd);
}

}  // namespace

int main() {
  benchImage(8);
  benchImage(256);

  vexelsim::Options options;
  // Port 0 leaves the choice of port to the simulator; the actual port is read back with
  // sim.port() after start().
  options.port = 0;
  vexelsim::Simulator sim(options);
  if (!sim.start()) return 1;
  benchRoundTrips("ping:", sim.port(), vexelsim::buildRequest(1, 10000, 16, {}, 0));

  // The gadget's refresh: every transferable gadget variable of one room in one read.
  const vexelsim::VariableMemory vars(vexelsim::parseAllocText(sim.allocText()));
  // Addresses are sorted by wire width: 1 byte to group 0, 2 bytes to group 1, any other width to
  // group 2. Non-global variables and those with width 0 are skipped, and collection stops once
  // the three groups hold 27 together.
  std::vector<uint16_t> groups[3];
  for (const auto& e : vars.entries()) {
    const int width = vexelsim::wireSize(e.type);
    if (e.scope != "global" || width == 0 || groups[0].size() + groups[1].size() + groups[2].size() >= 27) continue;
    groups[width == 1 ? 0 : width == 2 ? 1 : 2].push_back(e.elementAddress(3));
  }
  std::vector<uint8_t> data;
  // Appends a 16-bit value low byte first, so 0x1234 becomes 0x34, 0x12.
  auto put = [&](uint16_t v) {
    data.push_back(static_cast<uint8_t>(v));
    data.push_back(static_cast<uint8_t>(v >> 8));
  };
  // The payload gives the three group sizes first, then every address in the same group order.
  for (const auto& g : groups) put(static_cast<uint16_t>(g.size()));
  for (const auto& g : groups)
    for (uint16_t a : g) put(a);
  benchRoundTrips("read of 27 variables:", sim.port(), vexelsim::buildRequest(1, 10000, 51, data, 0));
  sim.stop();
  return 0;
}
