// The panel's texts: number formats, font scaling and where each text is placed.
#include "app/panel.h"

#include <QFontMetrics>
#include <QPainter>

#include <gtest/gtest.h>

#include <tuple>
#include <utility>
#include <vector>

#include "tests/panel/paneltestsupport.h"

namespace {

// The point size is scaled by 96 / ppi and rounded. For example, 15 pt at 120 ppi gives 12, and 22
// pt at 144 ppi gives 14.67, which rounds to 15. Text thus keeps the pixel size it has at 96 ppi.
TEST(ScaleFontTest, KeepsThePixelSizeWhateverTheResolution) {
  const std::vector<std::tuple<int, int, int>> cases = {
      {15, 96, 15}, {15, 120, 12}, {12, 72, 16}, {22, 144, 15}, {10, 192, 5}};
  for (const auto& [size, ppi, expected] : cases) {
    QFont font(QStringLiteral("Arial"));
    font.setPointSize(size);
    scaleFont(font, ppi);
    EXPECT_EQ(font.pointSize(), expected) << size << " pt at " << ppi << " ppi";
  }
}

// The small part is always the unsigned tenth digit, and the sign stays on the integer part even
// when that part is zero: -5 gives "-0." and "5", not "0." and "5".
TEST(FormatTenthsTest, SplitsIntoIntegerPartAndTenth) {
  const std::vector<std::tuple<int32_t, const char*, const char*>> cases = {
      {215, "21.", "5"},   {-35, "-3.", "5"}, {-5, "-0.", "5"},  {0, "0.", "0"},
      {-215, "-21.", "5"}, {10, "1.", "0"},   {-10, "-1.", "0"}, {9, "0.", "9"}};
  for (const auto& [tenths, big, small] : cases) {
    const TenthsText text = formatTenths(tenths);
    EXPECT_EQ(text.big.toStdString(), big) << tenths;
    EXPECT_EQ(text.small.toStdString(), small) << tenths;
  }
}

// The remaining seconds are preset minus elapsed, floored at zero, then split into minutes and
// two-digit seconds. For example, 600 - 150 = 450 gives "7:30", and a negative elapsed adds time:
// 600 + 60 = 660 gives "11:00".
TEST(FormatRemainingTest, ShowsMinutesAndSecondsLeft) {
  const std::vector<std::tuple<int32_t, int32_t, const char*, const char*>> cases = {
      {600, 150, "7:30", "7:"},
      {600, 600, "0:00", "0:"},
      {3600, 0, "60:00", "60:"},
      {600, -60, "11:00", "11:"},
      {65, 0, "1:05", "1:"},
      // Past the preset: nothing left, whatever the overrun.
      {600, 630, "0:00", "0:"},
      {600, 700, "0:00", "0:"},
      {2147483647, -2147483647 - 1, "71582788:15", "71582788:"}};
  // The last case needs more than 32 bits: 2147483647 + 2147483648 = 4294967295 seconds, which is
  // 71582788 minutes and 15 seconds.
  for (const auto& [preset, elapsed, text, prefix] : cases) {
    const RemainingText remaining = formatRemaining(preset, elapsed);
    EXPECT_EQ(remaining.text.toStdString(), text) << preset << " " << elapsed;
    EXPECT_EQ(remaining.prefix.toStdString(), prefix) << preset << " " << elapsed;
  }
}

// --- text placement ---

TEST_F(PanelTest, ReadingEndsItsBigPartAtXEndAndStartsTheSmallPartThere) {
  // The big part is placed so its advance ends at the given x end, 319, and the small part starts
  // exactly there. Both are measured with the metrics of the device passed in.
  QImage device(403, 297, QImage::Format_ARGB32_Premultiplied);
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
  EXPECT_EQ(small.topLeft.y() + smallMetrics.height() + 2, 73 + bigMetrics.height());
  EXPECT_GT(bigMetrics.height(), smallMetrics.height());
}

// With the bold flag off, only the small part turns regular; the big part stays bold, and the
// small part still starts at the x end.
TEST_F(PanelTest, PercentReadingsUseARegularSmallPart) {
  QImage device(403, 297, QImage::Format_ARGB32_Premultiplied);
  const auto [big, small] = readingLayout(QStringLiteral("45"), QStringLiteral("%"), false, 241, 13, &device);
  EXPECT_TRUE(big.font.bold());
  EXPECT_FALSE(small.font.bold());
  EXPECT_EQ(small.topLeft.x(), 241);
}

// The colon's right edge stays at colonEnd while the minutes grow. Presets 600, 6000 and 60000
// leave 450 s ("7:30"), 5850 s ("97:30") and 59850 s ("997:30"), so each longer text starts
// further left.
TEST_F(PanelTest, TimerTextKeepsItsColonInPlace) {
  QImage device(403, 297, QImage::Format_ARGB32_Premultiplied);
  for (const int colonEnd : {71, 239}) {
    int previousLeft = 1000;
    for (const int32_t preset : {600, 6000, 60000}) {
      const PanelText text = remainingTextLayout(preset, 150, colonEnd, &device);
      const QFontMetrics metrics(text.font, &device);
      const QString prefix = formatRemaining(preset, 150).prefix;
      EXPECT_EQ(text.topLeft.x() + metrics.horizontalAdvance(prefix), colonEnd) << preset;
      EXPECT_EQ(text.topLeft.y(), 231);
      EXPECT_LT(text.topLeft.x(), previousLeft) << "more digits start further left";
      previousLeft = text.topLeft.x();
    }
  }
  EXPECT_EQ(remainingTextLayout(600, 150, 71, &device).text, QStringLiteral("7:30"));
}

// The text's left is set so that the advance of the hour digits and the colon ends at 167, whether
// the hour has one digit or two; 1440 shows as "24:00".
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

// Positive offsets gain a plus sign and zero gets none. The big part ends at 371, and the small
// part starts at (371, 21).
TEST_F(PanelTest, BioOffsetShowsItsSignAroundX371) {
  QImage device(403, 297, QImage::Format_ARGB32_Premultiplied);
  const std::vector<std::tuple<int32_t, const char*, const char*>> cases = {
      {15, "+1.", "5"}, {-5, "-0.", "5"}, {0, "0.", "0"}, {-25, "-2.", "5"}};
  for (const auto& [tenths, big, small] : cases) {
    const auto [bigText, smallText] = bioOffsetLayout(tenths, &device);
    const QFontMetrics metrics(bigText.font, &device);
    EXPECT_EQ(bigText.text.toStdString(), big) << tenths;
    EXPECT_EQ(smallText.text.toStdString(), small) << tenths;
    EXPECT_EQ(bigText.topLeft.x() + metrics.horizontalAdvance(bigText.text), 371);
    EXPECT_EQ(smallText.topLeft, QPoint(371, 21));
    EXPECT_EQ(bigText.topLeft.y(), 21);
  }
}

// Texts are measured for the device they are drawn on, whatever was measured
// before for another: the same texts on screens of other resolutions, twice over.
TEST_F(PanelTest, TextsArePlacedByTheirWidthOnTheDeviceAtHand) {
  // Each pass builds a fresh image at another resolution. The last entry repeats the first, so a
  // width remembered from an earlier device would misplace the text.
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
  // drawText takes the baseline, so the expected image draws each text at topLeft plus the font's
  // ascent on the same device.
  for (const qreal ratio : {1.0, 1.5, 2.0}) {
    QImage device(403, 297, QImage::Format_ARGB32_Premultiplied);
    device.setDevicePixelRatio(ratio);
    const std::vector<PanelText> texts = {
        clockTextLayout(615, &device),
        readingLayout(QStringLiteral("-21."), QStringLiteral("5"), true, 319, 73, &device).first,
        readingLayout(QStringLiteral("45"), QStringLiteral("%"), false, 241, 13, &device).second,
        bioOffsetLayout(-15, &device).first, remainingTextLayout(600, 150, 71, &device)};
    for (int round = 0; round < 2; ++round) {
      for (const PanelText& text : texts) {
        // The background is scaled to the device's pixel size and given its ratio, so both
        // painters work in the same logical coordinates.
        QImage drawn = m_images.background.scaled(device.size());
        drawn.setDevicePixelRatio(ratio);
        // expected starts as an exact copy of drawn, so any differing pixel comes from the two
        // ways of drawing.
        QImage expected = drawn.copy();
        QPainter canvas(&drawn);
        preparePanelCanvas(canvas);
        drawPanelText(canvas, text);
        canvas.end();
        QPainter plain(&expected);
        preparePanelCanvas(plain);
        plain.setFont(text.font);
        plain.drawText(text.topLeft + QPoint(0, QFontMetrics(text.font, &expected).ascent()), text.text);
        plain.end();
        EXPECT_EQ(drawn, expected) << text.text.toStdString() << " at " << ratio << ", round " << round;
      }
    }
  }
}

}  // namespace
