// How a reply frame goes out under the faults a test has chosen.
#pragma once

#include <cstdint>
#include <vector>

#include "sim/vexelsim.h"

namespace vexelsim {

// The datagrams that carry one reply frame: noise in front, the frame cut in
// two, or its checksum broken, as the faults say. Doubling is the sender's.
std::vector<std::vector<uint8_t>> shapeReply(std::vector<uint8_t> frame, const Faults& faults);

}  // namespace vexelsim
