#include "trayicon.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>

QImage trayTemperatureIcon(int32_t degrees, QSize iconSize) {
  QImage image(iconSize, QImage::Format_RGB32);
  image.fill(QColor(0, 0, 255));
  QPainter canvas(&image);
  // The tray text keeps its point size: the icon follows the system's own scaling.
  QFont font(QStringLiteral("Tahoma"));
  font.setPointSize(8);
  canvas.setFont(font);
  canvas.setPen(QColor(255, 255, 255));
  const QFontMetrics metrics(font, &image);
  canvas.drawText(QPoint(0, 1 + metrics.ascent()), QString::number(degrees) + QChar(0xB0));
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
