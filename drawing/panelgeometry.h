// Where the panel's moving parts lie, in panel pixels at 1x: the program draws
// the values and the art tool the legend under them by the same rules.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

#include <cstdint>

// The LCD panel, and the corner where its full-size layers are laid.
inline constexpr QSize kPanelSize{403, 297};
inline constexpr QPoint kLayerOrigin{9, 13};
inline constexpr QSize kLayerSize{388, 278};

// Day scale: 0:00 at x = 59, 24:00 290 pixels on.
inline constexpr int kDayScaleLeft = 59;
inline constexpr int kDayScaleLength = 290;
// Scale position of a minute value; a whole day wraps to the start.
int timelineX(int32_t minutes);

// Clock dial: the hands turn about this pixel, from 5 pixels out to their reach.
inline constexpr QPoint kDialCentre{163, 189};
inline constexpr int kHandStart = 5;
inline constexpr int kHourHandReach = 20;
inline constexpr int kMinuteHandReach = 30;

// Remaining-time bars: the area inside each frame; the fill runs from the
// bottom row up to a top row between these two, one below the bottom when empty.
inline constexpr int kTimerBarTop = 78;
inline constexpr int kTimerBarBottom = 225;
inline constexpr QRect kPresenceBar{QPoint(63, kTimerBarTop), QPoint(74, kTimerBarBottom)};
inline constexpr QRect kFanMaxBar{QPoint(230, kTimerBarTop), QPoint(241, kTimerBarBottom)};

// Fan speed: three cells of 20 pixels, stacked from the top one.
inline constexpr QPoint kFanCellsAt{278, 167};
inline constexpr int kFanCellPitch = 20;
inline constexpr int kFanCellCount = 3;

// Thermometer: its column spans these pixels and fills up to row 79 at most.
inline constexpr QRect kThermometerColumn{QPoint(364, 79), QPoint(371, 249)};
// Row of a temperature in tenths of a degree: a degree is 10 rows, 15.0 at row 233.
int64_t thermometerRow(int64_t tenths);
