#include "link/tickcount.h"

#include <chrono>
#include <utility>

namespace {
std::function<uint32_t()>& tickSource() {
  static std::function<uint32_t()> source;
  return source;
}

uint32_t steadyTicks() {
  using namespace std::chrono;
  // Truncation to 32 bits is the wrap the platform counter has too.
  return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}
}  // namespace

uint32_t tickCount() {
  const auto& source = tickSource();
  return source ? source() : steadyTicks();
}

void setTickSource(std::function<uint32_t()> source) { tickSource() = std::move(source); }

uint32_t tickDiff(uint32_t now, uint32_t then) {
  const int32_t d = static_cast<int32_t>(now - then);
  // The magnitude of INT32_MIN is 2^31, which still fits the unsigned result.
  return d < 0 ? 0u - static_cast<uint32_t>(d) : static_cast<uint32_t>(d);
}
