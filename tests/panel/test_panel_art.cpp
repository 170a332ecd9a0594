// The panel composed from the real art: sizes, cropped layers, colour themes and resolutions.
#include "app/panel.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <cstdlib>
#include <tuple>
#include <utility>
#include <vector>

#include "tests/panel/paneltestsupport.h"

namespace {

// --- the real art ---

TEST_F(PanelTest, RealArtLoadsWithTheSizesThePanelIsLaidOutFor) {
  // The loads here pass no scale argument, and freeing the images at the end matters: the last
  // check shows that freePanelImages leaves the overlays null, not just the backgrounds.
  PanelImages art;
  loadPanelImages(art);
  const std::vector<std::pair<const QImage*, QSize>> cases = {{&art.background, {403, 297}}, {&art.off, {403, 297}},
                                                              {&art.light, {36, 37}},        {&art.lightOff, {36, 37}},
                                                              {&art.fill, {20, 20}},         {&art.mark, {20, 20}}};
  for (const auto& [image, size] : cases) {
    EXPECT_EQ(image->size(), size);
  }
  // The full-size overlays are kept cropped, placed by their offset inside the 388 x 278 layer.
  for (const QImage* layer : {&art.noVars, &art.presence, &art.bioOffset, &art.fanCool, &art.fanHeat, &art.fanOff,
                              &art.fanMax, &art.valveOpen, &art.valveClose}) {
    ASSERT_FALSE(layer->isNull());
    // The offset plus the size must lie inside the 388 x 278 layer, so no crop reaches past it.
    // The next check requires the crop to be strictly smaller than the layer, so an uncropped
    // overlay fails here.
    EXPECT_TRUE(QRect(0, 0, 388, 278).contains(QRect(layer->offset(), layer->size())));
    EXPECT_LT(layer->width() * layer->height(), 388 * 278);
  }
  // ORing in 0xFF000000 forces the alpha byte to opaque, so only the colour channels are compared,
  // whatever alpha the stored pixel carries.
  EXPECT_EQ(art.background.pixel(200, 150) | 0xFF000000u, qRgb(19, 46, 165));
  freePanelImages(art);
  EXPECT_TRUE(art.noVars.isNull());
}

TEST_F(PanelTest, ThemesChangeTheFieldAndKeepTheEdge) {
  const QImage blue = loadPanelBackground(0);
  // Theme numbers outside the known ones, 7 and -1 here, give the same image as theme 0. Theme 4
  // is not such a fallback, because its field differs from blue.
  EXPECT_EQ(loadPanelBackground(7), blue);
  EXPECT_EQ(loadPanelBackground(-1), blue);
  const std::vector<std::pair<int, QRgb>> fields = {{1, qRgb(0, 0, 0)}, {2, qRgb(14, 118, 12)}, {3, qRgb(100, 98, 56)}};
  for (const auto& [theme, field] : fields) {
    const QImage background = loadPanelBackground(theme);
    EXPECT_EQ(background.pixel(200, 150) | 0xFF000000u, field) << theme;
    // x = 1 lies on the edge. Every theme must match blue there, so a theme recolours only the
    // field at (200, 150).
    EXPECT_EQ(background.pixel(1, 150), blue.pixel(1, 150)) << theme;
  }
  EXPECT_NE(loadPanelBackground(4).pixel(200, 150), blue.pixel(200, 150));
}

// The legend lies on whatever background the panel has now: after a change of
// theme, after a change back, and at another resolution.
TEST_F(PanelTest, EachCompositionShowsTheLegendOnTheCurrentBackground) {
  PanelImages real;
  loadPanelImages(real, 1);
  PanelImages doubled;
  loadPanelImages(doubled, 2);
  // The sequence goes back to a theme already used and then to blue. Output left over from an
  // earlier background would therefore show up as a mismatch.
  for (const int theme : {1, 2, 1, 0}) {
    real.background = loadPanelBackground(theme, 1);
    doubled.background = loadPanelBackground(theme, 2);
    // real appears twice around doubled, so a switch to the other resolution and back is covered
    // as well.
    for (const PanelImages* images : {&real, &doubled, &real}) {
      QImage work;
      composePanel(work, m_room.vars, *images);
      // The expected image is built independently. The background is converted to premultiplied
      // ARGB and the legend is drawn at (9, 13) plus its offset. The offset is divided by the
      // device pixel ratio to turn device pixels into the painter's logical ones: at 2x, an offset
      // of (20, 10) lands at (19, 18).
      QImage expected = images->background.convertToFormat(QImage::Format_ARGB32_Premultiplied);
      QPainter canvas(&expected);
      canvas.drawImage(QPointF(9, 13) + QPointF(images->noVars.offset()) / images->noVars.devicePixelRatio(),
                       images->noVars);
      canvas.end();
      EXPECT_EQ(work, expected) << "theme " << theme << " at " << images->background.devicePixelRatio();
    }
  }
}

TEST_F(PanelTest, RealArtThermometerColumnStaysInsideTheTube) {
  PanelImages art;
  loadPanelImages(art);
  // 400 is above the clamp point of 304 in the bars tests, so the column runs its full height,
  // from row 79 to row 249.
  m_room.set(VarRoomTemperature, 400);
  QImage work;
  composePanel(work, m_room.vars, art);
  QImage legend;
  // A fresh BoundVars binds nothing, so this composes only the legend, which serves as the
  // baseline.
  composePanel(legend, BoundVars().vars, art);
  // The column only whitens tube pixels that the bare legend leaves dark.
  for (int y = 79; y <= 249; y += 2) {
    for (int x = 364; x <= 371; ++x) {
      EXPECT_TRUE(isWhite(work, x, y));
      EXPECT_FALSE(isWhite(legend, x, y)) << x << "," << y;
    }
  }
}

TEST_F(PanelTest, CroppedOverlaysComposeTheSamePanelAsTheFullLayersAtEveryScale) {
  // These bindings switch on the overlays whose full-size files are substituted below, so a wrong
  // crop offset would appear as a pixel difference.
  m_room.set(VarRoomPresence, 1);
  m_room.set(VarBioEnable, 1);
  m_room.set(VarHvacMode, 1);
  m_room.set(VarFcMax, 1);
  m_room.set(VarFcMaxTimerPt, 600);
  m_room.set(VarFcMaxTimerEt, 60);
  m_room.set(VarFcValve, 1);
  for (const auto& [ratio, suffix, size] :
       {std::tuple{1.0, "", QSize(403, 297)}, std::tuple{1.5, "@1.5x", QSize(605, 446)},
        std::tuple{2.0, "@2x", QSize(806, 594)}}) {
    PanelImages cropped;
    loadPanelImages(cropped, ratio);
    // full starts as a copy, so only the six overlays replaced below differ between the two
    // compositions.
    PanelImages full = cropped;
    auto resource = [ratio = ratio, suffix = suffix](const char* name) {
      QImage image(QStringLiteral(":/panel/%1%2.png").arg(QLatin1String(name), QLatin1String(suffix)));
      image.setDevicePixelRatio(ratio);
      return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    };
    full.noVars = resource("NOVARS");
    full.presence = resource("PRESENCE");
    full.bioOffset = resource("BIOOFFSET");
    full.fanHeat = resource("FANHEAT");
    full.fanMax = resource("FANMAX");
    full.valveOpen = resource("VALVEOPEN");
    QImage a, b;
    composePanel(a, m_room.vars, cropped);
    composePanel(b, m_room.vars, full);
    // At 1.5 the half pixels of 403 x 297 (604.5 x 445.5) round up to 605 x 446.
    ASSERT_EQ(a.size(), size) << ratio;
    EXPECT_EQ(a, b) << ratio;
  }
}

// The bounding box, in logical pixels, of the mostly white pixels (white text over
// the blue field) of an area given in logical pixels.
QRect brightBox(const QImage& image, const QRect& area) {
  // Each device pixel covering the logical area is scanned, and each bright one is mapped back by
  // dividing by the ratio: at 2x, device x 481 becomes logical 240. Red above 128 separates white
  // from the blue field, whose red is low.
  const qreal ratio = image.devicePixelRatio();
  QRect box;
  for (int y = int(area.top() * ratio); y < int((area.bottom() + 1) * ratio); ++y)
    for (int x = int(area.left() * ratio); x < int((area.right() + 1) * ratio); ++x)
      if (qRed(image.pixel(x, y)) > 128) box |= QRect(int(x / ratio), int(y / ratio), 1, 1);
  // The box starts empty, so an area with no bright pixel returns an empty rect, which the caller
  // asserts against.
  return box;
}

TEST_F(PanelTest, At2xRowsFallOnDoubledPixelsAndTextsAreDrawnAtFullResolutionInTheSamePlaces) {
  PanelImages single, doubled;
  loadPanelImages(single, 1);
  loadPanelImages(doubled, 2);
  m_room.set(VarRoomTemperature, 215);
  m_room.set(VarRoomSetpoint, 220);
  m_room.set(VarDaymin, 615);
  m_room.set(VarRoomPresenceTimerPt, 600);
  m_room.set(VarRoomPresenceTimerEt, 150);
  QImage one, two;
  composePanel(one, m_room.vars, single);
  composePanel(two, m_room.vars, doubled);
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
  // Temperature 215 puts the column's top at 169, one row per unit above 200's 183. The presence
  // timer at 150 of 600 gives the even rows 116 to 224, as in TimerBarTest.
  for (int y = 169; y <= 249; ++y)
    for (int x = 364; x <= 371; ++x) ASSERT_EQ(rowAt2x(x, y), y % 2 ? 4 : 0) << x << "," << y;
  for (int y = 116; y <= 225; ++y)
    for (int x = 64; x <= 73; ++x) ASSERT_EQ(rowAt2x(x, y), y % 2 ? 0 : 4) << x << "," << y;

  // Texts: where 1x draws them, within a pixel, but with detail inside the
  // 2 x 2 blocks that a stretched 1x panel could not have.
  const QRect readings[] = {QRect(240, 73, 110, 40), QRect(240, 13, 110, 40), QRect(120, 230, 90, 20)};
  for (const QRect& area : readings) {
    const QRect a = brightBox(one, area), b = brightBox(two, area);
    ASSERT_FALSE(a.isEmpty());
    // The 2x glyphs are rasterised on their own, so their box may shift by one logical pixel but
    // no more.
    EXPECT_LE(std::abs(a.left() - b.left()), 1) << area.x() << "," << area.y();
    EXPECT_LE(std::abs(a.right() - b.right()), 1) << area.x() << "," << area.y();
    EXPECT_LE(std::abs(a.top() - b.top()), 1) << area.x() << "," << area.y();
    EXPECT_LE(std::abs(a.bottom() - b.bottom()), 1) << area.x() << "," << area.y();
    // split counts the logical pixels whose 2 x 2 block is not uniform. A 1x panel doubled in size
    // would have none, so more than 20 shows text drawn at full resolution.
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
