// The compiled-in pictures and window region: names, sizes, alpha rules, and the
// legend's frames and scales where the panel draws its values.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QRect>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

namespace {

// Converting to ARGB32 makes pixel() and qAlpha read one layout whatever format the PNG decodes
// to, so exact QRgb comparisons between pictures are meaningful.
QImage load(const QString& name) { return QImage(name).convertToFormat(QImage::Format_ARGB32); }

// A resource path with the size, in pixels, that the picture must have at 1x.
struct Named {
  const char* name;
  int width;
  int height;
};

// Every picture test walks this table. The ":/panel/" prefix selects the alpha checks, and the
// ":/icons/" prefix is skipped by the scaled-twin test.
const Named kPictures[] = {
    {":/panel/BLIND.png", 403, 297},
    {":/panel/BLIND_BLACK.png", 403, 297},
    {":/panel/BLIND_GREEN.png", 403, 297},
    {":/panel/BLIND_OLIVE.png", 403, 297},
    {":/panel/BLIND_WOOD.png", 403, 297},
    {":/panel/NOVARS.png", 388, 278},
    {":/panel/PRESENCE.png", 388, 278},
    {":/panel/BIOOFFSET.png", 388, 278},
    {":/panel/FANHEAT.png", 388, 278},
    {":/panel/FANCOOL.png", 388, 278},
    {":/panel/FANOFF.png", 388, 278},
    {":/panel/FANMAX.png", 388, 278},
    {":/panel/VALVEOPEN.png", 388, 278},
    {":/panel/VALVECLOSE.png", 388, 278},
    {":/panel/LIGHT.png", 36, 37},
    {":/panel/LIGHTOFF.png", 36, 37},
    {":/panel/FILL.png", 20, 20},
    {":/panel/MARK.png", 20, 20},
    {":/panel/OFF.png", 403, 297},
    {":/skin/SKIN.png", 642, 470},
    {":/buttons/UP_NORMAL.png", 78, 46},
    {":/buttons/UP_HOVER.png", 78, 46},
    {":/buttons/UP_PRESSED.png", 78, 46},
    {":/buttons/UP_DISABLED.png", 78, 46},
    {":/buttons/DOWN_NORMAL.png", 78, 46},
    {":/buttons/DOWN_HOVER.png", 78, 46},
    {":/buttons/DOWN_PRESSED.png", 78, 46},
    {":/buttons/DOWN_DISABLED.png", 78, 46},
    {":/buttons/OVAL_NORMAL.png", 78, 46},
    {":/buttons/OVAL_HOVER.png", 78, 46},
    {":/buttons/OVAL_PRESSED.png", 78, 46},
    {":/buttons/OVAL_DISABLED.png", 78, 46},
    {":/buttons/ROUND_NORMAL.png", 34, 26},
    {":/buttons/ROUND_HOVER.png", 34, 26},
    {":/buttons/ROUND_PRESSED.png", 34, 26},
    {":/buttons/ROUND_DISABLED.png", 34, 26},
    {":/buttons/OVAL_MASK.png", 78, 46},
    {":/buttons/ROUND_MASK.png", 34, 26},
    {":/icons/QUILLBOX.png", 256, 256},
};

TEST(ResourcesTest, EveryPictureLoadsWithItsSize) {
  for (const Named& n : kPictures) {
    const QImage img(QString::fromLatin1(n.name));
    // ASSERT stops at a missing picture, whose width and height would read 0 and add misleading
    // failures.
    ASSERT_FALSE(img.isNull()) << n.name;
    EXPECT_EQ(img.width(), n.width) << n.name;
    EXPECT_EQ(img.height(), n.height) << n.name;
  }
}

// The pictures are loaded without conversion, so hasAlphaChannel and depth describe each file as
// decoded, not the forced ARGB32 of load.
TEST(ResourcesTest, PanelPicturesAreEightBitRgba) {
  for (const Named& n : kPictures) {
    const QString name = QString::fromLatin1(n.name);
    if (!name.startsWith(":/panel/")) continue;
    const QImage img(name);
    EXPECT_TRUE(img.hasAlphaChannel()) << n.name;
    EXPECT_EQ(img.depth(), 32) << n.name;
  }
}

// The five panel backgrounds. The first is the reference for the shared-edge test.
const char* const kBlinds[] = {":/panel/BLIND.png", ":/panel/BLIND_BLACK.png", ":/panel/BLIND_GREEN.png",
                               ":/panel/BLIND_OLIVE.png", ":/panel/BLIND_WOOD.png"};

TEST(ResourcesTest, BackgroundsAreOpaque) {
  for (const char* name : kBlinds) {
    const QImage img = load(QString::fromLatin1(name));
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x) ASSERT_EQ(qAlpha(img.pixel(x, y)), 255) << name << " " << x << "," << y;
  }
}

// True inside a 3-pixel border band. For a 403-wide picture that is columns 0..2 and 400..402.
bool onEdge(int x, int y, int w, int h) { return x < 3 || y < 3 || x >= w - 3 || y >= h - 3; }

TEST(ResourcesTest, BackgroundsShareTheirEdgePixels) {
  // BLIND is compared with itself too, which passes trivially and keeps the loop uniform.
  const QImage blue = load(QString::fromLatin1(kBlinds[0]));
  for (const char* name : kBlinds) {
    const QImage img = load(QString::fromLatin1(name));
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x)
        if (onEdge(x, y, img.width(), img.height())) {
          ASSERT_EQ(img.pixel(x, y), blue.pixel(x, y)) << name;
        }
  }
}

TEST(ResourcesTest, BackgroundFieldsHaveTheirThemeColours) {
  const struct {
    const char* name;
    QRgb field;
  } themes[] = {
      {":/panel/BLIND.png", qRgb(19, 46, 165)},
      {":/panel/BLIND_BLACK.png", qRgb(0, 0, 0)},
      {":/panel/BLIND_GREEN.png", qRgb(14, 118, 12)},
      {":/panel/BLIND_OLIVE.png", qRgb(100, 98, 56)},
  };
  for (const auto& t : themes) {
    const QImage img = load(QString::fromLatin1(t.name));
    // Three sample points per theme: the centre and two near opposite corners, all inside the edge
    // band's margin. Only RGB is compared; the alpha byte is masked off.
    for (const QPoint p : {QPoint(201, 148), QPoint(20, 20), QPoint(380, 280)})
      EXPECT_EQ(img.pixel(p) & 0xFFFFFF, t.field & 0xFFFFFF) << t.name << " at " << p.x() << "," << p.y();
  }
  // Wood: orange-brown, red above green above blue.
  const QImage wood = load(QStringLiteral(":/panel/BLIND_WOOD.png"));
  const QRgb c = wood.pixel(201, 148);
  EXPECT_GT(qRed(c), qGreen(c));
  EXPECT_GT(qGreen(c), qBlue(c));
}

// Returns the highest alpha over all pixels, or 0 for a fully transparent or empty picture.
int maxAlpha(const QImage& img) {
  int m = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) m = std::max(m, qAlpha(img.pixel(x, y)));
  return m;
}

TEST(ResourcesTest, TheUnlitLampIsFaintAndTheLitOneBright) {
  // The unlit lamp must be visible but faint, with alpha between 1 and 51.
  EXPECT_LE(maxAlpha(load(QStringLiteral(":/panel/LIGHTOFF.png"))), 51);
  EXPECT_GT(maxAlpha(load(QStringLiteral(":/panel/LIGHTOFF.png"))), 0);
  EXPECT_EQ(maxAlpha(load(QStringLiteral(":/panel/LIGHT.png"))), 255);
}

TEST(ResourcesTest, TheOffVeilDarkensTheFieldAndKeepsTheEdge) {
  const QImage off = load(QStringLiteral(":/panel/OFF.png"));
  // A point well inside the field: alpha 230 and a channel sum under 60 make a dark, nearly opaque
  // veil.
  const QRgb field = off.pixel(30, 150);
  EXPECT_EQ(qAlpha(field), 230);
  EXPECT_LT(qRed(field) + qGreen(field) + qBlue(field), 60);
  // The power symbol in the middle is light grey and solid.
  int light = 0;
  // The symbol search covers a 160 x 180 block, 28800 pixels; more than 2000 must be opaque and
  // light in all three channels.
  for (int y = 60; y < 240; ++y)
    for (int x = 120; x < 280; ++x) {
      const QRgb c = off.pixel(x, y);
      if (qAlpha(c) == 255 && qRed(c) > 180 && qGreen(c) > 180 && qBlue(c) > 180) ++light;
    }
  EXPECT_GT(light, 2000);
  // The glass edge is the backgrounds' own.
  const QImage blue = load(QStringLiteral(":/panel/BLIND.png"));
  // Both points lie inside the 3-pixel edge band that every background shares.
  EXPECT_EQ(off.pixel(200, 1), blue.pixel(200, 1));
  EXPECT_EQ(off.pixel(1, 150), blue.pixel(1, 150));
}

// The legend is drawn at (9, 13) of the panel; these read it in panel pixels.
struct Legend {
  QImage img = load(QStringLiteral(":/panel/NOVARS.png"));
  // Subtracts the legend's offset, so panel pixel (63, 78) reads legend image pixel (54, 65).
  int alpha(int x, int y) const { return qAlpha(img.pixel(x - 9, y - 13)); }
};

TEST(ResourcesTest, LegendIsWhiteOnTransparent) {
  const QImage img = load(QStringLiteral(":/panel/NOVARS.png"));
  int painted = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      const QRgb c = img.pixel(x, y);
      // Pixels below alpha 64 are skipped; only the clearly painted ones must be near-white in
      // every channel.
      if (qAlpha(c) < 64) continue;
      ++painted;
      ASSERT_GE(qRed(c), 250);
      ASSERT_GE(qGreen(c), 250);
      ASSERT_GE(qBlue(c), 250);
    }
  EXPECT_GT(painted, 1000);
  // A transparent top-left corner shows the legend does not carry its own backdrop.
  EXPECT_EQ(qAlpha(img.pixel(0, 0)), 0);
}

TEST(ResourcesTest, LegendBarFramesEncloseTheBars) {
  const Legend l;
  // Each bar is 12 columns wide with one-pixel walls at left-1 and left+12. For left 63 the walls
  // are columns 62 and 75 and the inside is 63..74, clear from row 78 to 225, with rows 77 and 226
  // closing it.
  for (const int left : {63, 230}) {
    for (int y = 78; y <= 225; ++y) {
      EXPECT_EQ(l.alpha(left - 1, y), 255) << left << " " << y;
      EXPECT_EQ(l.alpha(left + 12, y), 255) << left << " " << y;
      for (int x = left; x <= left + 11; ++x) ASSERT_EQ(l.alpha(x, y), 0) << x << "," << y;
    }
    for (int x = left; x <= left + 11; ++x) {
      EXPECT_EQ(l.alpha(x, 77), 255);
      EXPECT_EQ(l.alpha(x, 226), 255);
    }
  }
}

TEST(ResourcesTest, LegendFanCellsHoldTheFillAndMarkCells) {
  const Legend l;
  // Three stacked cells 20 rows apart share walls: each top row is opaque, then 19 clear rows
  // reach the next top. For 167 that is 168..186, then 187. The last cell closes at row 227.
  for (const int top : {167, 187, 207}) {
    for (int x = 279; x <= 296; ++x) EXPECT_EQ(l.alpha(x, top), 255) << x << "," << top;
    for (int y = top + 1; y <= top + 19; ++y)
      for (int x = 279; x <= 296; ++x) ASSERT_EQ(l.alpha(x, y), 0) << x << "," << y;
  }
  for (int x = 279; x <= 296; ++x) EXPECT_EQ(l.alpha(x, 227), 255) << x;
  for (int y = 168; y <= 226; ++y) {
    EXPECT_EQ(l.alpha(278, y), 255);
    EXPECT_EQ(l.alpha(297, y), 255);
  }
}

TEST(ResourcesTest, LegendThermometerTubeIsEmptyAndEndsInAFilledBulb) {
  const Legend l;
  // The tube's inside is 10 columns (363..372) by rows 79..249, with walls at 362 and 373; the
  // bulb sample sits below the tube's last row.
  for (int y = 79; y <= 249; ++y)
    for (int x = 363; x <= 372; ++x) ASSERT_EQ(l.alpha(x, y), 0) << x << "," << y;
  for (int y = 79; y <= 249; ++y) {
    EXPECT_EQ(l.alpha(362, y), 255);
    EXPECT_EQ(l.alpha(373, y), 255);
  }
  EXPECT_EQ(l.alpha(368, 260), 255);  // bulb
}

TEST(ResourcesTest, LegendDayScaleRunsUnderTheMarker) {
  const Legend l;
  // The scale is two opaque rows, 274 and 275, across x 58..351.
  for (int x = 58; x <= 351; ++x) {
    EXPECT_EQ(l.alpha(x, 274), 255) << x;
    EXPECT_EQ(l.alpha(x, 275), 255) << x;
  }
  // Where the marker (tips from x 58 to 348) and the working-hour strokes go the
  // legend leaves room.
  for (int y = 262; y <= 272; ++y)
    for (int x = 48; x <= 358; ++x) ASSERT_EQ(l.alpha(x, y), 0) << x << "," << y;
}

TEST(ResourcesTest, LegendLeavesTheClockHandsRoom) {
  const Legend l;
  // Inside the numbers and outside the hub nothing is painted, so the hands show.
  for (int r = 6; r <= 18; ++r)
    for (const QPoint d : {QPoint(1, 1), QPoint(1, -1), QPoint(-1, 1), QPoint(-1, -1)})
      EXPECT_EQ(l.alpha(163 + d.x() * r * 7 / 10, 189 + d.y() * r * 7 / 10), 0) << r;
  // The dial ring at radius 38.
  EXPECT_GT(l.alpha(163, 189 - 38), 128);
  EXPECT_GT(l.alpha(163 + 38, 189), 128);
}

TEST(ResourcesTest, ButtonMasksAreWhiteOutsideAndBlackOnTheShape) {
  for (const char* name : {":/buttons/OVAL_MASK.png", ":/buttons/ROUND_MASK.png"}) {
    const QImage mask = load(QString::fromLatin1(name));
    EXPECT_EQ(mask.pixel(0, mask.height() - 1), qRgb(255, 255, 255)) << name;
    EXPECT_EQ(mask.pixel(0, 0), qRgb(255, 255, 255)) << name;
    EXPECT_EQ(mask.pixel(mask.width() - 1, 0), qRgb(255, 255, 255)) << name;
    // The centre pixel of the mask must belong to the shape.
    EXPECT_EQ(mask.pixel(mask.width() / 2, mask.height() / 2), qRgb(0, 0, 0)) << name;
    EXPECT_EQ(maxAlpha(mask), 255);
    for (int y = 0; y < mask.height(); ++y)
      for (int x = 0; x < mask.width(); ++x) {
        const QRgb c = mask.pixel(x, y);
        // qRgb carries alpha 255, so the exact match also demands that every pixel be fully
        // opaque.
        ASSERT_TRUE(c == qRgb(0, 0, 0) || c == qRgb(255, 255, 255)) << name << " " << x << "," << y;
      }
  }
}

TEST(ResourcesTest, ButtonPicturesAreSolidWhereTheirMaskIs) {
  const struct {
    const char* mask;
    const char* set;
  } sets[] = {
      {":/buttons/OVAL_MASK.png", "UP"},
      {":/buttons/OVAL_MASK.png", "DOWN"},
      {":/buttons/OVAL_MASK.png", "OVAL"},
      {":/buttons/ROUND_MASK.png", "ROUND"},
  };
  for (const auto& s : sets) {
    const QImage mask = load(QString::fromLatin1(s.mask));
    // DISABLED pictures are not checked here. The names built are like ":/buttons/UP_NORMAL.png".
    for (const char* state : {"NORMAL", "HOVER", "PRESSED"}) {
      const QString name = QStringLiteral(":/buttons/%1_%2.png").arg(QLatin1String(s.set), QLatin1String(state));
      const QImage img = load(name);
      EXPECT_EQ(qAlpha(img.pixel(0, 0)), 0) << qPrintable(name);
      for (int y = 0; y < mask.height(); ++y)
        for (int x = 0; x < mask.width(); ++x)
          if (mask.pixel(x, y) == qRgb(0, 0, 0)) {
            // Each black mask pixel must be at least half opaque in the picture, so the clickable
            // shape never shows through.
            ASSERT_GE(qAlpha(img.pixel(x, y)), 128) << qPrintable(name);
          }
    }
  }
}

TEST(ResourcesTest, SkinShowsTheEmptyLcdOnTheGreySurround) {
  const QImage skin = load(QStringLiteral(":/skin/SKIN.png"));
  // Checked without conversion: the skin file has no alpha channel, unlike the panel pictures.
  EXPECT_FALSE(QImage(QStringLiteral(":/skin/SKIN.png")).hasAlphaChannel());
  EXPECT_EQ(skin.pixel(0, skin.height() - 1), qRgb(184, 184, 184));
  EXPECT_EQ(skin.pixel(0, 0), qRgb(184, 184, 184));
  // These interior points must match BLIND's field colour, the LCD as it looks with nothing drawn
  // on it.
  EXPECT_EQ(skin.pixel(283, 213), qRgb(19, 46, 165));
  EXPECT_EQ(skin.pixel(96, 85), qRgb(19, 46, 165));
  EXPECT_EQ(skin.pixel(476, 354), qRgb(19, 46, 165));
}

// Reads four bytes as a little-endian integer: the loop shifts in the last byte first, so bytes 20
// 00 00 00 give 32. The value is then reinterpreted as signed. at + 3 must lie within b.
std::int32_t longAt(const QByteArray& b, int at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | std::uint8_t(b[at + i]);
  return std::int32_t(v);
}

TEST(ResourcesTest, WindowRegionIsTheHousingInBands) {
  QFile f(QStringLiteral(":/skin/Mask2.bin"));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray b = f.readAll();
  ASSERT_GE(b.size(), 36);
  // The first long counts the bytes after it, so the file size is 4 + len.
  const int len = longAt(b, 0);
  ASSERT_EQ(b.size(), 4 + len);
  // The long at offset 12 is the rectangle count. Each rectangle is 16 bytes, so with n 80 len
  // must be 32 + 1280 = 1312 and the file 1316 bytes.
  const int n = longAt(b, 12);
  EXPECT_EQ(len, 32 + 16 * n);
  EXPECT_EQ(longAt(b, 4), 32);
  EXPECT_EQ(longAt(b, 8), 1);
  EXPECT_EQ(longAt(b, 16), 16 * n);
  // The stored right and bottom are exclusive, hence the -1 for QRect's inclusive corners; the
  // rectangles below are read the same way.
  const QRect bounds(QPoint(longAt(b, 20), longAt(b, 24)), QPoint(longAt(b, 28) - 1, longAt(b, 32) - 1));
  EXPECT_EQ(bounds, QRect(QPoint(8, 5), QPoint(636, 464)));
  EXPECT_GE(n, 60);
  EXPECT_LE(n, 120);

  QRect united;
  // bandBottom starts at -1, so the first rectangle always opens a new band.
  int bandTop = -1, bandBottom = -1, lastRight = -1;
  for (int i = 0; i < n; ++i) {
    const int at = 36 + 16 * i;
    const int l = longAt(b, at), t = longAt(b, at + 4), r = longAt(b, at + 8), btm = longAt(b, at + 12);
    ASSERT_LT(l, r);
    ASSERT_LT(t, btm);
    const QRect rect(QPoint(l, t), QPoint(r - 1, btm - 1));
    ASSERT_TRUE(bounds.contains(rect)) << i;
    if (t == bandTop) {
      ASSERT_EQ(btm, bandBottom) << i;  // one band, one height
      // r is exclusive, so l > lastRight leaves at least one pixel's gap between rectangles in one
      // band.
      ASSERT_GT(l, lastRight) << i;     // left to right, not touching
    } else {
      ASSERT_GE(t, bandBottom) << i;  // bands top to bottom, no overlap
      bandTop = t;
      bandBottom = btm;
    }
    lastRight = r;
    united |= rect;
  }
  // The union must touch every side of the stored bounds, so the bounds are tight.
  EXPECT_EQ(united, bounds);
}

TEST(ResourcesTest, WindowRegionFollowsTheSkinsHousing) {
  QFile f(QStringLiteral(":/skin/Mask2.bin"));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray b = f.readAll();
  const QImage skin = load(QStringLiteral(":/skin/SKIN.png"));
  const QRgb surround = qRgb(184, 184, 184);
  std::vector<QRect> rects;
  // Rectangles are parsed as in the previous test, from offset 36 on, without re-checking the
  // header.
  for (int i = 0; i < longAt(b, 12); ++i) {
    const int at = 36 + 16 * i;
    rects.emplace_back(QPoint(longAt(b, at), longAt(b, at + 4)), QPoint(longAt(b, at + 8) - 1, longAt(b, at + 12) - 1));
  }
  // A linear scan of all rectangles per query; true if any contains the point.
  auto inside = [&](int x, int y) {
    for (const QRect& r : rects)
      if (r.contains(x, y)) return true;
    return false;
  };
  // Pure surround never shows inside the region, and the corners are cut away.
  for (int y = 0; y < skin.height(); ++y)
    for (int x = 0; x < skin.width(); ++x)
      if (inside(x, y)) {
        // Any skin pixel inside the region must differ from the plain grey surround.
        ASSERT_NE(skin.pixel(x, y), surround) << x << "," << y;
      }
  // The corners of the bounds themselves lie outside the region, so the housing's corners are cut
  // away.
  EXPECT_FALSE(inside(8, 5));
  EXPECT_FALSE(inside(636, 464));
  EXPECT_TRUE(inside(322, 235));
}

TEST(ResourcesTest, IconIsASmallThermostatOnTransparent) {
  const QImage icon = load(QStringLiteral(":/icons/QUILLBOX.png"));
  EXPECT_EQ(qAlpha(icon.pixel(0, 0)), 0);
  EXPECT_EQ(qAlpha(icon.pixel(255, 255)), 0);
  // The centre pixel must be opaque while both corners are clear.
  EXPECT_EQ(qAlpha(icon.pixel(128, 128)), 255);
}

}  // namespace

namespace {

// ":/panel/NOVARS.png" -> ":/panel/NOVARS@2x.png"
QString twin(const char* name, const char* suffix = "@2x") {
  // The suffix goes before the last four characters, so every name must end in a four-character
  // extension such as ".png".
  QString path = QString::fromLatin1(name);
  return path.insert(path.size() - 4, QLatin1String(suffix));
}

}  // namespace

TEST(ResourcesTest, EveryPictureButTheIconHasTwinsAt1_5xAnd2xWithTheSameChannels) {
  for (const auto& [scale, suffix] : {std::pair{1.5, "@1.5x"}, std::pair{2.0, "@2x"}}) {
    for (const Named& n : kPictures) {
      if (QString::fromLatin1(n.name).startsWith(":/icons/")) continue;
      // Loaded without conversion, so alpha channel and depth compare the files as stored, not the
      // ARGB32 of load.
      const QImage single(QString::fromLatin1(n.name));
      const QImage scaled(twin(n.name, suffix));
      ASSERT_FALSE(scaled.isNull()) << qPrintable(twin(n.name, suffix));
      // Half pixels round up: 403 x 297 is 605 x 446 at 1.5x.
      EXPECT_EQ(scaled.size(), QSize(int(std::lround(n.width * scale)), int(std::lround(n.height * scale))))
          << n.name << suffix;
      EXPECT_EQ(scaled.hasAlphaChannel(), single.hasAlphaChannel()) << n.name << suffix;
      EXPECT_EQ(scaled.depth(), single.depth()) << n.name << suffix;
    }
  }
}

TEST(ResourcesTest, The2xPicturesAreDrawnNotStretched) {
  // A stretched 1x picture repeats every pixel in 2 x 2 blocks; a drawn one has
  // edges and glyphs inside the blocks.
  for (const char* name :
       {":/panel/NOVARS.png", ":/skin/SKIN.png", ":/buttons/UP_NORMAL.png", ":/panel/LIGHT.png", ":/panel/OFF.png"}) {
    const QImage doubled = load(twin(name));
    int split = 0;
    // Steps in 2 x 2 blocks; an odd last row or column is left out by the y + 1 and x + 1 bounds.
    for (int y = 0; y + 1 < doubled.height(); y += 2)
      for (int x = 0; x + 1 < doubled.width(); x += 2) {
        const QRgb c = doubled.pixel(x, y);
        // Adds 1 for each block whose four pixels are not all equal.
        split += (doubled.pixel(x + 1, y) != c || doubled.pixel(x, y + 1) != c || doubled.pixel(x + 1, y + 1) != c);
      }
    EXPECT_GT(split, 100) << name;
  }
}

TEST(ResourcesTest, The2xLegendKeepsItsOnePixelFramesAsExactTwoPixelLines) {
  // The bar frames' walls (columns 62 and 75) and the day scale (rows 274, 275)
  // are whole device pixels at 2x, with the insides clear, so the bars and the
  // marker the panel draws on doubled pixels fit exactly.
  const QImage l = load(twin(":/panel/NOVARS.png"));
  // The legend offset doubles to (18, 26) at 2x.
  const auto alpha = [&l](int x, int y) { return qAlpha(l.pixel(x - 18, y - 26)); };  // legend at (9, 13)
  for (int y = 2 * 78; y <= 2 * 225 + 1; ++y) {
    // Logical column 62 becomes device columns 124 and 125; column 126, the first inside the bar,
    // must be clear.
    EXPECT_EQ(alpha(2 * 62, y), 255) << y;
    EXPECT_EQ(alpha(2 * 62 + 1, y), 255) << y;
    EXPECT_EQ(alpha(2 * 63, y), 0) << y;
  }
  for (int x = 2 * 58; x <= 2 * 351 + 1; ++x) {
    // Logical rows 274 and 275 become device rows 548..551.
    for (int y = 2 * 274; y <= 2 * 275 + 1; ++y) EXPECT_EQ(alpha(x, y), 255) << x << "," << y;
    // Device row 545 is the lower half of logical row 272, the last row of the clear band above
    // the scale.
    EXPECT_EQ(alpha(x, 2 * 272 + 1), 0) << x;
  }
}

TEST(ResourcesTest, The2xButtonMasksAreTheShapeAtTwiceTheResolution) {
  for (const char* name : {":/buttons/OVAL_MASK.png", ":/buttons/ROUND_MASK.png"}) {
    const QImage single = load(QString::fromLatin1(name));
    const QImage doubled = load(twin(name));
    int singleInside = 0, doubledInside = 0, disagree = 0;
    for (int y = 0; y < doubled.height(); ++y)
      for (int x = 0; x < doubled.width(); ++x) {
        const QRgb c = doubled.pixel(x, y);
        ASSERT_TRUE(c == qRgb(0, 0, 0) || c == qRgb(255, 255, 255)) << name << " " << x << "," << y;
        doubledInside += c == qRgb(0, 0, 0);
        // Each device pixel is compared with the 1x pixel that covers it, x / 2 and y / 2.
        disagree += c != single.pixel(x / 2, y / 2);
      }
    for (int y = 0; y < single.height(); ++y)
      for (int x = 0; x < single.width(); ++x) singleInside += single.pixel(x, y) == qRgb(0, 0, 0);
    EXPECT_EQ(doubled.pixel(0, doubled.height() - 1), qRgb(255, 255, 255)) << name;
    // The same shape: four device pixels a logical one, give or take the edge.
    EXPECT_NEAR(doubledInside, 4 * singleInside, 4 * singleInside / 20) << name;
    // Finer: along the edge the 2x mask decides within a logical pixel.
    EXPECT_GT(disagree, 0) << name;
  }
}
