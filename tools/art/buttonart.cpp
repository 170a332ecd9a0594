#include "tools/art/buttonart.h"

#include "tools/art/artpaint.h"

#include <QLinearGradient>
#include <QPainterPath>
#include <QRadialGradient>

namespace art {

namespace {

QSize sizeOf(ButtonSet set) { return set == ButtonSet::Round ? QSize(34, 26) : QSize(78, 46); }

// The cap of the button; the space around it holds the shadow it casts.
QRectF capOf(ButtonSet set) { return set == ButtonSet::Round ? QRectF(5.5, 2.5, 23, 19) : QRectF(3.5, 2.5, 71, 38); }

QPainterPath capPath(ButtonSet set, qreal grow = 0) {
  QPainterPath p;
  p.addEllipse(capOf(set).adjusted(-grow, -grow, grow, grow));
  return p;
}

void chevron(QPainter& p, QPointF c, bool up, const QColor& colour) {
  const qreal w = 11, h = 6.5;
  const qreal dir = up ? -1 : 1;
  QPainterPath path;
  path.moveTo(c.x() - w, c.y() - dir * h / 2);
  path.lineTo(c.x(), c.y() + dir * h / 2 + dir * 0.5);
  path.lineTo(c.x() + w, c.y() - dir * h / 2);
  p.setPen(QPen(colour, 4.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  p.drawPath(path);
}

QColor symbolColour(ButtonSet set, ButtonState state) {
  if (state == ButtonState::Disabled) return QColor(190, 192, 196);
  const bool hot = state != ButtonState::Normal;
  if (set == ButtonSet::Up) return hot ? QColor(232, 52, 46) : QColor(208, 38, 36);
  return hot ? QColor(40, 110, 232) : QColor(30, 88, 200);
}

}  // namespace

QImage buttonImage(ButtonSet set, ButtonState state) {
  const QSize size = sizeOf(set);
  const QRectF cap = capOf(set);
  const bool pressed = state == ButtonState::Pressed;
  const bool disabled = state == ButtonState::Disabled;

  QImage image = newLayer(size.width(), size.height());
  QPainter p(&image);
  smooth(p);

  // Soft shadow on the housing, shorter while the cap is pressed in.
  const qreal drop = pressed ? 1.0 : 2.5;
  for (int i = 4; i >= 1; --i) {
    QPainterPath s;
    s.addEllipse(cap.translated(0, drop).adjusted(-i * 0.8, -i * 0.5, i * 0.8, i * 0.9));
    p.fillPath(s, QColor(40, 44, 56, disabled ? 8 : 16));
  }

  // Cap: convex white plastic, lit from above; pressed, the light turns round.
  QLinearGradient body(0, cap.top(), 0, cap.bottom());
  if (pressed) {
    body.setColorAt(0, QColor(214, 217, 223));
    body.setColorAt(1, QColor(246, 247, 249));
  } else if (state == ButtonState::Hover) {
    body.setColorAt(0, QColor(255, 255, 255));
    body.setColorAt(0.6, QColor(247, 249, 252));
    body.setColorAt(1, QColor(226, 231, 238));
  } else {
    body.setColorAt(0, QColor(255, 255, 255));
    body.setColorAt(0.6, QColor(243, 244, 246));
    body.setColorAt(1, QColor(218, 220, 225));
  }
  p.fillPath(capPath(set), body);

  // A highlight across the upper half of the cap.
  if (!pressed) {
    QRectF gloss = cap.adjusted(cap.width() * 0.16, 1.5, -cap.width() * 0.16, -cap.height() * 0.5);
    QLinearGradient g(0, gloss.top(), 0, gloss.bottom());
    g.setColorAt(0, QColor(255, 255, 255, disabled ? 90 : 200));
    g.setColorAt(1, QColor(255, 255, 255, 0));
    QPainterPath gp;
    gp.addEllipse(gloss);
    p.fillPath(gp, g);
  }

  // Rim: a crisp grey edge; hover tints it with the accent of its symbol.
  QColor rim(150, 154, 162);
  if (disabled) rim = QColor(198, 200, 205);
  if (state == ButtonState::Hover) {
    rim = set == ButtonSet::Up     ? QColor(200, 120, 118)
          : set == ButtonSet::Down ? QColor(112, 140, 200)
                                   : QColor(120, 130, 150);
  }
  p.setPen(QPen(rim, 1.1));
  p.setBrush(Qt::NoBrush);
  p.drawPath(capPath(set, -0.3));

  const QPointF centre = cap.center() + QPointF(0, pressed ? 1 : 0);
  if (set == ButtonSet::Up) chevron(p, centre, true, symbolColour(set, state));
  if (set == ButtonSet::Down) chevron(p, centre, false, symbolColour(set, state));
  p.end();
  return disabled ? faded(image, 0.75) : image;
}

QImage buttonMask(ButtonSet set) {
  const QSize size = sizeOf(set);
  QImage image = newImage(size.width(), size.height(), QImage::Format_RGB32, Qt::white);
  // The hit shape is the cap without antialiasing: a pixel belongs to the button
  // when its centre lies on the cap.
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing, false);
  p.fillPath(capPath(set), Qt::black);
  return image;
}

}  // namespace art
