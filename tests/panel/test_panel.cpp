/*
 * Checks the panel drawing code against pixels, working upward from the pure helpers to whole
 * panels. First come the number helpers: font scaling, tenths and remaining-time text, the
 * timeline x and the timer bar top. Then text layout as measured on a given paint device, and then
 * whole panels composed by composePanel from the synthetic single-colour art. Last comes the real
 * art that loadPanelImages loads at 1x, 1.5x and 2x. Whole-panel checks either compare against
 * bareLegend or count white pixels in rectangles, because none of the synthetic colours is white.
 */
#include "panel.h"

#include <QFontMetrics>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <tuple>
#include <vector>

#include "PanelTestSupport.h"

namespace {

// ensureGuiApplication runs once before any test of the suite, so font metrics have an application
// to work with. Room starts with every gadget variable unbound, and a test binds only the ones it
// needs through Room.set before calling compose.
class PanelTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ensureGuiApplication(); }

  // Draws into an empty image; the 2x tests further down show that composePanel gives the result
  // its size and pixel ratio from the art.
  QImage compose() {
    QImage work;
    composePanel(work, Room.vars, Images);
    return work;
  }

  BoundVars Room;
  // Built again for each test from Synth::images, so a test that replaces one of these images
  // changes only its own copy.
  PanelImages Images = Synth::images();
};

// The panel as it must look with nothing drawn but the legend.
QImage bareLegend(const PanelImages& images) {
  // Converted so that the expected image is compared with composed panels as ARGB32 premultiplied
  // pixels.
  QImage expected = images.background.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  QPainter canvas(&expected);
  // The legend goes at (9, 13), the same shift that Synth::panelSpot adds to overlay coordinates.
  canvas.drawImage(QPoint(9, 13), images.noVars);
  return expected;
}

// --- plain formats and positions ---

TEST(ScaleFontTest, KeepsThePixelSizeWhateverTheResolution) {
  // Each case is {point size, pixels per inch, expected point size}, and the result keeps size ×
  // 96 / ppi. For example, 15 at 120 gives 12, 12 at 72 gives 16, and 22 at 144 gives 14.67, which
  // rounds to 15.
  const std::vector<std::tuple<int, int, int>> cases = {
      {15, 96, 15}, {15, 120, 12}, {12, 72, 16}, {22, 144, 15}, {10, 192, 5}};
  for (const auto& [size, ppi, expected] : cases) {
    QFont font(QStringLiteral("Arial"));
    font.setPointSize(size);
    scaleFont(font, ppi);
    EXPECT_EQ(font.pointSize(), expected) << size << " pt at " << ppi << " ppi";
  }
}

TEST(FormatTenthsTest, SplitsIntoIntegerPartAndTenth) {
  // Each case is {value in tenths, integer part with sign and dot, tenth digit}. −5 keeps its
  // minus as "-0." even though the integer part is zero, while 0 has no sign.
  const std::vector<std::tuple<int32_t, const char*, const char*>> cases = {
      {215, "21.", "5"}, {-35, "-3.", "5"}, {-5, "-0.", "5"}, {0, "0.", "0"},
      {-215, "-21.", "5"}, {10, "1.", "0"}, {-10, "-1.", "0"}, {9, "0.", "9"}};
  for (const auto& [v, p, s] : cases) {
    const TenthsText text = formatTenths(v);
    EXPECT_EQ(text.P.toStdString(), p) << v;
    EXPECT_EQ(text.S.toStdString(), s) << v;
  }
}

TEST(FormatRemainingTest, ShowsMinutesAndSecondsLeft) {
  // Each case is {preset, elapsed, text, prefix}, where remaining = preset − elapsed, clamped at
  // zero. For example, 600 − 150 = 450 s gives 7:30, and a negative elapsed adds time, so 600 + 60
  // gives 11:00. The prefix is the minutes and the colon, which the timer layout uses to place the
  // colon. The last case, 2147483647 + 2147483648 = 4294967295 s, shows the difference is not
  // taken in 32 bits: that is 71582788 minutes and 15 seconds.
  const std::vector<std::tuple<int32_t, int32_t, const char*, const char*>> cases = {
      {600, 150, "7:30", "7:"},   {600, 600, "0:00", "0:"},   {3600, 0, "60:00", "60:"},
      {600, -60, "11:00", "11:"}, {65, 0, "1:05", "1:"},
      // Past the preset: nothing left, whatever the overrun.
      {600, 630, "0:00", "0:"},   {600, 700, "0:00", "0:"},
      {2147483647, -2147483647 - 1, "71582788:15", "71582788:"}};
  for (const auto& [pt, et, text, prefix] : cases) {
    const RemainingText remaining = formatRemaining(pt, et);
    EXPECT_EQ(remaining.text.toStdString(), text) << pt << " " << et;
    EXPECT_EQ(remaining.prefix.toStdString(), prefix) << pt << " " << et;
  }
}

TEST(TimelineXTest, MapsTheDayOntoTheScale) {
  // Midnight and 24:00 both map to the scale start at 59, noon to 204, and the last minute 1439 to
  // 349. So the scale runs from x 59 to x 349.
  const std::vector<std::pair<int32_t, int>> cases = {
      {0, 59}, {720, 204}, {1440, 59}, {1439, 349}, {360, 131}, {1320, 325}};
  for (const auto& [minutes, x] : cases) {
    EXPECT_EQ(timelineX(minutes), x) << minutes;
  }
}

TEST(TimerBarTopTest, ShrinksFromTheTopAsTimeElapses) {
  // The bar runs from row 78 (full) to row 226 (empty). A quarter elapsed gives 78 + 148 × 150 /
  // 600 = 115. Negative elapsed clamps to 78 and overruns clamp to 226, including the extreme {1,
  // INT32_MIN} case.
  const std::vector<std::tuple<int32_t, int32_t, int>> cases = {
      {600, 150, 115}, {600, 0, 78},         {600, 600, 226},
      {600, -50, 78},  {600, 2000000000, 226}, {1, -2147483647 - 1, 78}};
  for (const auto& [pt, et, top] : cases) {
    EXPECT_EQ(timerBarTop(pt, et), top) << pt << " " << et;
  }
}

// --- text placement ---

TEST_F(PanelTest, ReadingEndsItsBigPartAtXEndAndStartsTheSmallPartThere) {
  // Used only to measure text; the layouts depend on the resolution of this device.
  QImage device(403, 297, QImage::Format_ARGB32_Premultiplied);
  // The big part must end exactly at x 319 with its top at 73, and the small part must start where
  // the big one ends. The third argument chooses a bold small part here; the next test passes
  // false for a regular one.
  const auto [big, small] = readingLayout(QStringLiteral("21."), QStringLiteral("5"), true, 319, 73, &device);
  const QFontMetrics bigMetrics(big.font, &device);
  const QFontMetrics smallMetrics(small.font, &device);
  EXPECT_EQ(big.text, QStringLiteral("21."));
  EXPECT_EQ(big.topLeft.x() + bigMetrics.horizontalAdvance(big.text), 319);
  EXPECT_EQ(big.topLeft.y(), 73);
  EXPECT_EQ(small.topLeft.x(), 319);
  EXPECT_TRUE(big.font.bold());
  EXPECT_TRUE(small.font.bold());
  // The smaller part is lowered so that both end on nearly the same line.
  EXPECT_GT(small.topLeft.y(), 73);
  // The lowered small part ends two pixels above the big one's bottom, so the two parts share
  // nearly one baseline.
  EXPECT_EQ(small.topLeft.y() + smallMetrics.height() + 2, 73 + bigMetrics.height());
  EXPECT_GT(bigMetrics.height(), smallMetrics.height());
}

TEST_F(PanelTest, PercentReadingsUseARegularSmallPart) {
  QImage device(403, 297, QImage::Format_ARGB32_Premultiplied);
  const auto [big, small] = readingLayout(QStringLiteral("45"), QStringLiteral("%"), false, 241, 13, &device);
  EXPECT_TRUE(big.font.bold());
  EXPECT_FALSE(small.font.bold());
  EXPECT_EQ(small.topLeft.x(), 241);
}

TEST_F(PanelTest, TimerTextKeepsItsColonInPlace) {
  QImage device(403, 297, QImage::Format_ARGB32_Premultiplied);
  // Presets of 600, 6000 and 60000 give remaining minutes of one, two and three digits.
  // Subtracting the prefix width pins the colon at colonEnd, so the text has to start further left
  // as digits are added.
  for (const int colonEnd : {71, 239}) {
    int previousLeft = 1000;
    for (const int32_t pt : {600, 6000, 60000}) {
      const PanelText text = remainingTextLayout(pt, 150, colonEnd, &device);
      const QFontMetrics metrics(text.font, &device);
      const QString prefix = formatRemaining(pt, 150).prefix;
      EXPECT_EQ(text.topLeft.x() + metrics.horizontalAdvance(prefix), colonEnd) << pt;
      EXPECT_EQ(text.topLeft.y(), 231);
      EXPECT_LT(text.topLeft.x(), previousLeft) << "more digits start further left";
      previousLeft = text.topLeft.x();
    }
  }
  EXPECT_EQ(remainingTextLayout(600, 150, 71, &device).text, QStringLiteral("7:30"));
}

// The hour is daymin / 60 and 1440 shows as "24:00" rather than wrapping. In each case the colon
// ends at x 167.
TEST_F(PanelTest, ClockTextPlacesTheColonAfterX167) {
  QImage device(403, 297, QImage::Format_ARGB32_Premultiplied);
  const std::vector<std::pair<int32_t, const char*>> cases = {
      {0, "0:00"}, {545, "9:05"}, {1439, "23:59"}, {1440, "24:00"}};
  for (const auto& [daymin, expected] : cases) {
    const PanelText text = clockTextLayout(daymin, &device);
    const QFontMetrics metrics(text.font, &device);
    EXPECT_EQ(text.text.toStdString(), expected);
    EXPECT_EQ(text.topLeft.x() + metrics.horizontalAdvance(QString::number(daymin / 60) + ':'), 167);
    EXPECT_EQ(text.topLeft.y(), 231);
  }
}

// Unlike formatTenths, a positive offset gets a "+", and zero still has no sign. The integer part
// ends at x 371, where the tenth begins, and both parts have their top at y 21.
TEST_F(PanelTest, BioOffsetShowsItsSignAroundX371) {
  QImage device(403, 297, QImage::Format_ARGB32_Premultiplied);
  const std::vector<std::tuple<int32_t, const char*, const char*>> cases = {
      {15, "+1.", "5"}, {-5, "-0.", "5"}, {0, "0.", "0"}, {-25, "-2.", "5"}};
  for (const auto& [v, p, s] : cases) {
    const auto [pText, sText] = bioOffsetLayout(v, &device);
    const QFontMetrics metrics(pText.font, &device);
    EXPECT_EQ(pText.text.toStdString(), p) << v;
    EXPECT_EQ(sText.text.toStdString(), s) << v;
    EXPECT_EQ(pText.topLeft.x() + metrics.horizontalAdvance(pText.text), 371);
    EXPECT_EQ(sText.topLeft, QPoint(371, 21));
    EXPECT_EQ(pText.topLeft.y(), 21);
  }
}

// Texts are measured for the device they are drawn on, whatever was measured
// before for another: the same texts on screens of other resolutions, twice over.
TEST_F(PanelTest, TextsArePlacedByTheirWidthOnTheDeviceAtHand) {
  // 3780 dots per metre is 96 dpi and 7559 is twice that. The list ends with 3780 again, so the
  // first resolution is measured once more after the others.
  const int dotsPerMeter[] = {3780, 3858, 5669, 7559, 3780};
  for (const int dots : dotsPerMeter) {
    QImage device(403, 297, QImage::Format_ARGB32_Premultiplied);
    device.setDotsPerMeterX(dots);
    device.setDotsPerMeterY(dots);
    const auto [big, small] = readingLayout(QStringLiteral("-21."), QStringLiteral("5"), true, 319, 73, &device);
    const QFontMetrics bigMetrics(big.font, &device);
    EXPECT_EQ(big.topLeft.x() + bigMetrics.horizontalAdvance(big.text), 319) << dots;
    const PanelText clock = clockTextLayout(615, &device);
    EXPECT_EQ(clock.topLeft.x() + QFontMetrics(clock.font, &device).horizontalAdvance(QStringLiteral("10:")), 167)
        << dots;
    const PanelText timer = remainingTextLayout(600, 150, 71, &device);
    EXPECT_EQ(timer.topLeft.x() + QFontMetrics(timer.font, &device).horizontalAdvance(QStringLiteral("7:")), 71)
        << dots;
    const auto [p, s] = bioOffsetLayout(-15, &device);
    EXPECT_EQ(p.topLeft.x() + QFontMetrics(p.font, &device).horizontalAdvance(p.text), 371) << dots;
  }
}

// A panel text is the plain text of its font with its top at topLeft, whether it
// is drawn for the first time or again, at 1x or above.
TEST_F(PanelTest, PanelTextDrawsWhatThePainterDrawsAtItsAscent) {
  // Fractional and whole device pixel ratios both have to match the plain painter.
  for (const qreal ratio : {1.0, 1.5, 2.0}) {
    QImage device(403, 297, QImage::Format_ARGB32_Premultiplied);
    device.setDevicePixelRatio(ratio);
    const std::vector<PanelText> texts = {
        clockTextLayout(615, &device),
        readingLayout(QStringLiteral("-21."), QStringLiteral("5"), true, 319, 73, &device).first,
        readingLayout(QStringLiteral("45"), QStringLiteral("%"), false, 241, 13, &device).second,
        bioOffsetLayout(-15, &device).first, remainingTextLayout(600, 150, 71, &device)};
    // A second round draws every text again, so a result that depends on an earlier draw shows up
    // as a mismatch.
    for (int round = 0; round < 2; ++round) {
      for (const PanelText& text : texts) {
        // device.size() is the pixel size, 403 × 297, so the background keeps its size. The ratio
        // is then set on the copy to match.
        QImage drawn = Images.background.scaled(device.size());
        drawn.setDevicePixelRatio(ratio);
        QImage expected = drawn.copy();
        QPainter canvas(&drawn);
        preparePanelCanvas(canvas);
        drawPanelText(canvas, text);
        canvas.end();
        QPainter plain(&expected);
        preparePanelCanvas(plain);
        plain.setFont(text.font);
        // QPainter::drawText takes a baseline point, so the ascent is added to reach the top-left
        // position a PanelText stands for.
        plain.drawText(text.topLeft + QPoint(0, QFontMetrics(text.font, &expected).ascent()), text.text);
        plain.end();
        EXPECT_EQ(drawn, expected) << text.text.toStdString() << " at " << ratio << ", round " << round;
      }
    }
  }
}

// --- the whole panel, on its pixels ---

TEST_F(PanelTest, NothingBoundShowsOnlyTheLegend) {
  // With nothing bound, nothing is drawn beyond the background and the legend.
  EXPECT_EQ(compose(), bareLegend(Images));
}

TEST_F(PanelTest, ThermometerColumnFillsOddRowsUpFromTheBulb) {
  // {temperature, top row of the column, or 0 for none}
  const std::vector<std::pair<int32_t, int>> cases = {
      {133, 0}, {134, 249}, {135, 249}, {200, 183}, {303, 81}, {304, 79}, {400, 79}, {INT32_MIN, 0}, {INT32_MAX, 79}};
  for (const auto& [t, top] : cases) {
    BoundVars room;
    room.set(gvRoomTemperature, t);
    QImage work;
    composePanel(work, room.vars, Images);
    for (int y = 70; y <= 255; ++y) {
      // A row is fully white across its 8 columns, x 364 to 371, or has no white at all.
      const bool row = top != 0 && y >= top && y <= 249 && y % 2 == 1;
      EXPECT_EQ(whiteCount(work, QRect(364, y, 8, 1)), row ? 8 : 0) << "t " << t << " y " << y;
    }
    // The columns on either side stay clear, so the column is exactly 8 pixels wide.
    EXPECT_EQ(whiteCount(work, QRect(363, 70, 1, 186)), 0) << t;
    EXPECT_EQ(whiteCount(work, QRect(372, 70, 1, 186)), 0) << t;
  }
}

// Both timers draw the same bar from their own pair of variables; they differ only in the bar's
// left column.
class TimerBarTest : public PanelTest, public ::testing::WithParamInterface<std::tuple<int, int, int>> {};

// Parameters: preset position, elapsed position, left column of the bar.
INSTANTIATE_TEST_SUITE_P(PresenceAndFanMax, TimerBarTest,
                         ::testing::Values(std::make_tuple(int(gvRoomPresenceTimerPt), int(gvRoomPresenceTimerEt), 64),
                                           std::make_tuple(int(gvFcMaxTimerPt), int(gvFcMaxTimerEt), 231)));

// timerBarTop(600, 150) is 115, the first even row at or below that is 116, and 224 is the last
// even row before the bar's bottom at 225.
TEST_P(TimerBarTest, QuarterElapsedLeavesEvenRows116To224) {
  const auto [ptPos, etPos, left] = GetParam();
  Room.set(ptPos, 600);
  Room.set(etPos, 150);
  const QImage work = compose();
  for (int y = 76; y <= 228; ++y) {
    const bool row = y >= 116 && y <= 224 && y % 2 == 0;
    EXPECT_EQ(whiteCount(work, QRect(left, y, 10, 1)), row ? 10 : 0) << "y " << y;
  }
  // The columns just left and right of the 10-pixel bar stay clear.
  EXPECT_EQ(whiteCount(work, QRect(left - 1, 76, 1, 153)), 0);
  EXPECT_EQ(whiteCount(work, QRect(left + 10, 76, 1, 153)), 0);
  // The remaining time is written below the bar.
  EXPECT_GT(whiteCount(work, QRect(left - 40, 231, 80, 25)), 0);
}

TEST_P(TimerBarTest, NothingElapsedGivesTheFullBar) {
  const auto [ptPos, etPos, left] = GetParam();
  Room.set(ptPos, 600);
  Room.set(etPos, 0);
  const QImage work = compose();
  // The full bar covers rows 78 to 225, which is 148 rows, and half of them are even: 74 rows of
  // 10 pixels.
  EXPECT_EQ(whiteCount(work, QRect(left, 78, 10, 148)), 74 * 10);
}

TEST_P(TimerBarTest, ElapsedPresetLeavesTheBarEmptyButShowsTheTime) {
  const auto [ptPos, etPos, left] = GetParam();
  Room.set(ptPos, 600);
  Room.set(etPos, 600);
  const QImage work = compose();
  EXPECT_EQ(whiteCount(work, QRect(left, 76, 10, 153)), 0);
  EXPECT_GT(whiteCount(work, QRect(left - 40, 231, 80, 25)), 0);
}

TEST_P(TimerBarTest, ZeroPresetDrawsNeitherBarNorText) {
  const auto [ptPos, etPos, left] = GetParam();
  Room.set(ptPos, 0);
  Room.set(etPos, 0);
  // A zero preset leaves the panel exactly as the bare legend, so the time text is not drawn
  // either.
  EXPECT_EQ(compose(), bareLegend(Images));
}

// Row y = 272 − i is white for 2i + 1 pixels from x − i − 1. That makes a one-pixel tip at (x − 1,
// 272) widening upward, topped by a flat 19-pixel row at 262. Rows 261 and 273 stay clear.
TEST_F(PanelTest, TimelineMarkerIsATriangleWithItsTipLeftOfX) {
  // {daymin, x}: midnight and 24:00 both sit at the scale's start.
  for (const auto& [daymin, x] : std::vector<std::pair<int32_t, int>>{{0, 59}, {720, 204}, {1440, 59}}) {
    BoundVars room;
    room.set(gvDaymin, daymin);
    room.set(gvRoomTemperature, 200);  // leaves a one-pixel pen for the marker
    QImage work;
    composePanel(work, room.vars, Images);
    for (int i = 0; i <= 9; ++i) {
      const int y = 272 - i;
      EXPECT_EQ(whiteCount(work, QRect(x - i - 1, y, 2 * i + 1, 1)), 2 * i + 1) << daymin << " row " << y;
      EXPECT_FALSE(isWhite(work, x - i - 2, y)) << daymin << " row " << y;
      EXPECT_FALSE(isWhite(work, x + i, y)) << daymin << " row " << y;
    }
    EXPECT_EQ(whiteCount(work, QRect(x - 10, 262, 19, 1)), 19);
    EXPECT_EQ(whiteCount(work, QRect(x - 12, 261, 24, 1)), 0);
    EXPECT_EQ(whiteCount(work, QRect(x - 12, 273, 24, 1)), 0);
  }
}

TEST_F(PanelTest, DayOutsideTheClockRangeDrawsNoClockAndNoMarker) {
  // Minutes outside 0..1440 draw neither the digital clock, the hands, the scale nor the marker.
  for (const int32_t daymin : {-1, 1441}) {
    BoundVars room;
    room.set(gvDaymin, daymin);
    QImage work;
    composePanel(work, room.vars, Images);
    EXPECT_EQ(work, bareLegend(Images)) << daymin;
  }
}

// Each case is {begin, end, covered x ranges}, with the ranges from timelineX. For example,
// 480..1020 maps to 156..264. An end before the begin splits into the tail and the start of the
// scale, equal bounds cover the whole scale, and a bound outside 0..1440 draws nothing.
TEST_F(PanelTest, WorkingHourStrokesCoverTheirRangeOnOddColumns) {
  struct TestCase {
    int32_t Begin, End;
    std::vector<std::pair<int, int>> Ranges;  // covered x ranges
  };
  const std::vector<TestCase> cases = {
      {480, 1020, {{156, 264}}},
      {1320, 360, {{325, 349}, {59, 131}}},  // across midnight
      {600, 600, {{59, 349}}},               // round the clock
      {1441, 600, {}},
      {600, -1, {}},
  };
  for (const TestCase& c : cases) {
    BoundVars room;
    room.set(gvDaymin, -1);  // no marker, but the scale is drawn
    room.set(gvWorkBeg, c.Begin);
    room.set(gvWorkEnd, c.End);
    QImage work;
    composePanel(work, room.vars, Images);
    for (int x = 50; x <= 360; ++x) {
      bool covered = false;
      for (const auto& [from, to] : c.Ranges) {
        covered = covered || (x >= from && x <= to && x % 2 == 1);
      }
      // The strokes fill rows 264 to 270 on odd columns only, and rows 263 and 271 stay clear
      // everywhere.
      EXPECT_EQ(whiteCount(work, QRect(x, 264, 1, 7)), covered ? 7 : 0) << c.Begin << "-" << c.End << " x " << x;
      EXPECT_FALSE(isWhite(work, x, 263));
      EXPECT_FALSE(isWhite(work, x, 271));
    }
  }
}

// With gvDaymin unbound, the working-hour strokes are not drawn at all.
TEST_F(PanelTest, WorkingHoursNeedTheDayVariable) {
  Room.set(gvWorkBeg, 480);
  Room.set(gvWorkEnd, 1020);
  EXPECT_EQ(compose(), bareLegend(Images));
}

// At 180 minutes the hour hand lies along row 189 to the right and the minute hand along column
// 163 upward. The regions left of and below where they meet stay clear.
TEST_F(PanelTest, ClockAtThreeHasTheHourHandRightAndTheMinuteHandUp) {
  Room.set(gvDaymin, 180);
  const QImage work = compose();
  for (int x = 169; x <= 182; ++x) EXPECT_TRUE(isWhite(work, x, 189)) << x;
  for (int y = 160; y <= 183; ++y) EXPECT_TRUE(isWhite(work, 163, y)) << y;
  EXPECT_EQ(whiteCount(work, QRect(130, 186, 28, 7)), 0) << "nothing left of the centre";
  EXPECT_EQ(whiteCount(work, QRect(160, 195, 7, 30)), 0) << "nothing below the centre";
  EXPECT_GT(whiteCount(work, QRect(130, 231, 80, 25)), 0) << "digital time";
}

// At 1440 the hour hand points up as it would at midnight, so only the vertical column at 163 is
// white.
TEST_F(PanelTest, ClockAtTwentyFourHasBothHandsUp) {
  Room.set(gvDaymin, 1440);
  const QImage work = compose();
  for (int y = 160; y <= 183; ++y) EXPECT_TRUE(isWhite(work, 163, y)) << y;
  EXPECT_EQ(whiteCount(work, QRect(168, 180, 30, 20)), 0) << "nothing right of the centre";
  EXPECT_EQ(whiteCount(work, QRect(130, 180, 28, 20)), 0) << "nothing left of the centre";
  EXPECT_EQ(whiteCount(work, QRect(160, 195, 7, 30)), 0) << "nothing below the centre";
}

// The drawers share one painter and leave its pen as they last set it. drawReadings touches the
// pen only when the room temperature is bound, so a drawer that needs a pen width has to set it
// itself.
TEST_F(PanelTest, PenWidthCarriesFromOneDrawerToTheNext) {
  QImage work(403, 297, QImage::Format_ARGB32_Premultiplied);
  QPainter canvas(&work);
  preparePanelCanvas(canvas);
  Room.set(gvDaymin, 180);
  drawClock(canvas, Room.vars);
  EXPECT_EQ(canvas.pen().width(), 2) << "the minute hand's pen stays";
  drawReadings(canvas, Room.vars);
  EXPECT_EQ(canvas.pen().width(), 2) << "no room temperature, no change";
  Room.set(gvRoomTemperature, 215);
  drawReadings(canvas, Room.vars);
  EXPECT_LE(canvas.pen().width(), 1) << "the thermometer's pen";
}

// Cells are 20 × 20 at x 278..297 and y 167 + 20i, each checked at its centre and two corners.
// Speed fills cells from the bottom, clamped to three. A limit L marks 3 − L cells from the top,
// with none at 3 or more, and a mark covers the fill, as {3, 1} shows.
TEST_F(PanelTest, FanSpeedFillsFromTheBottomAndTheLimitCrossesOutFromTheTop) {
  // {speed or -99 unbound, limit or -99 unbound, cells top to bottom at y 167, 187, 207}
  const QRgb F = Synth::fill, M = Synth::mark, B = Synth::Field;
  const std::vector<std::tuple<int, int, std::vector<QRgb>>> cases = {
      {5, -99, {F, F, F}}, {-1, -99, {B, B, B}}, {1, -99, {B, B, F}}, {2, -99, {B, F, F}},
      {-99, 1, {M, M, B}}, {-99, 3, {B, B, B}}, {-99, 7, {B, B, B}}, {-99, 0, {M, M, M}},
      {3, 1, {M, M, F}},
  };
  for (const auto& [speed, limit, cells] : cases) {
    BoundVars room;
    if (speed != -99) room.set(gvFcSpeed, speed);
    if (limit != -99) room.set(gvFcLimit, limit);
    QImage work;
    composePanel(work, room.vars, Images);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(rgb(work, 288, 177 + 20 * i), cells[i]) << speed << "/" << limit << " cell " << i;
      EXPECT_EQ(rgb(work, 278, 167 + 20 * i), cells[i]);
      EXPECT_EQ(rgb(work, 297, 186 + 20 * i), cells[i]);
    }
    EXPECT_EQ(rgb(work, 298, 177), B);
    EXPECT_EQ(rgb(work, 288, 227), B);
  }
}

// Only modes 0, 1 and 2 pick an icon; any other value shows none of the three.
TEST_F(PanelTest, ModeSelectsOneOfThreeIcons) {
  const std::vector<std::pair<int32_t, QRgb>> cases = {
      {0, Synth::fanOff}, {1, Synth::fanHeat}, {2, Synth::fanCool}, {3, 0}, {-1, 0}};
  for (const auto& [mode, shown] : cases) {
    BoundVars room;
    room.set(gvHvacMode, mode);
    QImage work;
    composePanel(work, room.vars, Images);
    for (const QRgb icon : {Synth::fanOff, Synth::fanHeat, Synth::fanCool}) {
      const QPoint at = Synth::panelSpot(icon);
      EXPECT_EQ(rgb(work, at.x(), at.y()), icon == shown ? icon : Synth::Field) << "mode " << mode;
    }
  }
}

// An enable of zero or less veils the whole panel, even the thermometer's white bottom row at
// (368, 249) that temperature 215 draws. Any positive value leaves the panel unveiled.
TEST_F(PanelTest, RoomOffIsVeiledOnlyWhenRoomEnableIsBoundAndZero) {
  const std::vector<std::pair<int32_t, bool>> cases = {{0, true}, {-3, true}, {1, false}, {2, false}};
  for (const auto& [enable, veiled] : cases) {
    BoundVars room;
    room.set(gvRoomEnable, enable);
    room.set(gvRoomTemperature, 215);
    EXPECT_EQ(roomIsOff(room.vars), veiled) << enable;
    QImage work;
    composePanel(work, room.vars, Images);
    EXPECT_EQ(rgb(work, 0, 0), veiled ? Synth::Veil : Synth::Field) << enable;
    EXPECT_EQ(rgb(work, 368, 249), veiled ? Synth::Veil : Synth::White) << enable;
  }
  // Room binds nothing, so gvRoomEnable is unbound here.
  EXPECT_FALSE(roomIsOff(Room.vars)) << "unbound counts as on";
  EXPECT_EQ(compose(), bareLegend(Images));
}

// A lamp is 36 pixels wide from x 13, so (49, 194) lies just outside it. Any nonzero value, such
// as 5, shows the lit lamp, and an unbound light shows no lamp.
TEST_F(PanelTest, LightsShowOnOrOffLampsWhereBound) {
  Room.set(gvRoomLight0, 1);
  Room.set(gvRoomLight1, 0);
  Room.set(gvRoomLight3, 5);
  const QImage work = compose();
  EXPECT_EQ(rgb(work, 13, 74), Synth::light);
  EXPECT_EQ(rgb(work, 48, 110), Synth::light);
  EXPECT_EQ(rgb(work, 13, 114), Synth::lightOff);
  EXPECT_EQ(rgb(work, 30, 170), Synth::Field) << "light 2 is unbound";
  EXPECT_EQ(rgb(work, 13, 194), Synth::light);
  EXPECT_EQ(rgb(work, 49, 194), Synth::Field);
}

// Each case binds some variables and lists which of the five icons must show; every other icon's
// pixel must stay the field colour.
TEST_F(PanelTest, IconsFollowTheirFlags) {
  struct TestCase {
    std::vector<std::pair<int, int32_t>> Bound;
    std::vector<QRgb> Shown;
  };
  const std::vector<TestCase> cases = {
      {{{gvRoomPresence, 1}}, {Synth::presence}},
      {{{gvRoomPresence, 0}}, {}},
      {{{gvFcValve, 1}}, {Synth::valveOpen}},
      {{{gvFcValve, 0}}, {Synth::valveClose}},
      {{{gvBioEnable, 1}}, {Synth::bioOffset}},
      {{{gvBioEnable, 0}, {gvBioOffset, 15}}, {}},
      {{{gvFcMax, 1}}, {}},  // the max icon needs its timer
      {{{gvFcMax, 1}, {gvFcMaxTimerPt, 0}, {gvFcMaxTimerEt, 0}}, {Synth::fanMax}},
      {{{gvFcMax, 0}, {gvFcMaxTimerPt, 0}, {gvFcMaxTimerEt, 0}}, {}},
  };
  const QRgb icons[] = {Synth::presence, Synth::valveOpen, Synth::valveClose, Synth::bioOffset, Synth::fanMax};
  for (const TestCase& c : cases) {
    BoundVars room;
    for (const auto& [position, value] : c.Bound) room.set(position, value);
    QImage work;
    composePanel(work, room.vars, Images);
    for (const QRgb icon : icons) {
      const bool shown = std::find(c.Shown.begin(), c.Shown.end(), icon) != c.Shown.end();
      const QPoint at = Synth::panelSpot(icon);
      EXPECT_EQ(rgb(work, at.x(), at.y()), shown ? icon : Synth::Field) << c.Bound.front().first;
    }
  }
}

// Binding the offset alone draws nothing; the offset text appears in its area only once
// gvBioEnable is bound to 1.
TEST_F(PanelTest, BioOffsetValueNeedsBioEnable) {
  Room.set(gvBioOffset, 15);
  EXPECT_EQ(compose(), bareLegend(Images));
  Room.set(gvBioEnable, 1);
  EXPECT_GT(whiteCount(compose(), QRect(320, 21, 80, 30)), 0);
}

// Each reading, bound alone, puts all its white pixels inside its box, apart from the thermometer
// column for the room temperature, and writes more than 20 of them.
TEST_F(PanelTest, EveryReadingWritesWhereItBelongs) {
  // {position, a box its text falls into}
  const std::vector<std::pair<int, QRect>> cases = {
      {gvRoomTemperature, QRect(250, 73, 100, 40)}, {gvRoomSetpoint, QRect(250, 13, 100, 40)},
      {gvHvacWaterTemperature, QRect(40, 13, 100, 40)}, {gvOutdoorTemperature, QRect(110, 13, 100, 40)},
      {gvOutdoorHumidity, QRect(180, 13, 100, 40)}, {gvOutdoorLightness, QRect(100, 73, 100, 40)}};
  for (const auto& [position, box] : cases) {
    BoundVars room;
    room.set(position, 215);
    QImage work;
    composePanel(work, room.vars, Images);
    // The thermometer's column is not text.
    const int column = position == gvRoomTemperature ? whiteCount(work, QRect(364, 79, 8, 171)) : 0;
    EXPECT_EQ(whiteCount(work, box) + column, whiteCount(work, work.rect())) << position;
    EXPECT_GT(whiteCount(work, box), 20) << position;
  }
}

// A speed of 2.5 rounds to 2, so the middle cell is filled and the top cell stays empty.
TEST_F(PanelTest, RealValuesAreRoundedHalfToEven) {
  Room.set(gvFcSpeed, 2.5);
  const QImage work = compose();
  EXPECT_EQ(rgb(work, 288, 197), Synth::fill);
  EXPECT_EQ(rgb(work, 288, 177), Synth::Field);
}

}  // namespace

namespace {

// --- the real art ---

TEST_F(PanelTest, RealArtLoadsWithTheSizesThePanelIsLaidOutFor) {
  // Loads the art from the application's resources instead of the synthetic images.
  PanelImages art;
  loadPanelImages(art);
  const std::vector<std::pair<const QImage*, QSize>> cases = {
      {&art.background, {403, 297}}, {&art.off, {403, 297}},   {&art.light, {36, 37}},
      {&art.lightOff, {36, 37}},     {&art.fill, {20, 20}},    {&art.mark, {20, 20}}};
  for (const auto& [image, size] : cases) {
    EXPECT_EQ(image->size(), size);
  }
  // The full-size overlays are kept cropped, placed by their offset inside the 388 x 278 layer.
  for (const QImage* layer : {&art.noVars, &art.presence, &art.bioOffset, &art.fanCool, &art.fanHeat, &art.fanOff,
                              &art.fanMax, &art.valveOpen, &art.valveClose}) {
    ASSERT_FALSE(layer->isNull());
    EXPECT_TRUE(QRect(0, 0, 388, 278).contains(QRect(layer->offset(), layer->size())));
    EXPECT_LT(layer->width() * layer->height(), 388 * 278);
  }
  // The default theme's field colour equals Synth::Field, so the synthetic art matches the real
  // background.
  EXPECT_EQ(art.background.pixel(200, 150) | 0xFF000000u, qRgb(19, 46, 165));
  freePanelImages(art);
  // freePanelImages leaves the images null.
  EXPECT_TRUE(art.noVars.isNull());
}

TEST_F(PanelTest, CroppedOverlaysComposeTheSamePanelAsTheFullLayers) {
  PanelImages cropped;
  loadPanelImages(cropped);
  // Starts as a copy of the cropped set and then swaps six overlays for the uncropped layers from
  // the resources.
  PanelImages full = cropped;
  auto resource = [](const char* name) {
    return QImage(QStringLiteral(":/panel/%1.png").arg(QLatin1String(name)))
        .convertToFormat(QImage::Format_ARGB32_Premultiplied);
  };
  full.noVars = resource("NOVARS");
  full.presence = resource("PRESENCE");
  full.bioOffset = resource("BIOOFFSET");
  full.fanHeat = resource("FANHEAT");
  full.fanMax = resource("FANMAX");
  full.valveOpen = resource("VALVEOPEN");
  Room.set(gvRoomPresence, 1);
  Room.set(gvBioEnable, 1);
  Room.set(gvHvacMode, 1);
  Room.set(gvFcMax, 1);
  Room.set(gvFcMaxTimerPt, 600);
  Room.set(gvFcMaxTimerEt, 60);
  Room.set(gvFcValve, 1);
  QImage a, b;
  composePanel(a, Room.vars, cropped);
  composePanel(b, Room.vars, full);
  EXPECT_EQ(a, b);
}

// Theme 0 is the default, and out-of-range themes such as 7 and −1 fall back to it. Themes 1 to 3
// change the field but keep the edge pixel at x 1 unchanged.
TEST_F(PanelTest, ThemesChangeTheFieldAndKeepTheEdge) {
  const QImage blue = loadPanelBackground(0);
  EXPECT_EQ(loadPanelBackground(7), blue);
  EXPECT_EQ(loadPanelBackground(-1), blue);
  const std::vector<std::pair<int, QRgb>> fields = {
      {1, qRgb(0, 0, 0)}, {2, qRgb(14, 118, 12)}, {3, qRgb(100, 98, 56)}};
  for (const auto& [theme, field] : fields) {
    const QImage background = loadPanelBackground(theme);
    EXPECT_EQ(background.pixel(200, 150) | 0xFF000000u, field) << theme;
    EXPECT_EQ(background.pixel(1, 150), blue.pixel(1, 150)) << theme;
  }
  EXPECT_NE(loadPanelBackground(4).pixel(200, 150), blue.pixel(200, 150));
}

// The legend lies on whatever background the panel has now: after a change of
// theme, after a change back, and at another resolution.
TEST_F(PanelTest, EachCompositionShowsTheLegendOnTheCurrentBackground) {
  // The second argument is the device pixel ratio of the art.
  PanelImages real;
  loadPanelImages(real, 1);
  PanelImages doubled;
  loadPanelImages(doubled, 2);
  // Switching from 1 to 2 and back to 1 checks that a composition picks up the new background each
  // time rather than one it used before.
  for (const int theme : {1, 2, 1, 0}) {
    real.background = loadPanelBackground(theme, 1);
    doubled.background = loadPanelBackground(theme, 2);
    // The 1x set is composed again after the 2x one, so a mix-up between the two ratios shows.
    for (const PanelImages* images : {&real, &doubled, &real}) {
      QImage work;
      composePanel(work, Room.vars, *images);
      QImage expected = images->background.convertToFormat(QImage::Format_ARGB32_Premultiplied);
      QPainter canvas(&expected);
      // The offset is in device pixels, so dividing by the ratio gives the legend's logical
      // position inside the layer.
      canvas.drawImage(QPointF(9, 13) + QPointF(images->noVars.offset()) / images->noVars.devicePixelRatio(),
                       images->noVars);
      canvas.end();
      EXPECT_EQ(work, expected) << "theme " << theme << " at " << images->background.devicePixelRatio();
    }
  }
}

// Temperature 400 clamps to top row 79, so every odd row from 79 to 249 is filled.
TEST_F(PanelTest, RealArtThermometerColumnStaysInsideTheTube) {
  PanelImages art;
  loadPanelImages(art);
  Room.set(gvRoomTemperature, 400);
  QImage work;
  composePanel(work, Room.vars, art);
  QImage legend;
  composePanel(legend, BoundVars().vars, art);
  // The column only whitens tube pixels that the bare legend leaves dark.
  for (int y = 79; y <= 249; y += 2) {
    for (int x = 364; x <= 371; ++x) {
      EXPECT_TRUE(isWhite(work, x, y));
      EXPECT_FALSE(isWhite(legend, x, y)) << x << "," << y;
    }
  }
}

// The panel is 403 × 297 logical pixels, so at 1.5x that is 604.5 × 445.5, rounded up to 605 ×
// 446, and at 2x it is 806 × 594.
TEST_F(PanelTest, CroppedOverlaysAt1_5xAnd2xComposeTheSamePanelAsTheFullLayers) {
  Room.set(gvRoomPresence, 1);
  Room.set(gvHvacMode, 1);
  Room.set(gvFcValve, 1);
  for (const auto& [ratio, suffix, size] :
       {std::tuple{1.5, "@1.5x", QSize(605, 446)}, std::tuple{2.0, "@2x", QSize(806, 594)}}) {
    PanelImages cropped;
    loadPanelImages(cropped, ratio);
    PanelImages full = cropped;
    // The ratio is set before the conversion so that the full layers are placed in logical pixels
    // just like the cropped ones.
    auto resource = [ratio, suffix](const char* name) {
      QImage image(QStringLiteral(":/panel/%1%2.png").arg(QLatin1String(name), QLatin1String(suffix)));
      image.setDevicePixelRatio(ratio);
      return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    };
    full.noVars = resource("NOVARS");
    full.presence = resource("PRESENCE");
    full.fanHeat = resource("FANHEAT");
    full.valveOpen = resource("VALVEOPEN");
    QImage a, b;
    composePanel(a, Room.vars, cropped);
    composePanel(b, Room.vars, full);
    // A wrong size stops the case before the pixel comparison.
    ASSERT_EQ(a.size(), size) << ratio;
    EXPECT_EQ(a, b) << ratio;
  }
}

// The bounding box, in logical pixels, of the mostly white pixels (white text over
// the blue field) of an area given in logical pixels.
QRect BrightBox(const QImage& image, const QRect& area) {
  const qreal ratio = image.devicePixelRatio();
  QRect box;
  for (int y = int(area.top() * ratio); y < int((area.bottom() + 1) * ratio); ++y)
    for (int x = int(area.left() * ratio); x < int((area.right() + 1) * ratio); ++x)
      if (qRed(image.pixel(x, y)) > 128) box |= QRect(int(x / ratio), int(y / ratio), 1, 1);
  return box;
}

// At 2x each filled row must cover exactly two device rows, and texts must keep their 1x place
// within a pixel.
TEST_F(PanelTest, At2xRowsFallOnDoubledPixelsAndTextsAreDrawnAtFullResolutionInTheSamePlaces) {
  PanelImages single, doubled;
  loadPanelImages(single, 1);
  loadPanelImages(doubled, 2);
  Room.set(gvRoomTemperature, 215);
  Room.set(gvRoomSetpoint, 220);
  Room.set(gvDaymin, 615);
  Room.set(gvRoomPresenceTimerPt, 600);
  Room.set(gvRoomPresenceTimerEt, 150);
  QImage one, two;
  composePanel(one, Room.vars, single);
  composePanel(two, Room.vars, doubled);
  ASSERT_EQ(two.size(), QSize(806, 594));
  EXPECT_EQ(two.devicePixelRatio(), 2);

  // The thermometer's odd rows from 169 and the presence bar's even rows from 116,
  // each exactly two device rows, nothing between them.
  const auto rowAt2x = [&two](int x, int y) {
    int white = 0;
    for (const int dy : {0, 1})
      for (const int dx : {0, 1}) white += isWhite(two, 2 * x + dx, 2 * y + dy) ? 1 : 0;
    return white;
  };
  // Temperature 215 gives a top row of 249 − 81 = 168, so the column starts at odd row 169.
  for (int y = 169; y <= 249; ++y)
    for (int x = 364; x <= 371; ++x) ASSERT_EQ(rowAt2x(x, y), y % 2 ? 4 : 0) << x << "," << y;
  // Preset 600 with 150 elapsed fills the even rows 116 to 224, and row 225 must stay empty.
  for (int y = 116; y <= 225; ++y)
    for (int x = 64; x <= 73; ++x) ASSERT_EQ(rowAt2x(x, y), y % 2 ? 0 : 4) << x << "," << y;

  // Texts: where 1x draws them, within a pixel, but with detail inside the
  // 2 x 2 blocks that a stretched 1x panel could not have.
  const QRect readings[] = {QRect(240, 73, 110, 40), QRect(240, 13, 110, 40), QRect(120, 230, 90, 20)};
  for (const QRect& area : readings) {
    const QRect a = BrightBox(one, area), b = BrightBox(two, area);
    ASSERT_FALSE(a.isEmpty());
    EXPECT_LE(std::abs(a.left() - b.left()), 1) << area.x() << "," << area.y();
    EXPECT_LE(std::abs(a.right() - b.right()), 1) << area.x() << "," << area.y();
    EXPECT_LE(std::abs(a.top() - b.top()), 1) << area.x() << "," << area.y();
    EXPECT_LE(std::abs(a.bottom() - b.bottom()), 1) << area.x() << "," << area.y();
    // Counts the logical pixels whose four device pixels differ. A 1x panel stretched to 2x would
    // give none, so more than 20 shows the text was drawn at 2x.
    int split = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
      for (int x = area.left(); x <= area.right(); ++x) {
        const QRgb c = two.pixel(2 * x, 2 * y);
        split += two.pixel(2 * x + 1, 2 * y) != c || two.pixel(2 * x, 2 * y + 1) != c ||
                 two.pixel(2 * x + 1, 2 * y + 1) != c;
      }
    EXPECT_GT(split, 20) << area.x() << "," << area.y();
  }
}

}  // namespace
