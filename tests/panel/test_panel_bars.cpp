// The panel's bars and columns: the day scale and timer bar positions, the thermometer,
// the remaining-time bars and the fan speed cells.
#include "app/panel.h"

#include <gtest/gtest.h>

#include <tuple>
#include <utility>
#include <vector>

#include "tests/panel/paneltestsupport.h"

namespace {

TEST(TimelineXTest, MapsTheDayOntoTheScale) {
  // 0 and 1440 both map to 59, so the day wraps. 720 lands mid-scale at 204 and 1439 at the right
  // end, 349.
  const std::vector<std::pair<int32_t, int>> cases = {{0, 59},     {720, 204}, {1440, 59},
                                                      {1439, 349}, {360, 131}, {1320, 325}};
  for (const auto& [minutes, x] : cases) {
    EXPECT_EQ(timelineX(minutes), x) << minutes;
  }
}

TEST(TimerBarTopTest, ShrinksFromTheTopAsTimeElapses) {
  // 150 of 600 gives 78 + 148 * 150 / 600 = 115. Negative and huge elapsed values clamp to 78 and
  // 226, and INT32_MIN must clamp without overflow.
  const std::vector<std::tuple<int32_t, int32_t, int>> cases = {
      {600, 150, 115}, {600, 0, 78}, {600, 600, 226}, {600, -50, 78}, {600, 2000000000, 226}, {1, -2147483647 - 1, 78}};
  for (const auto& [preset, elapsed, top] : cases) {
    EXPECT_EQ(timerBarTop(preset, elapsed), top) << preset << " " << elapsed;
  }
}

// The fixture's m_room starts with nothing bound.
TEST_F(PanelTest, NothingBoundShowsOnlyTheLegend) { EXPECT_EQ(compose(), bareLegend(m_images)); }

TEST_F(PanelTest, ThermometerColumnFillsOddRowsUpFromTheBulb) {
  // {temperature, top row of the column, or 0 for none}
  const std::vector<std::pair<int32_t, int>> cases = {{133, 0},  {134, 249}, {135, 249},     {200, 183},     {303, 81},
                                                      {304, 79}, {400, 79},  {INT32_MIN, 0}, {INT32_MAX, 79}};
  for (const auto& [t, top] : cases) {
    BoundVars room;
    room.set(VarRoomTemperature, t);
    QImage work;
    composePanel(work, room.vars, m_images);
    for (int y = 70; y <= 255; ++y) {
      const bool row = top != 0 && y >= top && y <= 249 && y % 2 == 1;
      EXPECT_EQ(whiteCount(work, QRect(364, y, 8, 1)), row ? 8 : 0) << "t " << t << " y " << y;
    }
    // Columns 363 and 372 must stay dark, so the column is exactly the 8 pixels 364 to 371.
    EXPECT_EQ(whiteCount(work, QRect(363, 70, 1, 186)), 0) << t;
    EXPECT_EQ(whiteCount(work, QRect(372, 70, 1, 186)), 0) << t;
  }
}

// Each parameter set names a preset and an elapsed variable position and the bar's left column,
// for the presence timer (64) and the fan max timer (231).
class TimerBarTest : public PanelTest, public ::testing::WithParamInterface<std::tuple<int, int, int>> {};

// Parameters: preset position, elapsed position, left column of the bar.
INSTANTIATE_TEST_SUITE_P(PresenceAndFanMax, TimerBarTest,
                         ::testing::Values(std::make_tuple(int(VarRoomPresenceTimerPt), int(VarRoomPresenceTimerEt),
                                                           64),
                                           std::make_tuple(int(VarFcMaxTimerPt), int(VarFcMaxTimerEt), 231)));

TEST_P(TimerBarTest, QuarterElapsedLeavesEvenRows116To224) {
  const auto [presetPosition, elapsedPosition, left] = GetParam();
  m_room.set(presetPosition, 600);
  m_room.set(elapsedPosition, 150);
  const QImage work = compose();
  for (int y = 76; y <= 228; ++y) {
    // The top is 115, so the first lit even row is 116. The last is 224, the end of the bar.
    const bool row = y >= 116 && y <= 224 && y % 2 == 0;
    EXPECT_EQ(whiteCount(work, QRect(left, y, 10, 1)), row ? 10 : 0) << "y " << y;
  }
  // The columns beside the 10-pixel bar must stay dark.
  EXPECT_EQ(whiteCount(work, QRect(left - 1, 76, 1, 153)), 0);
  EXPECT_EQ(whiteCount(work, QRect(left + 10, 76, 1, 153)), 0);
  // The remaining time is written below the bar.
  EXPECT_GT(whiteCount(work, QRect(left - 40, 231, 80, 25)), 0);
}

TEST_P(TimerBarTest, NothingElapsedGivesTheFullBar) {
  const auto [presetPosition, elapsedPosition, left] = GetParam();
  m_room.set(presetPosition, 600);
  m_room.set(elapsedPosition, 0);
  const QImage work = compose();
  // Rows 78 to 225 hold 148 rows, and every second one is lit: 74 rows of 10.
  EXPECT_EQ(whiteCount(work, QRect(left, 78, 10, 148)), 74 * 10);
}

TEST_P(TimerBarTest, ElapsedPresetLeavesTheBarEmptyButShowsTheTime) {
  const auto [presetPosition, elapsedPosition, left] = GetParam();
  m_room.set(presetPosition, 600);
  m_room.set(elapsedPosition, 600);
  const QImage work = compose();
  // With the top at 226, past the last row, nothing is lit, yet the text below is still drawn.
  EXPECT_EQ(whiteCount(work, QRect(left, 76, 10, 153)), 0);
  EXPECT_GT(whiteCount(work, QRect(left - 40, 231, 80, 25)), 0);
}

TEST_P(TimerBarTest, ZeroPresetDrawsNeitherBarNorText) {
  const auto [presetPosition, elapsedPosition, left] = GetParam();
  m_room.set(presetPosition, 0);
  m_room.set(elapsedPosition, 0);
  // A zero preset differs from a fully elapsed one: neither bar nor time appears.
  EXPECT_EQ(compose(), bareLegend(m_images));
}

TEST_F(PanelTest, FanSpeedFillsFromTheBottomAndTheLimitCrossesOutFromTheTop) {
  // {speed or -99 unbound, limit or -99 unbound, cells top to bottom at y 167, 187, 207}
  const QRgb f = synth::kFill, m = synth::kMark, b = synth::kField;
  const std::vector<std::tuple<int, int, std::vector<QRgb>>> cases = {
      {5, -99, {f, f, f}}, {-1, -99, {b, b, b}}, {1, -99, {b, b, f}}, {2, -99, {b, f, f}}, {-99, 1, {m, m, b}},
      {-99, 3, {b, b, b}}, {-99, 7, {b, b, b}},  {-99, 0, {m, m, m}}, {3, 1, {m, m, f}},
  };
  for (const auto& [speed, limit, cells] : cases) {
    BoundVars room;
    if (speed != -99) room.set(VarFcSpeed, speed);
    if (limit != -99) room.set(VarFcLimit, limit);
    QImage work;
    composePanel(work, room.vars, m_images);
    for (int i = 0; i < 3; ++i) {
      // Each cell is probed at its centre and two corners: x 278 to 297 and 20 rows from 167 +
      // 20i.
      EXPECT_EQ(rgb(work, 288, 177 + 20 * i), cells[i]) << speed << "/" << limit << " cell " << i;
      EXPECT_EQ(rgb(work, 278, 167 + 20 * i), cells[i]);
      EXPECT_EQ(rgb(work, 297, 186 + 20 * i), cells[i]);
    }
    // Just right of the cells and below the last one, the field must remain.
    EXPECT_EQ(rgb(work, 298, 177), b);
    EXPECT_EQ(rgb(work, 288, 227), b);
  }
}

}  // namespace
