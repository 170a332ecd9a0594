/*
 * Checks that pictures are loaded by name and device pixel ratio. Plain pictures come at the pixel
 * size for the requested ratio, with that ratio set, and a picture drawn for the ratio is returned
 * exactly as drawn. Masks are never resampled but taken from a drawn scale. A name with no picture
 * gives a null image.
 */
#include "app/pictures.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>

#include "tests/panel/paneltestsupport.h"

namespace {

class PicturesTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ensureGuiApplication(); }
};

// Pixel sizes follow 78 x 46 times the ratio, rounded: at 1.25 that is 97.5 x 57.5, giving 98 x
// 58.
TEST_F(PicturesTest, EachRatioGetsAPictureOfItsOwnResolutionAndTheSameLogicalSize) {
  const struct {
    qreal ratio;
    QSize pixels;
  } cases[] = {{1, {78, 46}}, {2, {156, 92}}, {1.25, {98, 58}}, {1.5, {117, 69}}, {3, {234, 138}}};
  for (const auto& c : cases) {
    const QImage image = loadPicture(QStringLiteral("buttons/UP_NORMAL"), c.ratio);
    ASSERT_FALSE(image.isNull()) << c.ratio;
    EXPECT_EQ(image.size(), c.pixels) << c.ratio;
    EXPECT_EQ(image.devicePixelRatio(), c.ratio);
  }
}

TEST_F(PicturesTest, AtADrawnScaleThatPictureIsTakenAsItIs) {
  for (const auto& [ratio, suffix] : {std::pair{1.5, "@1.5x"}, std::pair{2.0, "@2x"}}) {
    QImage drawn(QStringLiteral(":/panel/NOVARS%1.png").arg(QLatin1String(suffix)));
    drawn.setDevicePixelRatio(ratio);
    EXPECT_EQ(loadPicture(QStringLiteral("panel/NOVARS"), ratio), drawn) << ratio;
  }
  EXPECT_EQ(loadPicture(QStringLiteral("panel/NOVARS"), 1), QImage(QStringLiteral(":/panel/NOVARS.png")));
}

// The cases fit taking the next drawn scale at or above the ratio, and @2x for 3. The image then
// carries that drawn ratio, not the one asked for.
TEST_F(PicturesTest, MasksAreNeverResampledSoTheyKeepTheirTwoColours) {
  const struct {
    qreal ratio;
    qreal drawn;
    QSize pixels;
  } cases[] = {{1, 1, {78, 46}},     {1.25, 1.5, {117, 69}}, {1.5, 1.5, {117, 69}},
               {1.75, 2, {156, 92}}, {2, 2, {156, 92}},      {3, 2, {156, 92}}};
  for (const auto& c : cases) {
    const QImage mask = loadMask(QStringLiteral("buttons/OVAL_MASK"), c.ratio);
    EXPECT_EQ(mask.size(), c.pixels) << c.ratio;
    EXPECT_EQ(mask.devicePixelRatio(), c.drawn) << c.ratio;
    std::set<QRgb> colours;
    for (int y = 0; y < mask.height(); ++y)
      for (int x = 0; x < mask.width(); ++x) colours.insert(mask.pixel(x, y) | 0xFF000000u);
    EXPECT_EQ(colours.size(), 2u) << c.ratio;
  }
}

TEST_F(PicturesTest, AMissingPictureIsNull) {
  EXPECT_TRUE(loadPicture(QStringLiteral("panel/NOSUCH"), 1).isNull());
  EXPECT_TRUE(loadPicture(QStringLiteral("panel/NOSUCH"), 1.5).isNull());
  EXPECT_TRUE(loadMask(QStringLiteral("buttons/NOSUCH"), 2).isNull());
}

}  // namespace
