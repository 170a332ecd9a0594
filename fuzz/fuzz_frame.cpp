// decodeFrame on arbitrary bytes: frames are taken off the front of the buffer until none
// decodes; every decoded frame lies inside the buffer, and encoding a request never fails
// for data a request can carry.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <variant>

#include "link/ovibus.h"
#include "link/protocol.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::span<const uint8_t> buffer(data, size);
  for (;;) {
    const auto decoded = decodeFrame(buffer);
    const auto* frame = std::get_if<OvibusFrame>(&decoded);
    if (frame == nullptr) {
      // Less than a header is always waited on.
      if (buffer.size() < kReplyHeaderSize && std::get<FrameDefect>(decoded) != FrameDefect::Incomplete) std::abort();
      break;
    }
    // The header, the data and the checksum; the frame lies inside the buffer.
    if (frame->length > buffer.size() || frame->length != kReplyHeaderSize + frame->data.size() + 2) std::abort();
    buffer = buffer.subspan(frame->length);
  }

  const std::span<const uint8_t> requestData(data, size < kMaxRequestData ? size : kMaxRequestData);
  const auto request = encodeRequest(1, 10000, 16, 0, 0, requestData, 0);
  if (!request || request->size() != requestData.size() + static_cast<size_t>(kRequestOverhead)) std::abort();
  return 0;
}
