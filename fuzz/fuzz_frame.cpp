// ParseFrame and HexToBytes on arbitrary text. The first byte picks the text: the rest as
// it is, or the rest turned into hex text as the receive path does.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "protocol.h"
#include "ovibus.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t mode = data[0];
  std::string text = (mode & 1) ? bytesToHex(data + 1, size - 1) : std::string(reinterpret_cast<const char*>(data + 1), size - 1);

  uint8_t buffer[kWorkBufferSize];
  size_t count = 0;
  hexToBytes(text, buffer, sizeof buffer, (mode & 2) != 0, count);
  if (count > sizeof buffer) std::abort();

  // Take frames off the front until none parses; a failure must leave the text alone.
  for (;;) {
    const std::string before = text;
    std::string frame, dataText;
    uint32_t source = 0, destination = 0;
    uint8_t kind = 0, control = 0;
    if (!parseFrame(text, frame, source, dataText, kind, control, destination)) {
      if (text != before) std::abort();
      break;
    }
    if (before != frame + text) std::abort();
    // 14 bytes of header and checksum around the data, and at least the two control bytes.
    if (frame.size() < kMinReplyTextLength + 4 || frame.size() != dataText.size() + kMinReplyTextLength + 4)
      std::abort();
    hexToBytes(dataText, buffer, sizeof buffer, false, count);
    if (bytesToHex(buffer, count) != [&] {
          std::string upper = dataText;
          for (char& c : upper)
            if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
          return upper;
        }())
      std::abort();
  }
  return 0;
}
