// The window through Qt's accessibility interfaces, offscreen: the buttons' names,
// roles and states, presses through the action interface, the panel's readings
// and when assistive technology hears of them, and the keyboard's way through.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QSignalSpy>
#include <QTest>

#include <QtGui/private/qguiapplication_p.h>
#include <QtGui/qpa/qplatformaccessibility.h>
#include <QtGui/qpa/qplatformintegration.h>

#include <vector>

#include "app/gadgetwindow.h"
#include "app/panelreadout.h"
#include "controls/imagebutton.h"
#include "core/roomconnection.h"
#include "tests/app/apptestsupport.h"
#include "tests/app/heldwindowtest.h"

namespace {

// Name changes of the panel's readout, as assistive technology is told of them.
std::vector<QString> g_readoutNames;

// Installed once for the whole suite as Qt's accessibility update handler, so it sees every event
// the window raises. It keeps only name changes whose source is a PanelReadout and stores the
// interface's Name as it reads at that moment. Focus, state and value events are dropped, so the
// vector holds exactly the readout texts a screen reader would have been handed, in order.
void recordEvent(QAccessibleEvent* event) {
  if (event->type() == QAccessible::NameChanged && qobject_cast<PanelReadout*>(event->object()))
    g_readoutNames.push_back(event->accessibleInterface()->text(QAccessible::Name));
}

// Looks the button up by objectName anywhere below the window and yields null when no child has
// that name.
ImageButton* button(const GadgetWindow& window, const QString& name) { return window.findChild<ImageButton*>(name); }

QAccessibleInterface* accessible(QObject* object) { return QAccessible::queryAccessibleInterface(object); }

// The suite's shared hook lives here, while the window, the simulated controller, the settings
// store and the clock helpers come from HeldWindowTest.
class AccessibilityTest : public HeldWindowTest {
 protected:
  // The base suite setup runs first. The handler installed below stays in place for every test in
  // the suite, so all of them feed the same global vector.
  static void SetUpTestSuite() {
    HeldWindowTest::SetUpTestSuite();
    // As when a screen reader runs: the platform passes events on, here to the test.
    QGuiApplicationPrivate::platformIntegration()->accessibility()->setActive(true);
    QAccessible::installUpdateHandler(recordEvent);
  }
  // The handler and the vector outlive each test, so each test starts counting announcements from
  // zero.
  void SetUp() override { g_readoutNames.clear(); }

  // Takes the first PanelReadout found under the window, so the window is expected to hold one.
  PanelReadout* readout() const { return m_window->findChild<PanelReadout*>(); }
  // Reads the readout the way assistive technology does, through its accessible Name rather than
  // through the widget itself.
  QString panelText() const { return accessible(readout())->text(QAccessible::Name); }
};

// A button that switches something on and off is checkable, and checked while it is on.
struct NameCase {
  const char* button;
  QAccessible::Role role;
  // The Name before the first read from the controller; the value after connecting is the next
  // field.
  const char* offline;
  const char* online;
  // Expected checked state once online: true only for a switch whose variable reads 1.
  bool checked;
};

// Lets gtest label each case by its button name in test names and failure output, instead of
// dumping the struct's bytes.
void PrintTo(const NameCase& nameCase, std::ostream* out) { *out << nameCase.button; }

class ButtonNameTest : public AccessibilityTest, public ::testing::WithParamInterface<NameCase> {};

// Light 2 and the room are on, the rest off.
TEST_P(ButtonNameTest, EveryButtonIsANamedButtonThatTellsTheRoomsState) {
  for (const char* light : {"room_light_0", "room_light_2", "room_light_3", "fc_max"}) m_sim->setValue(light, 0, 0);
  // room_light_1 drives lightButton1, whose Name numbers lights from one, so this is "Light 2, on"
  // in the table below.
  m_sim->setValue("room_light_1", 0, 1);
  m_sim->setValue("room_enable", 0, 1);
  // Written before create() so the window finds the simulator's port when it is built.
  m_settings.write(loopbackSettings(m_sim->port()));
  // Only created, not connected, so the first Name check sees the text from before any read.
  create();
  QAccessibleInterface* shown = accessible(button(*m_window, QLatin1String(GetParam().button)));
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->role(), GetParam().role);
  EXPECT_EQ(shown->text(QAccessible::Name), QLatin1String(GetParam().offline)) << "before the first read";
  EXPECT_FALSE(shown->text(QAccessible::Description).isEmpty()) << "the hint describes it";
  room().beginConnecting();
  // Gives the connection attempt time to run. The assertion stops the test here if it did not
  // reach Online, because the names checked next depend on values read from the controller.
  tick(4000);
  ASSERT_EQ(room().probe().state, ConnectionState::Online);
  EXPECT_EQ(shown->text(QAccessible::Name), QLatin1String(GetParam().online));
  EXPECT_EQ(shown->state().checked, GetParam().checked);
}

// Switch-like buttons append ", on" or ", off" once online; up, down, options and minimize keep
// the same Name in both states.
INSTANTIATE_TEST_SUITE_P(
    Buttons, ButtonNameTest,
    ::testing::Values(NameCase{"upButton", QAccessible::Button, "Set-point up", "Set-point up", false},
                      NameCase{"downButton", QAccessible::Button, "Set-point down", "Set-point down", false},
                      NameCase{"maxButton", QAccessible::Button, "Fan maximum", "Fan maximum, off", false},
                      NameCase{"powerButton", QAccessible::Button, "Room power", "Room power, on", true},
                      NameCase{"lightButton0", QAccessible::Button, "Light 1", "Light 1, off", false},
                      NameCase{"lightButton1", QAccessible::Button, "Light 2", "Light 2, on", true},
                      NameCase{"lightButton3", QAccessible::Button, "Light 4", "Light 4, off", false},
                      NameCase{"setupButton", QAccessible::Button, "Options", "Options", false},
                      NameCase{"exitButton", QAccessible::Button, "Minimize to tray", "Minimize to tray", false}));

// Each case names the controller variable a button writes, the value seeded before each action and
// the value expected after it.
struct PressCase {
  const char* button;
  const char* variable;
  int before;
  int after;
};

// Labels each case by its button name in gtest output.
void PrintTo(const PressCase& pressCase, std::ostream* out) { *out << pressCase.button; }

class ActionPressTest : public AccessibilityTest, public ::testing::WithParamInterface<PressCase> {};

TEST_P(ActionPressTest, TheButtonsActionThroughTheActionInterfaceWritesTheCommand) {
  // The room is switched on first; the power case seeds room_enable as 1 again through its before
  // value.
  m_sim->setValue("room_enable", 0, 1);
  m_sim->setValue(GetParam().variable, 0, GetParam().before);
  createOnline();
  QAccessibleActionInterface* actions =
      accessible(button(*m_window, QLatin1String(GetParam().button)))->actionInterface();
  ASSERT_NE(actions, nullptr);
  // "Press"; a switch offers "Toggle" as well, which only asks the controller for the change too.
  for (const QString& action :
       {QAccessibleActionInterface::pressAction(), QAccessibleActionInterface::toggleAction()}) {
    // Buttons offer different action lists, so an action a button lacks is skipped rather than
    // failed.
    if (!actions->actionNames().contains(action)) continue;
    // Each action starts from the same seed. Without this, the power case's Toggle would start
    // from the 0 its Press wrote and end at 1 instead of 0.
    m_sim->setValue(GetParam().variable, 0, GetParam().before);
    // A read lets the window take in the reseeded value before the action acts on it.
    tick();
    // The spy is attached before the action so the clicked emission that marks the release cannot
    // be missed.
    QSignalSpy released(button(*m_window, QLatin1String(GetParam().button)), &ImageButton::clicked);
    actions->doAction(action);
    // Lets the queued command reach the controller. The wait below then spins the event loop for
    // up to a second until the button's release emits clicked.
    tick(100);
    ASSERT_TRUE(released.wait(1000)) << "the pressed picture shows a moment, then the button is up again";
    // A missing variable reads as -1, which no case expects. The action name in the message tells
    // Press failures from Toggle failures.
    EXPECT_EQ(m_sim->value(GetParam().variable, 0).value_or(-1), GetParam().after) << action.toStdString();
  }
}

// The set-point steps by 5 tenths (215 to 220 up, 215 to 210 down); each switch case flips its
// variable between 0 and 1.
INSTANTIATE_TEST_SUITE_P(Commands, ActionPressTest,
                         ::testing::Values(PressCase{"upButton", "room_setpoint", 215, 220},
                                           PressCase{"downButton", "room_setpoint", 215, 210},
                                           PressCase{"maxButton", "fc_max", 0, 1},
                                           PressCase{"powerButton", "room_enable", 1, 0},
                                           PressCase{"lightButton2", "room_light_2", 0, 1},
                                           PressCase{"lightButton0", "room_light_0", 1, 0}));

TEST_F(AccessibilityTest, ThePanelSaysItsReadingsAfterARead) {
  // Temperatures are in tenths, so 215 reads as "21.5 °C" and 84 as "8.4 °C", while humidity 72
  // appears unchanged as "72 %".
  m_sim->setValue("room_temperature", 0, 215);
  m_sim->setValue("room_setpoint", 0, 220);
  m_sim->setValue("outdoor_temperature", 0, 84);
  m_sim->setValue("outdoor_humidity", 0, 72);
  m_sim->setValue("room_light_0", 0, 1);
  m_sim->setValue("room_light_1", 0, 0);
  m_sim->setValue("room_enable", 0, 1);
  createOnline();
  EXPECT_EQ(accessible(readout())->role(), QAccessible::StaticText);
  // The stage list was announced within the last second; the readings follow once it is over.
  ASSERT_TRUE(QTest::qWaitFor([this] { return panelText().startsWith(QStringLiteral("Room")); }, 2000));
  const QString text = panelText();
  EXPECT_TRUE(text.startsWith(QStringLiteral("Room 21.5 °C, set-point 22.0 °C, outside 8.4 °C, humidity 72 %")))
      << text.toStdString();
  // room_light_0 = 1 and room_light_1 = 0 give "light 1 on, light 2 off", numbered from one.
  EXPECT_TRUE(text.contains(QStringLiteral("light 1 on, light 2 off"))) << text.toStdString();
  // room_enable = 1 above, so the text must not report the room as switched off.
  EXPECT_FALSE(text.contains(QStringLiteral("switched off"))) << text.toStdString();
}

TEST_F(AccessibilityTest, AChangedReadingIsAnnouncedAtMostOnceASecondAndAnUnchangedOneNever) {
  m_sim->setValue("room_temperature", 0, 215);
  createOnline();
  // First wait until the initial readings have been said, then let a full quiet period pass, so
  // the next change is announced at once and the count restarts from zero.
  ASSERT_TRUE(QTest::qWaitFor([this] { return panelText().startsWith(QStringLiteral("Room 21.5")); }, 2000));
  QTest::qWait(PanelReadout::kQuietMs + 100);
  g_readoutNames.clear();

  // Each step changes the simulated temperature and runs one read, so the readout sees the new
  // value during that tick.
  const auto show = [this](int tenths) {
    m_sim->setValue("room_temperature", 0, tenths);
    tick();
  };
  show(230);
  ASSERT_EQ(g_readoutNames.size(), 1u) << "a second has passed since the last announcement";
  EXPECT_TRUE(g_readoutNames[0].startsWith(QStringLiteral("Room 23.0")));
  // 24.0 is held back inside the quiet second, and 23.0 then matches what was last said, so when
  // the second ends nothing further is announced.
  show(240);
  show(230);
  QTest::qWait(PanelReadout::kQuietMs + 100);
  EXPECT_EQ(g_readoutNames.size(), 1u) << "back to what was said within the quiet second";

  // The quiet period has passed, so 25.0 is announced at once and brings the count to 2, while
  // 26.0 is held back.
  show(250);
  show(260);
  EXPECT_EQ(g_readoutNames.size(), 2u) << "within the quiet second";
  // At the end of the quiet second the held 26.0 goes out as the third announcement, replacing the
  // superseded 25.0.
  QTest::qWait(PanelReadout::kQuietMs + 100);
  ASSERT_EQ(g_readoutNames.size(), 3u);
  EXPECT_TRUE(g_readoutNames[2].startsWith(QStringLiteral("Room 26.0"))) << "the latest reading";

  // Two reads of the unchanged 26.0 must not produce an announcement.
  tick();
  tick();
  QTest::qWait(PanelReadout::kQuietMs + 100);
  EXPECT_EQ(g_readoutNames.size(), 3u) << "nothing changed";
}

TEST_F(AccessibilityTest, WhileConnectingThePanelSaysTheStagesAndWhichFailedWhy) {
  // The controller's password differs from the one in the settings, so the attempt passes the
  // earlier stages and fails at the password stage.
  m_sim->setPassword("secret");
  m_settings.write(loopbackSettings(m_sim->port(), QStringLiteral("guess")));
  create();
  room().beginConnecting();
  tick(4000);
  ASSERT_EQ(room().probe().state, ConnectionState::ErrorWait);
  ASSERT_TRUE(QTest::qWaitFor([this] { return panelText().contains(QStringLiteral("failed")); }, 2000));
  const QString text = panelText();
  EXPECT_TRUE(text.contains(QStringLiteral("Registry settings: done"))) << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("Vexel running: done"))) << text.toStdString();
  // A failed stage carries the failure reason after a comma.
  EXPECT_TRUE(text.contains(QStringLiteral("Ovibus password: failed, Unable to write to PLC!"))) << text.toStdString();
}

// Tab goes row by row; Enter presses; Up keeps its meaning with a button focused.
TEST_F(AccessibilityTest, TabGoesThroughTheButtonsInReadingOrderAndEnterPresses) {
  m_sim->setValue("room_enable", 0, 1);
  m_sim->setValue("room_setpoint", 0, 200);
  createOnline();
  // The window is shown, made active and then given the focus itself, so the first Tab lands on
  // the first button in the order.
  m_window->show();
  QApplication::setActiveWindow(m_window.get());
  ASSERT_TRUE(QTest::qWaitForWindowActive(m_window.get()));
  m_window->setFocus();
  QStringList order;
  // Ten presses for ten buttons, recording the focused widget's objectName after each, so the
  // order ends on the last button without wrapping.
  for (int i = 0; i < 10; ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    order << QApplication::focusWidget()->objectName();
  }
  EXPECT_EQ(order, QStringList({"setupButton", "exitButton", "upButton", "downButton", "lightButton0", "lightButton1",
                                "maxButton", "lightButton2", "lightButton3", "powerButton"}));
  ASSERT_EQ(QApplication::focusWidget(), button(*m_window, QStringLiteral("powerButton")));
  // Return presses the focused power button, taking room_enable from 1 to 0. Up then still raises
  // the set-point, from 200 to 205, instead of moving the focus.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
  // One short tick sends both pending writes to the controller.
  tick(100);
  EXPECT_EQ(m_sim->value("room_enable", 0).value_or(-1), 0);
  EXPECT_EQ(m_sim->value("room_setpoint", 0).value_or(-1), 205);
}

TEST_F(AccessibilityTest, AShownWindowKeepsTheFocusItselfSoNoMarkShows) {
  createOnline();
  m_window->show();
  QApplication::setActiveWindow(m_window.get());
  ASSERT_TRUE(QTest::qWaitForWindowActive(m_window.get()));
  // After showing, the focus sits on the window itself rather than on a button.
  EXPECT_EQ(QApplication::focusWidget(), m_window.get());
}

// The mark shows on the focused button only; without it the window is as before, pixel for pixel.
TEST_F(AccessibilityTest, TheFocusMarkChangesOnlyTheFocusedButton) {
  createOnline();
  m_window->show();
  QApplication::setActiveWindow(m_window.get());
  ASSERT_TRUE(QTest::qWaitForWindowActive(m_window.get()));
  // The reference image is taken with the window holding the focus, so no mark is drawn in it.
  m_window->setFocus();
  const QImage before = m_window->grab().toImage();
  ImageButton* up = button(*m_window, QStringLiteral("upButton"));
  up->setFocus(Qt::TabFocusReason);
  const QImage focused = m_window->grab().toImage();
  // Pixels inside the button's geometry rectangle count as inside; all other changed pixels count
  // as outside.
  const QRect mark = up->geometry();
  int changedInside = 0;
  int changedOutside = 0;
  for (int y = 0; y < before.height(); ++y)
    for (int x = 0; x < before.width(); ++x)
      if (before.pixel(x, y) != focused.pixel(x, y)) ++(mark.contains(x, y) ? changedInside : changedOutside);
  // More than 50 changed pixels shows a visible mark rather than a stray pixel.
  EXPECT_GT(changedInside, 50);
  EXPECT_EQ(changedOutside, 0);
  m_window->setFocus();
  // Handing the focus back to the window must restore the image exactly.
  EXPECT_EQ(m_window->grab().toImage(), before);
}

}  // namespace
