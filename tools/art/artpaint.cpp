/*
 * Implements the shared drawing helpers: a file-wide scale, image factories that apply it, font
 * and text placement, a float grid (`Field`) for alpha maps with a box-filter blur, fading and PNG
 * output. `newImage`, `newLayer` and `blurred` read the scale at the moment they run, so
 * `setArtScale` must come before any picture is made at a new scale. `newLayerLike` and `faded`
 * instead copy the size and ratio of the image they are given.
 */
#include "tools/art/artpaint.h"

#include <QFontMetricsF>

#include <algorithm>
#include <cmath>

namespace art {

namespace {
// The one piece of state shared by every helper below; images made earlier keep the scale they
// were created with.
qreal currentScale = 1;
}  // namespace

void setArtScale(qreal scale) { currentScale = scale; }

qreal artScale() { return currentScale; }

QImage newImage(int width, int height, QImage::Format format, const QColor& fill) {
  // The physical size is the logical one times the scale, rounded: at 1.5, 78 x 46 becomes 117 x
  // 69 and 36 x 37 becomes 54 x 56 (55.5 rounds up).
  QImage image(int(std::lround(width * currentScale)), int(std::lround(height * currentScale)), format);
  image.setDevicePixelRatio(currentScale);
  image.fill(fill);
  return image;
}

QImage newLayer(int width, int height) {
  return newImage(width, height, QImage::Format_ARGB32_Premultiplied, Qt::transparent);
}

QImage newLayerLike(const QImage& image) {
  // Takes the physical size and ratio from `image`, not from the current scale.
  QImage layer(image.size(), QImage::Format_ARGB32_Premultiplied);
  layer.setDevicePixelRatio(image.devicePixelRatio());
  layer.fill(Qt::transparent);
  return layer;
}

void smooth(QPainter& p) {
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setRenderHint(QPainter::TextAntialiasing, true);
  p.setRenderHint(QPainter::SmoothPixmapTransform, true);
}

QPainterPath roundedRect(const QRectF& rect, qreal radius) {
  QPainterPath path;
  path.addRoundedRect(rect, radius, radius);
  return path;
}

QFont arial(qreal pixelSize, bool bold, bool italic) {
  QFont f(QStringLiteral("Arial"));
  f.setPixelSize(int(std::lround(pixelSize)));
  f.setBold(bold);
  f.setItalic(italic);
  // Full hinting snaps stems to the pixel grid: small lettering stays crisp.
  f.setHintingPreference(QFont::PreferFullHinting);
  f.setStyleStrategy(QFont::PreferAntialias);
  return f;
}

void textCentred(QPainter& p, qreal centreX, int baseline, const QString& text) {
  const qreal w = QFontMetricsF(p.font()).horizontalAdvance(text);
  // Worked: centreX 98 with a 31-pixel advance gives 82.5, which rounds to 83.
  p.drawText(QPointF(std::round(centreX - w / 2), baseline), text);
}

void textLeft(QPainter& p, int left, int baseline, const QString& text) { p.drawText(QPointF(left, baseline), text); }

void textRight(QPainter& p, int right, int baseline, const QString& text) {
  const qreal w = QFontMetricsF(p.font()).horizontalAdvance(text);
  p.drawText(QPointF(std::round(right - w), baseline), text);
}

// Reads outside the grid repeat the nearest border value.
float Field::clampedAt(int x, int y) const { return at(std::clamp(x, 0, width - 1), std::clamp(y, 0, height - 1)); }

Field alphaOf(const QImage& image) {
  // Non-premultiplied ARGB32 lets `qAlpha` read each pixel's stored alpha; the field has the
  // image's physical size.
  const QImage src = image.convertToFormat(QImage::Format_ARGB32);
  Field f(src.width(), src.height());
  for (int y = 0; y < src.height(); ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(src.constScanLine(y));
    for (int x = 0; x < src.width(); ++x) f.at(x, y) = float(qAlpha(line[x])) / 255.f;
  }
  return f;
}

namespace {

// One box pass along rows (horizontal) or columns, edges clamped.
Field boxPass(const Field& in, int r, bool horizontal) {
  Field out(in.width, in.height);
  const int len = horizontal ? in.width : in.height;
  const int lines = horizontal ? in.height : in.width;
  const float norm = 1.f / float(2 * r + 1);
  for (int l = 0; l < lines; ++l) {
    auto get = [&](int i) {
      i = std::clamp(i, 0, len - 1);
      return horizontal ? in.at(i, l) : in.at(l, i);
    };
    // The running sum starts over the window -r..r, with indices clamped to the line's ends.
    float sum = 0;
    for (int i = -r; i <= r; ++i) sum += get(i);
    for (int i = 0; i < len; ++i) {
      (horizontal ? out.at(i, l) : out.at(l, i)) = sum * norm;
      // Slides the window by one: the sample entering at i+r+1 is added and the one leaving at i-r
      // is removed, so each output costs two reads whatever r is.
      sum += get(i + r + 1) - get(i - r);
    }
  }
  return out;
}

}  // namespace

Field blurred(const Field& f, int radius) {
  // The logical radius becomes physical pixels, divided by the square root of 3 and never below 1:
  // 16 at scale 1 gives 9, at scale 2 it gives 18; 6 at scale 1 gives 3.
  const int r = std::max(1, int(std::lround(radius * currentScale / std::sqrt(3.0))));
  Field out = f;
  for (int pass = 0; pass < 3; ++pass) out = boxPass(boxPass(out, r, true), r, false);
  return out;
}

QImage faded(const QImage& image, qreal opacity) {
  QImage out = newLayerLike(image);
  QPainter p(&out);
  // Drawing onto a transparent layer at reduced opacity scales every premultiplied channel, alpha
  // included.
  p.setOpacity(opacity);
  p.drawImage(0, 0, image);
  return out;
}

bool savePng(const QImage& image, const QString& path, bool withAlpha) {
  // RGB888 discards alpha, so opaque pictures are written without it.
  const QImage out = image.convertToFormat(withAlpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
  return out.save(path, "PNG");
}

}  // namespace art
