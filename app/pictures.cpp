/*
 * Loads a resource picture at the drawn scale nearest at or above the screen's pixel ratio, and
 * tags it with that ratio so it keeps its logical size. loadPicture also resamples the picture
 * when the ratio matches no drawn scale. loadMask keeps the drawn pixels unchanged.
 */
#include "app/pictures.h"

#include <cmath>

namespace {

// The drawn scale a device of this ratio uses: the nearest one not below it.
qreal artScaleFor(qreal devicePixelRatio) {
  if (devicePixelRatio <= 1) return 1;
  return devicePixelRatio <= 1.5 ? 1.5 : 2;
}

QImage loadAtScale(const QString& name, qreal scale) {
  const QString suffix = scale == 1 ? QString() : QStringLiteral("@%1x").arg(scale);
  QImage image(QStringLiteral(":/%1%2.png").arg(name, suffix));
  image.setDevicePixelRatio(scale);
  return image;
}

}  // namespace

QImage loadPicture(const QString& name, qreal devicePixelRatio) {
  const qreal scale = artScaleFor(devicePixelRatio);
  QImage image = loadAtScale(name, scale);
  if (image.isNull() || scale == devicePixelRatio || scale == 1) {
    return image;
  }
  // 125 %, 175 %, 300 % ...: resampled once here instead of at every paint.
  const QSize logical = image.deviceIndependentSize().toSize();
  // For example, a 100 x 50 logical picture at ratio 1.25 comes from 150 x 75 drawn pixels and
  // becomes 125 x 63.
  QImage resampled = image.scaled(QSize(int(std::lround(logical.width() * devicePixelRatio)),
                                        int(std::lround(logical.height() * devicePixelRatio))),
                                  Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  resampled.setDevicePixelRatio(devicePixelRatio);
  return resampled;
}

QImage loadMask(const QString& name, qreal devicePixelRatio) {
  return loadAtScale(name, artScaleFor(devicePixelRatio));
}
