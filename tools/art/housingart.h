// The white housing of the gadget: its outline, the window skin and the
// positions of everything the window places on it.
#pragma once

#include <QImage>
#include <QPainterPath>
#include <QPoint>
#include <QRect>

#include "drawing/panelgeometry.h"
#include "drawing/windowlayout.h"

namespace art {

// The skin covers the window's client area but its last column and row.
inline constexpr int kSkinWidth = 642;
inline constexpr int kSkinHeight = 470;
inline constexpr QRgb kSurround = 0xFFB8B8B8;  // RGB 184, 184, 184

// The LCD panel's size.
inline constexpr int kPanelWidth = kPanelSize.width();
inline constexpr int kPanelHeight = kPanelSize.height();

// The housing's shape: gentle arcs at top and bottom, straight sides, and large
// corners drawn as cubic curves whose handles (`tension`, 0.55 is nearly a
// circle, 1 a sharp corner) make them squarer than a circle.
struct Outline {
  double left = 8, top = 5, right = 637, bottom = 465;
  // Tuned so that the region comes out as 88 bands with full-width rows from
  // 148 to 277, as the window's shape has always been.
  double topSag = 2.9;  // how far the top arc falls from its apex to its ends
  double bottomSag = 2.3;
  double topCornerW = 56, topCornerH = 198;
  double bottomCornerW = 74, bottomCornerH = 245;
  double tension = 0.83;
};

QPainterPath housingOutline(const Outline& o = Outline{});

// The outline rendered with antialiasing: alpha is the coverage.
QImage housingCoverage(const Outline& o = Outline{});

// The skin without the panel: surround, housing, LCD bezel, captions and logo.
QImage housingImage();

}  // namespace art
