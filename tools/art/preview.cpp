/*
 * Renders two pictures for judging an ArtSet: the whole window with a sample room on its panel,
 * and a sheet showing every picture. samplePanel starts from a panel background, stacks the legend
 * and overlay layers from the set, and draws the sample values, bars, clock and day scale between
 * them using the text and bar helpers above it. windowPreview puts that panel into the skin beside
 * the buttons in their normal state, then clears everything outside art.region. artSheet places
 * every picture in rows under folder headings and ends with the sample room on each background and
 * under the veil.
 */
#include "preview.h"

#include "artPaint.h"
#include "housingArt.h"
#include "legendArt.h"

#include <QFontMetrics>
#include <QRegion>

#include <cmath>
#include <numbers>

namespace art {

namespace {

// Keys are full "folder/NAME" strings, such as "panel/NOVARS".
const QImage& pic(const ArtSet& art, const char* name) {
  return art.pictures.at(QString::fromLatin1(name)).image;
}

QFont panelFont(int points, bool bold) {
  QFont f(QStringLiteral("Arial"));
  f.setPointSize(points);
  f.setBold(bold);
  return f;
}

// text anchored by its top-left corner, as the panel draws it.
void textAt(QPainter& p, int left, int top, const QString& s) {
  p.drawText(QPoint(left, top + QFontMetrics(p.font()).ascent()), s);
}

int widthOf(QPainter& p, const QString& s) { return QFontMetrics(p.font()).horizontalAdvance(s); }

// v is in tenths: the whole part and its dot are right-aligned to end at xEnd, and the last digit
// starts at xEnd. For example, 215 gives "21." and "5", and -35 gives "-3." and "5".
void tenths(QPainter& p, int v, int xEnd, int y, bool plus = false, int bigPoints = 22, int smallPoints = 16) {
  QString big = QString::number(v / 10) + ".";
  // Integer division drops the sign for -9..-1, so -5 would give "0."; this restores "-0.".
  if (v > -10 && v < 0) big.prepend('-');
  if (plus && v > 0) big.prepend('+');
  const QString small = QString::number(std::abs(v % 10));
  p.setFont(panelFont(bigPoints, true));
  const int hBig = QFontMetrics(p.font()).height();
  textAt(p, xEnd - widthOf(p, big), y, big);
  p.setFont(panelFont(smallPoints, true));
  const int hSmall = QFontMetrics(p.font()).height();
  // With two sizes, the small digit is lowered by the difference in line heights, less 2, so both
  // sit near one baseline.
  textAt(p, xEnd, bigPoints == smallPoints ? y : y + hBig - hSmall - 2, small);
}

// Same layout as tenths: the number is bold at 22 points and ends at xEnd, and a plain 16-point
// "%" follows it.
void percent(QPainter& p, int v, int xEnd, int y) {
  const QString big = QString::number(v);
  p.setFont(panelFont(22, true));
  const int hBig = QFontMetrics(p.font()).height();
  textAt(p, xEnd - widthOf(p, big), y, big);
  p.setFont(panelFont(16, false));
  textAt(p, xEnd, y + hBig - QFontMetrics(p.font()).height() - 2, QStringLiteral("%"));
}

// Fills one pixel row from x1 up to but not including x2.
void row(QPainter& p, int x1, int x2, int y) { p.fillRect(QRect(x1, y, x2 - x1, 1), Qt::white); }

// The bar's top is 78 plus et/pt of 148 rows, and it is filled on even rows down to 225. The text
// shows pt - et split by 60 and ends its prefix at textEnd. For pt 600 and et 150: y0 = 78 + 37 =
// 115, so filling starts at 116, and the text reads "7:30".
void remaining(QPainter& p, int pt, int et, int barLeft, int textEnd) {
  const int y0 = std::clamp(78 + int(std::nearbyint(double(et) / pt * 148)), 78, 226);
  for (int y = y0 + (y0 % 2); y <= 225; y += 2) row(p, barLeft, barLeft + 10, y);
  const int r = pt - et;
  p.setFont(panelFont(12, true));
  const QString prefix = QString::number(r / 60) + ":";
  textAt(p, textEnd - widthOf(p, prefix), 231, prefix + QString::asprintf("%02d", std::abs(r % 60)));
}

// A sample room drawn the way the panel draws its values.
QImage samplePanel(const ArtSet& art, const char* background = "panel/BLIND") {
  QImage panel = pic(art, background).convertToFormat(QImage::Format_ARGB32_Premultiplied);
  QPainter p(&panel);
  p.setPen(Qt::white);
  p.setRenderHint(QPainter::TextAntialiasing, true);
  const QPoint layerAt(kLayerX, kLayerY);
  p.drawImage(layerAt, pic(art, "panel/NOVARS"));

  // Clock at 10:10 with its hands and digital time.
  const int h = 10, m = 10;
  // The hour angle is (10 + 10/60) / 12 * 360 = 305 degrees. Subtracting 90 degrees puts zero at
  // the top, because y grows downward. The minute hand is at 60 degrees.
  const double a = ((h + m / 60.0) / 12 * 360) * std::numbers::pi / 180 - std::numbers::pi / 2;
  const double b = (m / 60.0 * 360) * std::numbers::pi / 180 - std::numbers::pi / 2;
  auto at = [](double r, double ang) {
    return QPoint(163 + int(std::nearbyint(r * std::cos(ang))), 189 + int(std::nearbyint(r * std::sin(ang))));
  };
  p.setPen(QPen(Qt::white, 3));
  p.drawLine(at(20, a), at(5, a));
  p.setPen(QPen(Qt::white, 2));
  p.drawLine(at(5, b), at(30, b));
  p.setPen(Qt::white);
  p.setFont(panelFont(12, true));
  // "10:" ends at x 167, the same split point remaining uses, so the colon stays put whatever the
  // hour width.
  textAt(p, 167 - widthOf(p, QStringLiteral("10:")), 231, QStringLiteral("10:10"));

  // Readings.
  const int room = 215;
  // The bar top is 383 - 215 = 168, made odd by | 1 to give 169. Lines fill every odd row down to
  // 249, and the top never goes above 79.
  for (int y = std::max(79, 383 - room) | 1; y <= 249; y += 2) row(p, 364, 372, y);
  tenths(p, room, 319, 73);
  tenths(p, 220, 319, 13);
  tenths(p, 452, 112, 13);
  tenths(p, -35, 179, 13);
  percent(p, 63, 241, 13);
  percent(p, 45, 171, 73);

  // Day scale: working hours 7:30 to 17:00, marker at 10:10.
  for (int x = timelineX(450); x <= timelineX(1020); ++x)
    if (x % 2) p.fillRect(QRect(x, 264, 1, 7), Qt::white);
  // timelineX takes minutes of the day: 450 is 7:30, 1020 is 17:00 and 610 is 10:10. The marker
  // narrows from 20 px wide at y 263 to 2 px at y 272, pointing down at the scale.
  const int mx = timelineX(610);
  for (int i = 0; i <= 9; ++i) row(p, mx - i - 1, mx + i, 272 - i);
  row(p, mx - 10, mx + 9, 262);

  // Each overlay is drawn after the readings beneath it, so it covers them where they overlap.
  p.drawImage(layerAt, pic(art, "panel/PRESENCE"));
  remaining(p, 600, 150, 64, 71);
  p.drawImage(layerAt, pic(art, "panel/BIOOFFSET"));
  tenths(p, 15, 371, 21, true, 16, 16);
  p.drawImage(layerAt, pic(art, "panel/FANHEAT"));
  p.drawImage(layerAt, pic(art, "panel/FANMAX"));
  remaining(p, 900, 300, 231, 239);
  const bool lights[] = {true, false, true, false};
  // Four lamps at x 13, 40 px apart, alternating lit and dim.
  for (int i = 0; i < 4; ++i) p.drawImage(13, 74 + 40 * i, pic(art, lights[i] ? "panel/LIGHT" : "panel/LIGHTOFF"));
  p.drawImage(layerAt, pic(art, "panel/VALVEOPEN"));
  // Fill cells step up 20 px, to y 207 and then 187; the mark sits one step higher at 167.
  for (int i = 1; i <= 2; ++i) p.drawImage(278, 207 - 20 * (i - 1), pic(art, "panel/FILL"));
  p.drawImage(278, 167, pic(art, "panel/MARK"));
  return panel;
}

// 8 px squares in two close greys, so transparent parts of a picture show as a pattern.
QImage checker(QSize size) {
  QImage img(size, QImage::Format_ARGB32_Premultiplied);
  QPainter p(&img);
  for (int y = 0; y < size.height(); y += 8)
    for (int x = 0; x < size.width(); x += 8)
      p.fillRect(x, y, 8, 8, ((x + y) / 8) % 2 ? QColor(74, 78, 88) : QColor(88, 92, 102));
  return img;
}

}  // namespace

QImage windowPreview(const ArtSet& art) {
  QImage window = newLayer(643, 471);
  QPainter p(&window);
  p.drawImage(0, 0, pic(art, "skin/SKIN"));
  p.drawImage(kPanelAt, samplePanel(art));
  const struct { QPoint at; const char* picture; } buttons[] = {
      {kBtnUp, "buttons/UP_NORMAL"},         {kBtnDown, "buttons/DOWN_NORMAL"},
      {kBtnMax, "buttons/OVAL_NORMAL"},      {kBtnPower, "buttons/OVAL_NORMAL"},
      {kBtnSetup, "buttons/ROUND_NORMAL"},   {kBtnExit, "buttons/ROUND_NORMAL"},
      {kBtnLights[0], "buttons/ROUND_NORMAL"}, {kBtnLights[1], "buttons/ROUND_NORMAL"},
      {kBtnLights[2], "buttons/ROUND_NORMAL"}, {kBtnLights[3], "buttons/ROUND_NORMAL"}};
  for (const auto& b : buttons) p.drawImage(b.at, pic(art, b.picture));
  p.setRenderHint(QPainter::TextAntialiasing, true);
  QFont user(QStringLiteral("Arial"));
  user.setPixelSize(19);
  p.setFont(user);
  p.setPen(QColor(128, 128, 128));
  p.drawText(kUserLabel, Qt::AlignCenter, QStringLiteral("Jane Sample"));

  // Cut the window to its region, as the window manager does.
  QRegion region;
  for (const QRect& r : art.region) region += r;
  // Clear mode sets the pixels outside the region to zero alpha. A transparent fill in the default
  // mode would leave them unchanged.
  p.setCompositionMode(QPainter::CompositionMode_Clear);
  for (const QRect& r : QRegion(window.rect()).subtracted(region)) p.fillRect(r, Qt::transparent);
  return window;
}

// A first pass only computes positions, so the sheet's height is known before it is allocated. A
// second pass paints the headings, tiles and captions.
QImage artSheet(const ArtSet& art) {
  constexpr int width = 1720, gap = 16, caption = 22, heading = 30;
  const QFont captionFont = arial(12, false);
  const QFont headingFont = arial(15, true);
  const QFontMetrics captionMetrics(captionFont);
  // Pictures grouped by folder; the first pass places them, the second paints.
  struct Tile { QString name; QRect at; };
  struct Heading { QString text; int baseline; };
  std::vector<Tile> tiles;
  std::vector<Heading> headings;
  int x = gap, y = gap, rowHeight = 0;
  QString folder;
  for (const auto& [name, picture] : art.pictures) {
    const QString group = name.section('/', 0, 0);
    const QSize s = picture.image.size();
    // A tile is as wide as its picture or its caption, whichever is wider.
    const int tileWidth = std::max(s.width(), captionMetrics.horizontalAdvance(name.section('/', 1)));
    // A new row starts when the folder changes or the tile would pass the sheet width. A folder
    // seen again later gets a second heading.
    if (group != folder || x + tileWidth + gap > width) {
      // x > gap means the current row holds a tile, so y moves below it plus its caption.
      if (x > gap) y += rowHeight + caption + gap;
      x = gap;
      rowHeight = 0;
      if (group != folder) {
        headings.push_back({group, y + 18});
        y += heading;
        folder = group;
      }
    }
    tiles.push_back({name, QRect(QPoint(x, y), s)});
    x += tileWidth + gap;
    rowHeight = std::max(rowHeight, s.height());
  }
  // Last, the sample room on every background and under the veil.
  std::vector<std::pair<QString, QImage>> samples;
  for (const char* background :
       {"panel/BLIND", "panel/BLIND_BLACK", "panel/BLIND_GREEN", "panel/BLIND_OLIVE", "panel/BLIND_WOOD"})
    samples.emplace_back(QString::fromLatin1(background).section('/', 1), samplePanel(art, background));
  QImage off = samplePanel(art);
  {
    // The painter is scoped so it finishes before off is put into the list.
    QPainter op(&off);
    op.drawImage(0, 0, pic(art, "panel/OFF"));
  }
  samples.emplace_back(QStringLiteral("OFF over the room"), off);
  // The sample section starts below the last picture row.
  y += rowHeight + caption + gap;
  headings.push_back({QStringLiteral("sample panels"), y + 18});
  y += heading;
  x = gap;
  rowHeight = 0;
  std::vector<Tile> sampleTiles;
  for (const auto& [name, image] : samples) {
    if (x + image.width() + gap > width) {
      x = gap;
      y += rowHeight + caption + gap;
    }
    sampleTiles.push_back({name, QRect(QPoint(x, y), image.size())});
    x += image.width() + gap;
    rowHeight = image.height();
  }

  // The height covers the last sample row and its caption.
  QImage sheet(width, y + rowHeight + caption + gap, QImage::Format_ARGB32_Premultiplied);
  sheet.fill(QColor(40, 43, 50));
  QPainter p(&sheet);
  smooth(p);
  p.setPen(QColor(236, 238, 242));
  p.setFont(headingFont);
  for (const Heading& h : headings) p.drawText(QPoint(gap, h.baseline), h.text);
  p.setFont(captionFont);
  p.setPen(QColor(200, 204, 212));
  for (const Tile& t : tiles) {
    p.drawImage(t.at.topLeft(), checker(t.at.size()));
    p.drawImage(t.at.topLeft(), art.pictures.at(t.name).image);
    p.drawText(QPoint(t.at.left(), t.at.bottom() + 17), t.name.section('/', 1));
  }
  for (std::size_t i = 0; i < sampleTiles.size(); ++i) {
    p.drawImage(sampleTiles[i].at.topLeft(), samples[i].second);
    p.drawText(QPoint(sampleTiles[i].at.left(), sampleTiles[i].at.bottom() + 17), samples[i].first);
  }
  return sheet;
}

}  // namespace art
