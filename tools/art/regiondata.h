// The window region as a list of rectangles in horizontal bands (its "Mask2"
// payload is written by buildMask2 of windowregion.h).
#pragma once

#include <QImage>
#include <QRect>

#include <vector>

namespace art {

// Pixels whose alpha is at least half belong to the region. Each row becomes its
// runs; consecutive rows with the same runs merge into one band.
std::vector<QRect> regionBands(const QImage& coverage);

}  // namespace art
