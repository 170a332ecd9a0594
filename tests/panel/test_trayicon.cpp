#include "trayicon.h"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "PanelTestSupport.h"

namespace {

// Which whole degrees are shown and when is the room connection's (tests/core).
TEST(TrayTemperatureIconTest, DrawsWhiteTextOnBlueAtTheIconSize) {
  ensureGuiApplication();
  const QImage icon = trayTemperatureIcon(22, QSize(16, 16));
  ASSERT_EQ(icon.size(), QSize(16, 16));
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

QImage Picture(QRgb field, std::vector<std::pair<QPoint, QRgb>> dots) {
  QImage image(16, 16, QImage::Format_RGB32);
  image.fill(field);
  for (const auto& [at, colour] : dots) image.setPixel(at, colour);
  return image;
}

TEST(BitmapToIconTest, BlackKeyMakesEveryBlackPixelTransparent) {
  const QImage icon = bitmapToIcon(Picture(qRgb(0, 0, 0), {{{3, 3}, qRgb(255, 255, 255)}, {{4, 3}, qRgb(10, 20, 30)}}));
  ASSERT_EQ(icon.size(), QSize(16, 16));
  EXPECT_EQ(qAlpha(icon.pixel(0, 15)), 0);
  EXPECT_EQ(qAlpha(icon.pixel(8, 8)), 0);
  EXPECT_EQ(icon.pixel(3, 3), qRgba(255, 255, 255, 255));
  EXPECT_EQ(icon.pixel(4, 3), qRgba(10, 20, 30, 255));
}

TEST(BitmapToIconTest, OtherKeyKeepsBlackTextVisible) {
  const QImage icon = bitmapToIcon(Picture(qRgb(0, 0, 255), {{{3, 3}, qRgb(0, 0, 0)},
                                                              {{5, 5}, qRgb(255, 255, 255)},
                                                              {{6, 6}, qRgb(250, 249, 248)}}));
  EXPECT_EQ(qAlpha(icon.pixel(0, 15)), 0);
  EXPECT_EQ(qAlpha(icon.pixel(10, 2)), 0);
  EXPECT_EQ(icon.pixel(3, 3), qRgba(0, 0, 0, 255));
  EXPECT_EQ(icon.pixel(5, 5), qRgba(255, 255, 255, 255));
  EXPECT_EQ(icon.pixel(6, 6), qRgba(250, 249, 248, 255));
}

TEST(BitmapToIconTest, KeyIsTheBottomLeftPixel) {
  const QImage icon = bitmapToIcon(Picture(qRgb(0, 0, 255), {{{0, 15}, qRgb(255, 255, 255)}}));
  EXPECT_EQ(qAlpha(icon.pixel(0, 15)), 0);
  EXPECT_EQ(icon.pixel(8, 8), qRgba(0, 0, 255, 255));
}

TEST(BitmapToIconTest, NullSourceGivesNoIcon) { EXPECT_TRUE(bitmapToIcon(QImage()).isNull()); }

}  // namespace
