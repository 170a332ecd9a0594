// Small drawing helpers shared by the art units.
#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QString>

#include <vector>

namespace art {

// The resolution the pictures are drawn at: 1 for the classic pictures, 1.5 and
// 2 for screens at 150 % and 200 %. Every picture keeps its logical size (in pixels at 1x) and
// carries the scale as its device pixel ratio, so painters draw in logical
// coordinates at the full resolution.
void setArtScale(qreal scale);
qreal artScale();

// An image of the given logical size at the art scale, filled with `fill`.
QImage newImage(int width, int height, QImage::Format format, const QColor& fill);
// A transparent premultiplied layer of the given logical size.
QImage newLayer(int width, int height);
// A transparent layer the size of `image`.
QImage newLayerLike(const QImage& image);

// A painter with antialiasing for shapes and text.
void smooth(QPainter& p);

// A rectangle with circular corners of the given radius, as a path to fill, stroke or clip by.
QPainterPath roundedRect(const QRectF& rect, qreal radius);

// "Arial" at a pixel size; fontconfig maps it to the metric-compatible face.
QFont arial(qreal pixelSize, bool bold, bool italic = false);

// text placed by its baseline; `centreX` centres it, rounded to a whole pixel so
// the glyphs stay on the pixel grid.
void textCentred(QPainter& p, qreal centreX, int baseline, const QString& text);
void textLeft(QPainter& p, int left, int baseline, const QString& text);
void textRight(QPainter& p, int right, int baseline, const QString& text);

// One float per pixel, row by row.
struct Field {
  int width = 0;
  int height = 0;
  std::vector<float> values;
  Field(int w, int h) : width(w), height(h), values(std::size_t(w) * std::size_t(h), 0.f) {}
  float& at(int x, int y) { return values[std::size_t(y) * std::size_t(width) + std::size_t(x)]; }
  float at(int x, int y) const { return values[std::size_t(y) * std::size_t(width) + std::size_t(x)]; }
  // Clamped read, for neighbourhoods at the border.
  float clampedAt(int x, int y) const;
};

// The alpha channel of an image as 0..1.
Field alphaOf(const QImage& image);

// Three box passes approximate a Gaussian of the given radius (logical pixels).
Field blurred(const Field& f, int radius);

// Multiplies the alpha of every pixel by `opacity` (a premultiplied copy).
QImage faded(const QImage& image, qreal opacity);

// Writes 8-bit-per-channel PNG: RGBA for layers, RGB for opaque pictures.
bool savePng(const QImage& image, const QString& path, bool withAlpha);

}  // namespace art
