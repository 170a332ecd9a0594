// The notification-area icon that shows the room temperature in whole degrees.
#pragma once

#include <QImage>
#include <QSize>

#include <cstdint>

class GadgetVariables;

// Draws the rounded room temperature and a degree sign in white on blue into out,
// an image of the tray's icon size (logical pixels) at the screen's pixel ratio;
// the text is 8 points at the 16-pixel small icon and grows with the icon as far
// as it fits the icon's width.
// Returns false, leaving trayTemperature and out alone, when room_temperature is
// unbound or its whole degrees are already shown.
bool trayTemperatureStep(const GadgetVariables& vars, int32_t& trayTemperature, QSize iconSize,
                         QImage& out, qreal devicePixelRatio = 1);

// An icon picture of the source: the colour of its bottom-left pixel becomes
// transparent, every other pixel stays opaque in its own colour. A null source
// gives a null image.
QImage bitmapToIcon(const QImage& source);
