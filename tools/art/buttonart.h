// Push-button pictures: oval ones (78 x 46) and small round ones (34 x 26), each
// in four states, and their hit masks.
#pragma once

#include <QImage>

namespace art {

enum class ButtonSet { Up, Down, Oval, Round };
enum class ButtonState { Normal, Hover, Pressed, Disabled };

QImage buttonImage(ButtonSet set, ButtonState state);

// Opaque: white outside (the key colour, found at the bottom-left pixel), black
// on the button's shape.
QImage buttonMask(ButtonSet set);

}  // namespace art
