// The window region in the Windows RGNDATA layout, all fields 32-bit
// little-endian: header {size 32, type 1 (rectangles), count n, 16 n, bounding
// rect} followed by n rects left, top, right, bottom with right and bottom
// exclusive; and the "Mask2" payload that holds it.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QRect>
#include <QRegion>

#include <optional>
#include <span>

// Returns nothing for malformed data.
std::optional<QRegion> regionFromData(QByteArrayView data);
// The rectangles in the order given.
QByteArray rectsToData(std::span<const QRect> rects);
QByteArray regionToData(const QRegion& region);

// "Mask2" payload: 4-byte little-endian length N, then N bytes of region data;
// N = 0 means no region. False for a malformed payload, region then none.
bool parseMask2(QByteArrayView payload, std::optional<QRegion>& region);
QByteArray buildMask2(const std::optional<QRegion>& region);
QByteArray buildMask2(std::span<const QRect> rects);
