// "Mask2" window-region payloads: never crash, never allocate what a length or
// count merely claims, and a payload that is accepted writes back as a
// payload that reads as the same region.
#include "controls/skinnedwindow.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::optional<QRegion> region;
  if (!parseMask2(QByteArrayView(data, qsizetype(size)), region) || !region) return 0;
  std::optional<QRegion> again;
  if (!parseMask2(buildMask2(region), again) || again != region) std::abort();
  return 0;
}
