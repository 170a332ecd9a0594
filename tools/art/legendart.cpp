#include "tools/art/legendart.h"

#include "drawing/panelgeometry.h"
#include "tools/art/artpaint.h"

#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>
#include <numbers>

namespace art {

namespace {

const QColor kWhite(255, 255, 255);

// Top labels sit under the readings of the first row (their digits end near
// y 40), the second row's labels under its readings (digits end near y 100).
constexpr int kTopLabelBase = 53;
constexpr int kSecondLabelBase = 113;
constexpr qreal kLabelSize = 11;

// Clock dial: the hands turn about a pixel, whose centre is here.
constexpr QPointF kDial = QPointF(kDialCentre) + QPointF(0.5, 0.5);

template <class Draw>
QImage layer(Draw draw) {
  QImage image = newLayer(kLayerSize.width(), kLayerSize.height());
  QPainter p(&image);
  smooth(p);
  p.translate(-kLayerOrigin);
  p.setPen(kWhite);
  p.setBrush(Qt::NoBrush);
  draw(p);
  return image;
}

// Pixel-exact strokes for frames and scales: a rectangle of whole pixels.
void pixels(QPainter& p, int x1, int y1, int x2, int y2) { p.fillRect(QRect(QPoint(x1, y1), QPoint(x2, y2)), kWhite); }

// A one-pixel frame whose corner pixels are left out, which reads as rounded.
void frame(QPainter& p, int left, int top, int right, int bottom) {
  pixels(p, left + 1, top, right - 1, top);
  pixels(p, left + 1, bottom, right - 1, bottom);
  pixels(p, left, top + 1, left, bottom - 1);
  pixels(p, right, top + 1, right, bottom - 1);
}

// The same frame around an area, clear of it by nothing.
void frameAround(QPainter& p, const QRect& area) {
  frame(p, area.left() - 1, area.top() - 1, area.right() + 1, area.bottom() + 1);
}

void label(QPainter& p, qreal centreX, int baseline, const QString& text) {
  p.setFont(arial(kLabelSize, true));
  p.setPen(kWhite);
  textCentred(p, centreX, baseline, text);
}

QPointF polar(QPointF c, qreal r, qreal degreesFromTop) {
  const qreal a = (degreesFromTop - 90) * std::numbers::pi / 180;
  return {c.x() + r * std::cos(a), c.y() + r * std::sin(a)};
}

void drawDial(QPainter& p) {
  p.setPen(QPen(kWhite, 1.6));
  p.drawEllipse(kDial, 38, 38);
  // The quarters carry numbers instead of ticks.
  for (int hour = 0; hour < 12; ++hour) {
    if (hour % 3 == 0) continue;
    p.setPen(QPen(kWhite, 1.4, Qt::SolidLine, Qt::FlatCap));
    p.drawLine(polar(kDial, 33, hour * 30), polar(kDial, 36.5, hour * 30));
  }
  p.setFont(arial(8, true));
  p.setPen(kWhite);
  // Numbers sit in the ring beyond the minute hand's reach, so a hand never covers one;
  // the digits are about 6 px tall.
  const struct {
    int value;
    qreal angle;
  } numbers[] = {{12, 0}, {3, 90}, {6, 180}, {9, 270}};
  for (const auto& n : numbers) {
    const QPointF at = polar(kDial, 33.5, n.angle);
    textCentred(p, at.x(), int(std::lround(at.y() + 3)), QString::number(n.value));
  }
  p.setPen(Qt::NoPen);
  p.setBrush(kWhite);
  p.drawEllipse(kDial, 2.2, 2.2);
  p.setBrush(Qt::NoBrush);
}

void drawBarFrames(QPainter& p) {
  frameAround(p, kPresenceBar);
  frameAround(p, kFanMaxBar);
}

void drawFanColumn(QPainter& p) {
  // Each cell is its top border and the rows under it; a closing border follows the last.
  const int left = kFanCellsAt.x();
  const int right = left + kFanCellPitch - 1;
  frame(p, left, kFanCellsAt.y(), right, kFanCellsAt.y() + kFanCellCount * kFanCellPitch);
  for (int cell = 1; cell < kFanCellCount; ++cell) {
    const int top = kFanCellsAt.y() + cell * kFanCellPitch;
    pixels(p, left + 1, top, right - 1, top);
  }

  // The fan beside the column: three swept blades in a ring.
  const QPointF c(321.5, 183.5);
  p.setPen(QPen(kWhite, 1.5));
  p.drawEllipse(c, 14.5, 14.5);
  p.setPen(Qt::NoPen);
  p.setBrush(kWhite);
  for (int i = 0; i < 3; ++i) {
    QPainterPath blade;
    blade.moveTo(0, -2.5);
    blade.cubicTo(2, -7, 8, -11.5, 11.5, -8);
    blade.cubicTo(12.5, -5, 7, -1.5, 2.5, 0.5);
    blade.closeSubpath();
    QTransform t;
    t.translate(c.x(), c.y());
    t.rotate(i * 120 + 10);
    p.drawPath(t.map(blade));
  }
  p.drawEllipse(c, 3.2, 3.2);
  p.setBrush(Qt::NoBrush);
  label(p, 309, 245, QStringLiteral("convector"));
}

// Thermometer: the tube's walls stand a pixel clear of the column, which the bulb continues.
void drawThermometer(QPainter& p) {
  const QRect column = kThermometerColumn;
  pixels(p, column.left() - 2, 77, column.left() - 2, 254);
  pixels(p, column.right() + 2, 77, column.right() + 2, 254);
  p.setPen(QPen(kWhite, 1.0));
  p.drawArc(QRectF(362.5, 72, 11, 11), 0, 180 * 16);
  // Narrow enough that the time marker at the end of the day scale (up to x 358)
  // never touches it.
  const QPointF bulb(368, 261);
  const qreal outer = 8.5;
  // The ring opens where the tube walls meet it.
  const qreal gap = std::asin(5.5 / outer) * 180 / std::numbers::pi;
  p.drawArc(QRectF(bulb.x() - outer, bulb.y() - outer, 2 * outer, 2 * outer), int((90 + gap) * 16),
            int((360 - 2 * gap) * 16));
  p.setPen(Qt::NoPen);
  p.setBrush(kWhite);
  p.drawEllipse(bulb, 6.3, 6.3);
  p.setBrush(Qt::NoBrush);
  pixels(p, column.left(), column.bottom() + 1, column.right(), 256);

  p.setFont(arial(10, true));
  for (int degree = 15; degree <= 30; ++degree) {
    const int y = int(thermometerRow(degree * 10));
    const bool major = degree % 5 == 0;
    pixels(p, major ? 355 : 357, y, 359, y);
    if (major) {
      p.setPen(kWhite);
      textRight(p, 353, y + 4, QString::number(degree));
    }
  }
}

void drawTimeline(QPainter& p) {
  pixels(p, 58, 274, 351, 275);
  p.setFont(arial(10, true));
  for (int hour = 0; hour <= 24; hour += 2) {
    // The time marker's tip sits one pixel left of the scale position; 24:00
    // ends the scale (the marker itself wraps it to the start).
    const int x = (hour == 24 ? kDayScaleLeft + kDayScaleLength : timelineX(hour * 60)) - 1;
    pixels(p, x, 276, x, 277);
    p.setPen(kWhite);
    textCentred(p, x + 0.5, 287, QString::number(hour));
  }
}

void drawLabels(QPainter& p) {
  label(p, 30, kTopLabelBase, QStringLiteral("mode"));
  label(p, 98, kTopLabelBase, QStringLiteral("water"));
  label(p, 165, kTopLabelBase, QStringLiteral("outside"));
  label(p, 234, kTopLabelBase, QStringLiteral("humidity"));
  label(p, 305, kTopLabelBase, QStringLiteral("setpoint"));
  label(p, 164, kSecondLabelBase, QStringLiteral("lightness"));
  label(p, 305, kSecondLabelBase, QStringLiteral("measured"));
}

// The pipe shared by both valve pictures: rows 207 and 217 from x 302 to 341.
void drawPipe(QPainter& p) {
  pixels(p, 302, 207, 341, 207);
  pixels(p, 302, 217, 341, 217);
}

void arrowRight(QPainter& p, qreal tipX, qreal y) {
  QPainterPath a;
  a.moveTo(tipX, y);
  a.lineTo(tipX - 6, y - 3.5);
  a.lineTo(tipX - 6, y + 3.5);
  a.closeSubpath();
  p.fillPath(a, kWhite);
  p.setPen(QPen(kWhite, 1.6, Qt::SolidLine, Qt::FlatCap));
  p.drawLine(QPointF(tipX - 11, y), QPointF(tipX - 5, y));
}

void lampSymbol(QPainter& p) {
  const QPointF c(18, 18.5);
  const qreal r = 11;
  p.setPen(QPen(kWhite, 2.4));
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(c, r, r);
  const qreal d = r / std::numbers::sqrt2;
  p.setPen(QPen(kWhite, 2.2, Qt::SolidLine, Qt::FlatCap));
  p.drawLine(c + QPointF(-d, -d), c + QPointF(d, d));
  p.drawLine(c + QPointF(d, -d), c + QPointF(-d, d));
}

}  // namespace

QImage legendImage() {
  return layer([](QPainter& p) {
    drawLabels(p);
    drawDial(p);
    drawBarFrames(p);
    drawFanColumn(p);
    drawThermometer(p);
    drawTimeline(p);
  });
}

QImage presenceImage() {
  return layer([](QPainter& p) {
    p.setPen(Qt::NoPen);
    p.setBrush(kWhite);
    p.drawEllipse(QPointF(98.5, 191), 3.6, 3.6);
    QPen limb(kWhite, 3.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(limb);
    p.setBrush(Qt::NoBrush);
    // Torso leaning into the stride.
    p.drawLine(QPointF(96.5, 197), QPointF(94, 208.5));
    // Arms swinging opposite to the legs.
    p.drawPolyline(QPolygonF{QPointF(96, 198.5), QPointF(101, 203), QPointF(105, 201)});
    p.drawPolyline(QPolygonF{QPointF(96, 198.5), QPointF(90.5, 202), QPointF(87.5, 207.5)});
    // Legs: front one planted, back one pushing off.
    p.drawPolyline(QPolygonF{QPointF(94, 208.5), QPointF(99.5, 215), QPointF(100, 223)});
    p.drawPolyline(QPolygonF{QPointF(94, 208.5), QPointF(90.5, 216), QPointF(84.5, 221)});
  });
}

QImage bioOffsetImage() {
  return layer([](QPainter& p) { label(p, 362, kTopLabelBase, QStringLiteral("offset")); });
}

QImage fanHeatImage() {
  return layer([](QPainter& p) {
    // Two crossed logs.
    p.setPen(QPen(kWhite, 3.4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(19, 40), QPointF(41, 35));
    p.drawLine(QPointF(19, 35), QPointF(41, 40));
    // The flame: an outer tongue with a hollow heart.
    QPainterPath outer;
    outer.moveTo(30, 33.5);
    outer.cubicTo(21.5, 33.5, 20.5, 25, 25, 20.5);
    outer.cubicTo(25.5, 23.5, 27, 24.5, 28, 24.5);
    outer.cubicTo(26.5, 20, 29.5, 16, 32.5, 13.5);
    outer.cubicTo(32.5, 18, 39.5, 21, 38.5, 27);
    outer.cubicTo(38, 31, 35, 33.5, 30, 33.5);
    outer.closeSubpath();
    QPainterPath heart;
    heart.moveTo(30.5, 31.5);
    heart.cubicTo(27, 31.5, 26.5, 28, 28.5, 25.5);
    heart.cubicTo(29.5, 27, 30.5, 27, 31, 26.5);
    heart.cubicTo(30.5, 24.5, 31.5, 22.5, 33, 21.5);
    heart.cubicTo(33.5, 24.5, 35, 26, 34.5, 28.5);
    heart.cubicTo(34, 30.5, 32.5, 31.5, 30.5, 31.5);
    heart.closeSubpath();
    p.fillPath(outer.subtracted(heart), kWhite);
  });
}

QImage fanCoolImage() {
  return layer([](QPainter& p) {
    const QPointF c(30, 27.5);
    p.setPen(QPen(kWhite, 1.8, Qt::SolidLine, Qt::RoundCap));
    for (int arm = 0; arm < 6; ++arm) {
      const qreal a = arm * 60;
      p.drawLine(c, polar(c, 12.5, a));
      // Two small branches on every arm.
      const QPointF base = polar(c, 7.5, a);
      p.drawLine(base, base + (polar(c, 12, a - 40) - polar(c, 7.5, a)) * 0.55);
      p.drawLine(base, base + (polar(c, 12, a + 40) - polar(c, 7.5, a)) * 0.55);
    }
  });
}

QImage fanOffImage() {
  return layer([](QPainter& p) {
    p.setPen(Qt::NoPen);
    p.setBrush(kWhite);
    for (int i = 0; i <= 6; ++i) {
      const qreal t = 19.5 + i * 3.7;
      p.drawEllipse(QPointF(t, 16.5 + i * 3.7), 1.45, 1.45);
      p.drawEllipse(QPointF(t, 38.7 - i * 3.7), 1.45, 1.45);
    }
  });
}

QImage fanMaxImage() {
  return layer([](QPainter& p) {
    p.setFont(arial(13, true));
    p.setPen(kWhite);
    const QString word = QStringLiteral("max");
    for (int i = 0; i < 3; ++i) textCentred(p, 253, 200 + 12 * i, word.mid(i, 1));
  });
}

QImage valveOpenImage() {
  return layer([](QPainter& p) {
    drawPipe(p);
    p.setPen(QPen(kWhite, 1.5));
    p.drawEllipse(QPointF(322, 212.5), 3.6, 3.6);
    arrowRight(p, 315, 212.5);
    arrowRight(p, 340, 212.5);
  });
}

QImage valveCloseImage() {
  return layer([](QPainter& p) {
    drawPipe(p);
    pixels(p, 321, 202, 322, 222);
    p.setPen(Qt::NoPen);
    p.setBrush(kWhite);
    p.drawEllipse(QPointF(322, 212.5), 4, 4);
  });
}

QImage lightImage() {
  QImage image = newLayer(36, 37);
  QPainter p(&image);
  smooth(p);
  // A soft halo: the lamp is lit.
  QRadialGradient glow(QPointF(18, 18.5), 18);
  glow.setColorAt(0.45, QColor(255, 255, 255, 70));
  glow.setColorAt(1.0, QColor(255, 255, 255, 0));
  p.setPen(Qt::NoPen);
  p.setBrush(glow);
  p.drawEllipse(QPointF(18, 18.5), 18, 18);
  lampSymbol(p);
  return image;
}

QImage lightOffImage() {
  QImage image = newLayer(36, 37);
  QPainter p(&image);
  smooth(p);
  lampSymbol(p);
  p.end();
  return faded(image, 0.2);
}

QImage fillImage() {
  QImage image = newLayer(20, 20);
  QPainter p(&image);
  smooth(p);
  p.setPen(Qt::NoPen);
  p.setBrush(kWhite);
  p.drawRoundedRect(QRectF(3, 3, 14, 14), 2.5, 2.5);
  return image;
}

QImage markImage() {
  QImage image = newLayer(20, 20);
  QPainter p(&image);
  smooth(p);
  p.setPen(QPen(kWhite, 2.4, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(5.2, 5.2), QPointF(14.8, 14.8));
  p.drawLine(QPointF(14.8, 5.2), QPointF(5.2, 14.8));
  return image;
}

}  // namespace art
