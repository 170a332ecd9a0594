// The white housing of the gadget: its outline, the window skin and the
// positions of everything the window places on it.
#pragma once

#include <QImage>
#include <QPainterPath>
#include <QPoint>
#include <QRect>

#include "panelgeometry.h"

namespace art {

// The skin covers the window's client area but its last column and row.
inline constexpr int kSkinWidth = 642;
inline constexpr int kSkinHeight = 470;
inline constexpr QRgb kSurround = 0xFFB8B8B8;  // RGB 184, 184, 184

// Where the LCD panel sits in the window.
inline constexpr QPoint kPanelAt{82, 69};
inline constexpr int kPanelWidth = kPanelSize.width();
inline constexpr int kPanelHeight = kPanelSize.height();

// Buttons of the window (left, top); ovals are 78 x 46, round ones 34 x 26.
inline constexpr QPoint kUpButton{502, 83};
inline constexpr QPoint kDownButton{502, 129};
inline constexpr QPoint kMaxButton{502, 212};
inline constexpr QPoint kPowerButton{502, 289};
inline constexpr QPoint kLightButtons[4] = {{43, 146}, {43, 186}, {43, 226}, {43, 266}};
inline constexpr QPoint kSetupButton{45, 35};
inline constexpr QPoint kExitButton{561, 35};
inline constexpr QRect kUserLabel{144, 36, 361, 21};
inline constexpr QRect kLinkLabel{491, 414, 117, 17};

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
