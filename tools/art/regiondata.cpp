/*
 * Turns a coverage image into the rectangles of a window region. Each row is split into runs of
 * pixels whose alpha is at least 128. Rows with the same runs as the band above extend that band,
 * and a change closes the band into one rectangle per run.
 */
#include "tools/art/regiondata.h"

#include <utility>

namespace art {

namespace {

using Runs = std::vector<std::pair<int, int>>;  // [left, right) per run

Runs rowRuns(const QImage& image, int y) {
  Runs runs;
  const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
  int x = 0;
  while (x < image.width()) {
    while (x < image.width() && qAlpha(line[x]) < 128) ++x;
    const int start = x;
    while (x < image.width() && qAlpha(line[x]) >= 128) ++x;
    if (x > start) runs.emplace_back(start, x);
  }
  return runs;
}

}  // namespace

std::vector<QRect> regionBands(const QImage& coverage) {
  // Converting to ARGB32 lets rowRuns read every scanline as QRgb values, whatever the input
  // format was.
  const QImage image = coverage.convertToFormat(QImage::Format_ARGB32);
  std::vector<QRect> rects;
  Runs band;
  int bandTop = 0;
  auto flush = [&](int bottom) {
    // QRect's second corner is inclusive, so a run [3, 7) over rows 0 to 4 (bottom 5) becomes
    // QRect(QPoint(3, 0), QPoint(6, 4)).
    for (const auto& [l, r] : band) rects.emplace_back(QPoint(l, bandTop), QPoint(r - 1, bottom - 1));
  };
  for (int y = 0; y < image.height(); ++y) {
    Runs runs = rowRuns(image, y);
    // The band starts empty, so leading empty rows flush nothing. The first row with runs opens a
    // band at its own y.
    if (runs != band) {
      flush(y);
      band = std::move(runs);
      bandTop = y;
    }
  }
  // The last band is still open after the loop and is closed at the image's bottom edge.
  flush(image.height());
  return rects;
}

}  // namespace art
