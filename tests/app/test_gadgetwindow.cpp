// The gadget's window: what a fresh one shows, its timers, what it paints, the tray,
// its position and the frame.
#include <QDeadlineTimer>

#include "drawing/windowlayout.h"
#include "tests/app/gadgetwindowtest.h"

namespace {

// A window made by create() before any tick: the connection is still idle and not one command
// button is enabled yet; the expected title, size, position and options are those it shows when no
// settings have been written first.
TEST_F(GadgetWindowTest, AFreshWindowHasItsCommandButtonsDisabledAndIsIdle) {
  create();
  EXPECT_EQ(room().probe().state, ConnectionState::Idle);
  EXPECT_EQ(enabledCount(*m_window), 0);
  EXPECT_EQ(m_window->windowTitle(), "Quillbox Gadget White");
  EXPECT_EQ(m_window->size(), QSize(643, 471));
  EXPECT_EQ(m_window->pos(), QPoint(274, 163));
  const GadgetOptions options = m_window->options();
  EXPECT_EQ(options.vexelNad, -1);
  EXPECT_EQ(options.lightCount, 4);
  EXPECT_EQ(options.presenceTime, 15);
  EXPECT_EQ(options.fanSpeedLimit, 3);
  EXPECT_TRUE(options.bioOffsetEnable);
  EXPECT_EQ(room().gadgetVariables().count(), 27);
  // Where the platform offers no system tray the icon cannot be visible, so the visibility check
  // only binds where a tray exists.
  EXPECT_TRUE(trayIcon(*m_window)->isVisible() || !QSystemTrayIcon::isSystemTrayAvailable());
}

// The window is built directly here, not through create(), so its timers run as the program sets
// them; a probe timer field holds the interval in milliseconds, 100 and 10000 here, or no value
// when that timer is not running.
TEST_F(GadgetWindowTest, TheWindowStartsTheStartupAndPresenceTimersAndTheStartupTimerStartsTheMachine) {
  auto started = std::make_unique<GadgetWindow>(quietRoom(switchableLink(m_link)));
  RoomConnection& connection = started->room();
  EXPECT_EQ(connection.probe().startupTimer, 100);
  EXPECT_EQ(connection.probe().presenceTimer, 10000);
  EXPECT_FALSE(connection.probe().updateTimer.has_value());

  // startUp does what the startup timer's timeout does: the startup timer stops, the state enters
  // Begin and the update timer starts at 100 ms, while the presence timer keeps running.
  connection.startUp();
  EXPECT_EQ(connection.probe().state, ConnectionState::Begin);
  EXPECT_FALSE(connection.probe().startupTimer.has_value());
  EXPECT_EQ(connection.probe().updateTimer, 100);
  EXPECT_TRUE(connection.probe().presenceTimer.has_value());
  connection.stop();
}

// Collects the areas a widget paints.
class PaintRecorder : public QObject {
 public:
  // Installs itself as an event filter on the given widget, so every paint event of that widget
  // passes through eventFilter.
  explicit PaintRecorder(QWidget* widget) { widget->installEventFilter(this); }
  QRegion painted;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    // Each paint event's region is added to the union; returning false lets the widget paint as
    // usual, so recording does not change what is shown.
    if (event->type() == QEvent::Paint) painted += static_cast<QPaintEvent*>(event)->region();
    return false;
  }
};

// The value 201 is set before going online, so the first read already holds it and the next tick
// reads nothing new.
TEST_F(GadgetWindowTest, AReadThatChangesNothingShownPaintsNothingAndAChangePaintsOnlyThePanel) {
  m_sim->setValue("room_temperature", 0, 201);
  createOnline();
  m_window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
  // A pointer that an earlier program left where the window now lies (on a shared display)
  // would hover a button, whose repaint shows through the skin.
  QCursor::setPos(m_window->frameGeometry().bottomRight() + QPoint(40, 40));
  // Waits up to two seconds for the window to see that the pointer has left; processEvents then
  // delivers pending paints before the recorder starts, so they are not counted.
  QDeadlineTimer settle(2000);
  while (!settle.hasExpired() && m_window->underMouse()) QTest::qWait(10);
  QCoreApplication::processEvents();
  // Only the skin widget is recorded, so the expected region is given in the skin's coordinates.
  PaintRecorder skin(m_window->findChild<QWidget*>(QStringLiteral("skin")));

  // This tick reads the same 201 tenths as before, so nothing on the skin needs repainting.
  tick();
  EXPECT_TRUE(skin.painted.isEmpty());

  // A new value changes what the LCD shows, and the repaint must be limited to the 403 by 297
  // panel at kPanelOrigin.
  m_sim->setValue("room_temperature", 0, 215);
  tick();
  EXPECT_EQ(skin.painted, QRegion(kPanelOrigin.x(), kPanelOrigin.y(), 403, 297));
}

TEST_F(GadgetWindowTest, OneTickGoesFromBeginToOnlineAndRunsTheFirstStatusCheck) {
  m_settings.write(loopbackSettings(m_sim->port()));
  m_sim->setValue("room_setpoint", 0, 215);
  create();
  room().beginConnecting();
  // The test clock moves 4000 ms past beginConnecting before the tick; the same advance appears
  // wherever a test goes from Begin to Online in one tick.
  m_clock.advance(4000);
  room().tick();
  EXPECT_EQ(room().probe().state, ConnectionState::Online);
  // The first status check is stamped with the clock's time after the advance.
  EXPECT_EQ(room().probe().lastStatusCheck, m_clock.now());
  EXPECT_EQ(room().probe().readFailures, 0);
  EXPECT_FALSE(room().isBusy());
  EXPECT_EQ(localValue(room(), VarRoomSetpoint), 215);
  // Online without a failure: eight command buttons are enabled and the stage list is null, as
  // there is no stage to show.
  EXPECT_EQ(enabledCount(*m_window), 8);
  EXPECT_TRUE(m_window->stageList().isNull());
  EXPECT_TRUE(room().lastFailure().isEmpty());
  // Room temperature 201 tenths shows as 20 degrees in the tray.
  EXPECT_EQ(room().probe().trayTemperature, 20);
}

// With no settings written, the first attempt fails; the tooltip carries both the message and its
// cause, the missing UserName.
TEST_F(GadgetWindowTest, AFailureLeavesItsReasonAndCauseInTheTrayTooltipUntilOnline) {
  create();
  room().beginConnecting();
  tick(4000);
  EXPECT_TRUE(trayIcon(*m_window)->toolTip().contains("Cannot read registry!"));
  EXPECT_TRUE(trayIcon(*m_window)->toolTip().contains("missing settings: UserName"))
      << trayIcon(*m_window)->toolTip().toStdString();
  // Once the settings exist, the next attempt 4000 ms later reaches Online and the old failure
  // text is gone from the tooltip.
  m_settings.write(loopbackSettings(m_sim->port()));
  tick(4000);
  ASSERT_EQ(room().probe().state, ConnectionState::Online) << room().lastFailure().toStdString();
  EXPECT_FALSE(trayIcon(*m_window)->toolTip().contains("Cannot read registry!"));
}

TEST_F(GadgetWindowTest, TheTrayShowsTheTemperatureOnlineAndTheApplicationIconAgainWhenTheSequenceBegins) {
  // Icons are compared as images of their 16 by 16 pixmaps.
  const auto iconImage = [](const QIcon& icon) { return icon.pixmap(16, 16).toImage(); };
  createOnline();
  const QImage applicationIcon = iconImage(m_window->windowIcon());
  ASSERT_EQ(room().probe().trayTemperature, 20);
  EXPECT_NE(iconImage(trayIcon(*m_window)->icon()), applicationIcon);

  // The stopped controller is noticed at the status check and the sequence begins again;
  // the attempt then fails at stage 6 before any value is read.
  m_sim->setRunning(false);
  // One millisecond past 10000, so the status check falls due on this tick and finds the stopped
  // controller.
  tick(10001);
  ASSERT_EQ(room().probe().state, ConnectionState::Begin);
  tick();
  ASSERT_EQ(room().probe().state, ConnectionState::ErrorWait);
  // In ErrorWait the tray temperature is back to 0 and the tray shows the application icon again.
  EXPECT_EQ(room().probe().trayTemperature, 0);
  EXPECT_EQ(iconImage(trayIcon(*m_window)->icon()), applicationIcon);

  // With the controller running again, the next attempt reaches Online and the temperature icon
  // returns.
  m_sim->setRunning(true);
  tick(4000);
  ASSERT_EQ(room().probe().state, ConnectionState::Online);
  EXPECT_EQ(room().probe().trayTemperature, 20);
  EXPECT_NE(iconImage(trayIcon(*m_window)->icon()), applicationIcon);
}

// Colour 7 is shown with background 0, the default, yet the option stays 7 and is stored as 7
// again.
TEST_F(GadgetWindowTest, LcdColourSevenShowsTheDefaultBackgroundAndIsWrittenBackAsSeven) {
  m_settings.write({{QStringLiteral("LCDColor"), 7}});
  create();
  EXPECT_EQ(m_window->options().lcdColor, 7);
  EXPECT_EQ(m_window->panelBackground(), loadPanelBackground(0));
  // The setting is read only after the window is destroyed, the point at which this test expects
  // it written back.
  m_window.reset();
  EXPECT_EQ(m_settings.read(QStringLiteral("LCDColor")).toInt(), 7);
}

TEST_F(GadgetWindowTest, AColourThemeReplacesTheBackground) {
  create();
  m_window->setLcdColor(2);
  EXPECT_EQ(m_window->panelBackground(), loadPanelBackground(2));
  EXPECT_NE(m_window->panelBackground(), loadPanelBackground(0));
}

// The stored position 20000, -9000 lies off any screen; the test only requires the user label to
// fall within the primary screen's available area.
TEST_F(GadgetWindowTest, APositionOffEveryScreenIsBroughtBackOntoThePrimaryScreen) {
  m_settings.write({{QStringLiteral("Left"), 20000}, {QStringLiteral("Top"), -9000}});
  create();
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  const QLabel* user = label(*m_window, "userLabel");
  // The label's position is relative to the window, so adding the window's position gives its
  // rectangle in screen coordinates.
  const QRect handle(m_window->pos() + user->pos(), user->size());
  EXPECT_TRUE(area.intersects(handle));
}

// Exit hides the window to the tray, or minimizes it where no tray exists, and in both cases emits
// no closed signal.
TEST_F(GadgetWindowTest, TheExitButtonKeepsTheProgramRunning) {
  create();
  m_window->show();
  QSignalSpy closed(m_window.get(), &GadgetWindow::closed);
  ImageButton* exit = button(*m_window, "exitButton");
  QTest::mouseClick(exit, Qt::LeftButton, {}, centreOf(exit));
  EXPECT_EQ(closed.count(), 0);
  if (QSystemTrayIcon::isSystemTrayAvailable())
    EXPECT_TRUE(m_window->isHidden());
  else
    EXPECT_TRUE(m_window->isMinimized());
  // showRequested brings the window back whether it was hidden or minimized.
  m_window->showRequested();
  EXPECT_TRUE(m_window->isVisible());
  EXPECT_FALSE(m_window->isMinimized());
}

// With the tray icon turned off there is nowhere to hide to, and exitProgram emits closed exactly
// once.
TEST_F(GadgetWindowTest, WithoutATrayIconExitClosesTheWindow) {
  create();
  m_window->show();
  m_window->setTrayIcon(false);
  QSignalSpy closed(m_window.get(), &GadgetWindow::closed);
  m_window->exitProgram();
  EXPECT_EQ(closed.count(), 1);
}

TEST_F(GadgetWindowTest, TheTrayMenuOffersRestoreSettingsAndExit) {
  create();
  // The menu is found by its object name, and it must be the same menu object the tray icon uses
  // as its context menu.
  const QMenu* menu = m_window->findChild<QMenu*>(QStringLiteral("trayMenu"));
  ASSERT_NE(menu, nullptr);
  QStringList captions;
  for (QAction* action : menu->actions()) captions << action->text();
  EXPECT_EQ(captions, QStringList({"&Restore", "&Settings", "E&xit"}));
  EXPECT_EQ(trayIcon(*m_window)->contextMenu(), menu);
}

TEST_F(GadgetWindowTest, AClickOnTheTrayIconShowsTheHiddenWindow) {
  create();
  m_window->hide();
  // A Context activation, the right click, leaves the window hidden; only Trigger shows it.
  emit trayIcon(*m_window)->activated(QSystemTrayIcon::Context);
  EXPECT_TRUE(m_window->isHidden());
  emit trayIcon(*m_window)->activated(QSystemTrayIcon::Trigger);
  EXPECT_TRUE(m_window->isVisible());
}

TEST(ProgramVersion, IsVAndTheFirstTwoComponents) {
  const std::pair<const char*, const char*> cases[] = {
      {"1.4.0", "v1.4"}, {"1.2", "v1.2"}, {"1", "v1"}, {"10.20.30.40", "v10.20"}, {"", ""}};
  for (const auto& [version, shown] : cases) EXPECT_EQ(shortVersion(QString::fromLatin1(version)), shown) << version;
}

TEST_F(GadgetWindowTest, TheUserLabelShowsTheUserName) {
  m_settings.write(loopbackSettings(m_sim->port()));
  create();
  EXPECT_EQ(label(*m_window, "userLabel")->text(), "Room 1.07 Jane Doe");
  // These geometries pin where the user and link labels sit on the skin in device-independent
  // pixels.
  EXPECT_EQ(label(*m_window, "userLabel")->geometry(), QRect(144, 36, 361, 21));
  EXPECT_EQ(label(*m_window, "linkLabel")->geometry(), QRect(491, 414, 117, 17));
}

// One case: the designed point size, the screen's DPI and the point size expected after scaleFont.
struct ScaleCase {
  int size;
  int dpi;
  int expected;
};

class ScaleFontTest : public ::testing::TestWithParam<ScaleCase> {};

TEST_P(ScaleFontTest, TextsKeepTheirDesignedPixelSize) {
  ensureApplication();
  QFont font(QStringLiteral("Arial"));
  font.setPointSize(GetParam().size);
  scaleFont(font, GetParam().dpi);
  EXPECT_EQ(font.pointSize(), GetParam().expected);
}

// The size is scaled by 96 over the DPI and rounded to nearest: 15 at 120 gives 12, 22 at 144
// gives 14.67 and so 15, 10 at 128 gives 7.5 and so 8, and at 96 nothing changes.
INSTANTIATE_TEST_SUITE_P(Sizes, ScaleFontTest,
                         ::testing::Values(ScaleCase{15, 96, 15}, ScaleCase{15, 120, 12}, ScaleCase{22, 144, 15},
                                           ScaleCase{12, 192, 6}, ScaleCase{10, 128, 8}));

}  // namespace
