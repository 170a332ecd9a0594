// Where the window places the panel, its buttons and labels on the skin, in window
// pixels at 1x: the art tool draws the housing's captions around the same places.
#pragma once

#include <QPoint>
#include <QRect>

// The LCD panel's top-left corner in the window.
inline constexpr QPoint kPanelOrigin{82, 69};

// Buttons (left, top); ovals are 78 x 46, round ones 34 x 26.
inline constexpr QPoint kUpButton{502, 83};
inline constexpr QPoint kDownButton{502, 129};
inline constexpr QPoint kMaxButton{502, 212};
inline constexpr QPoint kPowerButton{502, 289};
inline constexpr QPoint kLightButtons[4] = {{43, 146}, {43, 186}, {43, 226}, {43, 266}};
inline constexpr QPoint kSetupButton{45, 35};
inline constexpr QPoint kExitButton{561, 35};

// The user name above the panel and the link status below it.
inline constexpr QRect kUserLabel{144, 36, 361, 21};
inline constexpr QRect kLinkLabel{491, 414, 117, 17};
