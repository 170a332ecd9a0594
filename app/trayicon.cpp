#include "app/trayicon.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

QImage trayTemperatureIcon(int32_t degrees, QSize iconSize, qreal devicePixelRatio) {
  // Drawn at the tray's own resolution, so the tray never stretches it.
  QImage image(iconSize * devicePixelRatio, QImage::Format_RGB32);
  image.setDevicePixelRatio(devicePixelRatio);
  image.fill(QColor(0, 0, 255));
  QPainter canvas(&image);
  // The text is not passed through scaleFont: the icon follows the system's own
  // scaling. 8 points suit the 16-pixel small icon; a tray with larger icons gets
  // larger text, as far as it fits the icon's width.
  const QString text = QString::number(degrees) + QChar(0xB0);
  constexpr qreal kSmallIconPoints = 8;
  QFont font(QStringLiteral("Tahoma"));
  const qreal points = kSmallIconPoints * iconSize.height() / 16;
  font.setPointSizeF(points);
  const qreal width = QFontMetricsF(font, &image).horizontalAdvance(text);
  if (points > kSmallIconPoints && width > iconSize.width()) {
    font.setPointSizeF(std::max(kSmallIconPoints, points * iconSize.width() / width));
  }
  canvas.setFont(font);
  canvas.setPen(QColor(255, 255, 255));
  const QFontMetrics metrics(font, &image);
  canvas.drawText(QPoint(0, 1 + metrics.ascent()), text);
  canvas.end();
  return image;
}

QImage bitmapToIcon(const QImage& source) {
  if (source.isNull()) {
    return {};
  }
  QImage icon = source.convertToFormat(QImage::Format_ARGB32);
  const QRgb key = icon.pixel(0, icon.height() - 1) | 0xFF000000u;
  for (int y = 0; y < icon.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(icon.scanLine(y));
    for (int x = 0; x < icon.width(); ++x) {
      const QRgb colour = line[x] | 0xFF000000u;
      line[x] = colour == key ? 0u : colour;
    }
  }
  return icon;
}
