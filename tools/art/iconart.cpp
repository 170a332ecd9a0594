/*
 * Paints the 256 x 256 application icon as a miniature of the gadget, layer over layer: a soft
 * shadow, the rounded white housing, a grey-framed blue display reading "21" with a degree sign,
 * and two oval buttons with red up and blue down chevrons. Each later fill covers what came
 * before, so the order of the steps sets what shows.
 */
#include "tools/art/iconart.h"

#include "tools/art/artpaint.h"

#include <QLinearGradient>
#include <QPainterPath>

namespace art {

QImage appIcon() {
  QImage image = newLayer(256, 256);
  QPainter p(&image);
  smooth(p);

  const QRectF body(14, 34, 228, 184);
  // Shadow under the housing.
  for (int i = 8; i >= 1; --i) {
    QPainterPath s;
    s.addRoundedRect(body.translated(0, 6).adjusted(-i, -i * 0.5, i, i), 44 + i, 44 + i);
    p.fillPath(s, QColor(20, 24, 36, 9));
  }
  QPainterPath housing;
  housing.addRoundedRect(body, 44, 44);
  QLinearGradient white(0, body.top(), 0, body.bottom());
  white.setColorAt(0, QColor(255, 255, 255));
  white.setColorAt(1, QColor(222, 225, 231));
  p.fillPath(housing, white);
  p.setPen(QPen(QColor(150, 155, 165), 2));
  p.drawPath(housing);

  // The display with the room temperature.
  const QRectF lcd(36, 60, 130, 132);
  QPainterPath glass;
  glass.addRoundedRect(lcd, 12, 12);
  p.fillPath(glass, QColor(118, 123, 134));
  QPainterPath field;
  // The field is inset 5 on each side, so the grey glass shows as a 5-pixel frame around it.
  field.addRoundedRect(lcd.adjusted(5, 5, -5, -5), 8, 8);
  QLinearGradient lit(0, lcd.top(), 0, lcd.bottom());
  lit.setColorAt(0, QColor(30, 62, 196));
  lit.setColorAt(1, QColor(19, 46, 165));
  p.fillPath(field, lit);
  p.setPen(Qt::white);
  p.setFont(arial(64, true));
  // The display's centre is (101, 126): the digits are centred on x 97, baseline 146.
  textCentred(p, lcd.center().x() - 4, int(lcd.center().y()) + 20, QStringLiteral("21"));
  p.setFont(arial(30, true));
  // Placed at x 138, y 120: in the display's upper right, beside the digits.
  p.drawText(QPointF(lcd.right() - 28, lcd.center().y() - 6), QStringLiteral("°"));

  // Up and down buttons.
  auto button = [&](QPointF c, bool up) {
    QPainterPath cap;
    cap.addEllipse(c, 30, 19);
    QLinearGradient g(0, c.y() - 19, 0, c.y() + 19);
    g.setColorAt(0, QColor(255, 255, 255));
    g.setColorAt(1, QColor(214, 218, 225));
    p.fillPath(cap, g);
    p.setPen(QPen(QColor(140, 145, 155), 1.6));
    p.setBrush(Qt::NoBrush);
    p.drawPath(cap);
    const qreal d = up ? -1 : 1;
    QPainterPath chevron;
    chevron.moveTo(c.x() - 12, c.y() - d * 4);
    chevron.lineTo(c.x(), c.y() + d * 5);
    chevron.lineTo(c.x() + 12, c.y() - d * 4);
    p.setPen(QPen(up ? QColor(210, 40, 38) : QColor(30, 90, 205), 6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(chevron);
  };
  // Caps centred on x 201 span x 171 to 231, inside the housing's right edge at 242.
  button(QPointF(201, 100), true);
  button(QPointF(201, 152), false);
  return image;
}

}  // namespace art
