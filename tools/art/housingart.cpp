#include "tools/art/housingart.h"

#include "tools/art/artpaint.h"

#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>

namespace art {

QPainterPath housingOutline(const Outline& o) {
  const double cx = (o.left + o.right) / 2;
  // The arcs are parabolas (quadratic curves) with their apex on the centre line;
  // the corners meet them along the arc's own slope so the outline has no kinks.
  const QPointF tl(o.left + o.topCornerW, o.top + o.topSag);
  const QPointF tr(o.right - o.topCornerW, o.top + o.topSag);
  const QPointF bl(o.left + o.bottomCornerW, o.bottom - o.bottomSag);
  const QPointF br(o.right - o.bottomCornerW, o.bottom - o.bottomSag);
  const double topSlope = 2 * o.topSag / (cx - tl.x());
  const double bottomSlope = 2 * o.bottomSag / (cx - bl.x());
  const double th = o.tension * o.topCornerW;
  const double tv = o.tension * (o.topCornerH - o.topSag);
  const double bh = o.tension * o.bottomCornerW;
  const double bv = o.tension * (o.bottomCornerH - o.bottomSag);

  QPainterPath p;
  p.moveTo(o.left, o.top + o.topCornerH);
  p.cubicTo(QPointF(o.left, o.top + o.topCornerH - tv), QPointF(tl.x() - th, tl.y() + th * topSlope), tl);
  p.quadTo(QPointF(cx, o.top - o.topSag), tr);
  p.cubicTo(QPointF(tr.x() + th, tr.y() + th * topSlope), QPointF(o.right, o.top + o.topCornerH - tv),
            QPointF(o.right, o.top + o.topCornerH));
  p.lineTo(o.right, o.bottom - o.bottomCornerH);
  p.cubicTo(QPointF(o.right, o.bottom - o.bottomCornerH + bv), QPointF(br.x() + bh, br.y() - bh * bottomSlope), br);
  p.quadTo(QPointF(cx, o.bottom + o.bottomSag), bl);
  p.cubicTo(QPointF(bl.x() - bh, bl.y() - bh * bottomSlope), QPointF(o.left, o.bottom - o.bottomCornerH + bv),
            QPointF(o.left, o.bottom - o.bottomCornerH));
  p.closeSubpath();
  return p;
}

QImage housingCoverage(const Outline& o) {
  QImage image = newLayer(kSkinWidth, kSkinHeight);
  QPainter p(&image);
  smooth(p);
  p.fillPath(housingOutline(o), Qt::black);
  return image;
}

namespace {

// A pillow-shaped surface lit from the upper left: the blurred coverage serves as
// a height map, its slope gives the light, and its fall-off darkens the rim.
QImage shadedSurface(const QImage& coverage, int radius, double lightGain, double rimShade, bool recessed) {
  const Field a = alphaOf(coverage);
  const Field h = blurred(a, radius);
  QImage out = newLayerLike(coverage);
  // Slopes per logical pixel, whatever the resolution.
  lightGain *= artScale();
  const double lx = -0.55, ly = -0.83;  // towards the light
  for (int y = 0; y < out.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
    for (int x = 0; x < out.width(); ++x) {
      const float covered = a.at(x, y);
      if (covered <= 0.f) continue;
      const double gx = (h.clampedAt(x + 1, y) - h.clampedAt(x - 1, y)) / 2;
      const double gy = (h.clampedAt(x, y + 1) - h.clampedAt(x, y - 1)) / 2;
      // The surface rises where h grows; its normal tilts against the gradient.
      double light = -(gx * lx + gy * ly) * lightGain;
      double rim = (1.0 - h.at(x, y)) * rimShade;
      if (recessed) light = -light;
      const double v = std::clamp(light - rim, -1.0, 1.0);
      // Positive: white highlight; negative: grey shade. Premultiplied.
      const int alpha = int(std::lround(std::abs(v) * 255 * covered));
      const int c = v > 0 ? alpha : 0;
      line[x] = qRgba(c, c, c, alpha);
    }
  }
  return out;
}

void drawCaptions(QPainter& p) {
  const QColor ink(118, 122, 130);
  p.setPen(ink);
  p.setFont(arial(13, true));
  textLeft(p, kSetupButton.x() + 39, kSetupButton.y() + 18, QStringLiteral("setup"));
  p.setFont(arial(14, true));
  textLeft(p, kExitButton.x() + 39, kExitButton.y() + 18, QStringLiteral("X"));
  p.setFont(arial(13, true));
  const qreal midX = kUpButton.x() + 39;
  textCentred(p, midX, kDownButton.y() + 46 + 15, QStringLiteral("setpoint"));
  textCentred(p, midX, kMaxButton.y() + 46 + 15, QStringLiteral("max"));

  // Power symbol: an open ring with a bar through its gap.
  const QPointF c(midX, kPowerButton.y() + 46 + 11);
  const qreal r = 6.5;
  QPen pen(ink, 2.2, Qt::SolidLine, Qt::RoundCap);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  p.drawArc(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r), 120 * 16, 300 * 16);
  p.drawLine(QPointF(c.x(), c.y() - r - 1.5), QPointF(c.x(), c.y() - 1));
}

// The maker's mark: a small emblem and the name, over the web link.
void drawLogo(QPainter& p) {
  const QRectF box = QRectF(kLinkLabel);
  const QColor ink(86, 98, 122);
  const QPointF e(box.left() + 9, box.center().y());
  QRadialGradient g(e - QPointF(2, 2), 9);
  g.setColorAt(0, QColor(120, 150, 200));
  g.setColorAt(1, QColor(52, 78, 140));
  p.setPen(Qt::NoPen);
  p.setBrush(g);
  p.drawEllipse(e, 7.5, 7.5);
  // A wave across the emblem: the maker's sign.
  QPainterPath wave;
  wave.moveTo(e.x() - 5, e.y() + 1.5);
  wave.cubicTo(e.x() - 2.5, e.y() - 4.5, e.x() - 0.5, e.y() + 5, e.x() + 1.5, e.y() - 0.5);
  wave.cubicTo(e.x() + 2.5, e.y() - 3, e.x() + 4, e.y() - 2.5, e.x() + 5.5, e.y() - 1);
  p.setPen(QPen(QColor(245, 247, 250), 1.6, Qt::SolidLine, Qt::RoundCap));
  p.setBrush(Qt::NoBrush);
  p.drawPath(wave);

  QFont f = arial(16, true, true);
  // Unhinted: the word keeps its designed spacing.
  f.setHintingPreference(QFont::PreferNoHinting);
  p.setFont(f);
  p.setPen(ink);
  textLeft(p, int(box.left()) + 21, int(box.bottom()) - 1, QStringLiteral("Meridyn"));
}

// The window draws the skin with the surround's colour as its transparent
// colour, so no pixel of the housing may come out in that colour by chance.
void keepOffKeyColour(QImage& image, const QImage& coverage) {
  for (int y = 0; y < image.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    const auto* covered = reinterpret_cast<const QRgb*>(coverage.constScanLine(y));
    for (int x = 0; x < image.width(); ++x)
      if (qAlpha(covered[x]) > 0 && line[x] == kSurround) line[x] = qRgb(184, 184, 186);
  }
}

}  // namespace

QImage housingImage() {
  QImage image = newImage(kSkinWidth, kSkinHeight, QImage::Format_ARGB32_Premultiplied, QColor::fromRgb(kSurround));
  const QPainterPath outline = housingOutline();
  const QImage coverage = housingCoverage();

  QPainter p(&image);
  smooth(p);

  // White plastic, a touch brighter at the top where the room light falls.
  QLinearGradient body(0, 5, 0, 465);
  body.setColorAt(0.0, QColor(252, 252, 253));
  body.setColorAt(0.55, QColor(244, 245, 247));
  body.setColorAt(1.0, QColor(232, 233, 236));
  p.fillPath(outline, body);
  p.drawImage(0, 0, shadedSurface(coverage, 16, 7.0, 0.22, false));
  // A crisp seam where the housing meets the wall.
  p.setPen(QPen(QColor(150, 152, 158, 170), 1.0));
  p.setBrush(Qt::NoBrush);
  p.drawPath(outline);

  // The LCD sits in a shallow recess of the front.
  const QRectF bezel(QPointF(kPanelOrigin) - QPointF(7, 7), QSizeF(kPanelWidth + 14, kPanelHeight + 14));
  QImage recess = newLayer(kSkinWidth, kSkinHeight);
  {
    QPainter recessPainter(&recess);
    smooth(recessPainter);
    recessPainter.fillPath(roundedRect(bezel, 13), Qt::black);
  }
  QLinearGradient bezelFill(0, bezel.top(), 0, bezel.bottom());
  bezelFill.setColorAt(0, QColor(226, 228, 232));
  bezelFill.setColorAt(1, QColor(236, 237, 240));
  p.fillPath(roundedRect(bezel, 13), bezelFill);
  p.drawImage(0, 0, shadedSurface(recess, 6, 6.0, 0.0, true));
  p.setPen(QPen(QColor(170, 173, 180), 1.0));
  p.drawPath(roundedRect(bezel.adjusted(0.5, 0.5, -0.5, -0.5), 12.5));

  drawCaptions(p);
  drawLogo(p);
  p.end();
  keepOffKeyColour(image, coverage);
  return image;
}

}  // namespace art
