// The main form against the in-process controller on loopback: connection
// stages, the online cycle, commands, presence, settings and the frame.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QCursor>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QScreen>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTimer>

#include <array>

#include "AppTestSupport.h"
#include "hexedit.h"
#include "gadgetwindow.h"
#include "optionsdialog.h"
#include "imagebutton.h"
#include "communicator.h"
#include "ethernet.h"
#include "gadgetvariables.h"
#include "ovibus.h"
#include "panel.h"
#include "LoopbackAdapter.h"

namespace {

const QColor kGrey(128, 128, 128);
const QColor kGreen(0, 255, 0);
const QColor kYellow(255, 255, 0);
const QColor kRed(255, 0, 0);


std::array<ImageButton*, 8> commandButtons(const GadgetWindow& form) {
  return {form.m_upButton,      form.m_downButton,    form.m_maxButton,     form.m_powerButton,
          form.m_lightButton0, form.m_lightButton1, form.m_lightButton2, form.m_lightButton3};
}

int enabledCount(const GadgetWindow& form) {
  int n = 0;
  for (auto* b : commandButtons(form)) n += b->isEnabled() ? 1 : 0;
  return n;
}

double localValue(const GadgetWindow& form, int position) {
  const VexelVariable* var = boundVariable(*form.m_gadgetVars, position);
  return var ? variantToDouble(var->m_value) : -99999;
}

class MainFormTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ensureApplication(); }

  // The form as the program makes it, with its timers held so the test drives every tick.
  void create() {
    form = std::make_unique<GadgetWindow>();
    form->m_stageHoldMs = 0;
    form->m_startupTimer->stop();
    form->m_presenceTimer->stop();
    useSwitchableLink(*form, link);
  }

  void begin() { form->m_state = StateBegin; }

  void createOnline() {
    settings.write(loopbackSettings(sim->port()));
    create();
    begin();
    clock.advance(4000);
    form->onUpdateTimer();
    ASSERT_EQ(form->m_state, StateOnline) << form->m_lastFailure.toStdString();
  }

  // One working tick of the online cycle.
  void tick(uint32_t ms = 1000) {
    clock.advance(ms);
    form->onUpdateTimer();
  }

  void expectFailedStage(int stage, const char* reason) {
    EXPECT_EQ(form->m_state, StateErrorWait);
    EXPECT_EQ(form->m_lastFailure.toStdString(), reason);
    for (int i = 1; i <= 7; ++i) {
      const QColor expected = i < stage ? kGreen : i == stage ? kRed : kGrey;
      EXPECT_EQ(stageColour(*form, i), expected) << "stage " << i;
    }
    EXPECT_EQ(enabledCount(*form), 0);
  }

  TestSettings settings;
  TestClock clock;
  LinkSwitch link;
  std::unique_ptr<vexelsim::Simulator> sim = startSimulator();
  std::unique_ptr<GadgetWindow> form;
};

TEST_F(MainFormTest, AFreshFormHasItsCommandButtonsDisabledAndIsIdle) {
  create();
  EXPECT_EQ(form->m_state, StateIdle);
  EXPECT_EQ(enabledCount(*form), 0);
  EXPECT_EQ(form->windowTitle(), "Quillbox Gadget White");
  EXPECT_EQ(form->size(), QSize(643, 471));
  EXPECT_EQ(form->pos(), QPoint(274, 163));
  EXPECT_EQ(form->m_vexelNad, -1);
  EXPECT_EQ(form->m_lightCount, 4);
  EXPECT_EQ(form->m_presenceTime, 15);
  EXPECT_EQ(form->m_fanSpeedLimit, 3);
  EXPECT_TRUE(form->m_bioOffsetEnable);
  EXPECT_EQ(form->m_gadgetVars->count(), 27);
  EXPECT_TRUE(form->m_trayIconShown);
}

TEST_F(MainFormTest, TheStartupTimerFiresOnceAndStartsTheMachine) {
  create();
  form->onStartupTimer();
  EXPECT_EQ(form->m_state, StateBegin);
  EXPECT_FALSE(form->m_startupTimer->isActive());
  EXPECT_TRUE(form->m_updateTimer->isActive());
  EXPECT_TRUE(form->m_presenceTimer->isActive());
  form->m_updateTimer->stop();
}

TEST_F(MainFormTest, OneTickGoesFromBeginToOnlineAndRunsTheFirstStatusCheck) {
  settings.write(loopbackSettings(sim->port()));
  sim->setValue("room_setpoint", 0, 215);
  create();
  begin();
  clock.advance(4000);
  form->onUpdateTimer();
  EXPECT_EQ(form->m_state, StateOnline);
  EXPECT_EQ(form->m_lastStatusCheck, clock.now());
  EXPECT_EQ(form->m_readFailures, 0);
  EXPECT_FALSE(form->m_busy);
  EXPECT_EQ(localValue(*form, gvRoomSetpoint), 215);
  EXPECT_EQ(enabledCount(*form), 8);
  EXPECT_TRUE(form->m_stageOverlay.isNull());
  EXPECT_TRUE(form->m_lastFailure.isEmpty());
  // Room temperature 201 tenths shows as 20 degrees in the tray.
  EXPECT_EQ(form->m_trayTemperature, 20);
}

TEST_F(MainFormTest, TheMachineWorksAtMostOnceASecond) {
  createOnline();
  const uint32_t last = form->m_lastTick;
  tick(999);
  EXPECT_EQ(form->m_lastTick, last);
  tick(1);
  EXPECT_EQ(form->m_lastTick, clock.now());
}

TEST_F(MainFormTest, ATickWhileAnotherRunsChangesNothing) {
  createOnline();
  form->m_busy = true;
  const uint32_t last = form->m_lastTick;
  tick(5000);
  EXPECT_EQ(form->m_lastTick, last);
  EXPECT_EQ(form->m_state, StateOnline);
  form->m_busy = false;
}

TEST_F(MainFormTest, MissingSettingsFailStageOneAndTheAttemptRepeatsEveryFourSeconds) {
  create();
  begin();
  tick(4000);
  expectFailedStage(1, "Cannot read registry!");
  const uint32_t failedAt = form->m_lastTick;

  tick(3999);
  EXPECT_EQ(form->m_lastTick, failedAt);
  tick(1);
  EXPECT_EQ(form->m_lastTick, clock.now());
  expectFailedStage(1, "Cannot read registry!");

  // A corrected store is picked up at the next attempt.
  settings.write(loopbackSettings(sim->port()));
  tick(4000);
  EXPECT_EQ(form->m_state, StateOnline);
}

TEST_F(MainFormTest, ASettingOfTheWrongTypeCountsAsMissingAndTheOthersStillApply) {
  auto values = loopbackSettings(sim->port());
  values[QStringLiteral("RoomIndex")] = QStringLiteral("three");
  settings.write(values);
  create();
  begin();
  tick(4000);
  expectFailedStage(1, "Cannot read registry!");
  EXPECT_EQ(form->m_userLabel->text(), "Room 1.07 Jane Doe");
  EXPECT_EQ(form->m_vexelNad, 10000);

  settings.write({{QStringLiteral("RoomIndex"), 0}});
  tick(4000);
  EXPECT_EQ(form->m_state, StateOnline);
}

TEST_F(MainFormTest, AControllerWithoutTheProgramMagicFailsStageFour) {
  settings.write(loopbackSettings(sim->port()));
  sim->setHeaderMagic(27182);
  create();
  begin();
  tick(4000);
  expectFailedStage(4, "PLC has no program!");
}

TEST_F(MainFormTest, AStoppedControllerFailsStageSix) {
  settings.write(loopbackSettings(sim->port()));
  sim->setRunning(false);
  create();
  begin();
  tick(4000);
  expectFailedStage(6, "PLC not running!");
}

TEST_F(MainFormTest, ADamagedAllocationTextFailsStageFiveWithoutLeavingTheMachineBusy) {
  settings.write(loopbackSettings(sim->port()));
  sim->loadProgram(0x51B0C002,
                   ";CPU Vexel-2 VX2-4810\r\n;Addr Area Count Offset Size Scope Type Name Description\r\n"
                   "0100 M 1 0 2 global int room_setpoint Setpoint\r\n"
                   "0102 M many 0 2 global int broken Count that is no number\r\n");
  create();
  begin();
  tick(4000);
  expectFailedStage(5, "ALC data not found!");
  EXPECT_FALSE(form->m_busy);
}

struct NadCase {
  int32_t nad;
  bool online;
};

class VexelNadTest : public MainFormTest, public ::testing::WithParamInterface<NadCase> {};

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
  begin();
  tick(4000);
  ASSERT_EQ(form->m_vexelNad, GetParam().nad);
  if (GetParam().online) {
    EXPECT_EQ(form->m_state, StateOnline) << form->m_lastFailure.toStdString();
    EXPECT_NE(boundVariable(*form->m_gadgetVars, 26), nullptr);
  } else {
    expectFailedStage(5, "ALC data not found!");
  }
}

INSTANTIATE_TEST_SUITE_P(Values, VexelNadTest,
                         ::testing::Values(NadCase{-1, false}, NadCase{10000, true}, NadCase{0, true}));

TEST_F(MainFormTest, AWrongPasswordPassesStagesOneToSixAndFailsStageSeven) {
  sim->setPassword("secret");
  settings.write(loopbackSettings(sim->port(), QStringLiteral("guess")));
  create();
  begin();
  tick(4000);
  expectFailedStage(7, "Unable to write to PLC!");
}

TEST_F(MainFormTest, ACorrectedPasswordTakesEffectAtTheNextAttempt) {
  sim->setPassword("secret");
  settings.write(loopbackSettings(sim->port(), QStringLiteral("guess")));
  create();
  begin();
  tick(4000);
  EXPECT_EQ(form->m_state, StateErrorWait);
  EXPECT_NE(form->m_communicator->m_passwordHash, passwordHash("secret"));

  settings.write({{QStringLiteral("Password"), QStringLiteral("secret")}});
  tick(4000);
  EXPECT_EQ(form->m_state, StateOnline);
  EXPECT_EQ(form->m_communicator->m_passwordHash, passwordHash("secret"));
}

TEST_F(MainFormTest, FourFailedReadsStayOnlineAndTheFifthFailsWithAllStagesGrey) {
  createOnline();
  link.fail = true;
  for (int i = 1; i <= 4; ++i) {
    tick();
    EXPECT_EQ(form->m_state, StateOnline);
    EXPECT_EQ(form->m_readFailures, i);
  }
  link.fail = false;
  tick();
  EXPECT_EQ(form->m_readFailures, 0);

  link.fail = true;
  for (int i = 1; i <= 4; ++i) tick();
  EXPECT_EQ(form->m_state, StateOnline);
  tick();
  EXPECT_EQ(form->m_state, StateErrorWait);
  EXPECT_EQ(form->m_lastFailure, "Cannot read values!");
  for (int i = 1; i <= 7; ++i) EXPECT_EQ(stageColour(*form, i), kGrey) << "stage " << i;
  // The buttons stay as they were until the restart disables them.
  EXPECT_EQ(enabledCount(*form), 8);
  EXPECT_EQ(form->m_lastStatusCheck, 0u);
  EXPECT_EQ(form->m_readFailures, 0);
}

TEST_F(MainFormTest, NoStatusCheckIsMadeWhileReadsFail) {
  createOnline();
  link.fail = true;
  const uint32_t checked = form->m_lastStatusCheck;
  tick(10001);
  EXPECT_EQ(form->m_readFailures, 1);
  EXPECT_EQ(form->m_state, StateOnline);
  EXPECT_EQ(form->m_lastStatusCheck, checked);
}

TEST_F(MainFormTest, ANewProgramWhileOnlineReloadsSilently) {
  createOnline();
  sim->loadProgram(0x51B0C002, vexelsim::Simulator::defaultAllocText(8));
  tick(10001);
  EXPECT_EQ(form->m_state, StateBegin);
  EXPECT_TRUE(form->m_lastFailure.isEmpty());
  tick();
  EXPECT_EQ(form->m_state, StateOnline);
  EXPECT_EQ(form->m_communicator->m_programId, 0x51B0C002u);
}

TEST_F(MainFormTest, AStageThatRaisesNeverLeavesTheMachineBusy) {
  settings.write(loopbackSettings(sim->port()));
  create();
  begin();
  link.shouldThrow = true;
  tick(4000);
  EXPECT_FALSE(form->m_busy);
  expectFailedStage(2, "Cannot open socket!");

  link.shouldThrow = false;
  tick(4000);
  ASSERT_EQ(form->m_state, StateOnline);
  link.shouldThrow = true;
  tick();
  EXPECT_FALSE(form->m_busy);
  EXPECT_EQ(form->m_readFailures, 1);
}

TEST_F(MainFormTest, ASetpointPressWrites220From215WithinOneTimerTick) {
  sim->setValue("room_setpoint", 0, 215);
  createOnline();
  const QPoint centre(form->m_upButton->width() / 2, form->m_upButton->height() / 2);
  QTest::mousePress(form->m_upButton, Qt::RightButton, {}, centre);
  EXPECT_TRUE(form->m_writePending);
  tick(100);
  EXPECT_EQ(sim->value("room_setpoint", 0).value_or(-1), 220);
  EXPECT_FALSE(form->m_writePending);
}

TEST_F(MainFormTest, ThreeQuickPressesRaiseTheSetpointByFifteenTenths) {
  sim->setValue("room_setpoint", 0, 215);
  createOnline();
  for (int i = 0; i < 3; ++i) form->raiseSetpoint();
  tick(100);
  EXPECT_EQ(sim->value("room_setpoint", 0).value_or(-1), 230);
  form->lowerSetpoint();
  tick(100);
  EXPECT_EQ(sim->value("room_setpoint", 0).value_or(-1), 225);
}

TEST_F(MainFormTest, AValueChangedDuringAReadIsNotOverwritten) {
  sim->setValue("room_setpoint", 0, 215);
  createOnline();
  vexelsim::Faults slow;
  slow.delayMs = 150;
  sim->setFaults(slow);
  QTimer::singleShot(40, form.get(), [this] { form->raiseSetpoint(); });
  tick();
  EXPECT_EQ(localValue(*form, gvRoomSetpoint), 220);
  EXPECT_TRUE(form->m_writePending);
  sim->setFaults({});
  tick(100);
  EXPECT_EQ(sim->value("room_setpoint", 0).value_or(-1), 220);
}

TEST_F(MainFormTest, APressWhileAWriteWaitsIsWrittenAtTheNextTick) {
  sim->setValue("room_setpoint", 0, 215);
  createOnline();
  form->raiseSetpoint();
  vexelsim::Faults slow;
  slow.delayMs = 150;
  sim->setFaults(slow);
  QTimer::singleShot(40, form.get(), [this] { form->raiseSetpoint(); });
  tick(100);
  EXPECT_TRUE(form->m_writePending);
  sim->setFaults({});
  tick(100);
  EXPECT_EQ(sim->value("room_setpoint", 0).value_or(-1), 225);
}

TEST_F(MainFormTest, APressBeforeTheFirstReadAfterConnectingChangesNothing) {
  settings.write(loopbackSettings(sim->port()));
  create();
  begin();
  vexelsim::Faults slow;
  slow.delayMs = 60;
  sim->setFaults(slow);
  // Presses queued while the stage list was held arrive during the first read.
  bool pressed = false;
  QTimer presser;
  QObject::connect(&presser, &QTimer::timeout, [&] {
    if (form->m_state != StateOnline || pressed) return;
    pressed = true;
    form->raiseSetpoint();
    form->togglePower();
  });
  presser.start(5);
  tick(4000);
  presser.stop();
  ASSERT_TRUE(pressed);
  ASSERT_EQ(form->m_state, StateOnline);
  EXPECT_FALSE(form->m_writePending);
  sim->setFaults({});
  tick(100);
  EXPECT_EQ(sim->value("room_setpoint", 0).value_or(-1), 215);
  EXPECT_EQ(sim->value("room_enable", 0).value_or(-1), 1);
}

TEST_F(MainFormTest, APressWhileTheLinkIsDownIsDropped) {
  settings.write(loopbackSettings(sim->port()));
  sim->setHeaderMagic(1);
  create();
  begin();
  tick(4000);
  ASSERT_EQ(form->m_state, StateErrorWait);
  form->raiseSetpoint();
  form->togglePower();
  EXPECT_FALSE(form->m_writePending);
}

struct ToggleCase {
  double before;
  double after;
};

class LightToggleTest : public MainFormTest, public ::testing::WithParamInterface<ToggleCase> {};

TEST_P(LightToggleTest, ALightPressWritesOneOnlyFromZero) {
  sim->setValue("room_light_2", 0, GetParam().before);
  createOnline();
  QTest::mousePress(form->m_lightButton2, Qt::LeftButton, {},
                    QPoint(form->m_lightButton2->width() / 2, form->m_lightButton2->height() / 2));
  tick(100);
  EXPECT_EQ(sim->value("room_light_2", 0).value_or(-1), GetParam().after);
  EXPECT_EQ(sim->value("room_light_1", 0).value_or(-1), 0);
}

INSTANTIATE_TEST_SUITE_P(Values, LightToggleTest,
                         ::testing::Values(ToggleCase{1, 0}, ToggleCase{5, 0}, ToggleCase{0, 1}));

TEST_F(MainFormTest, TheSpaceKeyTogglesThePowerEvenWithTheButtonsDisabled) {
  sim->setValue("room_enable", 0, 1);
  createOnline();
  form->disableButtons();
  QTest::keyClick(form.get(), Qt::Key_Space);
  tick(100);
  EXPECT_EQ(sim->value("room_enable", 0).value_or(-1), 0);
}

TEST_F(MainFormTest, TheArrowKeysStepTheSetpoint) {
  sim->setValue("room_setpoint", 0, 200);
  createOnline();
  QTest::keyClick(form.get(), Qt::Key_Up);
  QTest::keyClick(form.get(), Qt::Key_Up);
  QTest::keyClick(form.get(), Qt::Key_Down);
  tick(100);
  EXPECT_EQ(sim->value("room_setpoint", 0).value_or(-1), 205);
}

TEST_F(MainFormTest, ARoomSwitchedOffLeavesOnlyThePowerButtonEnabled) {
  sim->setValue("room_enable", 0, 0);
  createOnline();
  EXPECT_EQ(enabledCount(*form), 1);
  EXPECT_TRUE(form->m_powerButton->isEnabled());
}

TEST_F(MainFormTest, MouseMovementIsWrittenAsPresenceOncePerMovement) {
  createOnline();
  QCursor::setPos(10, 10);
  form->onPresenceTimer();
  EXPECT_TRUE(form->m_writePending);
  tick(100);
  EXPECT_EQ(sim->value("room_presence_preset", 0).value_or(-1), 1);

  sim->setValue("room_presence_preset", 0, 0);
  tick();
  form->onPresenceTimer();
  EXPECT_FALSE(form->m_writePending);

  QCursor::setPos(30, 12);
  form->onPresenceTimer();
  EXPECT_TRUE(form->m_writePending);
  tick(100);
  EXPECT_EQ(sim->value("room_presence_preset", 0).value_or(-1), 1);
}

TEST_F(MainFormTest, ControllerPreferencesAreTakenIntoTheFormAtTheRefresh) {
  sim->setValue("fc_limit", 0, 2);
  sim->setValue("room_presence_timer.pt", 0, 900);
  sim->setValue("bio_enable", 0, 0);
  createOnline();
  EXPECT_EQ(form->m_fanSpeedLimit, 2);
  EXPECT_EQ(form->m_presenceTime, 900);
  EXPECT_FALSE(form->m_bioOffsetEnable);
}

TEST_F(MainFormTest, ConfirmedPreferencesAreWrittenOnceAndOnlyWhereTheyDiffer) {
  sim->setValue("fc_limit", 0, 3);
  sim->setValue("room_presence_timer.pt", 0, 900);
  createOnline();
  const auto writes = [this] { return sim->getStats().requestsByCommand[52]; };
  const uint64_t before = writes();
  form->m_fanSpeedLimit = 1;
  form->m_state = StateWriteSettings;
  tick();
  EXPECT_EQ(form->m_state, StateOnline);
  EXPECT_EQ(writes(), before + 1);
  EXPECT_EQ(sim->value("fc_limit", 0).value_or(-1), 1);
  EXPECT_EQ(sim->value("room_presence_timer.pt", 0).value_or(-1), 900);

  // Equal values are not written and leave nothing pending.
  form->m_state = StateWriteSettings;
  tick();
  EXPECT_EQ(writes(), before + 1);
  EXPECT_FALSE(form->m_writePending);
}

TEST_F(MainFormTest, ConfirmedOptionsAreAppliedSavedAndWrittenToTheControllerOnce) {
  sim->setValue("fc_limit", 0, 3);
  createOnline();
  OptionsDialog options;
  form->m_optionsDialog = &options;
  QTimer::singleShot(0, &options, [&] {
    EXPECT_EQ(options.m_userName, "Room 1.07 Jane Doe");
    EXPECT_EQ(options.m_fanSpeedLimit, 3);
    options.m_lcdColorCombo->setCurrentIndex(3);
    options.m_alwaysOnTopCheck->setChecked(true);
    options.m_fanSpeedLimitEdit->setValue(2);
    options.m_okButton->click();
  });
  form->showOptions();
  EXPECT_EQ(form->m_lcdColor, 3);
  EXPECT_TRUE(form->m_alwaysOnTop);
  EXPECT_EQ(form->m_fanSpeedLimit, 2);
  EXPECT_EQ(form->m_ethernetAdapterId, LoopbackAdapterQID());
  EXPECT_EQ(settings.read(QStringLiteral("LCDColor")).toInt(), 3);
  EXPECT_EQ(form->m_state, StateWriteSettings);
  tick();
  EXPECT_EQ(form->m_state, StateOnline);
  EXPECT_EQ(sim->value("fc_limit", 0).value_or(-1), 2);
}

TEST_F(MainFormTest, OptionsAskedForDuringATickOpenOnceTheTickIsOver) {
  createOnline();
  OptionsDialog options;
  form->m_optionsDialog = &options;
  bool shownDuringTick = false;
  QTimer::singleShot(0, &options, [&] {
    shownDuringTick = options.isVisible();
    if (shownDuringTick) options.m_cancelButton->click();
  });
  form->m_busy = true;
  form->showOptions();
  EXPECT_FALSE(shownDuringTick);
  EXPECT_FALSE(options.isVisible());

  form->m_busy = false;
  bool shownAfterTick = false;
  QTimer::singleShot(300, &options, [&] {
    shownAfterTick = options.isVisible();
    options.m_cancelButton->click();
  });
  QTest::qWait(500);
  EXPECT_TRUE(shownAfterTick);
}

TEST_F(MainFormTest, APresenceTimeOf900SecondsShowsFifteenMinutesAndConfirmingUnchangedWritesNothing) {
  sim->setValue("room_presence_timer.pt", 0, 900);
  sim->setValue("fc_max_timer.pt", 0, 600);
  createOnline();
  const auto writes = [this] { return sim->getStats().requestsByCommand[52]; };
  OptionsDialog options;
  form->m_optionsDialog = &options;
  QString presence, maxFan;
  QTimer::singleShot(0, &options, [&] {
    presence = options.m_presenceTimeEdit->text();
    maxFan = options.m_maxFanTimeEdit->text();
    options.m_okButton->click();
  });
  const uint64_t before = writes();
  form->showOptions();
  EXPECT_EQ(presence, "15");
  EXPECT_EQ(maxFan, "10");
  ASSERT_EQ(form->m_state, StateWriteSettings);
  tick();
  EXPECT_EQ(form->m_state, StateOnline);
  EXPECT_EQ(writes(), before);
  EXPECT_FALSE(form->m_writePending);
}

TEST_F(MainFormTest, PreferencesConfirmedOfflineStayInMemoryAndTheControllerWinsOnceConnected) {
  sim->setValue("fc_limit", 0, 3);
  settings.write(loopbackSettings(sim->port()));
  create();
  const auto writes = [this] { return sim->getStats().requestsByCommand[52]; };
  OptionsDialog options;
  form->m_optionsDialog = &options;
  QTimer::singleShot(0, &options, [&] {
    options.m_fanSpeedLimitEdit->setValue(1);
    options.m_okButton->click();
  });
  form->showOptions();
  EXPECT_EQ(form->m_fanSpeedLimit, 1);
  EXPECT_EQ(form->m_state, StateIdle);

  begin();
  clock.advance(4000);
  form->onUpdateTimer();
  ASSERT_EQ(form->m_state, StateOnline);
  EXPECT_EQ(form->m_fanSpeedLimit, 3);
  EXPECT_EQ(writes(), 0u);
  EXPECT_EQ(sim->value("fc_limit", 0).value_or(-1), 3);
}

TEST_F(MainFormTest, AVanishedAdapterWithNewPreferencesRestartsWritesNothingAndSavesTheAdapterInUse) {
  sim->setValue("fc_limit", 0, 3);
  createOnline();
  const auto writes = [this] { return sim->getStats().requestsByCommand[52]; };
  form->m_ethernetAdapterId = QStringLiteral("adapter-that-vanished");
  OptionsDialog options;
  form->m_optionsDialog = &options;
  bool noSelection = false;
  QTimer::singleShot(0, &options, [&] {
    noSelection = options.m_adapterCombo->currentIndex() == -1;
    options.m_fanSpeedLimitEdit->setValue(1);
    options.m_okButton->click();
  });
  const uint64_t before = writes();
  form->showOptions();
  EXPECT_TRUE(noSelection);
  EXPECT_EQ(form->m_state, StateBegin);
  EXPECT_EQ(settings.read(QStringLiteral("EthernetAdapterID")).toString(), LoopbackAdapterQID());

  // The restart connects again; the controller's preference replaces the unwritten one.
  clock.advance(4000);
  form->onUpdateTimer();
  ASSERT_EQ(form->m_state, StateOnline);
  EXPECT_EQ(writes(), before);
  EXPECT_EQ(form->m_fanSpeedLimit, 3);
}

TEST_F(MainFormTest, CancelledOptionsChangeNothing) {
  createOnline();
  OptionsDialog options;
  form->m_optionsDialog = &options;
  QTimer::singleShot(0, &options, [&] {
    options.m_lcdColorCombo->setCurrentIndex(4);
    options.m_alwaysOnTopCheck->setChecked(true);
    options.m_cancelButton->click();
  });
  form->showOptions();
  EXPECT_EQ(form->m_lcdColor, 0);
  EXPECT_FALSE(form->m_alwaysOnTop);
  EXPECT_EQ(form->m_state, StateOnline);
  EXPECT_FALSE(settings.contains(QStringLiteral("LCDColor")));
}

TEST_F(MainFormTest, AFailureLeavesItsReasonInTheTrayTooltipUntilOnline) {
  create();
  begin();
  tick(4000);
  EXPECT_TRUE(form->m_trayIcon->toolTip().contains("Cannot read registry!"));
  settings.write(loopbackSettings(sim->port()));
  tick(4000);
  ASSERT_EQ(form->m_state, StateOnline);
  EXPECT_FALSE(form->m_trayIcon->toolTip().contains("Cannot read registry!"));
}

// A desk whose host name resolves to 127.0.1.1 (Debian, Ubuntu), with no adapter chosen. The
// made-up network card carries a loopback address, so nothing leaves this machine.
TEST_F(MainFormTest, WithNoAdapterChosenALoopbackHostAddressConnectsOverTheDefaultRoute) {
  SetAdapterSource([] {
    return std::vector<AdapterRecord>{{"lo", "Loopback", "127.0.0.1", "255.0.0.0", true, true},
                                       {"{desk-card}", "Desk network card", "127.0.0.1", "255.0.0.0", true, false}};
  });
  SetLocalHostAddressSource([] { return std::string("127.0.1.1"); });
  struct Restore {
    ~Restore() {
      SetAdapterSource({});
      SetLocalHostAddressSource({});
    }
  } restore;
  std::map<QString, QVariant> values = loopbackSettings(sim->port());
  values[QStringLiteral("EthernetAdapterID")] = QString();
  settings.write(values);
  create();
  begin();
  tick(4000);
  EXPECT_EQ(form->m_state, StateOnline) << form->m_lastFailure.toStdString();
  EXPECT_EQ(form->m_communicator->m_adapter.m_adapterId, "{desk-card}");
}

TEST_F(MainFormTest, ANewAdapterRestartsTheConnection) {
  createOnline();
  form->setEthernetAdapterId(LoopbackAdapterQID());
  EXPECT_EQ(form->m_state, StateOnline);
  form->setEthernetAdapterId(QStringLiteral("eth-other"));
  EXPECT_EQ(form->m_state, StateBegin);
}

struct BindingCase {
  std::vector<int> bound;
  std::array<bool, 8> enabled;  // up, down, max, power, lights 0..3
};

class EnableBoundButtonsTest : public MainFormTest, public ::testing::WithParamInterface<BindingCase> {};

TEST_P(EnableBoundButtonsTest, EachCommandButtonFollowsItsBinding) {
  create();
  for (int position : GetParam().bound) {
    GadgetVariable* gadget = form->m_gadgetVars->items(position);
    const int index = form->m_vexelVars->add(std::make_unique<VexelVariable>(
        gadget->m_name, 0x100 + position * 4, 2, 1, 0, ScopeGlobal, TypeInt, std::string()));
    gadget->bind(form->m_vexelVars->items(index));
  }
  form->enableBoundButtons();
  const auto buttons = commandButtons(*form);
  for (size_t i = 0; i < buttons.size(); ++i) EXPECT_EQ(buttons[i]->isEnabled(), GetParam().enabled[i]) << i;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EnableBoundButtonsTest,
    ::testing::Values(
        BindingCase{{gvRoomSetpoint}, {true, true, false, false, false, false, false, false}},
        BindingCase{{gvFcMax, gvRoomEnable, gvRoomLight0, gvRoomLight1, gvRoomLight2, gvRoomLight3},
                    {false, false, true, true, true, true, true, true}},
        BindingCase{{gvRoomLight2, gvRoomEnable}, {false, false, false, true, false, false, true, false}},
        BindingCase{{}, {false, false, false, false, false, false, false, false}}));

struct LightCountCase {
  int count;
  std::array<bool, 4> visible;
};

class LightCountTest : public MainFormTest, public ::testing::WithParamInterface<LightCountCase> {};

TEST_P(LightCountTest, TheLightCountShowsThatManyLightButtons) {
  auto values = loopbackSettings(sim->port());
  values[QStringLiteral("LightCount")] = GetParam().count;
  settings.write(values);
  create();
  const std::array<ImageButton*, 4> lights = {form->m_lightButton0, form->m_lightButton1, form->m_lightButton2,
                                                form->m_lightButton3};
  for (size_t i = 0; i < lights.size(); ++i) EXPECT_EQ(!lights[i]->isHidden(), GetParam().visible[i]) << i;
}

INSTANTIATE_TEST_SUITE_P(Counts, LightCountTest,
                         ::testing::Values(LightCountCase{2, {true, true, false, false}},
                                           LightCountCase{0, {false, false, false, false}},
                                           LightCountCase{-3, {false, false, false, false}},
                                           LightCountCase{4, {true, true, true, true}},
                                           LightCountCase{9, {true, true, true, true}}));

TEST_F(MainFormTest, LcdColourSevenShowsTheDefaultBackgroundAndIsWrittenBackAsSeven) {
  settings.write({{QStringLiteral("LCDColor"), 7}});
  create();
  EXPECT_EQ(form->m_lcdColor, 7);
  EXPECT_EQ(form->m_panelImages.background, loadPanelBackground(0));
  form.reset();
  EXPECT_EQ(settings.read(QStringLiteral("LCDColor")).toInt(), 7);
}

TEST_F(MainFormTest, AColourThemeReplacesTheBackground) {
  create();
  form->setLcdColor(2);
  EXPECT_EQ(form->m_panelImages.background, loadPanelBackground(2));
  EXPECT_NE(form->m_panelImages.background, loadPanelBackground(0));
}

TEST_F(MainFormTest, OnlyTheUserValuesAreWrittenAndTheDefaultAdapterIsRemembered) {
  settings.write({{QStringLiteral("UserName"), QStringLiteral("Jane")}});
  create();
  form->m_communicator->m_adapter.m_adapterId = LoopbackAdapterID();
  form->setAlwaysOnTop(true);
  form.reset();
  EXPECT_EQ(settings.read(QStringLiteral("EthernetAdapterID")).toString(), LoopbackAdapterQID());
  EXPECT_EQ(settings.read(QStringLiteral("AlwaysOnTop")).toInt(), 1);
  EXPECT_EQ(settings.read(QStringLiteral("Left")).toInt(), 274);
  EXPECT_EQ(settings.read(QStringLiteral("Top")).toInt(), 163);
  EXPECT_FALSE(settings.contains(QStringLiteral("RoomIndex")));
  EXPECT_FALSE(settings.contains(QStringLiteral("Password")));
}

TEST_F(MainFormTest, SavedUserValuesAreAppliedAtCreation) {
  settings.write({{QStringLiteral("AlwaysOnTop"), 1}, {QStringLiteral("Left"), 20}, {QStringLiteral("Top"), 30}});
  create();
  EXPECT_TRUE(form->m_alwaysOnTop);
  EXPECT_TRUE(form->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_EQ(form->pos(), QPoint(20, 30));
}

TEST_F(MainFormTest, APositionOffEveryScreenIsBroughtBackOntoThePrimaryScreen) {
  settings.write({{QStringLiteral("Left"), 20000}, {QStringLiteral("Top"), -9000}});
  create();
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  const QRect handle(form->pos() + form->m_userLabel->pos(), form->m_userLabel->size());
  EXPECT_TRUE(area.intersects(handle));
}

TEST_F(MainFormTest, TheExitButtonKeepsTheProgramRunning) {
  create();
  form->show();
  QSignalSpy closed(form.get(), &GadgetWindow::closed);
  form->exitProgram();
  EXPECT_EQ(closed.count(), 0);
  if (QSystemTrayIcon::isSystemTrayAvailable())
    EXPECT_TRUE(form->isHidden());
  else
    EXPECT_TRUE(form->isMinimized());
  form->showRequested();
  EXPECT_TRUE(form->isVisible());
  EXPECT_FALSE(form->isMinimized());
}

TEST_F(MainFormTest, WithoutATrayIconExitClosesTheForm) {
  create();
  form->show();
  form->setTrayIcon(false);
  QSignalSpy closed(form.get(), &GadgetWindow::closed);
  form->exitProgram();
  EXPECT_EQ(closed.count(), 1);
}

TEST_F(MainFormTest, TheTrayMenuOffersRestoreSettingsAndExit) {
  create();
  QStringList captions;
  for (QAction* action : form->m_trayMenu->actions()) captions << action->text();
  EXPECT_EQ(captions, QStringList({"&Restore", "&Settings", "E&xit"}));
  EXPECT_EQ(form->m_trayIcon->contextMenu(), form->m_trayMenu);
}

TEST_F(MainFormTest, AClickOnTheTrayIconShowsTheHiddenWindow) {
  create();
  form->hide();
  form->trayIconActivated(QSystemTrayIcon::Context);
  EXPECT_TRUE(form->isHidden());
  form->trayIconActivated(QSystemTrayIcon::Trigger);
  EXPECT_TRUE(form->isVisible());
}

TEST(ProgramVersion, IsVAndTheFirstTwoComponents) {
  const std::pair<const char*, const char*> cases[] = {
      {"1.4.0.0", "v1.4"}, {"1.2", "v1.2"}, {"1", "v1"}, {"10.20.30.40", "v10.20"}, {"", ""}};
  for (const auto& [version, shown] : cases) EXPECT_EQ(shortVersion(QString::fromLatin1(version)), shown) << version;
}

TEST_F(MainFormTest, TheUserLabelShowsTheUserName) {
  settings.write(loopbackSettings(sim->port()));
  create();
  EXPECT_EQ(form->m_userLabel->text(), "Room 1.07 Jane Doe");
  EXPECT_EQ(form->m_userLabel->geometry(), QRect(144, 36, 361, 21));
  EXPECT_EQ(form->m_linkLabel->geometry(), QRect(491, 414, 117, 17));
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
