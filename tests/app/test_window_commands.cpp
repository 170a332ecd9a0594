// The window's buttons and keys: the commands they send, the buttons a room enables,
// the light count, and presence from the mouse.
#include "tests/app/gadgetwindowtest.h"

namespace {

// A right-button press counts too. It only queues the write, and tick(100) sends it, so 215
// becomes 220, one step of 5.
TEST_F(GadgetWindowTest, ASetpointPressWrites220From215WithinOneTimerTick) {
  m_sim->setValue("room_setpoint", 0, 215);
  createOnline();
  ImageButton* up = button(*m_window, "upButton");
  QTest::mousePress(up, Qt::RightButton, {}, centreOf(up));
  EXPECT_TRUE(room().probe().writePending);
  tick(100);
  EXPECT_EQ(m_sim->value("room_setpoint", 0).value_or(-1), 220);
  EXPECT_FALSE(room().probe().writePending);
}

// With the simulator's header magic changed, connecting fails and 4000 ms later the room waits in
// ErrorWait. Commands from perform and from the keyboard then leave no write pending.
TEST_F(GadgetWindowTest, APressWhileTheLinkIsDownIsDropped) {
  m_settings.write(loopbackSettings(m_sim->port()));
  m_sim->setHeaderMagic(1);
  create();
  room().beginConnecting();
  tick(4000);
  ASSERT_EQ(room().probe().state, ConnectionState::ErrorWait);
  room().perform(Command::RaiseSetpoint);
  room().perform(Command::Power);
  QTest::keyClick(m_window.get(), Qt::Key_Up);
  EXPECT_FALSE(room().probe().writePending);
}

// The light's value before the press and the value expected after it.
struct ToggleCase {
  double before;
  double after;
};

class LightToggleTest : public GadgetWindowTest, public ::testing::WithParamInterface<ToggleCase> {};

// Any nonzero value, 1 or 5 here, turns into 0, and only 0 turns into 1. Light 1 staying at 0
// shows the press reaches only its own light.
TEST_P(LightToggleTest, ALightPressWritesOneOnlyFromZero) {
  m_sim->setValue("room_light_2", 0, GetParam().before);
  createOnline();
  ImageButton* light = button(*m_window, "lightButton2");
  QTest::mousePress(light, Qt::LeftButton, {}, centreOf(light));
  tick(100);
  EXPECT_EQ(m_sim->value("room_light_2", 0).value_or(-1), GetParam().after);
  EXPECT_EQ(m_sim->value("room_light_1", 0).value_or(-1), 0);
}

INSTANTIATE_TEST_SUITE_P(Values, LightToggleTest,
                         ::testing::Values(ToggleCase{1, 0}, ToggleCase{5, 0}, ToggleCase{0, 1}));

// The enable value 1 turns into 0 after one tick.
TEST_F(GadgetWindowTest, TheSpaceKeyTogglesThePower) {
  m_sim->setValue("room_enable", 0, 1);
  createOnline();
  QTest::keyClick(m_window.get(), Qt::Key_Space);
  tick(100);
  EXPECT_EQ(m_sim->value("room_enable", 0).value_or(-1), 0);
}

// Both arrow buttons are disabled while the room is off, yet the keys still step it: 200 + 5 + 5 -
// 5 = 205 after a single tick.
TEST_F(GadgetWindowTest, TheArrowKeysActEvenWithTheirButtonsDisabled) {
  m_sim->setValue("room_setpoint", 0, 200);
  m_sim->setValue("room_enable", 0, 0);
  createOnline();
  ASSERT_FALSE(button(*m_window, "upButton")->isEnabled());
  ASSERT_FALSE(button(*m_window, "downButton")->isEnabled());
  QTest::keyClick(m_window.get(), Qt::Key_Up);
  QTest::keyClick(m_window.get(), Qt::Key_Up);
  QTest::keyClick(m_window.get(), Qt::Key_Down);
  tick(100);
  EXPECT_EQ(m_sim->value("room_setpoint", 0).value_or(-1), 205);
}

// Of all the buttons, enabledCount finds only one enabled, and it is the power button.
TEST_F(GadgetWindowTest, ARoomSwitchedOffLeavesOnlyThePowerButtonEnabled) {
  m_sim->setValue("room_enable", 0, 0);
  createOnline();
  EXPECT_EQ(enabledCount(*m_window), 1);
  EXPECT_TRUE(button(*m_window, "powerButton")->isEnabled());
}

// The first move writes preset 1. After the preset is reset to 0 and the cursor has not moved, no
// write is queued. The move to (30, 12) writes 1 again.
TEST_F(GadgetWindowTest, MouseMovementIsWrittenAsPresenceOncePerMovement) {
  createOnline();
  QCursor::setPos(10, 10);
  room().presenceTick();
  EXPECT_TRUE(room().probe().writePending);
  tick(100);
  EXPECT_EQ(m_sim->value("room_presence_preset", 0).value_or(-1), 1);

  m_sim->setValue("room_presence_preset", 0, 0);
  tick();
  room().presenceTick();
  EXPECT_FALSE(room().probe().writePending);

  QCursor::setPos(30, 12);
  room().presenceTick();
  EXPECT_TRUE(room().probe().writePending);
  tick(100);
  EXPECT_EQ(m_sim->value("room_presence_preset", 0).value_or(-1), 1);
}

struct LightCountCase {
  int count;
  std::array<bool, 4> visible;
};

class LightCountTest : public GadgetWindowTest, public ::testing::WithParamInterface<LightCountCase> {};

// The count clamps: negative or 0 shows no buttons, 9 shows all 4, and 2 shows the first two.
TEST_P(LightCountTest, TheLightCountShowsThatManyLightButtons) {
  auto values = loopbackSettings(m_sim->port());
  values[QStringLiteral("LightCount")] = GetParam().count;
  m_settings.write(values);
  create();
  const std::array<ImageButton*, 4> lights = {button(*m_window, "lightButton0"), button(*m_window, "lightButton1"),
                                              button(*m_window, "lightButton2"), button(*m_window, "lightButton3")};
  for (size_t i = 0; i < lights.size(); ++i) EXPECT_EQ(!lights[i]->isHidden(), GetParam().visible[i]) << i;
}

INSTANTIATE_TEST_SUITE_P(Counts, LightCountTest,
                         ::testing::Values(LightCountCase{2, {true, true, false, false}},
                                           LightCountCase{0, {false, false, false, false}},
                                           LightCountCase{-3, {false, false, false, false}},
                                           LightCountCase{4, {true, true, true, true}},
                                           LightCountCase{9, {true, true, true, true}}));

}  // namespace
