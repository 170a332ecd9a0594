// Every picture of the gadget under its resource name, and the window region.
#pragma once

#include <QImage>
#include <QRect>
#include <QString>

#include <map>
#include <vector>

namespace art {

struct Picture {
  QImage image;
  bool withAlpha = true;  // false: stored as 24-bit RGB
};

struct ArtSet {
  std::map<QString, Picture> pictures;  // "panel/BLIND", "skin/SKIN", "buttons/UP_NORMAL" ...
  std::vector<QRect> region;            // the housing's outline as bands, logical pixels
};

// The scales the pictures are drawn at; 1 comes first and alone carries the
// region and the application icon, which do not depend on the screen.
inline constexpr qreal kArtScales[] = {1, 1.5, 2};

// Every picture at the given scale, each of its logical size with the scale
// as device pixel ratio.
ArtSet renderArt(qreal scale);

// "" at 1x, else "@1.5x" or "@2x": appended to a picture's name.
QString scaleSuffix(qreal scale);

}  // namespace art
