// The white LCD layers: the legend, the overlays drawn over it, and the small
// cells and lamps. Every position is in panel pixels; the full-size layers are
// kLayerSize and drawn at kLayerOrigin of the panel.
#pragma once

#include <QImage>

namespace art {

QImage legendImage();      // NOVARS
QImage presenceImage();    // PRESENCE
QImage bioOffsetImage();   // BIOOFFSET
QImage fanHeatImage();     // FANHEAT
QImage fanCoolImage();     // FANCOOL
QImage fanOffImage();      // FANOFF
QImage fanMaxImage();      // FANMAX
QImage valveOpenImage();   // VALVEOPEN
QImage valveCloseImage();  // VALVECLOSE
QImage lightImage();       // LIGHT, 36 x 37
QImage lightOffImage();    // LIGHTOFF, the same at alpha 51
QImage fillImage();        // FILL, 20 x 20
QImage markImage();        // MARK, 20 x 20

}  // namespace art
