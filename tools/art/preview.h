// Pictures for judging the art: the whole window as the user sees it with a
// sample room on the panel, and a sheet of every picture.
#pragma once

#include "artSet.h"

#include <QImage>

namespace art {

QImage windowPreview(const ArtSet& art);  // 643 x 471, transparent outside the region
QImage artSheet(const ArtSet& art);

}  // namespace art
