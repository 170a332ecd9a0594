/*
 * Converts a coverage image into window-region rectangles and writes them as a byte payload.
 * rowRuns finds the covered runs in one row, regionBands merges identical consecutive rows into
 * bands of rectangles, and mask2Payload writes those rectangles as little-endian 32-bit values.
 */
#include "regionData.h"

#include <cstdint>
#include <utility>

namespace art {

namespace {

using Runs = std::vector<std::pair<int, int>>;  // [left, right) per run

// Runs are half-open [start, x). A trailing transparent stretch adds no empty run, because x >
// start fails.
Runs rowRuns(const QImage& img, int y) {
  Runs runs;
  const auto* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
  int x = 0;
  while (x < img.width()) {
    while (x < img.width() && qAlpha(line[x]) < 128) ++x;
    const int start = x;
    while (x < img.width() && qAlpha(line[x]) >= 128) ++x;
    if (x > start) runs.emplace_back(start, x);
  }
  return runs;
}

// Writes the lowest byte first.
void putLong(QByteArray& out, std::int32_t v) {
  const auto u = std::uint32_t(v);
  for (int shift = 0; shift < 32; shift += 8) out.append(char((u >> shift) & 0xFF));
}

}  // namespace

std::vector<QRect> regionBands(const QImage& coverage) {
  const QImage img = coverage.convertToFormat(QImage::Format_ARGB32);
  std::vector<QRect> rects;
  Runs band;
  int bandTop = 0;
  // Emits one rectangle per run, covering bandTop to bottom - 1 inclusive. An empty band emits
  // nothing, so fully transparent rows add no rectangles.
  auto flush = [&](int bottom) {
    for (const auto& [l, r] : band) rects.emplace_back(QPoint(l, bandTop), QPoint(r - 1, bottom - 1));
  };
  for (int y = 0; y < img.height(); ++y) {
    Runs runs = rowRuns(img, y);
    // For example, if rows 0..9 all hold [5, 20), they flush once at row 10 as a single rectangle
    // from (5, 0) to (19, 9).
    if (runs != band) {
      flush(y);
      band = std::move(runs);
      bandTop = y;
    }
  }
  flush(img.height());
  return rects;
}

QByteArray mask2Payload(const std::vector<QRect>& rects) {
  QRect bounds;
  // For an empty list, bounds stays a null QRect, and its extent is written as 0, 0, 0, 0.
  for (const QRect& r : rects) bounds |= r;
  const auto n = std::int32_t(rects.size());
  QByteArray out;
  // The leading length counts the 32-byte header plus 16 bytes per rectangle.
  putLong(out, 32 + 16 * n);
  putLong(out, 32);
  putLong(out, 1);
  putLong(out, n);
  putLong(out, 16 * n);
  for (int v : {bounds.left(), bounds.top(), bounds.right() + 1, bounds.bottom() + 1}) putLong(out, v);
  for (const QRect& r : rects)
    for (int v : {r.left(), r.top(), r.right() + 1, r.bottom() + 1}) putLong(out, v);
  return out;
}

}  // namespace art
