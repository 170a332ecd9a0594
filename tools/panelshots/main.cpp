// Renders reference panels with the real art into a folder:
//   panelshots <folder>
// panel-all.png (every value set), panel-off.png (room off), panel-empty.png
// (nothing bound), panel-night.png (night, working hours across midnight) and
// panel-theme-<n>.png for each colour theme.
#include <QGuiApplication>
#include <QImage>

#include <cstdio>
#include <exception>
#include <memory>
#include <utility>
#include <vector>

#include "gadgetvariables.h"
#include "panel.h"
#include "allocationtable.h"

namespace {

using ValueTable = std::vector<std::pair<int, int32_t>>;

// A gadget list with the given positions bound to table entries holding the values.
class RoomRow {
 public:
  explicit RoomRow(const ValueTable& values) {
    createGadgetVariables(vars, 0);
    for (const auto& [position, value] : values) {
      auto var = std::make_unique<VexelVariable>(vars.items(position)->m_name, 0x100 + position, 4, 1, 0,
                                             ScopeGlobal, TypeLong, "", value);
      vars.items(position)->bind(var.get());
      table.add(std::move(var));
    }
  }
  GadgetVariables vars;

 private:
  AllocationTable table;
};

ValueTable dayValues() {
  return {{gvDaymin, 615},          {gvWorkBeg, 480},          {gvWorkEnd, 1020},
          {gvHvacWaterTemperature, 452}, {gvOutdoorTemperature, -35}, {gvOutdoorHumidity, 64},
          {gvOutdoorLightness, 78}, {gvBioEnable, 1},          {gvBioOffset, 15},
          {gvRoomPresence, 1},      {gvRoomPresenceTimerPt, 900}, {gvRoomPresenceTimerEt, 300},
          {gvFcValve, 1},           {gvFcSpeed, 2},            {gvFcMax, 1},
          {gvFcLimit, 2},           {gvHvacMode, 1},           {gvFcMaxTimerPt, 600},
          {gvFcMaxTimerEt, 150},    {gvRoomEnable, 1},         {gvRoomLight0, 1},
          {gvRoomLight1, 0},        {gvRoomLight2, 1},         {gvRoomLight3, 0},
          {gvRoomTemperature, 215}, {gvRoomSetpoint, 220}};
}

ValueTable with(ValueTable values, int position, int32_t value) {
  for (auto& entry : values) {
    if (entry.first == position) {
      entry.second = value;
    }
  }
  return values;
}

bool render(const QString& file, const ValueTable& values, const PanelImages& images) {
  const RoomRow room(values);
  QImage work;
  composePanel(work, room.vars, images);
  if (!work.save(file)) {
    std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
    return false;
  }
  std::printf("%s\n", qPrintable(file));
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: panelshots <folder>\n");
    return 2;
  }
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  QGuiApplication app(argc, argv);
  const QString folder = QString::fromLocal8Bit(argv[1]) + QLatin1Char('/');
  try {
    PanelImages images;
    loadPanelImages(images);
    ValueTable night = with(dayValues(), gvDaymin, 1380);
    night = with(night, gvWorkBeg, 1320);
    night = with(night, gvWorkEnd, 360);
    night = with(night, gvHvacMode, 2);
    night = with(night, gvRoomPresence, 0);
    night = with(night, gvRoomPresenceTimerEt, 900);
    night = with(night, gvFcMax, 0);
    night = with(night, gvFcMaxTimerPt, 0);
    night = with(night, gvFcValve, 0);
    night = with(night, gvFcSpeed, 0);
    bool ok = render(folder + "panel-all.png", dayValues(), images) &&
              render(folder + "panel-off.png", with(dayValues(), gvRoomEnable, 0), images) &&
              render(folder + "panel-empty.png", {}, images) &&
              render(folder + "panel-night.png", night, images);
    for (int theme = 0; ok && theme <= 4; ++theme) {
      images.background = loadPanelBackground(theme);
      ok = render(folder + QStringLiteral("panel-theme-%1.png").arg(theme), dayValues(), images);
    }
    return ok ? 0 : 1;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 1;
  }
}
