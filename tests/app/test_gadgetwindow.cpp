// The gadget's window on its room connection, against the in-process controller
// on loopback: connection stages, the online cycle, commands, presence, settings,
// the options dialog, the tray and the frame.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QPaintEvent>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTimer>

#include <array>

#include "AppTestSupport.h"
#include "HeldWindowTest.h"
#include "LoopbackAdapter.h"
#include "communicator.h"
#include "ethernet.h"
#include "gadgetvariables.h"
#include "gadgetwindow.h"
#include "hexedit.h"
#include "imagebutton.h"
#include "optionsdialog.h"
#include "ovibus.h"
#include "panel.h"
#include "roomconnection.h"

namespace {

const QColor kGrey(128, 128, 128);
const QColor kGreen(0, 255, 0);
const QColor kYellow(255, 255, 0);
const QColor kRed(255, 0, 0);

ImageButton* button(const GadgetWindow& window, const char* name) {
  return window.findChild<ImageButton*>(QString::fromLatin1(name));
}

std::array<ImageButton*, 8> commandButtons(const GadgetWindow& window) {
  return {button(window, "upButton"),     button(window, "downButton"),   button(window, "maxButton"),
          button(window, "powerButton"),  button(window, "lightButton0"), button(window, "lightButton1"),
          button(window, "lightButton2"), button(window, "lightButton3")};
}

int enabledCount(const GadgetWindow& window) {
  int n = 0;
  for (auto* b : commandButtons(window)) n += b->isEnabled() ? 1 : 0;
  return n;
}

QLabel* label(const GadgetWindow& window, const char* name) {
  return window.findChild<QLabel*>(QString::fromLatin1(name));
}

QSystemTrayIcon* trayIcon(const GadgetWindow& window) { return window.findChild<QSystemTrayIcon*>(); }

template <typename T>
T* optionsControl(const OptionsDialog& dialog, const char* name) {
  return dialog.findChild<T*>(QString::fromLatin1(name));
}

double localValue(const RoomConnection& room, int position) {
  const VexelVariable* var = boundVariable(room.gadgetVariables(), position);
  return var ? variantToDouble(var->m_value) : -99999;
}

QPoint centreOf(const QWidget* widget) { return QPoint(widget->width() / 2, widget->height() / 2); }

class GadgetWindowTest : public HeldWindowTest {
 protected:
  void expectFailedStage(int stage, const char* reason) {
    EXPECT_EQ(room().state(), StateErrorWait);
    EXPECT_EQ(room().lastFailure().toStdString(), reason);
    for (int i = 1; i <= 7; ++i) {
      const QColor expected = i < stage ? kGreen : i == stage ? kRed : kGrey;
      EXPECT_EQ(stageColour(*window, i), expected) << "stage " << i;
    }
    EXPECT_EQ(enabledCount(*window), 0);
  }

  uint64_t writes() const { return sim->getStats().requestsByCommand[52]; }
};

TEST_F(GadgetWindowTest, AFreshWindowHasItsCommandButtonsDisabledAndIsIdle) {
  create();
  EXPECT_EQ(room().state(), StateIdle);
  EXPECT_EQ(enabledCount(*window), 0);
  EXPECT_EQ(window->windowTitle(), "Quillbox Gadget White");
  EXPECT_EQ(window->size(), QSize(643, 471));
  EXPECT_EQ(window->pos(), QPoint(274, 163));
  const GadgetOptions options = room().options();
  EXPECT_EQ(options.vexelNad, -1);
  EXPECT_EQ(options.lightCount, 4);
  EXPECT_EQ(options.presenceTime, 15);
  EXPECT_EQ(options.fanSpeedLimit, 3);
  EXPECT_TRUE(options.bioOffsetEnable);
  EXPECT_EQ(room().gadgetVariables().count(), 27);
  EXPECT_TRUE(trayIcon(*window)->isVisible() || !QSystemTrayIcon::isSystemTrayAvailable());
}

TEST_F(GadgetWindowTest, TheWindowStartsTheStartupAndPresenceTimersAndTheStartupTimerStartsTheMachine) {
  auto started = std::make_unique<GadgetWindow>(quietRoom(switchableLink(link)));
  RoomConnection& connection = started->room();
  EXPECT_TRUE(connection.startupTimer().isActive());
  EXPECT_EQ(connection.startupTimer().interval(), 100);
  EXPECT_TRUE(connection.presenceTimer().isActive());
  EXPECT_EQ(connection.presenceTimer().interval(), 10000);
  EXPECT_FALSE(connection.updateTimer().isActive());

  connection.startUp();
  EXPECT_EQ(connection.state(), StateBegin);
  EXPECT_FALSE(connection.startupTimer().isActive());
  EXPECT_TRUE(connection.updateTimer().isActive());
  EXPECT_EQ(connection.updateTimer().interval(), 100);
  EXPECT_TRUE(connection.presenceTimer().isActive());
  connection.stop();
}

// Collects the areas a widget paints.
class PaintRecorder : public QObject {
 public:
  explicit PaintRecorder(QWidget* widget) { widget->installEventFilter(this); }
  QRegion painted;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) painted += static_cast<QPaintEvent*>(event)->region();
    return false;
  }
};

TEST_F(GadgetWindowTest, AReadThatChangesNothingShownPaintsNothingAndAChangePaintsOnlyThePanel) {
  sim->setValue("room_temperature", 0, 201);
  createOnline();
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  QCoreApplication::processEvents();
  PaintRecorder skin(window->findChild<QWidget*>(QStringLiteral("skin")));

  tick();
  EXPECT_TRUE(skin.painted.isEmpty());

  sim->setValue("room_temperature", 0, 215);
  tick();
  EXPECT_EQ(skin.painted, QRegion(GadgetWindow::kPanelLeft, GadgetWindow::kPanelTop, 403, 297));
}

TEST_F(GadgetWindowTest, OneTickGoesFromBeginToOnlineAndRunsTheFirstStatusCheck) {
  settings.write(loopbackSettings(sim->port()));
  sim->setValue("room_setpoint", 0, 215);
  create();
  room().beginConnecting();
  clock.advance(4000);
  room().tick();
  EXPECT_EQ(room().state(), StateOnline);
  EXPECT_EQ(room().lastStatusCheck(), clock.now());
  EXPECT_EQ(room().readFailures(), 0);
  EXPECT_FALSE(room().isBusy());
  EXPECT_EQ(localValue(room(), gvRoomSetpoint), 215);
  EXPECT_EQ(enabledCount(*window), 8);
  EXPECT_TRUE(window->stageList().isNull());
  EXPECT_TRUE(room().lastFailure().isEmpty());
  // Room temperature 201 tenths shows as 20 degrees in the tray.
  EXPECT_EQ(room().trayTemperature(), 20);
}

TEST_F(GadgetWindowTest, TheMachineWorksAtMostOnceASecond) {
  createOnline();
  const uint32_t last = room().lastTick();
  tick(999);
  EXPECT_EQ(room().lastTick(), last);
  tick(1);
  EXPECT_EQ(room().lastTick(), clock.now());
}

TEST_F(GadgetWindowTest, ATickWhileAnotherRunsChangesNothing) {
  createOnline();
  vexelsim::Faults slow;
  slow.delayMs = 150;
  sim->setFaults(slow);
  bool nestedRan = false;
  uint32_t nestedBefore = 0, nestedAfter = 0;
  QTimer::singleShot(40, window.get(), [&] {
    nestedRan = true;
    nestedBefore = room().lastTick();
    clock.advance(5000);
    room().tick();
    nestedAfter = room().lastTick();
  });
  tick();
  ASSERT_TRUE(nestedRan);
  EXPECT_EQ(nestedAfter, nestedBefore);
  EXPECT_EQ(room().state(), StateOnline);
  EXPECT_FALSE(room().isBusy());
}

TEST_F(GadgetWindowTest, MissingSettingsFailStageOneAndTheAttemptRepeatsEveryFourSeconds) {
  create();
  room().beginConnecting();
  tick(4000);
  expectFailedStage(1, "Cannot read registry!");
  const uint32_t failedAt = room().lastTick();

  tick(3999);
  EXPECT_EQ(room().lastTick(), failedAt);
  tick(1);
  EXPECT_EQ(room().lastTick(), clock.now());
  expectFailedStage(1, "Cannot read registry!");

  // A corrected store is picked up at the next attempt.
  settings.write(loopbackSettings(sim->port()));
  tick(4000);
  EXPECT_EQ(room().state(), StateOnline) << room().lastFailure().toStdString();
}

TEST_F(GadgetWindowTest, ASettingOfTheWrongTypeCountsAsMissingAndTheOthersStillApply) {
  auto values = loopbackSettings(sim->port());
  values[QStringLiteral("RoomIndex")] = QStringLiteral("three");
  settings.write(values);
  create();
  room().beginConnecting();
  tick(4000);
  expectFailedStage(1, "Cannot read registry!");
  EXPECT_EQ(label(*window, "userLabel")->text(), "Room 1.07 Jane Doe");
  EXPECT_EQ(room().options().vexelNad, 10000);

  settings.write({{QStringLiteral("RoomIndex"), 0}});
  tick(4000);
  EXPECT_EQ(room().state(), StateOnline);
}

TEST_F(GadgetWindowTest, AControllerWithoutTheProgramMagicFailsStageFour) {
  settings.write(loopbackSettings(sim->port()));
  sim->setHeaderMagic(27182);
  create();
  room().beginConnecting();
  tick(4000);
  expectFailedStage(4, "PLC has no program!");
}

TEST_F(GadgetWindowTest, AStoppedControllerFailsStageSix) {
  settings.write(loopbackSettings(sim->port()));
  sim->setRunning(false);
  create();
  room().beginConnecting();
  tick(4000);
  expectFailedStage(6, "PLC not running!");
}

TEST_F(GadgetWindowTest, ADamagedAllocationTextFailsStageFiveWithoutLeavingTheMachineBusy) {
  settings.write(loopbackSettings(sim->port()));
  sim->loadProgram(0x51B0C002,
                   ";CPU Vexel-2 VX2-4810\r\n;Addr Area Count Offset Size Scope Type Name Description\r\n"
                   "0100 M 1 0 2 global int room_setpoint Setpoint\r\n"
                   "0102 M many 0 2 global int broken Count that is no number\r\n");
  create();
  room().beginConnecting();
  tick(4000);
  expectFailedStage(5, "ALC data not found!");
  EXPECT_FALSE(room().isBusy());
}

struct NadCase {
  int32_t nad;
  bool online;
};

class VexelNadTest : public GadgetWindowTest, public ::testing::WithParamInterface<NadCase> {};

// Only with VexelNad -1 is a line before the ";CPU Vexel-2 " header validated.
TEST_P(VexelNadTest, TheSettingDecidesWhetherALineBeforeTheCpuHeaderIsValidated) {
  vexelsim::Options options;
  options.port = 0;
  options.nad = GetParam().nad;
  options.roomModel = false;
  options.allocText = "Exported by the programming tool\r\n" + vexelsim::Simulator::defaultAllocText(8);
  sim = std::make_unique<vexelsim::Simulator>(options);
  ASSERT_TRUE(sim->start());
  std::map<QString, QVariant> values = loopbackSettings(sim->port());
  values[QStringLiteral("VexelNad")] = GetParam().nad;
  settings.write(values);
  create();
  room().beginConnecting();
  tick(4000);
  ASSERT_EQ(room().options().vexelNad, GetParam().nad);
  if (GetParam().online) {
    EXPECT_EQ(room().state(), StateOnline) << room().lastFailure().toStdString();
    EXPECT_NE(boundVariable(room().gadgetVariables(), 26), nullptr);
  } else {
    expectFailedStage(5, "ALC data not found!");
  }
}

INSTANTIATE_TEST_SUITE_P(Values, VexelNadTest,
                         ::testing::Values(NadCase{-1, false}, NadCase{10000, true}, NadCase{0, true}));

// A desk whose host name resolves to 127.0.1.1 (Debian, Ubuntu), with no adapter chosen. The
// made-up network card carries a loopback address, so nothing leaves this machine.
TEST_F(GadgetWindowTest, WithNoAdapterChosenALoopbackHostAddressConnectsOverTheDefaultRoute) {
  setAdapterSource([] {
    return std::vector<AdapterRecord>{{"lo", "Loopback", "127.0.0.1", "255.0.0.0", true, true},
                                       {"{desk-card}", "Desk network card", "127.0.0.1", "255.0.0.0", true, false}};
  });
  setLocalHostAddressSource([] { return std::string("127.0.1.1"); });
  struct Restore {
    ~Restore() {
      setAdapterSource({});
      setLocalHostAddressSource({});
    }
  } restore;
  std::map<QString, QVariant> values = loopbackSettings(sim->port());
  values[QStringLiteral("EthernetAdapterID")] = QString();
  settings.write(values);
  create();
  room().beginConnecting();
  tick(4000);
  EXPECT_EQ(room().state(), StateOnline) << room().lastFailure().toStdString();
  EXPECT_EQ(room().communicator().adapter().adapterId, "{desk-card}");
}

TEST_F(GadgetWindowTest, AWrongPasswordPassesStagesOneToSixAndFailsStageSeven) {
  sim->setPassword("secret");
  settings.write(loopbackSettings(sim->port(), QStringLiteral("guess")));
  create();
  room().beginConnecting();
  tick(4000);
  expectFailedStage(7, "Unable to write to PLC!");
}

TEST_F(GadgetWindowTest, ACorrectedPasswordTakesEffectAtTheNextAttempt) {
  sim->setPassword("secret");
  settings.write(loopbackSettings(sim->port(), QStringLiteral("guess")));
  create();
  room().beginConnecting();
  tick(4000);
  // The controller ignored the write made with the wrong password's hash.
  EXPECT_EQ(room().state(), StateErrorWait);

  settings.write({{QStringLiteral("Password"), QStringLiteral("secret")}});
  tick(4000);
  EXPECT_EQ(room().state(), StateOnline);
}

TEST_F(GadgetWindowTest, FourFailedReadsStayOnlineAndTheFifthFailsWithAllStagesGrey) {
  createOnline();
  link.fail = true;
  for (int i = 1; i <= 4; ++i) {
    tick();
    EXPECT_EQ(room().state(), StateOnline);
    EXPECT_EQ(room().readFailures(), i);
  }
  link.fail = false;
  tick();
  EXPECT_EQ(room().readFailures(), 0);

  link.fail = true;
  for (int i = 1; i <= 4; ++i) tick();
  EXPECT_EQ(room().state(), StateOnline);
  tick();
  EXPECT_EQ(room().state(), StateErrorWait);
  EXPECT_EQ(room().lastFailure(), "Cannot read values!");
  for (int i = 1; i <= 7; ++i) EXPECT_EQ(stageColour(*window, i), kGrey) << "stage " << i;
  // The buttons stay as they were until the restart disables them.
  EXPECT_EQ(enabledCount(*window), 8);
  EXPECT_EQ(room().lastStatusCheck(), 0u);
  EXPECT_EQ(room().readFailures(), 0);
}

TEST_F(GadgetWindowTest, NoStatusCheckIsMadeWhileReadsFail) {
  createOnline();
  link.fail = true;
  const uint32_t checked = room().lastStatusCheck();
  tick(10001);
  EXPECT_EQ(room().readFailures(), 1);
  EXPECT_EQ(room().state(), StateOnline);
  EXPECT_EQ(room().lastStatusCheck(), checked);
}

TEST_F(GadgetWindowTest, ANewProgramWhileOnlineReloadsSilently) {
  createOnline();
  sim->loadProgram(0x51B0C002, vexelsim::Simulator::defaultAllocText(8));
  tick(10001);
  EXPECT_EQ(room().state(), StateBegin);
  EXPECT_TRUE(room().lastFailure().isEmpty());
  tick();
  EXPECT_EQ(room().state(), StateOnline);
  EXPECT_EQ(room().communicator().programId(), 0x51B0C002u);
}

TEST_F(GadgetWindowTest, AStageThatRaisesNeverLeavesTheMachineBusy) {
  settings.write(loopbackSettings(sim->port()));
  create();
  room().beginConnecting();
  link.shouldThrow = true;
  tick(4000);
  EXPECT_FALSE(room().isBusy());
  expectFailedStage(2, "Cannot open socket!");

  link.shouldThrow = false;
  tick(4000);
  ASSERT_EQ(room().state(), StateOnline);
  link.shouldThrow = true;
  tick();
  EXPECT_FALSE(room().isBusy());
  EXPECT_EQ(room().readFailures(), 1);
}

TEST_F(GadgetWindowTest, TheStageBeingTriedShowsYellowWhileItsRequestWaits) {
  settings.write(loopbackSettings(sim->port()));
  create();
  room().beginConnecting();
  vexelsim::Faults slow;
  slow.delayMs = 150;
  sim->setFaults(slow);
  std::array<QColor, 7> duringLocate{};
  QTimer::singleShot(60, window.get(), [&] {
    for (int i = 1; i <= 7; ++i) duringLocate[static_cast<size_t>(i - 1)] = stageColour(*window, i);
  });
  tick(4000);
  sim->setFaults({});
  // The first request the attempt makes is the ping of stage 3.
  const std::array<QColor, 7> expected = {kGreen, kGreen, kYellow, kGrey, kGrey, kGrey, kGrey};
  EXPECT_EQ(duringLocate, expected);
}

TEST_F(GadgetWindowTest, TheCompletedStageListShowsAllGreenWithOkStartingWhileItIsHeld) {
  settings.write(loopbackSettings(sim->port()));
  RoomEnvironment environment;
  environment.communicator = switchableLink(link);
  window = std::make_unique<GadgetWindow>(std::make_unique<RoomConnection>(std::move(environment)));
  room().stop();
  room().beginConnecting();
  tick(4000);
  ASSERT_EQ(room().state(), StateOnline);
  // The list is held on the clock while the window runs on; just before the two seconds
  // pass it is still up, all green with "Ok, starting..." drawn in green.
  tick(kStageHoldMs - 1);
  for (int i = 1; i <= 7; ++i) EXPECT_EQ(stageColour(*window, i), kGreen) << "stage " << i;
  int greenInStartingLine = 0;
  const QImage& list = window->stageList();
  for (int y = 295; y < 315; ++y)
    for (int x = 110; x < 200; ++x)
      greenInStartingLine += list.pixelColor(x - GadgetWindow::kPanelLeft, y - GadgetWindow::kPanelTop) == kGreen;
  EXPECT_GT(greenInStartingLine, 20) << "\"Ok, starting...\" is drawn in green";
  tick(1);
  EXPECT_TRUE(window->stageList().isNull()) << "the panel replaces the list after the hold";
}

TEST_F(GadgetWindowTest, ASetpointPressWrites220From215WithinOneTimerTick) {
  sim->setValue("room_setpoint", 0, 215);
  createOnline();
  ImageButton* up = button(*window, "upButton");
  QTest::mousePress(up, Qt::RightButton, {}, centreOf(up));
  EXPECT_TRUE(room().isWritePending());
  tick(100);
  EXPECT_EQ(sim->value("room_setpoint", 0).value_or(-1), 220);
  EXPECT_FALSE(room().isWritePending());
}

TEST_F(GadgetWindowTest, ThreeQuickPressesRaiseTheSetpointByFifteenTenths) {
  sim->setValue("room_setpoint", 0, 215);
  createOnline();
  for (int i = 0; i < 3; ++i) room().raiseSetpoint();
  tick(100);
  EXPECT_EQ(sim->value("room_setpoint", 0).value_or(-1), 230);
  room().lowerSetpoint();
  tick(100);
  EXPECT_EQ(sim->value("room_setpoint", 0).value_or(-1), 225);
}

TEST_F(GadgetWindowTest, AValueChangedDuringAReadIsNotOverwritten) {
  sim->setValue("room_setpoint", 0, 215);
  createOnline();
  vexelsim::Faults slow;
  slow.delayMs = 150;
  sim->setFaults(slow);
  QTimer::singleShot(40, window.get(), [this] { room().raiseSetpoint(); });
  tick();
  EXPECT_EQ(localValue(room(), gvRoomSetpoint), 220);
  EXPECT_TRUE(room().isWritePending());
  sim->setFaults({});
  tick(100);
  EXPECT_EQ(sim->value("room_setpoint", 0).value_or(-1), 220);
}

TEST_F(GadgetWindowTest, APressWhileAWriteWaitsIsWrittenAtTheNextTick) {
  sim->setValue("room_setpoint", 0, 215);
  createOnline();
  room().raiseSetpoint();
  vexelsim::Faults slow;
  slow.delayMs = 150;
  sim->setFaults(slow);
  QTimer::singleShot(40, window.get(), [this] { room().raiseSetpoint(); });
  tick(100);
  EXPECT_TRUE(room().isWritePending());
  sim->setFaults({});
  tick(100);
  EXPECT_EQ(sim->value("room_setpoint", 0).value_or(-1), 225);
}

TEST_F(GadgetWindowTest, APressBeforeTheFirstReadAfterConnectingChangesNothing) {
  settings.write(loopbackSettings(sim->port()));
  create();
  room().beginConnecting();
  vexelsim::Faults slow;
  slow.delayMs = 60;
  sim->setFaults(slow);
  // Presses queued while the stage list was held arrive during the first read.
  bool pressed = false;
  QTimer presser;
  QObject::connect(&presser, &QTimer::timeout, [&] {
    if (room().state() != StateOnline || pressed) return;
    pressed = true;
    room().raiseSetpoint();
    room().togglePower();
  });
  presser.start(5);
  tick(4000);
  presser.stop();
  ASSERT_TRUE(pressed);
  ASSERT_EQ(room().state(), StateOnline);
  EXPECT_FALSE(room().isWritePending());
  sim->setFaults({});
  tick(100);
  EXPECT_EQ(sim->value("room_setpoint", 0).value_or(-1), 215);
  EXPECT_EQ(sim->value("room_enable", 0).value_or(-1), 1);
}

TEST_F(GadgetWindowTest, APressWhileTheLinkIsDownIsDropped) {
  settings.write(loopbackSettings(sim->port()));
  sim->setHeaderMagic(1);
  create();
  room().beginConnecting();
  tick(4000);
  ASSERT_EQ(room().state(), StateErrorWait);
  room().raiseSetpoint();
  room().togglePower();
  QTest::keyClick(window.get(), Qt::Key_Up);
  EXPECT_FALSE(room().isWritePending());
}

struct ToggleCase {
  double before;
  double after;
};

class LightToggleTest : public GadgetWindowTest, public ::testing::WithParamInterface<ToggleCase> {};

TEST_P(LightToggleTest, ALightPressWritesOneOnlyFromZero) {
  sim->setValue("room_light_2", 0, GetParam().before);
  createOnline();
  ImageButton* light = button(*window, "lightButton2");
  QTest::mousePress(light, Qt::LeftButton, {}, centreOf(light));
  tick(100);
  EXPECT_EQ(sim->value("room_light_2", 0).value_or(-1), GetParam().after);
  EXPECT_EQ(sim->value("room_light_1", 0).value_or(-1), 0);
}

INSTANTIATE_TEST_SUITE_P(Values, LightToggleTest,
                         ::testing::Values(ToggleCase{1, 0}, ToggleCase{5, 0}, ToggleCase{0, 1}));

TEST_F(GadgetWindowTest, TheSpaceKeyTogglesThePower) {
  sim->setValue("room_enable", 0, 1);
  createOnline();
  QTest::keyClick(window.get(), Qt::Key_Space);
  tick(100);
  EXPECT_EQ(sim->value("room_enable", 0).value_or(-1), 0);
}

TEST_F(GadgetWindowTest, TheArrowKeysActEvenWithTheirButtonsDisabled) {
  sim->setValue("room_setpoint", 0, 200);
  sim->setValue("room_enable", 0, 0);
  createOnline();
  ASSERT_FALSE(button(*window, "upButton")->isEnabled());
  ASSERT_FALSE(button(*window, "downButton")->isEnabled());
  QTest::keyClick(window.get(), Qt::Key_Up);
  QTest::keyClick(window.get(), Qt::Key_Up);
  QTest::keyClick(window.get(), Qt::Key_Down);
  tick(100);
  EXPECT_EQ(sim->value("room_setpoint", 0).value_or(-1), 205);
}

TEST_F(GadgetWindowTest, ARoomSwitchedOffLeavesOnlyThePowerButtonEnabled) {
  sim->setValue("room_enable", 0, 0);
  createOnline();
  EXPECT_EQ(enabledCount(*window), 1);
  EXPECT_TRUE(button(*window, "powerButton")->isEnabled());
}

TEST_F(GadgetWindowTest, MouseMovementIsWrittenAsPresenceOncePerMovement) {
  createOnline();
  QCursor::setPos(10, 10);
  room().presenceTick();
  EXPECT_TRUE(room().isWritePending());
  tick(100);
  EXPECT_EQ(sim->value("room_presence_preset", 0).value_or(-1), 1);

  sim->setValue("room_presence_preset", 0, 0);
  tick();
  room().presenceTick();
  EXPECT_FALSE(room().isWritePending());

  QCursor::setPos(30, 12);
  room().presenceTick();
  EXPECT_TRUE(room().isWritePending());
  tick(100);
  EXPECT_EQ(sim->value("room_presence_preset", 0).value_or(-1), 1);
}

TEST_F(GadgetWindowTest, ControllerPreferencesAreTakenAtTheRefresh) {
  sim->setValue("fc_limit", 0, 2);
  sim->setValue("room_presence_timer.pt", 0, 900);
  sim->setValue("bio_enable", 0, 0);
  createOnline();
  const GadgetOptions options = room().options();
  EXPECT_EQ(options.fanSpeedLimit, 2);
  EXPECT_EQ(options.presenceTime, 900);
  EXPECT_FALSE(options.bioOffsetEnable);
}

TEST_F(GadgetWindowTest, ConfirmedPreferencesAreWrittenOnceAndOnlyWhereTheyDiffer) {
  sim->setValue("fc_limit", 0, 3);
  sim->setValue("room_presence_timer.pt", 0, 900);
  createOnline();
  const uint64_t before = writes();
  GadgetOptions options = room().options();
  options.fanSpeedLimit = 1;
  room().applyOptions(options, window->pos());
  EXPECT_EQ(room().state(), StateWriteSettings);
  tick();
  EXPECT_EQ(room().state(), StateOnline);
  EXPECT_EQ(writes(), before + 1);
  EXPECT_EQ(sim->value("fc_limit", 0).value_or(-1), 1);
  EXPECT_EQ(sim->value("room_presence_timer.pt", 0).value_or(-1), 900);

  // Equal values are not written and leave nothing pending.
  room().applyOptions(room().options(), window->pos());
  ASSERT_EQ(room().state(), StateWriteSettings);
  tick();
  EXPECT_EQ(writes(), before + 1);
  EXPECT_FALSE(room().isWritePending());
}

TEST_F(GadgetWindowTest, ConfirmedOptionsAreAppliedSavedAndWrittenToTheControllerOnce) {
  sim->setValue("fc_limit", 0, 3);
  createOnline();
  OptionsDialog options;
  window->setOptionsDialog(&options);
  QTimer::singleShot(0, &options, [&] {
    EXPECT_EQ(options.options().userName, "Room 1.07 Jane Doe");
    EXPECT_EQ(options.options().fanSpeedLimit, 3);
    optionsControl<QComboBox>(options, "lcdColorCombo")->setCurrentIndex(3);
    optionsControl<QCheckBox>(options, "alwaysOnTopCheck")->setChecked(true);
    optionsControl<HexEdit>(options, "fanSpeedLimitEdit")->setValue(2);
    optionsControl<QPushButton>(options, "okButton")->click();
  });
  window->showOptions();
  const GadgetOptions applied = room().options();
  EXPECT_EQ(applied.lcdColor, 3);
  EXPECT_TRUE(applied.alwaysOnTop);
  EXPECT_TRUE(window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_EQ(window->panelBackground(), loadPanelBackground(3));
  EXPECT_EQ(applied.fanSpeedLimit, 2);
  EXPECT_EQ(applied.ethernetAdapterId, loopbackAdapterQid());
  EXPECT_EQ(settings.read(QStringLiteral("LCDColor")).toInt(), 3);
  EXPECT_EQ(room().state(), StateWriteSettings);
  tick();
  EXPECT_EQ(room().state(), StateOnline);
  EXPECT_EQ(sim->value("fc_limit", 0).value_or(-1), 2);
}

TEST_F(GadgetWindowTest, OptionsAskedForDuringATickOpenOnceTheTickIsOver) {
  createOnline();
  OptionsDialog options;
  window->setOptionsDialog(&options);
  vexelsim::Faults slow;
  slow.delayMs = 150;
  sim->setFaults(slow);
  bool askedDuringTick = false;
  bool shownDuringTick = false;
  QTimer::singleShot(40, window.get(), [&] {
    askedDuringTick = room().isBusy();
    // Were the dialog to open now, this would find it up inside its own loop.
    QTimer::singleShot(0, &options, [&] {
      shownDuringTick = options.isVisible();
      if (shownDuringTick) optionsControl<QPushButton>(options, "cancelButton")->click();
    });
    window->showOptions();
  });
  tick();
  sim->setFaults({});
  ASSERT_TRUE(askedDuringTick);
  EXPECT_FALSE(shownDuringTick);
  EXPECT_FALSE(options.isVisible());

  // It opens by itself once the tick is over (a busy machine may take its time to show it).
  bool shownAfterTick = false;
  QTimer deadline;
  deadline.setSingleShot(true);
  QObject::connect(&deadline, &QTimer::timeout, &options, [&] { options.reject(); });
  QObject::connect(&options, &QDialog::finished, &deadline, &QTimer::stop);
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, &options, [&] {
    if (!options.isVisible()) return;
    shownAfterTick = true;
    poll.stop();
    optionsControl<QPushButton>(options, "cancelButton")->click();
  });
  poll.start(20);
  deadline.start(10000);
  ASSERT_TRUE(QTest::qWaitFor([&] { return shownAfterTick || !deadline.isActive(); }, 11000));
  EXPECT_TRUE(shownAfterTick);
}

TEST_F(GadgetWindowTest, APresenceTimeOf900SecondsShowsFifteenMinutesAndConfirmingUnchangedWritesNothing) {
  sim->setValue("room_presence_timer.pt", 0, 900);
  sim->setValue("fc_max_timer.pt", 0, 600);
  createOnline();
  OptionsDialog options;
  window->setOptionsDialog(&options);
  QString presence, maxFan;
  QTimer::singleShot(0, &options, [&] {
    presence = optionsControl<HexEdit>(options, "presenceTimeEdit")->text();
    maxFan = optionsControl<HexEdit>(options, "maxFanTimeEdit")->text();
    optionsControl<QPushButton>(options, "okButton")->click();
  });
  const uint64_t before = writes();
  window->showOptions();
  EXPECT_EQ(presence, "15");
  EXPECT_EQ(maxFan, "10");
  ASSERT_EQ(room().state(), StateWriteSettings);
  tick();
  EXPECT_EQ(room().state(), StateOnline);
  EXPECT_EQ(writes(), before);
  EXPECT_FALSE(room().isWritePending());
}

TEST_F(GadgetWindowTest, PreferencesConfirmedOfflineStayInMemoryAndTheControllerWinsOnceConnected) {
  sim->setValue("fc_limit", 0, 3);
  settings.write(loopbackSettings(sim->port()));
  create();
  OptionsDialog options;
  window->setOptionsDialog(&options);
  QTimer::singleShot(0, &options, [&] {
    optionsControl<HexEdit>(options, "fanSpeedLimitEdit")->setValue(1);
    optionsControl<QPushButton>(options, "okButton")->click();
  });
  window->showOptions();
  EXPECT_EQ(room().options().fanSpeedLimit, 1);
  EXPECT_EQ(room().state(), StateIdle);

  room().beginConnecting();
  clock.advance(4000);
  room().tick();
  ASSERT_EQ(room().state(), StateOnline);
  EXPECT_EQ(room().options().fanSpeedLimit, 3);
  EXPECT_EQ(writes(), 0u);
  EXPECT_EQ(sim->value("fc_limit", 0).value_or(-1), 3);
}

TEST_F(GadgetWindowTest, AnAdapterMissingFromTheListWithNewPreferencesWritesNothingAndSavesTheAdapterInUse) {
  sim->setValue("fc_limit", 0, 3);
  createOnline();
  room().setEthernetAdapterId(QStringLiteral("adapter-that-vanished"));
  OptionsDialog options;
  window->setOptionsDialog(&options);
  bool noSelection = false;
  QTimer::singleShot(0, &options, [&] {
    noSelection = optionsControl<QComboBox>(options, "adapterCombo")->currentIndex() == -1;
    optionsControl<HexEdit>(options, "fanSpeedLimitEdit")->setValue(1);
    optionsControl<QPushButton>(options, "okButton")->click();
  });
  const uint64_t before = writes();
  window->showOptions();
  EXPECT_TRUE(noSelection);
  EXPECT_EQ(room().state(), StateBegin);
  EXPECT_EQ(settings.read(QStringLiteral("EthernetAdapterID")).toString(), loopbackAdapterQid());

  // The restart connects again; the controller's preference replaces the unwritten one.
  clock.advance(4000);
  room().tick();
  ASSERT_EQ(room().state(), StateOnline);
  EXPECT_EQ(writes(), before);
  EXPECT_EQ(room().options().fanSpeedLimit, 3);
}

TEST_F(GadgetWindowTest, CancelledOptionsChangeNothing) {
  createOnline();
  OptionsDialog options;
  window->setOptionsDialog(&options);
  QTimer::singleShot(0, &options, [&] {
    optionsControl<QComboBox>(options, "lcdColorCombo")->setCurrentIndex(4);
    optionsControl<QCheckBox>(options, "alwaysOnTopCheck")->setChecked(true);
    optionsControl<QPushButton>(options, "cancelButton")->click();
  });
  window->showOptions();
  EXPECT_EQ(room().options().lcdColor, 0);
  EXPECT_FALSE(room().options().alwaysOnTop);
  EXPECT_FALSE(window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_EQ(room().state(), StateOnline);
  EXPECT_FALSE(settings.contains(QStringLiteral("LCDColor")));
}

TEST_F(GadgetWindowTest, AFailureLeavesItsReasonInTheTrayTooltipUntilOnline) {
  create();
  room().beginConnecting();
  tick(4000);
  EXPECT_TRUE(trayIcon(*window)->toolTip().contains("Cannot read registry!"));
  settings.write(loopbackSettings(sim->port()));
  tick(4000);
  ASSERT_EQ(room().state(), StateOnline) << room().lastFailure().toStdString();
  EXPECT_FALSE(trayIcon(*window)->toolTip().contains("Cannot read registry!"));
}

TEST_F(GadgetWindowTest, TheTrayShowsTheTemperatureOnlineAndTheApplicationIconAgainWhenTheSequenceBegins) {
  const auto iconImage = [](const QIcon& icon) { return icon.pixmap(16, 16).toImage(); };
  createOnline();
  const QImage applicationIcon = iconImage(window->windowIcon());
  ASSERT_EQ(room().trayTemperature(), 20);
  EXPECT_NE(iconImage(trayIcon(*window)->icon()), applicationIcon);

  // The stopped controller is noticed at the status check and the sequence begins again;
  // the attempt then fails at stage 6 before any value is read.
  sim->setRunning(false);
  tick(10001);
  ASSERT_EQ(room().state(), StateBegin);
  tick();
  ASSERT_EQ(room().state(), StateErrorWait);
  EXPECT_EQ(room().trayTemperature(), 0);
  EXPECT_EQ(iconImage(trayIcon(*window)->icon()), applicationIcon);

  sim->setRunning(true);
  tick(4000);
  ASSERT_EQ(room().state(), StateOnline);
  EXPECT_EQ(room().trayTemperature(), 20);
  EXPECT_NE(iconImage(trayIcon(*window)->icon()), applicationIcon);
}

TEST_F(GadgetWindowTest, ANewAdapterRestartsTheConnection) {
  createOnline();
  room().setEthernetAdapterId(loopbackAdapterQid());
  EXPECT_EQ(room().state(), StateOnline);
  room().setEthernetAdapterId(QStringLiteral("eth-other"));
  EXPECT_EQ(room().state(), StateBegin);
}

TEST_F(GadgetWindowTest, TheButtonsFollowTheBindingsWhenTheProgramIsFoundRunning) {
  // Only the set-point and the first light are in this program.
  settings.write(loopbackSettings(sim->port()));
  sim->loadProgram(0x51B0C003,
                   ";CPU Vexel-2 VX2-4810\r\n;Addr Area Count Offset Size Scope Type Name Description\r\n"
                   "0100 M 8 0 2 global int room_setpoint Setpoint\r\n"
                   "0120 M 8 0 1 global bit room_light_0 Light\r\n");
  sim->setPassword("secret");
  create();
  room().beginConnecting();
  std::vector<std::array<bool, 8>> seen;
  QObject::connect(&room(), &RoomConnection::commandsEnabledChanged, window.get(), [&](const CommandStates&) {
    std::array<bool, 8> states{};
    const auto buttons = commandButtons(*window);
    for (size_t i = 0; i < buttons.size(); ++i) states[i] = buttons[i]->isEnabled();
    seen.push_back(states);
  });
  tick(4000);
  ASSERT_EQ(room().state(), StateErrorWait) << "the wrong password stops the attempt at stage 7";
  const std::array<bool, 8> bound = {true, true, false, false, true, false, false, false};
  EXPECT_NE(std::find(seen.begin(), seen.end(), bound), seen.end());
  EXPECT_EQ(seen.back(), (std::array<bool, 8>{})) << "stage 7 disables them again";
}

struct LightCountCase {
  int count;
  std::array<bool, 4> visible;
};

class LightCountTest : public GadgetWindowTest, public ::testing::WithParamInterface<LightCountCase> {};

TEST_P(LightCountTest, TheLightCountShowsThatManyLightButtons) {
  auto values = loopbackSettings(sim->port());
  values[QStringLiteral("LightCount")] = GetParam().count;
  settings.write(values);
  create();
  const std::array<ImageButton*, 4> lights = {button(*window, "lightButton0"), button(*window, "lightButton1"),
                                              button(*window, "lightButton2"), button(*window, "lightButton3")};
  for (size_t i = 0; i < lights.size(); ++i) EXPECT_EQ(!lights[i]->isHidden(), GetParam().visible[i]) << i;
}

INSTANTIATE_TEST_SUITE_P(Counts, LightCountTest,
                         ::testing::Values(LightCountCase{2, {true, true, false, false}},
                                           LightCountCase{0, {false, false, false, false}},
                                           LightCountCase{-3, {false, false, false, false}},
                                           LightCountCase{4, {true, true, true, true}},
                                           LightCountCase{9, {true, true, true, true}}));

TEST_F(GadgetWindowTest, LcdColourSevenShowsTheDefaultBackgroundAndIsWrittenBackAsSeven) {
  settings.write({{QStringLiteral("LCDColor"), 7}});
  create();
  EXPECT_EQ(room().options().lcdColor, 7);
  EXPECT_EQ(window->panelBackground(), loadPanelBackground(0));
  window.reset();
  EXPECT_EQ(settings.read(QStringLiteral("LCDColor")).toInt(), 7);
}

TEST_F(GadgetWindowTest, AColourThemeReplacesTheBackground) {
  create();
  room().setLcdColor(2);
  EXPECT_EQ(window->panelBackground(), loadPanelBackground(2));
  EXPECT_NE(window->panelBackground(), loadPanelBackground(0));
}

TEST_F(GadgetWindowTest, OnlyTheUserValuesAreWrittenAndTheDefaultAdapterIsRemembered) {
  settings.write({{QStringLiteral("UserName"), QStringLiteral("Jane")}});
  // The link as a first start leaves it: the adapter picked by default.
  auto communicator = switchableLink(link);
  ASSERT_TRUE(communicator->openSocket(loopbackAdapterId()));
  window = std::make_unique<GadgetWindow>(quietRoom(std::move(communicator)));
  room().stop();
  room().setAlwaysOnTop(true);
  window.reset();
  EXPECT_EQ(settings.read(QStringLiteral("EthernetAdapterID")).toString(), loopbackAdapterQid());
  EXPECT_EQ(settings.read(QStringLiteral("AlwaysOnTop")).toInt(), 1);
  EXPECT_EQ(settings.read(QStringLiteral("Left")).toInt(), 274);
  EXPECT_EQ(settings.read(QStringLiteral("Top")).toInt(), 163);
  EXPECT_FALSE(settings.contains(QStringLiteral("RoomIndex")));
  EXPECT_FALSE(settings.contains(QStringLiteral("Password")));
}

TEST_F(GadgetWindowTest, SavedUserValuesAreAppliedAtCreation) {
  settings.write({{QStringLiteral("AlwaysOnTop"), 1}, {QStringLiteral("Left"), 20}, {QStringLiteral("Top"), 30}});
  create();
  EXPECT_TRUE(room().options().alwaysOnTop);
  EXPECT_TRUE(window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_EQ(window->pos(), QPoint(20, 30));
}

TEST_F(GadgetWindowTest, APositionOffEveryScreenIsBroughtBackOntoThePrimaryScreen) {
  settings.write({{QStringLiteral("Left"), 20000}, {QStringLiteral("Top"), -9000}});
  create();
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  const QLabel* user = label(*window, "userLabel");
  const QRect handle(window->pos() + user->pos(), user->size());
  EXPECT_TRUE(area.intersects(handle));
}

TEST_F(GadgetWindowTest, TheExitButtonKeepsTheProgramRunning) {
  create();
  window->show();
  QSignalSpy closed(window.get(), &GadgetWindow::closed);
  ImageButton* exit = button(*window, "exitButton");
  QTest::mouseClick(exit, Qt::LeftButton, {}, centreOf(exit));
  EXPECT_EQ(closed.count(), 0);
  if (QSystemTrayIcon::isSystemTrayAvailable())
    EXPECT_TRUE(window->isHidden());
  else
    EXPECT_TRUE(window->isMinimized());
  window->showRequested();
  EXPECT_TRUE(window->isVisible());
  EXPECT_FALSE(window->isMinimized());
}

TEST_F(GadgetWindowTest, WithoutATrayIconExitClosesTheWindow) {
  create();
  window->show();
  window->setTrayIcon(false);
  QSignalSpy closed(window.get(), &GadgetWindow::closed);
  window->exitProgram();
  EXPECT_EQ(closed.count(), 1);
}

TEST_F(GadgetWindowTest, TheTrayMenuOffersRestoreSettingsAndExit) {
  create();
  const QMenu* menu = window->findChild<QMenu*>(QStringLiteral("trayMenu"));
  ASSERT_NE(menu, nullptr);
  QStringList captions;
  for (QAction* action : menu->actions()) captions << action->text();
  EXPECT_EQ(captions, QStringList({"&Restore", "&Settings", "E&xit"}));
  EXPECT_EQ(trayIcon(*window)->contextMenu(), menu);
}

TEST_F(GadgetWindowTest, AClickOnTheTrayIconShowsTheHiddenWindow) {
  create();
  window->hide();
  emit trayIcon(*window)->activated(QSystemTrayIcon::Context);
  EXPECT_TRUE(window->isHidden());
  emit trayIcon(*window)->activated(QSystemTrayIcon::Trigger);
  EXPECT_TRUE(window->isVisible());
}

TEST(ProgramVersion, IsVAndTheFirstTwoComponents) {
  const std::pair<const char*, const char*> cases[] = {
      {"1.4.0", "v1.4"}, {"1.2", "v1.2"}, {"1", "v1"}, {"10.20.30.40", "v10.20"}, {"", ""}};
  for (const auto& [version, shown] : cases) EXPECT_EQ(shortVersion(QString::fromLatin1(version)), shown) << version;
}

TEST_F(GadgetWindowTest, TheUserLabelShowsTheUserName) {
  settings.write(loopbackSettings(sim->port()));
  create();
  EXPECT_EQ(label(*window, "userLabel")->text(), "Room 1.07 Jane Doe");
  EXPECT_EQ(label(*window, "userLabel")->geometry(), QRect(144, 36, 361, 21));
  EXPECT_EQ(label(*window, "linkLabel")->geometry(), QRect(491, 414, 117, 17));
}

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

INSTANTIATE_TEST_SUITE_P(Sizes, ScaleFontTest,
                         ::testing::Values(ScaleCase{15, 96, 15}, ScaleCase{15, 120, 12}, ScaleCase{22, 144, 15},
                                           ScaleCase{12, 192, 6}, ScaleCase{10, 128, 8}));

}  // namespace
