// The application icon: a small white thermostat with a lit display.
#pragma once

#include <QImage>

namespace art {

QImage appIcon();  // 256 x 256

}  // namespace art
