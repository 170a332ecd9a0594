#include "tools/art/panelart.h"

#include "tools/art/artpaint.h"
#include "tools/art/housingart.h"

#include <QLinearGradient>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace art {

namespace {

// The glass edge is 4 px wide all round; the field starts inside it.
const QRectF kGlass(0, 0, kPanelWidth, kPanelHeight);
const QRectF kField(4, 4, kPanelWidth - 8, kPanelHeight - 8);
constexpr qreal kGlassRadius = 9;
constexpr qreal kFieldRadius = 5.5;

// The edge alone, transparent inside and at the outer corners: shared by every
// theme and by the veil, so they all meet the housing with the same pixels.
QImage glassEdge() {
  QImage image = newLayer(kPanelWidth, kPanelHeight);
  QPainter p(&image);
  smooth(p);
  const QPainterPath ring = roundedRect(kGlass, kGlassRadius).subtracted(roundedRect(kField, kFieldRadius));
  // Bevel: the upper wall lies in the recess's shadow, the lower one catches light.
  QLinearGradient bevel(0, 0, 0, kPanelHeight);
  bevel.setColorAt(0.0, QColor(118, 123, 134));
  bevel.setColorAt(0.5, QColor(150, 155, 165));
  bevel.setColorAt(1.0, QColor(192, 196, 204));
  p.fillPath(ring, bevel);
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(QColor(96, 100, 110), 1.0));
  p.drawPath(roundedRect(kGlass.adjusted(0.5, 0.5, -0.5, -0.5), kGlassRadius - 0.5));
  // A thin glint along the glass, then the dark line where the glass meets the LCD.
  p.setPen(QPen(QColor(255, 255, 255, 70), 1.0));
  p.drawPath(roundedRect(kGlass.adjusted(1.5, 1.5, -1.5, -1.5), kGlassRadius - 1.5));
  p.setPen(QPen(QColor(30, 32, 40, 200), 1.0));
  p.drawPath(roundedRect(kField.adjusted(-0.5, -0.5, 0.5, 0.5), kFieldRadius + 0.5));
  return image;
}

// Smooth value noise in 0..1 from a hashed lattice.
double lattice(int x, int y, std::uint32_t seed) {
  std::uint32_t h = std::uint32_t(x) * 374761393u + std::uint32_t(y) * 668265263u + seed * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return double((h ^ (h >> 16)) & 0xFFFFu) / 65535.0;
}

double noise(double x, double y, std::uint32_t seed) {
  const int xi = int(std::floor(x)), yi = int(std::floor(y));
  const double fx = x - xi, fy = y - yi;
  const double sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
  const double a = lattice(xi, yi, seed), b = lattice(xi + 1, yi, seed);
  const double c = lattice(xi, yi + 1, seed), d = lattice(xi + 1, yi + 1, seed);
  return (a + (b - a) * sx) + ((c + (d - c) * sx) - (a + (b - a) * sx)) * sy;
}

double fbm(double x, double y, std::uint32_t seed) {
  double sum = 0, amp = 0.5;
  for (int o = 0; o < 4; ++o, x *= 2, y *= 2, amp /= 2) sum += amp * noise(x, y, seed + std::uint32_t(o));
  return sum;
}

QColor mix(QColor a, QColor b, double t) {
  t = std::clamp(t, 0.0, 1.0);
  return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t),
                          float(a.greenF() + (b.greenF() - a.greenF()) * t),
                          float(a.blueF() + (b.blueF() - a.blueF()) * t));
}

// Orange-brown veneer: growth rings of uneven width that wander gently, fine
// grain lines between them and scattered pores.
QImage woodGrain() {
  QImage image = newImage(kPanelWidth, kPanelHeight, QImage::Format_ARGB32_Premultiplied, Qt::transparent);
  const QColor light(206, 132, 66), dark(156, 84, 36), pore(120, 62, 26);
  const double scale = artScale();
  for (int row = 0; row < image.height(); ++row) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(row));
    const double y = row / scale;
    const double rowPhase = y * 0.042 + 1.6 * fbm(0.5, y * 0.01, 13);
    for (int column = 0; column < image.width(); ++column) {
      // The grain is a function of the logical position: every scale shows the same veneer.
      const double x = column / scale;
      const double warp = 2.6 * fbm(x * 0.003, y * 0.007, 7) + 0.4 * fbm(x * 0.02, y * 0.05, 11);
      const double phase = rowPhase + warp;
      const double ring = 0.5 + 0.5 * std::sin(phase * 2 * 3.14159265);
      const double fineLines = 0.5 + 0.5 * std::sin((phase * 5.3 + fbm(x * 0.01, y * 0.03, 17)) * 2 * 3.14159265);
      // Late wood: a narrow darker band in every growth ring.
      const double t = std::pow(ring, 4.0) * 0.75 + 0.12 * fineLines + 0.18 * fbm(x * 0.008, y * 0.15, 3);
      QColor c = mix(light, dark, t);
      const double fine = fbm(x * 0.03, y * 1.3, 5);
      c = mix(c, pore, std::max(0.0, fine - 0.6) * 1.3);
      line[column] = c.rgba();
    }
  }
  return image;
}

QColor fieldColour(Theme theme) {
  switch (theme) {
    case Theme::Black: return QColor(0, 0, 0);
    case Theme::Green: return QColor(14, 118, 12);
    case Theme::Olive: return QColor(100, 98, 56);
    case Theme::Wood: break;
    case Theme::Blue: break;
  }
  return QColor(19, 46, 165);
}

// The glass throws a faint shadow onto the field just below its upper edge.
void innerShadow(QPainter& p) {
  p.save();
  p.setClipPath(roundedRect(kField, kFieldRadius));
  QLinearGradient top(0, kField.top(), 0, kField.top() + 5);
  top.setColorAt(0, QColor(0, 0, 0, 90));
  top.setColorAt(1, QColor(0, 0, 0, 0));
  p.fillRect(kField, top);
  QLinearGradient left(kField.left(), 0, kField.left() + 4, 0);
  left.setColorAt(0, QColor(0, 0, 0, 60));
  left.setColorAt(1, QColor(0, 0, 0, 0));
  p.fillRect(kField, left);
  p.restore();
}

}  // namespace

QImage blindImage(const QImage& housing, Theme theme) {
  const qreal scale = housing.devicePixelRatio();
  QImage image = housing.copy(QRect(kPanelOrigin * scale, QSize(kPanelWidth, kPanelHeight) * scale))
                     .convertToFormat(QImage::Format_ARGB32_Premultiplied);
  QPainter p(&image);
  smooth(p);
  const QPainterPath field = roundedRect(kField.adjusted(-1, -1, 1, 1), kFieldRadius + 1);
  if (theme == Theme::Wood) {
    p.setClipPath(field);
    p.drawImage(0, 0, woodGrain());
    p.setClipping(false);
  } else {
    p.fillPath(field, fieldColour(theme));
  }
  innerShadow(p);
  p.drawImage(0, 0, glassEdge());
  return image;
}

QImage offImage() {
  QImage image = newLayer(kPanelWidth, kPanelHeight);
  QPainter p(&image);
  smooth(p);
  p.fillPath(roundedRect(kField.adjusted(-1, -1, 1, 1), kFieldRadius + 1), QColor(6, 8, 12, 230));
  p.drawImage(0, 0, glassEdge());

  const QPointF c = kField.center();
  const qreal r = 58;
  QPen pen(QColor(205, 208, 214), 13, Qt::SolidLine, Qt::RoundCap);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  p.drawArc(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r), 122 * 16, 296 * 16);
  p.drawLine(QPointF(c.x(), c.y() - r - 12), QPointF(c.x(), c.y() - 8));
  return image;
}

}  // namespace art
