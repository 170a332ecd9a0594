// A sequence of datagrams through the ReplyCollector while a reply is awaited.
// Input: records of a 16-bit length and that many bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>

#include "link/protocol.h"
#include "link/replycollector.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ReplyCollector collector;
  collector.start();

  size_t pos = 0;
  while (pos + 2 <= size) {
    size_t length = static_cast<size_t>(data[pos]) | static_cast<size_t>(data[pos + 1]) << 8;
    pos += 2;
    if (length > size - pos) length = size - pos;
    const std::span<const uint8_t> datagram(data + pos, length);
    pos += length;
    // Datagrams longer than a controller sends are dropped before they reach the collector.
    if (length > kMaxDatagramSize) continue;
    const std::optional<OvibusFrame> frame = collector.take(datagram);

    // A first datagram is kept whole; appending starts over past kMaxReplyBuffer.
    if (collector.collectedBytes() > kMaxDatagramSize) std::abort();
    if (frame.has_value() != (collector.state() == ReplyCollector::State::Done)) std::abort();
    if (frame) {
      if (kReplyHeaderSize + frame->data.size() + 2 != frame->length) std::abort();
      // The next wait starts afresh.
      collector.start();
      if (collector.collectedBytes() != 0) std::abort();
    }
  }
  return 0;
}
