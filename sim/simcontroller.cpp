/*
 * Executes one decoded request against the simulated controller's state. handleCommand picks a
 * handler by command byte. Block commands move up to 256 bytes of code memory at block number ×
 * 256. Value commands read or write variables of 1, 2 or 4 bytes listed by address. An empty reply
 * vector means success without data, while nullopt means the request gets no reply. All multi-byte
 * fields are little-endian.
 */
#include "sim/simcontroller.h"

#include <algorithm>

#include "sim/simimage.h"

namespace vexelsim {
namespace {

constexpr uint32_t kBlockSize = 256;

uint16_t get16(const std::vector<uint8_t>& d, size_t at) { return static_cast<uint16_t>(d[at] | (d[at + 1] << 8)); }

// The data holds a block number and then a byte count, both 16-bit. The count is capped at 256, so
// block 3 with count 16 returns code bytes 768..783. Bytes past the end of code memory come back
// as zeros.
std::optional<std::vector<uint8_t>> readBlock(const ControllerState& s, const std::vector<uint8_t>& d) {
  if (d.size() < 4) return std::nullopt;
  const uint32_t count = std::min<uint32_t>(get16(d, 2), kBlockSize);
  return readCodeMemory(s.code, get16(d, 0) * kBlockSize, count);
}

// Unlike a read, a count over 256 is refused here, as is data with fewer than count bytes after
// the 4-byte header. Extra trailing bytes are ignored.
std::optional<std::vector<uint8_t>> writeBlock(ControllerState& s, const std::vector<uint8_t>& d) {
  if (d.size() < 4) return std::nullopt;
  const uint16_t count = get16(d, 2);
  if (count > kBlockSize || d.size() < 4u + count) return std::nullopt;
  writeCodeMemory(s.code, get16(d, 0) * kBlockSize, std::vector<uint8_t>(d.begin() + 4, d.begin() + 4 + count));
  return std::vector<uint8_t>{};
}

// Header nB, nW, nL, then the addresses in byte, word, long order.
struct AddressList {
  size_t counts[3] = {};
  std::vector<uint16_t> addresses;
  size_t valueBytes = 0;
};
constexpr int kGroupWidth[3] = {1, 2, 4};

// With counts 2, 1, 1 the data holds four addresses after its 6-byte header, and valueBytes is 2·1
// + 1·2 + 1·4 = 8. If the data is too short for all addresses, the result is empty.
std::optional<AddressList> readAddressList(const std::vector<uint8_t>& d) {
  if (d.size() < 6) return std::nullopt;
  AddressList list;
  size_t total = 0;
  for (int g = 0; g < 3; ++g) {
    list.counts[g] = get16(d, 2 * g);
    total += list.counts[g];
    list.valueBytes += list.counts[g] * kGroupWidth[g];
  }
  if (d.size() < 6 + 2 * total) return std::nullopt;
  for (size_t i = 0; i < total; ++i) list.addresses.push_back(get16(d, 6 + 2 * i));
  return list;
}

// The reply size is known from valueBytes before anything is read. It is refused above
// kMaxReplyData, so the reply's length field cannot overflow.
std::optional<std::vector<uint8_t>> readValues(const ControllerState& s, const std::vector<uint8_t>& d) {
  const auto list = readAddressList(d);
  if (!list || list->valueBytes > kMaxReplyData) return std::nullopt;
  std::vector<uint8_t> out;
  size_t i = 0;
  for (int g = 0; g < 3; ++g)
    for (size_t k = 0; k < list->counts[g]; ++k) {
      const uint32_t v = s.vars.read(list->addresses[i++], kGroupWidth[g]);
      for (int b = 0; b < kGroupWidth[g]; ++b) out.push_back(static_cast<uint8_t>(v >> (8 * b)));
    }
  return out;
}

std::optional<std::vector<uint8_t>> writeValues(ControllerState& s, const std::vector<uint8_t>& d,
                                                std::vector<ValueWrite>& writes) {
  const auto list = readAddressList(d);
  if (!list) return std::nullopt;
  size_t at = 6 + 2 * list->addresses.size();
  // The whole value area is checked before the first write, so a short request changes no
  // variable.
  if (d.size() < at + list->valueBytes) return std::nullopt;
  size_t i = 0;
  for (int g = 0; g < 3; ++g)
    for (size_t k = 0; k < list->counts[g]; ++k) {
      uint32_t v = 0;
      for (int b = 0; b < kGroupWidth[g]; ++b) v |= static_cast<uint32_t>(d[at++]) << (8 * b);
      s.vars.write(list->addresses[i], v, kGroupWidth[g]);
      writes.push_back({list->addresses[i], kGroupWidth[g]});
      ++i;
    }
  return std::vector<uint8_t>{};
}

}  // namespace

std::optional<std::vector<uint8_t>> handleCommand(ControllerState& state, const Request& request,
                                                  std::vector<ValueWrite>& writes) {
  switch (request.command) {
    case Ping: return std::vector<uint8_t>{};
    case ReadStatus: return std::vector<uint8_t>{state.statusFlag, state.runState};
    case ReadBlock: return readBlock(state, request.data);
    case WriteBlock: return writeBlock(state, request.data);
    case ReadValues: return readValues(state, request.data);
    case WriteValues: return writeValues(state, request.data, writes);
    default: return std::nullopt;
  }
}

// Addresses at or past kCodeMemoryLimit are ignored, and a write reaching past the limit is cut
// there. Code memory grows with zeros to fit but never shrinks.
void writeCodeMemory(std::vector<uint8_t>& code, uint32_t address, const std::vector<uint8_t>& bytes) {
  if (address >= kCodeMemoryLimit) return;
  const size_t n = std::min<size_t>(bytes.size(), kCodeMemoryLimit - address);
  if (code.size() < address + n) code.resize(address + n, 0);
  std::copy_n(bytes.begin(), n, code.begin() + address);
}

std::vector<uint8_t> readCodeMemory(const std::vector<uint8_t>& code, uint32_t address, uint32_t size) {
  std::vector<uint8_t> out(size, 0);
  for (uint32_t i = 0; i < size; ++i) {
    // Adding in 64 bits keeps address + i from wrapping past 2^32.
    const uint64_t a = static_cast<uint64_t>(address) + i;
    if (a < code.size()) out[i] = code[a];
  }
  return out;
}

}  // namespace vexelsim
