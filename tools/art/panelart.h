// The LCD's own pictures: the lit field in each colour theme inside the glass
// edge, and the veil shown while the room is switched off.
#pragma once

#include <QColor>
#include <QImage>

namespace art {

enum class Theme { Blue, Black, Green, Olive, Wood };

// `housing` is the skin without panel; its pixels show at the rounded corners
// outside the glass, so the panel sits seamlessly in its recess.
QImage blindImage(const QImage& housing, Theme theme);  // 403 x 297, opaque

// The glass edge and a near-black field at alpha 230 with a power symbol.
QImage offImage();  // 403 x 297

}  // namespace art
