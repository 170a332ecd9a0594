// The panel's icons, lamps, readings and the veil of a room switched off.
#include "app/panel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "tests/panel/paneltestsupport.h"

namespace {

TEST_F(PanelTest, ModeSelectsOneOfThreeIcons) {
  const std::vector<std::pair<int32_t, QRgb>> cases = {
      {0, Synth::kFanOff}, {1, Synth::kFanHeat}, {2, Synth::kFanCool}, {3, 0}, {-1, 0}};
  for (const auto& [mode, shown] : cases) {
    BoundVars room;
    room.set(gvHvacMode, mode);
    QImage work;
    composePanel(work, room.vars, m_images);
    for (const QRgb icon : {Synth::kFanOff, Synth::kFanHeat, Synth::kFanCool}) {
      const QPoint at = Synth::panelSpot(icon);
      EXPECT_EQ(rgb(work, at.x(), at.y()), icon == shown ? icon : Synth::kField) << "mode " << mode;
    }
  }
}

TEST_F(PanelTest, RoomOffIsVeiledOnlyWhenRoomEnableIsBoundAndZero) {
  const std::vector<std::pair<int32_t, bool>> cases = {{0, true}, {-3, true}, {1, false}, {2, false}};
  for (const auto& [enable, veiled] : cases) {
    BoundVars room;
    room.set(gvRoomEnable, enable);
    room.set(gvRoomTemperature, 215);
    EXPECT_EQ(roomIsOff(room.vars), veiled) << enable;
    QImage work;
    composePanel(work, room.vars, m_images);
    EXPECT_EQ(rgb(work, 0, 0), veiled ? Synth::kVeil : Synth::kField) << enable;
    EXPECT_EQ(rgb(work, 368, 249), veiled ? Synth::kVeil : Synth::kWhite) << enable;
  }
  EXPECT_FALSE(roomIsOff(m_room.vars)) << "unbound counts as on";
  EXPECT_EQ(compose(), bareLegend(m_images));
}

TEST_F(PanelTest, LightsShowOnOrOffLampsWhereBound) {
  m_room.set(gvRoomLight0, 1);
  m_room.set(gvRoomLight1, 0);
  m_room.set(gvRoomLight3, 5);
  const QImage work = compose();
  EXPECT_EQ(rgb(work, 13, 74), Synth::kLight);
  EXPECT_EQ(rgb(work, 48, 110), Synth::kLight);
  EXPECT_EQ(rgb(work, 13, 114), Synth::kLightOff);
  EXPECT_EQ(rgb(work, 30, 170), Synth::kField) << "light 2 is unbound";
  EXPECT_EQ(rgb(work, 13, 194), Synth::kLight);
  EXPECT_EQ(rgb(work, 49, 194), Synth::kField);
}

TEST_F(PanelTest, IconsFollowTheirFlags) {
  struct TestCase {
    std::vector<std::pair<int, int32_t>> bound;
    std::vector<QRgb> shown;
  };
  const std::vector<TestCase> cases = {
      {{{gvRoomPresence, 1}}, {Synth::kPresence}},
      {{{gvRoomPresence, 0}}, {}},
      {{{gvFcValve, 1}}, {Synth::kValveOpen}},
      {{{gvFcValve, 0}}, {Synth::kValveClose}},
      {{{gvBioEnable, 1}}, {Synth::kBioOffset}},
      {{{gvBioEnable, 0}, {gvBioOffset, 15}}, {}},
      {{{gvFcMax, 1}}, {}},  // the max icon needs its timer
      {{{gvFcMax, 1}, {gvFcMaxTimerPt, 0}, {gvFcMaxTimerEt, 0}}, {Synth::kFanMax}},
      {{{gvFcMax, 0}, {gvFcMaxTimerPt, 0}, {gvFcMaxTimerEt, 0}}, {}},
  };
  const QRgb icons[] = {Synth::kPresence, Synth::kValveOpen, Synth::kValveClose, Synth::kBioOffset, Synth::kFanMax};
  for (const TestCase& c : cases) {
    BoundVars room;
    for (const auto& [position, value] : c.bound) room.set(position, value);
    QImage work;
    composePanel(work, room.vars, m_images);
    for (const QRgb icon : icons) {
      const bool shown = std::find(c.shown.begin(), c.shown.end(), icon) != c.shown.end();
      const QPoint at = Synth::panelSpot(icon);
      EXPECT_EQ(rgb(work, at.x(), at.y()), shown ? icon : Synth::kField) << c.bound.front().first;
    }
  }
}

TEST_F(PanelTest, BioOffsetValueNeedsBioEnable) {
  m_room.set(gvBioOffset, 15);
  EXPECT_EQ(compose(), bareLegend(m_images));
  m_room.set(gvBioEnable, 1);
  EXPECT_GT(whiteCount(compose(), QRect(320, 21, 80, 30)), 0);
}

TEST_F(PanelTest, EveryReadingWritesWhereItBelongs) {
  // {position, a box its text falls into}
  const std::vector<std::pair<int, QRect>> cases = {
      {gvRoomTemperature, QRect(250, 73, 100, 40)}, {gvRoomSetpoint, QRect(250, 13, 100, 40)},
      {gvHvacWaterTemperature, QRect(40, 13, 100, 40)}, {gvOutdoorTemperature, QRect(110, 13, 100, 40)},
      {gvOutdoorHumidity, QRect(180, 13, 100, 40)}, {gvOutdoorLightness, QRect(100, 73, 100, 40)}};
  for (const auto& [position, box] : cases) {
    BoundVars room;
    room.set(position, 215);
    QImage work;
    composePanel(work, room.vars, m_images);
    // The thermometer's column is not text.
    const int column = position == gvRoomTemperature ? whiteCount(work, QRect(364, 79, 8, 171)) : 0;
    EXPECT_EQ(whiteCount(work, box) + column, whiteCount(work, work.rect())) << position;
    EXPECT_GT(whiteCount(work, box), 20) << position;
  }
}

TEST_F(PanelTest, RealValuesAreRoundedHalfToEven) {
  m_room.set(gvFcSpeed, 2.5);
  const QImage work = compose();
  EXPECT_EQ(rgb(work, 288, 197), Synth::kFill);
  EXPECT_EQ(rgb(work, 288, 177), Synth::kField);
}

}  // namespace
