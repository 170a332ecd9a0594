/*
 * Checks the tray's temperature icon and the conversion of a bitmap into a keyed icon.
 * trayTemperatureIcon draws the number in white on a blue field at the requested logical size. It
 * renders at the tray's device pixel ratio instead of stretching, and its text grows with the
 * icon. bitmapToIcon makes every pixel that matches the bottom-left one transparent and keeps the
 * rest opaque.
 */
#include "app/trayicon.h"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "tests/panel/paneltestsupport.h"

namespace {

// Which whole degrees are shown and when is the room connection's (tests/core).
TEST(TrayTemperatureIconTest, DrawsWhiteTextOnBlueAtTheIconSize) {
  ensureGuiApplication();
  const QImage icon = trayTemperatureIcon(22, QSize(16, 16));
  ASSERT_EQ(icon.size(), QSize(16, 16));
  // OR-ing in full alpha compares only the colour, whatever the icon's alpha.
  EXPECT_EQ(icon.pixel(0, 15) | 0xFF000000u, qRgb(0, 0, 255));
  EXPECT_EQ(icon.pixel(15, 0) | 0xFF000000u, qRgb(0, 0, 255)) << "the text starts at the left";
  int bright = 0;
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) bright += qRed(icon.pixel(x, y)) > 128 ? 1 : 0;
  }
  EXPECT_GT(bright, 10);
  EXPECT_NE(trayTemperatureIcon(-3, QSize(16, 16)), icon) << "the number is drawn";
  EXPECT_EQ(trayTemperatureIcon(22, QSize(24, 24)).size(), QSize(24, 24));
}

// The bounding box of the white text pixels, in logical pixels.
QRectF textBox(const QImage& icon) {
  QRectF box;
  // Each pixel is divided by the ratio, so boxes from icons at different ratios compare in logical
  // pixels.
  const qreal ratio = icon.devicePixelRatio();
  for (int y = 0; y < icon.height(); ++y)
    for (int x = 0; x < icon.width(); ++x)
      if (qRed(icon.pixel(x, y)) > 128) box |= QRectF(x / ratio, y / ratio, 1 / ratio, 1 / ratio);
  return box;
}

TEST(TrayTemperatureIconTest, IsDrawnAtTheTraysResolutionNotStretched) {
  ensureGuiApplication();
  const QSize iconSize(16, 16);
  const QImage single = trayTemperatureIcon(22, iconSize, 1);
  const QImage doubled = trayTemperatureIcon(22, iconSize, 2);
  EXPECT_EQ(doubled.size(), QSize(32, 32));
  EXPECT_EQ(doubled.devicePixelRatio(), 2);
  EXPECT_EQ(doubled.pixel(0, 31) | 0xFF000000u, qRgb(0, 0, 255));
  // The same text in the same place, drawn with detail no stretched 16-pixel icon has.
  const QRectF a = textBox(single), b = textBox(doubled);
  EXPECT_NEAR(a.left(), b.left(), 1);
  EXPECT_NEAR(a.right(), b.right(), 1.5);
  EXPECT_NEAR(a.top(), b.top(), 1);
  EXPECT_NEAR(a.bottom(), b.bottom(), 1.5);
  QImage stretched = single.scaled(32, 32);
  stretched.setDevicePixelRatio(2);
  EXPECT_NE(doubled, stretched);
}

// Going from 16 to 24 pixels must raise the text height by more than a fifth. At ratio 2 the
// text's right edge must still stay below 24 logical pixels.
TEST(TrayTemperatureIconTest, ATrayWithLargerIconsGetsLargerText) {
  ensureGuiApplication();
  const QImage small = trayTemperatureIcon(22, QSize(16, 16));
  QImage large = trayTemperatureIcon(22, QSize(24, 24));
  EXPECT_EQ(large.size(), QSize(24, 24));
  EXPECT_GT(textBox(large).height(), textBox(small).height() * 1.2);
  // Larger, but never wider than the icon: the degree sign stays in, its last column clear.
  large = trayTemperatureIcon(22, QSize(24, 24), 2);
  EXPECT_LT(textBox(large).right(), 24);
}

// Builds a 16 x 16 RGB32 picture of one field colour with single dots set, as input for
// bitmapToIcon.
QImage picture(QRgb field, std::vector<std::pair<QPoint, QRgb>> dots) {
  QImage image(16, 16, QImage::Format_RGB32);
  image.fill(field);
  for (const auto& [at, colour] : dots) image.setPixel(at, colour);
  return image;
}

// With a black key, the black field, including the centre pixel, turns transparent. A white dot
// and a dark coloured dot stay opaque with their colours.
TEST(BitmapToIconTest, BlackKeyMakesEveryBlackPixelTransparent) {
  const QImage icon = bitmapToIcon(picture(qRgb(0, 0, 0), {{{3, 3}, qRgb(255, 255, 255)}, {{4, 3}, qRgb(10, 20, 30)}}));
  ASSERT_EQ(icon.size(), QSize(16, 16));
  EXPECT_EQ(qAlpha(icon.pixel(0, 15)), 0);
  EXPECT_EQ(qAlpha(icon.pixel(8, 8)), 0);
  EXPECT_EQ(icon.pixel(3, 3), qRgba(255, 255, 255, 255));
  EXPECT_EQ(icon.pixel(4, 3), qRgba(10, 20, 30, 255));
}

// With a blue key, black is just another colour and stays opaque. A near-white that differs from
// white by a few units keeps its own value.
TEST(BitmapToIconTest, OtherKeyKeepsBlackTextVisible) {
  const QImage icon = bitmapToIcon(picture(
      qRgb(0, 0, 255), {{{3, 3}, qRgb(0, 0, 0)}, {{5, 5}, qRgb(255, 255, 255)}, {{6, 6}, qRgb(250, 249, 248)}}));
  EXPECT_EQ(qAlpha(icon.pixel(0, 15)), 0);
  EXPECT_EQ(qAlpha(icon.pixel(10, 2)), 0);
  EXPECT_EQ(icon.pixel(3, 3), qRgba(0, 0, 0, 255));
  EXPECT_EQ(icon.pixel(5, 5), qRgba(255, 255, 255, 255));
  EXPECT_EQ(icon.pixel(6, 6), qRgba(250, 249, 248, 255));
}

// Only the bottom-left pixel sets the key: here it is white, so that pixel turns transparent while
// the blue field elsewhere stays opaque.
TEST(BitmapToIconTest, KeyIsTheBottomLeftPixel) {
  const QImage icon = bitmapToIcon(picture(qRgb(0, 0, 255), {{{0, 15}, qRgb(255, 255, 255)}}));
  EXPECT_EQ(qAlpha(icon.pixel(0, 15)), 0);
  EXPECT_EQ(icon.pixel(8, 8), qRgba(0, 0, 255, 255));
}

TEST(BitmapToIconTest, NullSourceGivesNoIcon) { EXPECT_TRUE(bitmapToIcon(QImage()).isNull()); }

}  // namespace
