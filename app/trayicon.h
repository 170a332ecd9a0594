// The notification-area icon that shows the room temperature in whole degrees.
#pragma once

#include <QImage>
#include <QSize>

#include <cstdint>

// The degrees and a degree sign in white on blue, an image of the tray's icon size (logical
// pixels) at the screen's pixel ratio; the text is 8 points at the 16-pixel small icon and
// grows with the icon as far as it fits the icon's width.
QImage trayTemperatureIcon(int32_t degrees, QSize iconSize, qreal devicePixelRatio = 1);

// An icon picture of the source: the colour of its bottom-left pixel becomes
// transparent, every other pixel stays opaque in its own colour. A null source
// gives a null image.
QImage bitmapToIcon(const QImage& source);
