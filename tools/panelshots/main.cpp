// Renders reference pictures with the real art and the program's own composer:
//   panelshots <folder>
// panel-all.png (every value set), panel-off.png (room off), panel-empty.png
// (nothing bound), panel-night.png (night, working hours across midnight),
// panel-theme-<n>.png for each colour theme, skin.png (the main form itself with
// a sample room, cut to its window region) and art-sheet.png (every picture and
// the sample room on every background). Run with QT_SCALE_FACTOR=2 for skin.png
// at 200 %.
#include <QApplication>
#include <QDirIterator>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QRegion>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <memory>
#include <utility>
#include <vector>

#include "app/gadgetwindow.h"
#include "app/panel.h"
#include "core/roomconnection.h"
#include "data/allocationtable.h"
#include "data/gadgetvariables.h"

namespace {

using ValueTable = std::vector<std::pair<int, int32_t>>;

// binds the given positions of a gadget list to table entries holding the values.
void bindSampleValues(GadgetVariables& vars, AllocationTable& table, const ValueTable& values) {
  // Each variable is created with the gadget item's own name and the sample value. The item is
  // bound through the raw pointer before ownership moves into the table, because var is empty
  // after the move.
  for (const auto& [position, value] : values) {
    auto var = std::make_unique<VexelVariable>(vars.items(position)->name, 0x100 + position, 4, 1, 0, ScopeGlobal,
                                               TypeLong, "", value);
    vars.items(position)->bind(var.get());
    table.add(std::move(var));
  }
}

// A gadget list of room 0 with the given values bound.
class RoomRow {
 public:
  // Builds the room-0 gadget list and then binds the sample values. The row's table owns those
  // variables, so the bindings are valid only while the row lives.
  explicit RoomRow(const ValueTable& values) {
    createGadgetVariables(vars, 0);
    bindSampleValues(vars, m_table, values);
  }
  GadgetVariables vars;

 private:
  AllocationTable m_table;
};

ValueTable dayValues() {
  return {{VarDaymin, 615},
          {VarWorkBeg, 480},
          {VarWorkEnd, 1020},
          {VarHvacWaterTemperature, 452},
          {VarOutdoorTemperature, -35},
          {VarOutdoorHumidity, 64},
          {VarOutdoorLightness, 78},
          {VarBioEnable, 1},
          {VarBioOffset, 15},
          {VarRoomPresence, 1},
          {VarRoomPresenceTimerPt, 900},
          {VarRoomPresenceTimerEt, 300},
          {VarFcValve, 1},
          {VarFcSpeed, 2},
          {VarFcMax, 1},
          {VarFcLimit, 2},
          {VarHvacMode, 1},
          {VarFcMaxTimerPt, 600},
          {VarFcMaxTimerEt, 150},
          {VarRoomEnable, 1},
          {VarRoomLight0, 1},
          {VarRoomLight1, 0},
          {VarRoomLight2, 1},
          {VarRoomLight3, 0},
          {VarRoomTemperature, 215},
          {VarRoomSetpoint, 220}};
}

// Returns a copy with every entry at position set to value. A position absent from the table is
// not added, so the copy is then unchanged. For example, with(dayValues(), VarRoomEnable, 0) turns
// the room off and keeps the other 25 entries.
ValueTable with(ValueTable values, int position, int32_t value) {
  for (auto& entry : values) {
    if (entry.first == position) {
      entry.second = value;
    }
  }
  return values;
}

QImage compose(const ValueTable& values, const PanelImages& images) {
  // The room exists only for this call; composePanel fills work from its gadget list.
  const RoomRow room(values);
  QImage work;
  composePanel(work, room.vars, images);
  return work;
}

bool save(const QImage& image, const QString& file) {
  // Failures go to standard error and written paths to standard output. The result lets callers
  // chain saves with &&.
  if (!image.save(file)) {
    std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
    return false;
  }
  std::printf("%s\n", qPrintable(file));
  return true;
}

// The window with the sample room shown on it, grabbed at the screen's ratio and cut
// to its window region as the window system cuts it. Its settings live in a folder of
// their own and its connection never runs.
QImage windowShot() {
  // Pointing the user-scope native settings at a temporary folder keeps the window from reading or
  // writing the real store. The folder is removed when the function returns.
  const QTemporaryDir settings;
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
  GadgetWindow window;
  RoomConnection& room = window.room();
  // The connection is stopped so it cannot replace the sample values. The refresh signal is then
  // emitted by hand so the window draws them.
  room.stop();
  window.findChild<QLabel*>(QStringLiteral("userLabel"))->setText(QStringLiteral("Jane Sample"));
  AllocationTable table;
  bindSampleValues(room.gadgetVariables(), table, dayValues());
  emit room.valuesRefreshed();
  // The premultiplied format lets the clear composition below leave fully transparent pixels
  // outside the mask.
  QImage shot = window.grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
  QPainter cut(&shot);
  cut.setCompositionMode(QPainter::CompositionMode_Clear);
  for (const QRect& r : QRegion(window.rect()).subtracted(window.mask())) cut.fillRect(r, Qt::transparent);
  cut.end();
  // The bindings point into the local table, which is destroyed before the window, so they are
  // cleared first.
  room.gadgetVariables().clearBindings();
  return shot;
}

QImage checker(QSize size) {
  QImage img(size, QImage::Format_ARGB32_Premultiplied);
  QPainter p(&img);
  // Squares of 8 pixels alternate by ((x + y) / 8) % 2. At (0, 0) the result is 0 and the lighter
  // grey is drawn; at (8, 0) it is 1 and the darker one is. Transparent parts of a tile drawn over
  // it stay visible.
  for (int y = 0; y < size.height(); y += 8)
    for (int x = 0; x < size.width(); x += 8)
      p.fillRect(x, y, 8, 8, ((x + y) / 8) % 2 ? QColor(74, 78, 88) : QColor(88, 92, 102));
  return img;
}

// Every 1x picture of the resources by folder, then the sample room on every
// background and under the veil, as the program composes it.
QImage artSheet(PanelImages& images) {
  struct Tile {
    QString caption;
    QImage image;
  };
  std::vector<std::pair<QString, std::vector<Tile>>> groups;
  for (const char* folder : {"buttons", "icons", "panel", "skin"}) {
    std::vector<Tile> tiles;
    QDirIterator it(QStringLiteral(":/%1").arg(QLatin1String(folder)), {QStringLiteral("*.png")});
    while (it.hasNext()) {
      const QString path = it.next();
      // Only 1x pictures are kept: paths containing '@' are skipped. chopped(4) cuts the .png
      // ending off the caption.
      if (!path.contains(QLatin1Char('@'))) tiles.push_back({it.fileName().chopped(4), QImage(path)});
    }
    // Sorting by caption gives the sheet a fixed order whatever order the resource iterator
    // yields.
    std::sort(tiles.begin(), tiles.end(), [](const Tile& a, const Tile& b) { return a.caption < b.caption; });
    groups.emplace_back(QLatin1String(folder), std::move(tiles));
  }
  std::vector<Tile> samples;
  // Themes 0 to 4 are composed with the day values. The background is then reset to theme 0 for
  // the room-off sample.
  for (int theme = 0; theme <= 4; ++theme) {
    images.background = loadPanelBackground(theme);
    samples.push_back({QStringLiteral("theme %1").arg(theme), compose(dayValues(), images)});
  }
  images.background = loadPanelBackground(0);
  samples.push_back({QStringLiteral("room off"), compose(with(dayValues(), VarRoomEnable, 0), images)});
  groups.emplace_back(QStringLiteral("sample panels"), std::move(samples));

  constexpr int kWidth = 1720, kGap = 16, kCaption = 22, kHeading = 30;
  QFont captionFont(QStringLiteral("Arial"));
  captionFont.setPixelSize(12);
  QFont headingFont(QStringLiteral("Arial"));
  headingFont.setPixelSize(15);
  headingFont.setBold(true);
  const QFontMetrics captionMetrics(captionFont);
  // The first pass places the tiles, the second paints them.
  struct Placed {
    // Points into the tile vectors of groups, which are not changed after placement, so the
    // pointers stay valid through painting.
    const Tile* tile;
    QPoint at;
  };
  std::vector<Placed> placed;
  std::vector<std::pair<QString, int>> headings;
  int y = kGap;
  for (const auto& [name, tiles] : groups) {
    // The heading's baseline sits 18 pixels below the group's top, and its tiles start kHeading
    // (30) lower.
    headings.emplace_back(name, y + 18);
    y += kHeading;
    int x = kGap, rowHeight = 0;
    for (const Tile& t : tiles) {
      const int tileWidth = std::max(t.image.width(), captionMetrics.horizontalAdvance(t.caption));
      // A tile starts a new row when it would pass the right margin, unless it is first in its
      // row, so a tile wider than the sheet is still placed. For example, at x = 1600 a 120-pixel
      // tile needs 1600 + 120 + 16 = 1736 > 1720 and wraps.
      if (x > kGap && x + tileWidth + kGap > kWidth) {
        // A row takes its tallest picture plus kCaption (22) for the captions and kGap (16) before
        // the next row.
        y += rowHeight + kCaption + kGap;
        x = kGap;
        rowHeight = 0;
      }
      placed.push_back({&t, QPoint(x, y)});
      x += tileWidth + kGap;
      rowHeight = std::max(rowHeight, t.image.height());
    }
    y += rowHeight + kCaption + kGap;
  }

  // The final y of the placing pass is the sheet's height.
  QImage sheet(kWidth, y, QImage::Format_ARGB32_Premultiplied);
  sheet.fill(QColor(40, 43, 50));
  QPainter p(&sheet);
  p.setRenderHint(QPainter::TextAntialiasing, true);
  p.setPen(QColor(236, 238, 242));
  p.setFont(headingFont);
  for (const auto& [text, baseline] : headings) p.drawText(QPoint(kGap, baseline), text);
  p.setFont(captionFont);
  p.setPen(QColor(200, 204, 212));
  for (const Placed& pl : placed) {
    p.drawImage(pl.at, checker(pl.tile->image.size()));
    p.drawImage(pl.at, pl.tile->image);
    // Captions sit 17 pixels below each picture's bottom, inside the 22 pixels reserved for them.
    p.drawText(QPoint(pl.at.x(), pl.at.y() + pl.tile->image.height() + 17), pl.tile->caption);
  }
  return sheet;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: panelshots <folder>\n");
    return 2;
  }
  // When no platform is set in the environment, the offscreen one is used so no display is needed.
  // A platform already set is kept.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  QApplication app(argc, argv);
  const QString folder = QString::fromLocal8Bit(argv[1]) + QLatin1Char('/');
  try {
    const bool scaled = qApp->devicePixelRatio() != 1;
    const QString suffix = scaled ? QStringLiteral("@%1x").arg(qApp->devicePixelRatio()) : QString();
    if (!save(windowShot(), folder + QStringLiteral("skin%1.png").arg(suffix))) return 1;
    if (scaled) return 0;
    PanelImages images;
    loadPanelImages(images);
    // The night set gives a working begin greater than its end. It also clears presence and the
    // fan values and sets another HVAC mode.
    ValueTable night = with(dayValues(), VarDaymin, 1380);
    night = with(night, VarWorkBeg, 1320);
    night = with(night, VarWorkEnd, 360);
    night = with(night, VarHvacMode, 2);
    night = with(night, VarRoomPresence, 0);
    night = with(night, VarRoomPresenceTimerEt, 900);
    night = with(night, VarFcMax, 0);
    night = with(night, VarFcMaxTimerPt, 0);
    night = with(night, VarFcValve, 0);
    night = with(night, VarFcSpeed, 0);
    // && stops at the first failed save, and the theme loop checks ok before each theme. Any file
    // that cannot be written therefore ends the run with exit code 1.
    bool ok = save(compose(dayValues(), images), folder + "panel-all.png") &&
              save(compose(with(dayValues(), VarRoomEnable, 0), images), folder + "panel-off.png") &&
              save(compose({}, images), folder + "panel-empty.png") &&
              save(compose(night, images), folder + "panel-night.png");
    for (int theme = 0; ok && theme <= 4; ++theme) {
      images.background = loadPanelBackground(theme);
      ok = save(compose(dayValues(), images), folder + QStringLiteral("panel-theme-%1.png").arg(theme));
    }
    // Theme 0 is restored before the sheet, which composes its own samples and changes the
    // background again.
    images.background = loadPanelBackground(0);
    return ok && save(artSheet(images), folder + "art-sheet.png") ? 0 : 1;
  } catch (const std::exception& error) {
    // An exception from loading or composing is printed and ends the run with exit code 1.
    std::fprintf(stderr, "%s\n", error.what());
    return 1;
  }
}
