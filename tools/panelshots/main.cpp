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

#include "uGadgetVars.h"
#include "uPanel.h"
#include "uVexelVars.h"

namespace {

using TValues = std::vector<std::pair<int, int32_t>>;

// A gadget list with the given positions bound to table entries holding the values.
class TRoom {
 public:
  explicit TRoom(const TValues& values) {
    CreateGadgetVars(Vars, 0);
    for (const auto& [position, value] : values) {
      auto var = std::make_unique<TVexelVar>(Vars.Items(position)->Name, 0x100 + position, 4, 1, 0,
                                             asGlobal, atLong, "", value);
      Vars.Items(position)->Bind(var.get());
      Table.Add(std::move(var));
    }
  }
  TGadgetVarList Vars;

 private:
  TVexelVarList Table;
};

TValues DayValues() {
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

TValues With(TValues values, int position, int32_t value) {
  for (auto& entry : values) {
    if (entry.first == position) {
      entry.second = value;
    }
  }
  return values;
}

bool Render(const QString& file, const TValues& values, const TPanelImages& images) {
  const TRoom room(values);
  QImage work;
  ComposePanel(work, room.Vars, images);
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
    TPanelImages images;
    LoadPanelImages(images);
    TValues night = With(DayValues(), gvDaymin, 1380);
    night = With(night, gvWorkBeg, 1320);
    night = With(night, gvWorkEnd, 360);
    night = With(night, gvHvacMode, 2);
    night = With(night, gvRoomPresence, 0);
    night = With(night, gvRoomPresenceTimerEt, 900);
    night = With(night, gvFcMax, 0);
    night = With(night, gvFcMaxTimerPt, 0);
    night = With(night, gvFcValve, 0);
    night = With(night, gvFcSpeed, 0);
    bool ok = Render(folder + "panel-all.png", DayValues(), images) &&
              Render(folder + "panel-off.png", With(DayValues(), gvRoomEnable, 0), images) &&
              Render(folder + "panel-empty.png", {}, images) &&
              Render(folder + "panel-night.png", night, images);
    for (int theme = 0; ok && theme <= 4; ++theme) {
      images.Background = LoadPanelBackground(theme);
      ok = Render(folder + QStringLiteral("panel-theme-%1.png").arg(theme), DayValues(), images);
    }
    return ok ? 0 : 1;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 1;
  }
}
