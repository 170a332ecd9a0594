// The gadget's pictures at the screen's resolution. Every picture is drawn at 1x,
// 1.5x and 2x ("<name>@1.5x.png", "<name>@2x.png"); the one that fits is loaded
// and carries the device pixel ratio, so it keeps its logical size and is
// painted 1:1.
#pragma once

#include <QImage>
#include <QString>

// ":/<name>.png" for a device of the given pixel ratio: 1x up to ratio 1, the
// 1.5x picture up to 1.5, else the 2x one; resampled smoothly to the ratio when
// that is none of the drawn scales. Null when the picture is missing or cannot
// be decoded.
QImage loadPicture(const QString& name, qreal devicePixelRatio);

// A hit mask chosen the same way but never resampled, so its colours stay exact;
// its own device pixel ratio maps logical points onto it.
QImage loadMask(const QString& name, qreal devicePixelRatio);
