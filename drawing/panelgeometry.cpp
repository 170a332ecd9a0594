/*
 * Maps minute values to day-scale x positions and temperatures in tenths to thermometer rows.
 */
#include "drawing/panelgeometry.h"

#include <cmath>

int timelineX(int32_t minutes) {
  // Example: 720 minutes is half a day, 145 pixels on, so x = 204; 1440 wraps to 59.
  return static_cast<int>(std::nearbyint((minutes % 1440) / 1440.0 * kDayScaleLength)) + kDayScaleLeft;
}

// 383 puts 150 tenths (15.0) at row 233, one row per tenth.
int64_t thermometerRow(int64_t tenths) { return 383 - tenths; }
