#include "drawing/windowregion.h"

#include <cstdint>
#include <vector>

namespace {

constexpr int kHeaderSize = 32;
constexpr int kRectSize = 16;
constexpr uint32_t kRectangles = 1;
// GDI keeps region coordinates within 27 bits; anything beyond is not a
// region the platform could have written, and it keeps width and height
// arithmetic far from int overflow.
constexpr int32_t kCoordinateLimit = 1 << 27;

uint32_t readU32(QByteArrayView data, qsizetype at) {
  return uint32_t(uint8_t(data[at])) | uint32_t(uint8_t(data[at + 1])) << 8 | uint32_t(uint8_t(data[at + 2])) << 16 |
         uint32_t(uint8_t(data[at + 3])) << 24;
}

int32_t readI32(QByteArrayView data, qsizetype at) { return int32_t(readU32(data, at)); }

void appendU32(QByteArray& out, uint32_t v) {
  out.append(char(v & 0xFF));
  out.append(char((v >> 8) & 0xFF));
  out.append(char((v >> 16) & 0xFF));
  out.append(char((v >> 24) & 0xFF));
}

void appendRect(QByteArray& out, const QRect& r) {
  appendU32(out, uint32_t(r.left()));
  appendU32(out, uint32_t(r.top()));
  appendU32(out, uint32_t(r.left() + r.width()));
  appendU32(out, uint32_t(r.top() + r.height()));
}

bool inCoordinateRange(int32_t v) { return v > -kCoordinateLimit && v < kCoordinateLimit; }

// Unites the rectangles pairwise, level by level, so a long band list costs
// n log n instead of the n squared of adding them one at a time.
QRegion uniteAll(std::vector<QRegion> parts) {
  if (parts.empty()) return QRegion();
  while (parts.size() > 1) {
    std::vector<QRegion> next;
    next.reserve((parts.size() + 1) / 2);
    for (size_t i = 0; i + 1 < parts.size(); i += 2) next.push_back(parts[i].united(parts[i + 1]));
    if (parts.size() % 2) next.push_back(parts.back());
    parts.swap(next);
  }
  return parts.front();
}

}  // namespace

std::optional<QRegion> regionFromData(QByteArrayView data) {
  if (data.size() < kHeaderSize) return std::nullopt;
  const uint32_t headerSize = readU32(data, 0);
  const uint32_t type = readU32(data, 4);
  const uint64_t count = readU32(data, 8);
  const uint64_t listSize = readU32(data, 12);
  if (headerSize != kHeaderSize || type != kRectangles) return std::nullopt;
  // Counted in 64 bits so that a count near 2^32 cannot wrap into a match.
  if (count * kRectSize != listSize || uint64_t(data.size()) != kHeaderSize + listSize) return std::nullopt;

  std::vector<QRegion> parts;
  parts.reserve(size_t(count));
  for (qsizetype at = kHeaderSize; at < data.size(); at += kRectSize) {
    const int32_t left = readI32(data, at);
    const int32_t top = readI32(data, at + 4);
    const int32_t right = readI32(data, at + 8);
    const int32_t bottom = readI32(data, at + 12);
    if (!inCoordinateRange(left) || !inCoordinateRange(top) || !inCoordinateRange(right) ||
        !inCoordinateRange(bottom) || left >= right || top >= bottom)
      return std::nullopt;
    parts.emplace_back(left, top, right - left, bottom - top);
  }
  return uniteAll(std::move(parts));
}

QByteArray rectsToData(std::span<const QRect> rects) {
  QByteArray out;
  out.reserve(kHeaderSize + kRectSize * qsizetype(rects.size()));
  appendU32(out, kHeaderSize);
  appendU32(out, kRectangles);
  appendU32(out, uint32_t(rects.size()));
  appendU32(out, uint32_t(kRectSize * rects.size()));
  // No rectangles give the empty bounds, all zero.
  QRect bounds;
  for (const QRect& r : rects) bounds |= r;
  appendRect(out, bounds);
  for (const QRect& r : rects) appendRect(out, r);
  return out;
}

QByteArray regionToData(const QRegion& region) { return rectsToData({region.begin(), region.end()}); }

bool parseMask2(QByteArrayView payload, std::optional<QRegion>& region) {
  region.reset();
  if (payload.size() < 4) return false;
  const uint64_t length = readU32(payload, 0);
  if (uint64_t(payload.size()) != 4 + length) return false;
  if (length == 0) return true;
  region = regionFromData(payload.sliced(4));
  return region.has_value();
}

QByteArray buildMask2(const std::optional<QRegion>& region) {
  if (!region) {
    QByteArray out;
    appendU32(out, 0);
    return out;
  }
  return buildMask2({region->begin(), region->end()});
}

QByteArray buildMask2(std::span<const QRect> rects) {
  const QByteArray data = rectsToData(rects);
  QByteArray out;
  appendU32(out, uint32_t(data.size()));
  out.append(data);
  return out;
}
