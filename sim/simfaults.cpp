#include "sim/simfaults.h"

#include <algorithm>

namespace vexelsim {
namespace {

// Noise bytes whose hex digits are all 0-9: their text can never contain the
// frame start "AA55", not even across byte boundaries, so the frame stays findable.
std::vector<uint8_t> noise(int count) {
  std::vector<uint8_t> noise;
  for (int i = 0; i < count; ++i) noise.push_back(static_cast<uint8_t>((((i * 7 + 3) % 10) << 4) | ((i * 3 + 1) % 10)));
  return noise;
}

}  // namespace

std::vector<std::vector<uint8_t>> shapeReply(std::vector<uint8_t> frame, const Faults& faults) {
  if (faults.corruptChecksum && !frame.empty()) frame.back() ^= 0x01;
  const size_t frameSize = frame.size();
  std::vector<uint8_t> payload = noise(std::max(faults.garbagePrefix, 0));
  const size_t frameStart = payload.size();
  payload.insert(payload.end(), frame.begin(), frame.end());

  std::vector<std::vector<uint8_t>> datagrams;
  if (faults.split) {
    // The first part always holds the frame start, as a controller's stack would cut it.
    const size_t cut = frameStart + std::max<size_t>(2, frameSize / 2);
    datagrams.emplace_back(payload.begin(), payload.begin() + static_cast<ptrdiff_t>(cut));
    datagrams.emplace_back(payload.begin() + static_cast<ptrdiff_t>(cut), payload.end());
  } else {
    datagrams.push_back(payload);
  }
  return datagrams;
}

}  // namespace vexelsim
