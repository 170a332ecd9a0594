// The panel's icons, lamps, readings and the veil of a room switched off.
#include "app/panel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "tests/panel/paneltestsupport.h"

namespace {

// Modes 0, 1 and 2 each show exactly one of the three fan icons at its spot. Modes 3 and -1 map to
// no icon, so every spot keeps the field colour.
TEST_F(PanelTest, ModeSelectsOneOfThreeIcons) {
  const std::vector<std::pair<int32_t, QRgb>> cases = {
      {0, synth::kFanOff}, {1, synth::kFanHeat}, {2, synth::kFanCool}, {3, 0}, {-1, 0}};
  for (const auto& [mode, shown] : cases) {
    BoundVars room;
    room.set(VarHvacMode, mode);
    QImage work;
    composePanel(work, room.vars, m_images);
    for (const QRgb icon : {synth::kFanOff, synth::kFanHeat, synth::kFanCool}) {
      const QPoint at = synth::panelSpot(icon);
      EXPECT_EQ(rgb(work, at.x(), at.y()), icon == shown ? icon : synth::kField) << "mode " << mode;
    }
  }
}

// Any enable value of zero or below veils the room. The veil covers the field at the corner and
// also the thermometer pixel at (368, 249), which is white when unveiled, so the veil lies over
// the readings.
TEST_F(PanelTest, RoomOffIsVeiledOnlyWhenRoomEnableIsBoundAndZero) {
  const std::vector<std::pair<int32_t, bool>> cases = {{0, true}, {-3, true}, {1, false}, {2, false}};
  for (const auto& [enable, veiled] : cases) {
    BoundVars room;
    room.set(VarRoomEnable, enable);
    room.set(VarRoomTemperature, 215);
    EXPECT_EQ(roomIsOff(room.vars), veiled) << enable;
    QImage work;
    composePanel(work, room.vars, m_images);
    EXPECT_EQ(rgb(work, 0, 0), veiled ? synth::kVeil : synth::kField) << enable;
    EXPECT_EQ(rgb(work, 368, 249), veiled ? synth::kVeil : synth::kWhite) << enable;
  }
  // An unbound enable counts as on, and with nothing else bound the panel is just the legend.
  EXPECT_FALSE(roomIsOff(m_room.vars)) << "unbound counts as on";
  EXPECT_EQ(compose(), bareLegend(m_images));
}

// Any nonzero value, 5 here, lights a lamp; zero shows the off lamp, and an unbound light leaves
// its place as field.
TEST_F(PanelTest, LightsShowOnOrOffLampsWhereBound) {
  m_room.set(VarRoomLight0, 1);
  m_room.set(VarRoomLight1, 0);
  m_room.set(VarRoomLight3, 5);
  const QImage work = compose();
  EXPECT_EQ(rgb(work, 13, 74), synth::kLight);
  EXPECT_EQ(rgb(work, 48, 110), synth::kLight);
  EXPECT_EQ(rgb(work, 13, 114), synth::kLightOff);
  EXPECT_EQ(rgb(work, 30, 170), synth::kField) << "light 2 is unbound";
  EXPECT_EQ(rgb(work, 13, 194), synth::kLight);
  EXPECT_EQ(rgb(work, 49, 194), synth::kField);
}

// Each case lists the bound variables and the icons that must show; every other icon's spot must
// keep the field colour. The valve shows one of two icons for 1 and 0, while the max icon needs
// both timer variables bound besides its flag.
TEST_F(PanelTest, IconsFollowTheirFlags) {
  struct TestCase {
    std::vector<std::pair<int, int32_t>> bound;
    std::vector<QRgb> shown;
  };
  const std::vector<TestCase> cases = {
      {{{VarRoomPresence, 1}}, {synth::kPresence}},
      {{{VarRoomPresence, 0}}, {}},
      {{{VarFcValve, 1}}, {synth::kValveOpen}},
      {{{VarFcValve, 0}}, {synth::kValveClose}},
      {{{VarBioEnable, 1}}, {synth::kBioOffset}},
      {{{VarBioEnable, 0}, {VarBioOffset, 15}}, {}},
      {{{VarFcMax, 1}}, {}},  // the max icon needs its timer
      {{{VarFcMax, 1}, {VarFcMaxTimerPt, 0}, {VarFcMaxTimerEt, 0}}, {synth::kFanMax}},
      {{{VarFcMax, 0}, {VarFcMaxTimerPt, 0}, {VarFcMaxTimerEt, 0}}, {}},
  };
  const QRgb icons[] = {synth::kPresence, synth::kValveOpen, synth::kValveClose, synth::kBioOffset, synth::kFanMax};
  for (const TestCase& c : cases) {
    BoundVars room;
    for (const auto& [position, value] : c.bound) room.set(position, value);
    QImage work;
    composePanel(work, room.vars, m_images);
    for (const QRgb icon : icons) {
      const bool shown = std::find(c.shown.begin(), c.shown.end(), icon) != c.shown.end();
      const QPoint at = synth::panelSpot(icon);
      EXPECT_EQ(rgb(work, at.x(), at.y()), shown ? icon : synth::kField) << c.bound.front().first;
    }
  }
}

// The offset value is written only once the bio flag is on; bound alone, it leaves the bare
// legend.
TEST_F(PanelTest, BioOffsetValueNeedsBioEnable) {
  m_room.set(VarBioOffset, 15);
  EXPECT_EQ(compose(), bareLegend(m_images));
  m_room.set(VarBioEnable, 1);
  EXPECT_GT(whiteCount(compose(), QRect(320, 21, 80, 30)), 0);
}

// Each reading is bound alone to 215. Every white pixel of the panel must fall inside its box,
// apart from the room temperature's thermometer column, and the box must hold more than 20 of
// them, so some text was drawn.
TEST_F(PanelTest, EveryReadingWritesWhereItBelongs) {
  // {position, a box its text falls into}
  const std::vector<std::pair<int, QRect>> cases = {
      {VarRoomTemperature, QRect(250, 73, 100, 40)},     {VarRoomSetpoint, QRect(250, 13, 100, 40)},
      {VarHvacWaterTemperature, QRect(40, 13, 100, 40)}, {VarOutdoorTemperature, QRect(110, 13, 100, 40)},
      {VarOutdoorHumidity, QRect(180, 13, 100, 40)},     {VarOutdoorLightness, QRect(100, 73, 100, 40)}};
  for (const auto& [position, box] : cases) {
    BoundVars room;
    room.set(position, 215);
    QImage work;
    composePanel(work, room.vars, m_images);
    // The thermometer's column is not text.
    const int column = position == VarRoomTemperature ? whiteCount(work, QRect(364, 79, 8, 171)) : 0;
    EXPECT_EQ(whiteCount(work, box) + column, whiteCount(work, work.rect())) << position;
    EXPECT_GT(whiteCount(work, box), 20) << position;
  }
}

// A speed of 2.5 is rounded half to even to 2. The middle cell at y 197 is therefore filled and
// the top cell at y 177 is not; rounding up would have filled it.
TEST_F(PanelTest, RealValuesAreRoundedHalfToEven) {
  m_room.set(VarFcSpeed, 2.5);
  const QImage work = compose();
  EXPECT_EQ(rgb(work, 288, 197), synth::kFill);
  EXPECT_EQ(rgb(work, 288, 177), synth::kField);
}

}  // namespace
