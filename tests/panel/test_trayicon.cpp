#include "trayicon.h"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "PanelTestSupport.h"

namespace {

class TrayIconTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ensureGuiApplication(); }
  BoundVars Room;
  const QSize IconSize{16, 16};
};

TEST_F(TrayIconTest, ShowsWholeDegreesRoundedHalfToEven) {
  const std::vector<std::pair<VariantValue, int32_t>> cases = {
      {215, 22}, {225, 22}, {235, 24}, {214, 21}, {-15, -2}, {-25, -2}, {224.9, 22}};
  for (const auto& [value, degrees] : cases) {
    BoundVars room;
    room.set(gvRoomTemperature, value);
    int32_t shown = 0;
    QImage icon;
    EXPECT_TRUE(trayTemperatureStep(room.vars, shown, IconSize, icon));
    EXPECT_EQ(shown, degrees);
    EXPECT_EQ(icon.size(), IconSize);
  }
}

TEST_F(TrayIconTest, DrawsWhiteTextOnBlue) {
  Room.set(gvRoomTemperature, 215);
  int32_t shown = 0;
  QImage icon;
  ASSERT_TRUE(trayTemperatureStep(Room.vars, shown, IconSize, icon));
  EXPECT_EQ(icon.pixel(0, 15) | 0xFF000000u, qRgb(0, 0, 255));
  EXPECT_EQ(icon.pixel(15, 0) | 0xFF000000u, qRgb(0, 0, 255)) << "the text starts at the left";
  int bright = 0;
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) bright += qRed(icon.pixel(x, y)) > 128 ? 1 : 0;
  }
  EXPECT_GT(bright, 10);
}

TEST_F(TrayIconTest, UnchangedDegreesLeaveTheIconAlone) {
  Room.set(gvRoomTemperature, 215);
  int32_t shown = 22;
  QImage icon;
  EXPECT_FALSE(trayTemperatureStep(Room.vars, shown, IconSize, icon));
  EXPECT_TRUE(icon.isNull());
  EXPECT_EQ(shown, 22);
}

TEST_F(TrayIconTest, ZeroRightAfterARestartKeepsTheApplicationIcon) {
  Room.set(gvRoomTemperature, 4);
  int32_t shown = 0;
  QImage icon;
  EXPECT_FALSE(trayTemperatureStep(Room.vars, shown, IconSize, icon));
}

TEST_F(TrayIconTest, UnboundTemperatureDrawsNothing) {
  int32_t shown = 17;
  QImage icon;
  EXPECT_FALSE(trayTemperatureStep(Room.vars, shown, IconSize, icon));
  EXPECT_EQ(shown, 17);
  EXPECT_TRUE(icon.isNull());
}

// The bounding box of the white text pixels, in logical pixels.
QRectF TextBox(const QImage& icon) {
  QRectF box;
  const qreal ratio = icon.devicePixelRatio();
  for (int y = 0; y < icon.height(); ++y)
    for (int x = 0; x < icon.width(); ++x)
      if (qRed(icon.pixel(x, y)) > 128) box |= QRectF(x / ratio, y / ratio, 1 / ratio, 1 / ratio);
  return box;
}

TEST_F(TrayIconTest, IsDrawnAtTheTraysResolutionNotStretched) {
  Room.set(gvRoomTemperature, 215);
  int32_t shown = 0;
  QImage single, doubled;
  ASSERT_TRUE(trayTemperatureStep(Room.vars, shown, IconSize, single, 1));
  shown = 0;
  ASSERT_TRUE(trayTemperatureStep(Room.vars, shown, IconSize, doubled, 2));
  EXPECT_EQ(doubled.size(), QSize(32, 32));
  EXPECT_EQ(doubled.devicePixelRatio(), 2);
  EXPECT_EQ(doubled.pixel(0, 31) | 0xFF000000u, qRgb(0, 0, 255));
  // The same text in the same place, drawn with detail no stretched 16-pixel icon has.
  const QRectF a = TextBox(single), b = TextBox(doubled);
  EXPECT_NEAR(a.left(), b.left(), 1);
  EXPECT_NEAR(a.right(), b.right(), 1.5);
  EXPECT_NEAR(a.top(), b.top(), 1);
  EXPECT_NEAR(a.bottom(), b.bottom(), 1.5);
  QImage stretched = single.scaled(32, 32);
  stretched.setDevicePixelRatio(2);
  EXPECT_NE(doubled, stretched);
}

TEST_F(TrayIconTest, ATrayWithLargerIconsGetsLargerText) {
  Room.set(gvRoomTemperature, 215);
  int32_t shown = 0;
  QImage small, large;
  ASSERT_TRUE(trayTemperatureStep(Room.vars, shown, QSize(16, 16), small));
  shown = 0;
  ASSERT_TRUE(trayTemperatureStep(Room.vars, shown, QSize(24, 24), large));
  EXPECT_EQ(large.size(), QSize(24, 24));
  EXPECT_GT(TextBox(large).height(), TextBox(small).height() * 1.2);
  // Larger, but never wider than the icon: the degree sign stays in, its last column clear.
  shown = 0;
  ASSERT_TRUE(trayTemperatureStep(Room.vars, shown, QSize(24, 24), large, 2));
  EXPECT_LT(TextBox(large).right(), 24);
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
