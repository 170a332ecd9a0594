#include "trayicon.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>

#include "gadgetvariables.h"
#include "allocationtable.h"

bool trayTemperatureStep(const GadgetVariables& vars, int32_t& trayTemperature, QSize iconSize,
                         QImage& out, qreal devicePixelRatio) {
  const VexelVariable* var = boundVariable(vars, gvRoomTemperature);
  if (var == nullptr) {
    return false;
  }
  const int32_t degrees = roundHalfEven(variantToInt(var->m_value) / 10.0);
  if (degrees == trayTemperature) {
    return false;
  }
  trayTemperature = degrees;

  // Drawn at the tray's own resolution, so the tray never stretches it.
  QImage image(iconSize * devicePixelRatio, QImage::Format_RGB32);
  image.setDevicePixelRatio(devicePixelRatio);
  image.fill(QColor(0, 0, 255));
  QPainter canvas(&image);
  // The text is not passed through ScaleFont: the icon follows the system's own
  // scaling. A tray with larger icons gets proportionally larger text.
  QFont font(QStringLiteral("Tahoma"));
  font.setPointSizeF(8.0 * iconSize.height() / 16);
  canvas.setFont(font);
  canvas.setPen(QColor(255, 255, 255));
  const QFontMetrics metrics(font, &image);
  canvas.drawText(QPoint(0, 1 + metrics.ascent()), QString::number(degrees) + QChar(0xB0));
  canvas.end();
  out = image;
  return true;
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
