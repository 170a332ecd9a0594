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
  std::vector<QRect> region;            // the housing's outline as bands
};

ArtSet renderArt();

}  // namespace art
