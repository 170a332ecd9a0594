// The clock and the day scale: the hands, the time marker and the working hours.
#include "app/panel.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "tests/panel/paneltestsupport.h"

namespace {

// Each case composes a full panel. Row 272 - i must hold a white run of exactly 2i + 1 pixels,
// from x - i - 1 to x + i - 1. So the tip in row 272 is the single pixel x - 1, and the triangle
// widens by one pixel on each side per row upwards.
TEST_F(PanelTest, TimelineMarkerIsATriangleWithItsTipLeftOfX) {
  // {daymin, x}: midnight and 24:00 both sit at the scale's start.
  for (const auto& [daymin, x] : std::vector<std::pair<int32_t, int>>{{0, 59}, {720, 204}, {1440, 59}}) {
    BoundVars room;
    room.set(VarDaymin, daymin);
    room.set(VarRoomTemperature, 200);  // leaves a one-pixel pen for the marker
    QImage work;
    composePanel(work, room.vars, m_images);
    for (int i = 0; i <= 9; ++i) {
      const int y = 272 - i;
      EXPECT_EQ(whiteCount(work, QRect(x - i - 1, y, 2 * i + 1, 1)), 2 * i + 1) << daymin << " row " << y;
      EXPECT_FALSE(isWhite(work, x - i - 2, y)) << daymin << " row " << y;
      EXPECT_FALSE(isWhite(work, x + i, y)) << daymin << " row " << y;
    }
    // Row 262 repeats the 19-pixel width of row 263, while rows 261 and 273 stay dark, which
    // bounds the marker at its top and bottom.
    EXPECT_EQ(whiteCount(work, QRect(x - 10, 262, 19, 1)), 19);
    EXPECT_EQ(whiteCount(work, QRect(x - 12, 261, 24, 1)), 0);
    EXPECT_EQ(whiteCount(work, QRect(x - 12, 273, 24, 1)), 0);
  }
}

// Both -1 and 1441 lie one minute outside 0..1440, and each must leave the image equal to the bare
// legend, so neither the hands, the digital time nor the marker may appear.
TEST_F(PanelTest, DayOutsideTheClockRangeDrawsNoClockAndNoMarker) {
  for (const int32_t daymin : {-1, 1441}) {
    BoundVars room;
    room.set(VarDaymin, daymin);
    QImage work;
    composePanel(work, room.vars, m_images);
    EXPECT_EQ(work, bareLegend(m_images)) << daymin;
  }
}

// Strokes are seven-pixel columns, rows 264 to 270, on odd x only. When the end precedes the
// begin, the cover wraps from the scale's end at 349 back to 59. Equal ends cover the whole scale,
// and a begin or end outside 0..1440 draws nothing.
TEST_F(PanelTest, WorkingHourStrokesCoverTheirRangeOnOddColumns) {
  struct TestCase {
    int32_t begin, end;
    std::vector<std::pair<int, int>> ranges;  // covered x ranges
  };
  const std::vector<TestCase> cases = {
      {480, 1020, {{156, 264}}}, {1320, 360, {{325, 349}, {59, 131}}},  // across midnight
      {600, 600, {{59, 349}}},                                          // round the clock
      {1441, 600, {}},           {600, -1, {}},
  };
  for (const TestCase& c : cases) {
    BoundVars room;
    room.set(VarDaymin, -1);  // no marker, but the scale is drawn
    room.set(VarWorkBeg, c.begin);
    room.set(VarWorkEnd, c.end);
    QImage work;
    composePanel(work, room.vars, m_images);
    for (int x = 50; x <= 360; ++x) {
      bool covered = false;
      for (const auto& [from, to] : c.ranges) {
        covered = covered || (x >= from && x <= to && x % 2 == 1);
      }
      EXPECT_EQ(whiteCount(work, QRect(x, 264, 1, 7)), covered ? 7 : 0) << c.begin << "-" << c.end << " x " << x;
      // Rows 263 and 271 stay dark at every x, so no stroke grows past its seven rows.
      EXPECT_FALSE(isWhite(work, x, 263));
      EXPECT_FALSE(isWhite(work, x, 271));
    }
  }
}

// Working hours are drawn on the scale only when the day variable is bound, so both ends alone
// leave the bare legend.
TEST_F(PanelTest, WorkingHoursNeedTheDayVariable) {
  m_room.set(VarWorkBeg, 480);
  m_room.set(VarWorkEnd, 1020);
  EXPECT_EQ(compose(), bareLegend(m_images));
}

// At 180 minutes the hour hand runs along row 189, right of the centre, and the minute hand runs
// up column 163. The empty boxes left of and below the centre rule out hands drawn the other way.
TEST_F(PanelTest, ClockAtThreeHasTheHourHandRightAndTheMinuteHandUp) {
  m_room.set(VarDaymin, 180);
  const QImage work = compose();
  for (int x = 169; x <= 182; ++x) EXPECT_TRUE(isWhite(work, x, 189)) << x;
  for (int y = 160; y <= 183; ++y) EXPECT_TRUE(isWhite(work, 163, y)) << y;
  EXPECT_EQ(whiteCount(work, QRect(130, 186, 28, 7)), 0) << "nothing left of the centre";
  EXPECT_EQ(whiteCount(work, QRect(160, 195, 7, 30)), 0) << "nothing below the centre";
  EXPECT_GT(whiteCount(work, QRect(130, 231, 80, 25)), 0) << "digital time";
}

TEST_F(PanelTest, ClockAtTwentyFourHasBothHandsUp) {
  m_room.set(VarDaymin, 1440);
  const QImage work = compose();
  for (int y = 160; y <= 183; ++y) EXPECT_TRUE(isWhite(work, 163, y)) << y;
  EXPECT_EQ(whiteCount(work, QRect(168, 180, 30, 20)), 0) << "nothing right of the centre";
  EXPECT_EQ(whiteCount(work, QRect(130, 180, 28, 20)), 0) << "nothing left of the centre";
  EXPECT_EQ(whiteCount(work, QRect(160, 195, 7, 30)), 0) << "nothing below the centre";
}

// Drawers share one QPainter and none restores its pen, so a later drawer starts from whatever
// width the earlier one left.
TEST_F(PanelTest, PenWidthCarriesFromOneDrawerToTheNext) {
  QImage work(403, 297, QImage::Format_ARGB32_Premultiplied);
  QPainter canvas(&work);
  preparePanelCanvas(canvas);
  m_room.set(VarDaymin, 180);
  drawClock(canvas, m_room.vars);
  EXPECT_EQ(canvas.pen().width(), 2) << "the minute hand's pen stays";
  drawReadings(canvas, m_room.vars);
  EXPECT_EQ(canvas.pen().width(), 2) << "no room temperature, no change";
  m_room.set(VarRoomTemperature, 215);
  drawReadings(canvas, m_room.vars);
  EXPECT_LE(canvas.pen().width(), 1) << "the thermometer's pen";
}

}  // namespace
