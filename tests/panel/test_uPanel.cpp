/*
 * Checks the panel composer end to end on a synthetic image set. Pure helpers (font scaling,
 * number and timer formats, the day scale and the timer bar) are checked by value. Text layouts
 * are checked through font metrics on a given device, and ComposePanel through the pixels it
 * leaves. A fixture binds variables in a TBoundVars and composes them over Synth::Images(), and
 * BareLegend gives the image expected when no variable is drawn. The last cases load the real art
 * to check its sizes, cropping, themes and the thermometer's fit.
 */
#include "uPanel.h"

#include <QFontMetrics>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>
#include <vector>

#include "PanelTestSupport.h"

namespace {

// The fixture's Room starts with nothing bound and Images with the synthetic set, so each case
// binds only what it checks. Loops over several cases build their own TBoundVars to keep them
// apart.
class PanelTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { EnsureGuiApplication(); }

  // Composes into an empty image, so ComposePanel must size and fill it itself.
  QImage Compose() {
    QImage work;
    ComposePanel(work, Room.Vars, Images);
    return work;
  }

  TBoundVars Room;
  TPanelImages Images = Synth::Images();
};

// The panel as it must look with nothing drawn but the legend.
QImage BareLegend(const TPanelImages& images) {
  QImage expected = images.Background.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  QPainter canvas(&expected);
  canvas.drawImage(QPoint(9, 13), images.NoVars);
  return expected;
}

// --- plain formats and positions ---

TEST(ScaleFontTest, KeepsThePixelSizeWhateverTheResolution) {
  // New size = size * 96 / ppi, rounded. For example, 12 pt at 72 ppi gives 16, and 10 pt at 192
  // ppi gives 5.
  const std::vector<std::tuple<int, int, int>> cases = {
      {15, 96, 15}, {15, 120, 12}, {12, 72, 16}, {22, 144, 15}, {10, 192, 5}};
  for (const auto& [size, ppi, expected] : cases) {
    QFont font(QStringLiteral("Arial"));
    font.setPointSize(size);
    ScaleFont(font, ppi);
    EXPECT_EQ(font.pointSize(), expected) << size << " pt at " << ppi << " ppi";
  }
}

// Only the integer part carries the sign, even at zero, as in -5 giving "-0." and "5"; the tenth
// is always an unsigned digit.
TEST(FormatTenthsTest, SplitsIntoIntegerPartAndTenth) {
  const std::vector<std::tuple<int32_t, const char*, const char*>> cases = {
      {215, "21.", "5"}, {-35, "-3.", "5"}, {-5, "-0.", "5"}, {0, "0.", "0"},
      {-215, "-21.", "5"}, {10, "1.", "0"}, {-10, "-1.", "0"}, {9, "0.", "9"}};
  for (const auto& [v, p, s] : cases) {
    const TTenthsText text = FormatTenths(v);
    EXPECT_EQ(text.P.toStdString(), p) << v;
    EXPECT_EQ(text.S.toStdString(), s) << v;
  }
}

// Remaining time is preset minus elapsed, clamped at zero. 65 s gives "1:05" with padded seconds,
// and the extreme case, 4294967295 s, needs arithmetic wider than 32 bits.
TEST(FormatRemainingTest, ShowsMinutesAndSecondsLeft) {
  const std::vector<std::tuple<int32_t, int32_t, const char*, const char*>> cases = {
      {600, 150, "7:30", "7:"},   {600, 600, "0:00", "0:"},   {3600, 0, "60:00", "60:"},
      {600, -60, "11:00", "11:"}, {65, 0, "1:05", "1:"},
      // Past the preset: nothing left, whatever the overrun.
      {600, 630, "0:00", "0:"},   {600, 700, "0:00", "0:"},
      {2147483647, -2147483647 - 1, "71582788:15", "71582788:"}};
  for (const auto& [pt, et, text, prefix] : cases) {
    const TRemainingText remaining = FormatRemaining(pt, et);
    EXPECT_EQ(remaining.Text.toStdString(), text) << pt << " " << et;
    EXPECT_EQ(remaining.Prefix.toStdString(), prefix) << pt << " " << et;
  }
}

// The day maps onto x 59 to 349, with noon at the midpoint 204. 1440 wraps back to 59 like
// midnight, while 1439 sits at the far end.
TEST(TimelineXTest, MapsTheDayOntoTheScale) {
  const std::vector<std::pair<int32_t, int>> cases = {
      {0, 59}, {720, 204}, {1440, 59}, {1439, 349}, {360, 131}, {1320, 325}};
  for (const auto& [minutes, x] : cases) {
    EXPECT_EQ(TimelineX(minutes), x) << minutes;
  }
}

// The bar spans y 78 to 226, which is 148 pixels, and its top drops in proportion to elapsed over
// preset. For example, 150 of 600 is a quarter, 37 pixels, giving 115. Elapsed below zero clamps
// to 78 and past the preset to 226, and (1, INT32_MIN) must clamp without overflow.
TEST(TimerBarTopTest, ShrinksFromTheTopAsTimeElapses) {
  const std::vector<std::tuple<int32_t, int32_t, int>> cases = {
      {600, 150, 115}, {600, 0, 78},         {600, 600, 226},
      {600, -50, 78},  {600, 2000000000, 226}, {1, -2147483647 - 1, 78}};
  for (const auto& [pt, et, top] : cases) {
    EXPECT_EQ(TimerBarTop(pt, et), top) << pt << " " << et;
  }
}

// --- text placement ---

TEST_F(PanelTest, ReadingEndsItsBigPartAtXEndAndStartsTheSmallPartThere) {
  // Both parts are measured with QFontMetrics on the same device the layout received, so the
  // checks hold only if the layout measured there too.
  QImage device(403, 297, QImage::Format_ARGB32_Premultiplied);
  const auto [big, small] = ReadingLayout(QStringLiteral("21."), QStringLiteral("5"), true, 319, 73, &device);
  const QFontMetrics bigMetrics(big.Font, &device);
  const QFontMetrics smallMetrics(small.Font, &device);
  EXPECT_EQ(big.Text, QStringLiteral("21."));
  EXPECT_EQ(big.TopLeft.x() + bigMetrics.horizontalAdvance(big.Text), 319);
  EXPECT_EQ(big.TopLeft.y(), 73);
  EXPECT_EQ(small.TopLeft.x(), 319);
  EXPECT_TRUE(big.Font.bold());
  EXPECT_TRUE(small.Font.bold());
  // The smaller part is lowered so that both end on nearly the same line.
  EXPECT_GT(small.TopLeft.y(), 73);
  EXPECT_EQ(small.TopLeft.y() + smallMetrics.height() + 2, 73 + bigMetrics.height());
  EXPECT_GT(bigMetrics.height(), smallMetrics.height());
}

// With bold off, only the small part is regular, and the percent sign starts right at the x end,
// 241.
TEST_F(PanelTest, PercentReadingsUseARegularSmallPart) {
  QImage device(403, 297, QImage::Format_ARGB32_Premultiplied);
  const auto [big, small] = ReadingLayout(QStringLiteral("45"), QStringLiteral("%"), false, 241, 13, &device);
  EXPECT_TRUE(big.Font.bold());
  EXPECT_FALSE(small.Font.bold());
  EXPECT_EQ(small.TopLeft.x(), 241);
}

// For colon ends 71 and 239, presets 600, 6000 and 60000 leave 450, 5850 and 59850 s, that is
// "7:30", "97:30" and "997:30". The prefix's advance must end at colonEnd, so each text starts
// left of the one before, and every text sits at y 231.
TEST_F(PanelTest, TimerTextKeepsItsColonInPlace) {
  QImage device(403, 297, QImage::Format_ARGB32_Premultiplied);
  for (const int colonEnd : {71, 239}) {
    int previousLeft = 1000;
    for (const int32_t pt : {600, 6000, 60000}) {
      const TPanelText text = RemainingTextLayout(pt, 150, colonEnd, &device);
      const QFontMetrics metrics(text.Font, &device);
      const QString prefix = FormatRemaining(pt, 150).Prefix;
      EXPECT_EQ(text.TopLeft.x() + metrics.horizontalAdvance(prefix), colonEnd) << pt;
      EXPECT_EQ(text.TopLeft.y(), 231);
      EXPECT_LT(text.TopLeft.x(), previousLeft) << "more digits start further left";
      previousLeft = text.TopLeft.x();
    }
  }
  EXPECT_EQ(RemainingTextLayout(600, 150, 71, &device).Text, QStringLiteral("7:30"));
}

// The hour digits and colon, built as daymin / 60 followed by ':', must end at 167 for both one-
// and two-digit hours; for example, 545 gives 9 and "9:05".
TEST_F(PanelTest, ClockTextPlacesTheColonAfterX167) {
  QImage device(403, 297, QImage::Format_ARGB32_Premultiplied);
  const std::vector<std::pair<int32_t, const char*>> cases = {
      {0, "0:00"}, {545, "9:05"}, {1439, "23:59"}, {1440, "24:00"}};
  for (const auto& [daymin, expected] : cases) {
    const TPanelText text = ClockTextLayout(daymin, &device);
    const QFontMetrics metrics(text.Font, &device);
    EXPECT_EQ(text.Text.toStdString(), expected);
    EXPECT_EQ(text.TopLeft.x() + metrics.horizontalAdvance(QString::number(daymin / 60) + ':'), 167);
    EXPECT_EQ(text.TopLeft.y(), 231);
  }
}

// A positive offset gains a "+" and zero gets no sign. The big part ends at 371 and the small one
// starts at (371, 21).
TEST_F(PanelTest, BioOffsetShowsItsSignAroundX371) {
  QImage device(403, 297, QImage::Format_ARGB32_Premultiplied);
  const std::vector<std::tuple<int32_t, const char*, const char*>> cases = {
      {15, "+1.", "5"}, {-5, "-0.", "5"}, {0, "0.", "0"}, {-25, "-2.", "5"}};
  for (const auto& [v, p, s] : cases) {
    const auto [pText, sText] = BioOffsetLayout(v, &device);
    const QFontMetrics metrics(pText.Font, &device);
    EXPECT_EQ(pText.Text.toStdString(), p) << v;
    EXPECT_EQ(sText.Text.toStdString(), s) << v;
    EXPECT_EQ(pText.TopLeft.x() + metrics.horizontalAdvance(pText.Text), 371);
    EXPECT_EQ(sText.TopLeft, QPoint(371, 21));
    EXPECT_EQ(pText.TopLeft.y(), 21);
  }
}

// --- the whole panel, on its pixels ---

TEST_F(PanelTest, NothingBoundShowsOnlyTheLegend) {
  // With no variable bound, only the background and the NoVars overlay appear.
  EXPECT_EQ(Compose(), BareLegend(Images));
}

// The column rises one pixel per tenth from row 249 at 134, so 200 tops at 249 - 66 = 183. A value
// of 303 would top at 80, but only odd rows are drawn, so its first row is 81. Below 134 there is
// no column, above 304 it stops at 79, and INT32_MIN and INT32_MAX must not overflow.
TEST_F(PanelTest, ThermometerColumnFillsOddRowsUpFromTheBulb) {
  // {temperature, top row of the column, or 0 for none}
  const std::vector<std::pair<int32_t, int>> cases = {
      {133, 0}, {134, 249}, {135, 249}, {200, 183}, {303, 81}, {304, 79}, {400, 79}, {INT32_MIN, 0}, {INT32_MAX, 79}};
  for (const auto& [t, top] : cases) {
    TBoundVars room;
    room.Set(gvRoomTemperature, t);
    QImage work;
    ComposePanel(work, room.Vars, Images);
    for (int y = 70; y <= 255; ++y) {
      const bool row = top != 0 && y >= top && y <= 249 && y % 2 == 1;
      EXPECT_EQ(WhiteCount(work, QRect(364, y, 8, 1)), row ? 8 : 0) << "t " << t << " y " << y;
    }
    // Columns 363 and 372 stay dark, so the column is exactly eight pixels wide.
    EXPECT_EQ(WhiteCount(work, QRect(363, 70, 1, 186)), 0) << t;
    EXPECT_EQ(WhiteCount(work, QRect(372, 70, 1, 186)), 0) << t;
  }
}

// Runs each timer case for the presence timer, whose bar starts at x 64, and for the fan-max
// timer, whose bar starts at x 231.
class TimerBarTest : public PanelTest, public ::testing::WithParamInterface<std::tuple<int, int, int>> {};

// Parameters: preset position, elapsed position, left column of the bar.
INSTANTIATE_TEST_SUITE_P(PresenceAndFanMax, TimerBarTest,
                         ::testing::Values(std::make_tuple(int(gvRoomPresenceTimerPt), int(gvRoomPresenceTimerEt), 64),
                                           std::make_tuple(int(gvFcMaxTimerPt), int(gvFcMaxTimerEt), 231)));

// Preset 600 and elapsed 150 give a top of 115. Since the bar is drawn on even rows only, its
// first row is 116 and its last is 224, just above the bottom at 226.
TEST_P(TimerBarTest, QuarterElapsedLeavesEvenRows116To224) {
  const auto [ptPos, etPos, left] = GetParam();
  Room.Set(ptPos, 600);
  Room.Set(etPos, 150);
  const QImage work = Compose();
  for (int y = 76; y <= 228; ++y) {
    const bool row = y >= 116 && y <= 224 && y % 2 == 0;
    EXPECT_EQ(WhiteCount(work, QRect(left, y, 10, 1)), row ? 10 : 0) << "y " << y;
  }
  // The columns just left and right of the bar stay dark, so it is exactly ten pixels wide.
  EXPECT_EQ(WhiteCount(work, QRect(left - 1, 76, 1, 153)), 0);
  EXPECT_EQ(WhiteCount(work, QRect(left + 10, 76, 1, 153)), 0);
  // The remaining time is written below the bar.
  EXPECT_GT(WhiteCount(work, QRect(left - 40, 231, 80, 25)), 0);
}

// With nothing elapsed the bar starts at 78, and the even rows 78 to 224 make 74 rows of 10
// pixels.
TEST_P(TimerBarTest, NothingElapsedGivesTheFullBar) {
  const auto [ptPos, etPos, left] = GetParam();
  Room.Set(ptPos, 600);
  Room.Set(etPos, 0);
  const QImage work = Compose();
  EXPECT_EQ(WhiteCount(work, QRect(left, 78, 10, 148)), 74 * 10);
}

// A used-up timer keeps its text, "0:00", under an empty bar.
TEST_P(TimerBarTest, ElapsedPresetLeavesTheBarEmptyButShowsTheTime) {
  const auto [ptPos, etPos, left] = GetParam();
  Room.Set(ptPos, 600);
  Room.Set(etPos, 600);
  const QImage work = Compose();
  EXPECT_EQ(WhiteCount(work, QRect(left, 76, 10, 153)), 0);
  EXPECT_GT(WhiteCount(work, QRect(left - 40, 231, 80, 25)), 0);
}

// A zero preset hides the timer entirely, bar and text, leaving the bare legend.
TEST_P(TimerBarTest, ZeroPresetDrawsNeitherBarNorText) {
  const auto [ptPos, etPos, left] = GetParam();
  Room.Set(ptPos, 0);
  Room.Set(etPos, 0);
  EXPECT_EQ(Compose(), BareLegend(Images));
}

// Row 272 - i holds 2i + 1 white pixels starting at x - i - 1, so the tip is the pixel x - 1 in
// row 272. Row 262 repeats the 19-pixel width, and rows 261 and 273 stay dark.
TEST_F(PanelTest, TimelineMarkerIsATriangleWithItsTipLeftOfX) {
  // {daymin, x}: midnight and 24:00 both sit at the scale's start.
  for (const auto& [daymin, x] : std::vector<std::pair<int32_t, int>>{{0, 59}, {720, 204}, {1440, 59}}) {
    TBoundVars room;
    room.Set(gvDaymin, daymin);
    room.Set(gvRoomTemperature, 200);  // leaves a one-pixel pen for the marker
    QImage work;
    ComposePanel(work, room.Vars, Images);
    for (int i = 0; i <= 9; ++i) {
      const int y = 272 - i;
      EXPECT_EQ(WhiteCount(work, QRect(x - i - 1, y, 2 * i + 1, 1)), 2 * i + 1) << daymin << " row " << y;
      EXPECT_FALSE(IsWhite(work, x - i - 2, y)) << daymin << " row " << y;
      EXPECT_FALSE(IsWhite(work, x + i, y)) << daymin << " row " << y;
    }
    EXPECT_EQ(WhiteCount(work, QRect(x - 10, 262, 19, 1)), 19);
    EXPECT_EQ(WhiteCount(work, QRect(x - 12, 261, 24, 1)), 0);
    EXPECT_EQ(WhiteCount(work, QRect(x - 12, 273, 24, 1)), 0);
  }
}

// A day on either side of 0..1440 drops the clock, its digital time and the marker, leaving the
// bare legend.
TEST_F(PanelTest, DayOutsideTheClockRangeDrawsNoClockAndNoMarker) {
  for (const int32_t daymin : {-1, 1441}) {
    TBoundVars room;
    room.Set(gvDaymin, daymin);
    QImage work;
    ComposePanel(work, room.Vars, Images);
    EXPECT_EQ(work, BareLegend(Images)) << daymin;
  }
}

TEST_F(PanelTest, WorkingHourStrokesCoverTheirRangeOnOddColumns) {
  struct TCase {
    int32_t Begin, End;
    std::vector<std::pair<int, int>> Ranges;  // covered x ranges
  };
  const std::vector<TCase> cases = {
      {480, 1020, {{156, 264}}},
      {1320, 360, {{325, 349}, {59, 131}}},  // across midnight
      {600, 600, {{59, 349}}},               // round the clock
      {1441, 600, {}},
      {600, -1, {}},
  };
  for (const TCase& c : cases) {
    TBoundVars room;
    room.Set(gvDaymin, -1);  // no marker, but the scale is drawn
    room.Set(gvWorkBeg, c.Begin);
    room.Set(gvWorkEnd, c.End);
    QImage work;
    ComposePanel(work, room.Vars, Images);
    for (int x = 50; x <= 360; ++x) {
      bool covered = false;
      for (const auto& [from, to] : c.Ranges) {
        covered = covered || (x >= from && x <= to && x % 2 == 1);
      }
      EXPECT_EQ(WhiteCount(work, QRect(x, 264, 1, 7)), covered ? 7 : 0) << c.Begin << "-" << c.End << " x " << x;
      // Rows 263 and 271 bound the strokes at every x.
      EXPECT_FALSE(IsWhite(work, x, 263));
      EXPECT_FALSE(IsWhite(work, x, 271));
    }
  }
}

// The strokes need the day variable bound; without it the legend is unchanged.
TEST_F(PanelTest, WorkingHoursNeedTheDayVariable) {
  Room.Set(gvWorkBeg, 480);
  Room.Set(gvWorkEnd, 1020);
  EXPECT_EQ(Compose(), BareLegend(Images));
}

// At 180 the hour hand lies along row 189, right of the centre, and the minute hand along column
// 163 above it. The digital time fills the box below.
TEST_F(PanelTest, ClockAtThreeHasTheHourHandRightAndTheMinuteHandUp) {
  Room.Set(gvDaymin, 180);
  const QImage work = Compose();
  for (int x = 169; x <= 182; ++x) EXPECT_TRUE(IsWhite(work, x, 189)) << x;
  for (int y = 160; y <= 183; ++y) EXPECT_TRUE(IsWhite(work, 163, y)) << y;
  EXPECT_EQ(WhiteCount(work, QRect(130, 186, 28, 7)), 0) << "nothing left of the centre";
  EXPECT_EQ(WhiteCount(work, QRect(160, 195, 7, 30)), 0) << "nothing below the centre";
  EXPECT_GT(WhiteCount(work, QRect(130, 231, 80, 25)), 0) << "digital time";
}

// 1440 is drawn as a full turn: both hands point up column 163, with nothing to either side or
// below.
TEST_F(PanelTest, ClockAtTwentyFourHasBothHandsUp) {
  Room.Set(gvDaymin, 1440);
  const QImage work = Compose();
  for (int y = 160; y <= 183; ++y) EXPECT_TRUE(IsWhite(work, 163, y)) << y;
  EXPECT_EQ(WhiteCount(work, QRect(168, 180, 30, 20)), 0) << "nothing right of the centre";
  EXPECT_EQ(WhiteCount(work, QRect(130, 180, 28, 20)), 0) << "nothing left of the centre";
  EXPECT_EQ(WhiteCount(work, QRect(160, 195, 7, 30)), 0) << "nothing below the centre";
}

// None of the drawers restores the shared painter's pen, so a caller drawing after them inherits
// the width left by the last one that ran.
TEST_F(PanelTest, PenWidthCarriesFromOneDrawerToTheNext) {
  QImage work(403, 297, QImage::Format_ARGB32_Premultiplied);
  QPainter canvas(&work);
  PreparePanelCanvas(canvas);
  Room.Set(gvDaymin, 180);
  DrawClock(canvas, Room.Vars);
  EXPECT_EQ(canvas.pen().width(), 2) << "the minute hand's pen stays";
  DrawReadings(canvas, Room.Vars);
  EXPECT_EQ(canvas.pen().width(), 2) << "no room temperature, no change";
  Room.Set(gvRoomTemperature, 215);
  DrawReadings(canvas, Room.Vars);
  EXPECT_LE(canvas.pen().width(), 1) << "the thermometer's pen";
}

// Cells lie at y 167, 187 and 207, 20 pixels apart. Speed n fills n cells from the bottom, capped
// at three, and limit n crosses out 3 - n cells from the top, so 0 marks all three and 3 or more
// marks none. Marks are drawn over fills: speed 3 with limit 1 shows two marks above one fill.
TEST_F(PanelTest, FanSpeedFillsFromTheBottomAndTheLimitCrossesOutFromTheTop) {
  // {speed or -99 unbound, limit or -99 unbound, cells top to bottom at y 167, 187, 207}
  const QRgb F = Synth::Fill, M = Synth::Mark, B = Synth::Field;
  const std::vector<std::tuple<int, int, std::vector<QRgb>>> cases = {
      {5, -99, {F, F, F}}, {-1, -99, {B, B, B}}, {1, -99, {B, B, F}}, {2, -99, {B, F, F}},
      {-99, 1, {M, M, B}}, {-99, 3, {B, B, B}}, {-99, 7, {B, B, B}}, {-99, 0, {M, M, M}},
      {3, 1, {M, M, F}},
  };
  for (const auto& [speed, limit, cells] : cases) {
    TBoundVars room;
    if (speed != -99) room.Set(gvFcSpeed, speed);
    if (limit != -99) room.Set(gvFcLimit, limit);
    QImage work;
    ComposePanel(work, room.Vars, Images);
    for (int i = 0; i < 3; ++i) {
      // Each cell is probed near its middle and at two opposite corners, so it must be covered
      // edge to edge.
      EXPECT_EQ(Rgb(work, 288, 177 + 20 * i), cells[i]) << speed << "/" << limit << " cell " << i;
      EXPECT_EQ(Rgb(work, 278, 167 + 20 * i), cells[i]);
      EXPECT_EQ(Rgb(work, 297, 186 + 20 * i), cells[i]);
    }
    // The pixel just right of the cells at x 298 and the one below them at y 227 stay field.
    EXPECT_EQ(Rgb(work, 298, 177), B);
    EXPECT_EQ(Rgb(work, 288, 227), B);
  }
}

// Modes 0 to 2 pick one of three fan icons; 3 and -1 pick none.
TEST_F(PanelTest, ModeSelectsOneOfThreeIcons) {
  const std::vector<std::pair<int32_t, QRgb>> cases = {
      {0, Synth::FanOff}, {1, Synth::FanHeat}, {2, Synth::FanCool}, {3, 0}, {-1, 0}};
  for (const auto& [mode, shown] : cases) {
    TBoundVars room;
    room.Set(gvHvacMode, mode);
    QImage work;
    ComposePanel(work, room.Vars, Images);
    for (const QRgb icon : {Synth::FanOff, Synth::FanHeat, Synth::FanCool}) {
      const QPoint at = Synth::PanelSpot(icon);
      EXPECT_EQ(Rgb(work, at.x(), at.y()), icon == shown ? icon : Synth::Field) << "mode " << mode;
    }
  }
}

// A zero or negative enable veils everything, including the thermometer at (368, 249); positive
// values and an unbound enable do not.
TEST_F(PanelTest, RoomOffIsVeiledOnlyWhenRoomEnableIsBoundAndZero) {
  const std::vector<std::pair<int32_t, bool>> cases = {{0, true}, {-3, true}, {1, false}, {2, false}};
  for (const auto& [enable, veiled] : cases) {
    TBoundVars room;
    room.Set(gvRoomEnable, enable);
    room.Set(gvRoomTemperature, 215);
    EXPECT_EQ(RoomIsOff(room.Vars), veiled) << enable;
    QImage work;
    ComposePanel(work, room.Vars, Images);
    EXPECT_EQ(Rgb(work, 0, 0), veiled ? Synth::Veil : Synth::Field) << enable;
    EXPECT_EQ(Rgb(work, 368, 249), veiled ? Synth::Veil : Synth::White) << enable;
  }
  EXPECT_FALSE(RoomIsOff(Room.Vars)) << "unbound counts as on";
  EXPECT_EQ(Compose(), BareLegend(Images));
}

// A nonzero value such as 5 counts as on, zero shows the off lamp, and an unbound light draws
// nothing.
TEST_F(PanelTest, LightsShowOnOrOffLampsWhereBound) {
  Room.Set(gvRoomLight0, 1);
  Room.Set(gvRoomLight1, 0);
  Room.Set(gvRoomLight3, 5);
  const QImage work = Compose();
  EXPECT_EQ(Rgb(work, 13, 74), Synth::Light);
  EXPECT_EQ(Rgb(work, 48, 110), Synth::Light);
  EXPECT_EQ(Rgb(work, 13, 114), Synth::LightOff);
  EXPECT_EQ(Rgb(work, 30, 170), Synth::Field) << "light 2 is unbound";
  EXPECT_EQ(Rgb(work, 13, 194), Synth::Light);
  EXPECT_EQ(Rgb(work, 49, 194), Synth::Field);
}

// The fan-max icon needs both timer variables bound besides its flag, and the valve shows a closed
// icon for 0 rather than none.
TEST_F(PanelTest, IconsFollowTheirFlags) {
  struct TCase {
    std::vector<std::pair<int, int32_t>> Bound;
    std::vector<QRgb> Shown;
  };
  const std::vector<TCase> cases = {
      {{{gvRoomPresence, 1}}, {Synth::Presence}},
      {{{gvRoomPresence, 0}}, {}},
      {{{gvFcValve, 1}}, {Synth::ValveOpen}},
      {{{gvFcValve, 0}}, {Synth::ValveClose}},
      {{{gvBioEnable, 1}}, {Synth::BioOffset}},
      {{{gvBioEnable, 0}, {gvBioOffset, 15}}, {}},
      {{{gvFcMax, 1}}, {}},  // the max icon needs its timer
      {{{gvFcMax, 1}, {gvFcMaxTimerPt, 0}, {gvFcMaxTimerEt, 0}}, {Synth::FanMax}},
      {{{gvFcMax, 0}, {gvFcMaxTimerPt, 0}, {gvFcMaxTimerEt, 0}}, {}},
  };
  const QRgb icons[] = {Synth::Presence, Synth::ValveOpen, Synth::ValveClose, Synth::BioOffset, Synth::FanMax};
  for (const TCase& c : cases) {
    TBoundVars room;
    for (const auto& [position, value] : c.Bound) room.Set(position, value);
    QImage work;
    ComposePanel(work, room.Vars, Images);
    for (const QRgb icon : icons) {
      const bool shown = std::find(c.Shown.begin(), c.Shown.end(), icon) != c.Shown.end();
      const QPoint at = Synth::PanelSpot(icon);
      EXPECT_EQ(Rgb(work, at.x(), at.y()), shown ? icon : Synth::Field) << c.Bound.front().first;
    }
  }
}

// The bio offset is written only when the bio flag is set, into the box from (320, 21).
TEST_F(PanelTest, BioOffsetValueNeedsBioEnable) {
  Room.Set(gvBioOffset, 15);
  EXPECT_EQ(Compose(), BareLegend(Images));
  Room.Set(gvBioEnable, 1);
  EXPECT_GT(WhiteCount(Compose(), QRect(320, 21, 80, 30)), 0);
}

// Every white pixel of the panel must fall in the reading's box, apart from the thermometer
// column, so a reading never writes anywhere else.
TEST_F(PanelTest, EveryReadingWritesWhereItBelongs) {
  // {position, a box its text falls into}
  const std::vector<std::pair<int, QRect>> cases = {
      {gvRoomTemperature, QRect(250, 73, 100, 40)}, {gvRoomSetpoint, QRect(250, 13, 100, 40)},
      {gvHvacWaterTemperature, QRect(40, 13, 100, 40)}, {gvOutdoorTemperature, QRect(110, 13, 100, 40)},
      {gvOutdoorHumidity, QRect(180, 13, 100, 40)}, {gvOutdoorLightness, QRect(100, 73, 100, 40)}};
  for (const auto& [position, box] : cases) {
    TBoundVars room;
    room.Set(position, 215);
    QImage work;
    ComposePanel(work, room.Vars, Images);
    // The thermometer's column is not text.
    const int column = position == gvRoomTemperature ? WhiteCount(work, QRect(364, 79, 8, 171)) : 0;
    EXPECT_EQ(WhiteCount(work, box) + column, WhiteCount(work, work.rect())) << position;
    EXPECT_GT(WhiteCount(work, box), 20) << position;
  }
}

// Under half to even, 2.5 rounds to 2, filling the middle cell at y 197 but not the top one at
// 177.
TEST_F(PanelTest, RealValuesAreRoundedHalfToEven) {
  Room.Set(gvFcSpeed, 2.5);
  const QImage work = Compose();
  EXPECT_EQ(Rgb(work, 288, 197), Synth::Fill);
  EXPECT_EQ(Rgb(work, 288, 177), Synth::Field);
}

}  // namespace

namespace {

// --- the real art ---

TEST_F(PanelTest, RealArtLoadsWithTheSizesThePanelIsLaidOutFor) {
  // Full-frame images must be 403 x 297, the panel's size, and the lamps and cells their fixed
  // sizes.
  TPanelImages art;
  LoadPanelImages(art);
  const std::vector<std::pair<const QImage*, QSize>> cases = {
      {&art.Background, {403, 297}}, {&art.Off, {403, 297}},   {&art.Light, {36, 37}},
      {&art.LightOff, {36, 37}},     {&art.Fill, {20, 20}},    {&art.Mark, {20, 20}}};
  for (const auto& [image, size] : cases) {
    EXPECT_EQ(image->size(), size);
  }
  // The full-size overlays are kept cropped, placed by their offset inside the 388 x 278 layer.
  for (const QImage* layer : {&art.NoVars, &art.Presence, &art.BioOffset, &art.FanCool, &art.FanHeat, &art.FanOff,
                              &art.FanMax, &art.ValveOpen, &art.ValveClose}) {
    ASSERT_FALSE(layer->isNull());
    // Each cropped overlay's offset and size must lie inside the 388 x 278 layer and cover less
    // than all of it.
    EXPECT_TRUE(QRect(0, 0, 388, 278).contains(QRect(layer->offset(), layer->size())));
    EXPECT_LT(layer->width() * layer->height(), 388 * 278);
  }
  EXPECT_EQ(art.Background.pixel(200, 150) | 0xFF000000u, qRgb(19, 46, 165));
  FreePanelImages(art);
  EXPECT_TRUE(art.NoVars.isNull());
}

// Six overlays are replaced by their full, uncropped resource layers, and composing the same bound
// variables with both sets must give identical pixels. Placing a cropped layer at its offset must
// therefore equal drawing the whole layer.
TEST_F(PanelTest, CroppedOverlaysComposeTheSamePanelAsTheFullLayers) {
  TPanelImages cropped;
  LoadPanelImages(cropped);
  // The copy starts with every image of the cropped set, so only the six replaced overlays differ.
  TPanelImages full = cropped;
  auto resource = [](const char* name) {
    return QImage(QStringLiteral(":/panel/%1.png").arg(QLatin1String(name)))
        .convertToFormat(QImage::Format_ARGB32_Premultiplied);
  };
  full.NoVars = resource("NOVARS");
  full.Presence = resource("PRESENCE");
  full.BioOffset = resource("BIOOFFSET");
  full.FanHeat = resource("FANHEAT");
  full.FanMax = resource("FANMAX");
  full.ValveOpen = resource("VALVEOPEN");
  Room.Set(gvRoomPresence, 1);
  Room.Set(gvBioEnable, 1);
  Room.Set(gvHvacMode, 1);
  Room.Set(gvFcMax, 1);
  Room.Set(gvFcMaxTimerPt, 600);
  // A running max timer, 60 of 600 seconds, is bound so that the fan-max icon shows.
  Room.Set(gvFcMaxTimerEt, 60);
  Room.Set(gvFcValve, 1);
  QImage a, b;
  ComposePanel(a, Room.Vars, cropped);
  ComposePanel(b, Room.Vars, full);
  EXPECT_EQ(a, b);
}

// Themes 0, 7 and -1 give the same background, so an unknown theme falls back to theme 0. Themes 1
// to 3 change the field colour at (200, 150) while the edge pixel at (1, 150) stays that of theme
// 0, and theme 4 also differs from theme 0 in the field.
TEST_F(PanelTest, ThemesChangeTheFieldAndKeepTheEdge) {
  const QImage blue = LoadPanelBackground(0);
  EXPECT_EQ(LoadPanelBackground(7), blue);
  EXPECT_EQ(LoadPanelBackground(-1), blue);
  const std::vector<std::pair<int, QRgb>> fields = {
      {1, qRgb(0, 0, 0)}, {2, qRgb(14, 118, 12)}, {3, qRgb(100, 98, 56)}};
  for (const auto& [theme, field] : fields) {
    const QImage background = LoadPanelBackground(theme);
    EXPECT_EQ(background.pixel(200, 150) | 0xFF000000u, field) << theme;
    EXPECT_EQ(background.pixel(1, 150), blue.pixel(1, 150)) << theme;
  }
  EXPECT_NE(LoadPanelBackground(4).pixel(200, 150), blue.pixel(200, 150));
}

// At 400 tenths the column is full, covering odd rows 79 to 249. Each of its pixels must be white
// on the composed panel but not on the legend composed with nothing bound, so the column lies on
// dark tube pixels of the real art.
TEST_F(PanelTest, RealArtThermometerColumnStaysInsideTheTube) {
  TPanelImages art;
  LoadPanelImages(art);
  Room.Set(gvRoomTemperature, 400);
  QImage work;
  ComposePanel(work, Room.Vars, art);
  QImage legend;
  ComposePanel(legend, TBoundVars().Vars, art);
  // The column only whitens tube pixels that the bare legend leaves dark.
  for (int y = 79; y <= 249; y += 2) {
    for (int x = 364; x <= 371; ++x) {
      EXPECT_TRUE(IsWhite(work, x, y));
      EXPECT_FALSE(IsWhite(legend, x, y)) << x << "," << y;
    }
  }
}

}  // namespace
