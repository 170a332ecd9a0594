// The window region as a list of rectangles in horizontal bands, and its
// "Mask2" payload (a length, then the platform's RGNDATA layout).
#pragma once

#include <QByteArray>
#include <QImage>
#include <QRect>

#include <vector>

namespace art {

// Pixels whose alpha is at least half belong to the region. Each row becomes its
// runs; consecutive rows with the same runs merge into one band.
std::vector<QRect> regionBands(const QImage& coverage);

// 4-byte little-endian length N, then RGNDATA: header {32, 1, n, 16n, bounds}
// and n rectangles {left, top, right, bottom}, right and bottom exclusive.
QByteArray mask2Payload(const std::vector<QRect>& rects);

}  // namespace art
