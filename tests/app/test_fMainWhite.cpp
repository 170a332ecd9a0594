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
#include "HexEdits.h"
#include "fMainWhite.h"
#include "fOptions.h"
#include "skiPNGButton.h"
#include "uCommunication.h"
#include "uGadgetVars.h"
#include "uOvibus.h"
#include "uPanel.h"

namespace {

// Stage colours as ExpectFailedStage reads them: grey for a stage not reached, green for a passed
// stage, red for the failed one.
const QColor kGrey(128, 128, 128);
const QColor kGreen(0, 255, 0);
const QColor kYellow(255, 255, 0);
const QColor kRed(255, 0, 0);


// The eight command buttons in the order used by BindingCase.enabled: up, down, max, power, then
// lights 0 to 3. The options and exit buttons are not included.
std::array<TskiPNGButton*, 8> CommandButtons(const TfmMainWhite& form) {
  return {form.btnUp,      form.btnDown,    form.btnMax,     form.btnPower,
          form.btnLights0, form.btnLights1, form.btnLights2, form.btnLights3};
}

// Counts only the command buttons, so 8 means all enabled and 0 means all disabled.
int EnabledCount(const TfmMainWhite& form) {
  int n = 0;
  for (auto* b : CommandButtons(form)) n += b->isEnabled() ? 1 : 0;
  return n;
}

// Reads the form's local copy of the variable at a gadget position. An unbound position gives
// -99999, which no test expects, so an unbound variable fails the comparison.
double LocalValue(const TfmMainWhite& form, int position) {
  const TVexelVar* var = BoundVar(*form.FGadgetVars, position);
  return var ? VariantToDouble(var->Value) : -99999;
}

class MainFormTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { EnsureApplication(); }

  // The form as the program makes it, with its timers held so the test drives every tick.
  void Create() {
    form = std::make_unique<TfmMainWhite>();
    // With the startup and presence timers stopped, only the test's direct calls to timUpdateTimer
    // and timPresenceTimer drive the form. timUpdate is started only by timStartupTimer, as the
    // startup test shows.
    form->FStageHoldMs = 0;
    form->timStartup->stop();
    form->timPresence->stop();
    // Routes the form's connection through link, so tests can later make reads fail or throw by
    // setting its flags.
    UseSwitchableLink(*form, link);
  }

  // Sets the state directly instead of going through timStartupTimer, so no real timer is started.
  void Begin() { form->FState = csBegin; }

  void CreateOnline() {
    settings.Write(LoopbackSettings(sim->Port()));
    Create();
    Begin();
    // 4000 ms is the wait between connection attempts, so the next tick runs a full attempt.
    // Failing here prints the reason the attempt recorded.
    clock.Advance(4000);
    form->timUpdateTimer();
    ASSERT_EQ(form->FState, csOnline) << form->FLastFailure.toStdString();
  }

  // One working tick of the online cycle.
  void Tick(uint32_t ms = 1000) {
    clock.Advance(ms);
    form->timUpdateTimer();
  }

  // Stages run from 1 to 7. For a failure at stage 4, stages 1 to 3 must be green, 4 red and 5 to
  // 7 grey, and every command button must be disabled.
  void ExpectFailedStage(int stage, const char* reason) {
    EXPECT_EQ(form->FState, csErrorWait);
    EXPECT_EQ(form->FLastFailure.toStdString(), reason);
    for (int i = 1; i <= 7; ++i) {
      const QColor expected = i < stage ? kGreen : i == stage ? kRed : kGrey;
      EXPECT_EQ(StageColour(*form, i), expected) << "stage " << i;
    }
    EXPECT_EQ(EnabledCount(*form), 0);
  }

  TTestSettings settings;
  TTestClock clock;
  TLinkSwitch link;
  // A fresh simulator per test. form is declared last so it is destroyed first, before the
  // settings and simulator it uses; the tests that reset form to check saved settings rely on
  // this.
  std::unique_ptr<vexelsim::Simulator> sim = StartSimulator();
  std::unique_ptr<TfmMainWhite> form;
};

TEST_F(MainFormTest, AFreshFormHasItsCommandButtonsDisabledAndIsIdle) {
  Create();
  EXPECT_EQ(form->FState, csIdle);
  EXPECT_EQ(EnabledCount(*form), 0);
  EXPECT_EQ(form->windowTitle(), "Quillbox Gadget White");
  EXPECT_EQ(form->size(), QSize(643, 471));
  EXPECT_EQ(form->pos(), QPoint(274, 163));
  EXPECT_EQ(form->FVexelNad, -1);
  EXPECT_EQ(form->FLightCount, 4);
  EXPECT_EQ(form->FPresenceTime, 15);
  EXPECT_EQ(form->FFanSpeedLimit, 3);
  EXPECT_TRUE(form->FBioOffsetEnable);
  // The form starts with 27 gadget variables before any controller is read.
  EXPECT_EQ(form->FGadgetVars->Count(), 27);
  EXPECT_TRUE(form->FTrayIconShown);
}

TEST_F(MainFormTest, TheStartupTimerFiresOnceAndStartsTheMachine) {
  Create();
  form->timStartupTimer();
  EXPECT_EQ(form->FState, csBegin);
  // The startup timer stops itself, so it fires only once, and starts the update and presence
  // timers.
  EXPECT_FALSE(form->timStartup->isActive());
  EXPECT_TRUE(form->timUpdate->isActive());
  EXPECT_TRUE(form->timPresence->isActive());
  // The update timer is stopped again so it does not tick on its own during the rest of the test.
  form->timUpdate->stop();
}

TEST_F(MainFormTest, OneTickGoesFromBeginToOnlineAndRunsTheFirstStatusCheck) {
  settings.Write(LoopbackSettings(sim->Port()));
  sim->SetValue("room_setpoint", 0, 215);
  Create();
  Begin();
  clock.Advance(4000);
  // A single tick after the 4000 ms wait runs every stage from Begin to Online and then the first
  // status check, stamped with the same clock value.
  form->timUpdateTimer();
  EXPECT_EQ(form->FState, csOnline);
  EXPECT_EQ(form->FLastStatusCheck, clock.Now());
  EXPECT_EQ(form->FReadFailures, 0);
  EXPECT_FALSE(form->FBusy);
  EXPECT_EQ(LocalValue(*form, gvRoomSetpoint), 215);
  EXPECT_EQ(EnabledCount(*form), 8);
  EXPECT_TRUE(form->FStageOverlay.isNull());
  EXPECT_TRUE(form->FLastFailure.isEmpty());
  // Room temperature 201 tenths shows as 20 degrees in the tray.
  EXPECT_EQ(form->FTrayTemperature, 20);
}

TEST_F(MainFormTest, TheMachineWorksAtMostOnceASecond) {
  CreateOnline();
  const uint32_t last = form->FLastTick;
  // 999 ms after the last working tick nothing runs; the next millisecond completes the second and
  // the tick works.
  Tick(999);
  EXPECT_EQ(form->FLastTick, last);
  Tick(1);
  EXPECT_EQ(form->FLastTick, clock.Now());
}

TEST_F(MainFormTest, ATickWhileAnotherRunsChangesNothing) {
  CreateOnline();
  // The busy flag keeps a tick out while another one runs; here even a 5000 ms step changes
  // nothing. The flag is cleared afterwards so the form is left usable.
  form->FBusy = true;
  const uint32_t last = form->FLastTick;
  Tick(5000);
  EXPECT_EQ(form->FLastTick, last);
  EXPECT_EQ(form->FState, csOnline);
  form->FBusy = false;
}

TEST_F(MainFormTest, MissingSettingsFailStageOneAndTheAttemptRepeatsEveryFourSeconds) {
  Create();
  Begin();
  Tick(4000);
  ExpectFailedStage(1, "Cannot read registry!");
  const uint32_t failedAt = form->FLastTick;

  // A failed attempt waits 4000 ms from its own tick: 3999 ms later nothing runs, one more
  // millisecond later the attempt repeats.
  Tick(3999);
  EXPECT_EQ(form->FLastTick, failedAt);
  Tick(1);
  EXPECT_EQ(form->FLastTick, clock.Now());
  ExpectFailedStage(1, "Cannot read registry!");

  // A corrected store is picked up at the next attempt.
  settings.Write(LoopbackSettings(sim->Port()));
  Tick(4000);
  EXPECT_EQ(form->FState, csOnline);
}

TEST_F(MainFormTest, ASettingOfTheWrongTypeCountsAsMissingAndTheOthersStillApply) {
  auto values = LoopbackSettings(sim->Port());
  // A text where a number is expected makes stage 1 fail, yet the user name and the NAD 10000 from
  // the same store are still applied.
  values[QStringLiteral("RoomIndex")] = QStringLiteral("three");
  settings.Write(values);
  Create();
  Begin();
  Tick(4000);
  ExpectFailedStage(1, "Cannot read registry!");
  EXPECT_EQ(form->lblUser->text(), "Room 1.07 Jane Doe");
  EXPECT_EQ(form->FVexelNad, 10000);

  // Writing only RoomIndex leaves the other keys in the store, so the next attempt reads a
  // complete set and connects.
  settings.Write({{QStringLiteral("RoomIndex"), 0}});
  Tick(4000);
  EXPECT_EQ(form->FState, csOnline);
}

TEST_F(MainFormTest, AControllerWithoutTheProgramMagicFailsStageFour) {
  settings.Write(LoopbackSettings(sim->Port()));
  // Any header magic other than the program's fails stage 4.
  sim->SetHeaderMagic(27182);
  Create();
  Begin();
  Tick(4000);
  ExpectFailedStage(4, "PLC has no program!");
}

TEST_F(MainFormTest, AStoppedControllerFailsStageSix) {
  settings.Write(LoopbackSettings(sim->Port()));
  sim->SetRunning(false);
  Create();
  Begin();
  Tick(4000);
  ExpectFailedStage(6, "PLC not running!");
}

TEST_F(MainFormTest, ADamagedAllocationTextFailsStageFiveWithoutLeavingTheMachineBusy) {
  settings.Write(LoopbackSettings(sim->Port()));
  // The allocation text declares "many" as a count, which cannot be parsed, so stage 5 fails. The
  // busy check shows that parse failure still releases the tick guard.
  sim->LoadProgram(0x51B0C002,
                   ";CPU Vexel-2 VX2-4810\r\n;Addr Area Count Offset Size Scope Type Name Description\r\n"
                   "0100 M 1 0 2 global int room_setpoint Setpoint\r\n"
                   "0102 M many 0 2 global int broken Count that is no number\r\n");
  Create();
  Begin();
  Tick(4000);
  ExpectFailedStage(5, "ALC data not found!");
  EXPECT_FALSE(form->FBusy);
}

TEST_F(MainFormTest, AWrongPasswordPassesStagesOneToSixAndFailsStageSeven) {
  sim->SetPassword("secret");
  settings.Write(LoopbackSettings(sim->Port(), QStringLiteral("guess")));
  Create();
  Begin();
  Tick(4000);
  ExpectFailedStage(7, "Unable to write to PLC!");
}

TEST_F(MainFormTest, ACorrectedPasswordTakesEffectAtTheNextAttempt) {
  sim->SetPassword("secret");
  settings.Write(LoopbackSettings(sim->Port(), QStringLiteral("guess")));
  Create();
  Begin();
  Tick(4000);
  EXPECT_EQ(form->FState, csErrorWait);
  // The hash is built from the stored password at each attempt, so it changes only after the store
  // is corrected and a new attempt runs.
  EXPECT_NE(form->FCommunicator->FPasswordHash, PasswordHash("secret"));

  settings.Write({{QStringLiteral("Password"), QStringLiteral("secret")}});
  Tick(4000);
  EXPECT_EQ(form->FState, csOnline);
  EXPECT_EQ(form->FCommunicator->FPasswordHash, PasswordHash("secret"));
}

TEST_F(MainFormTest, FourFailedReadsStayOnlineAndTheFifthFailsWithAllStagesGrey) {
  CreateOnline();
  link.Fail = true;
  // Each failed read while online only raises the counter, from 1 to 4, and one good read resets
  // it to 0.
  for (int i = 1; i <= 4; ++i) {
    Tick();
    EXPECT_EQ(form->FState, csOnline);
    EXPECT_EQ(form->FReadFailures, i);
  }
  link.Fail = false;
  Tick();
  EXPECT_EQ(form->FReadFailures, 0);

  link.Fail = true;
  for (int i = 1; i <= 4; ++i) Tick();
  EXPECT_EQ(form->FState, csOnline);
  // The fifth failure in a row ends the online state with every stage grey, and it resets both the
  // status-check stamp and the failure counter.
  Tick();
  EXPECT_EQ(form->FState, csErrorWait);
  EXPECT_EQ(form->FLastFailure, "Cannot read values!");
  for (int i = 1; i <= 7; ++i) EXPECT_EQ(StageColour(*form, i), kGrey) << "stage " << i;
  // The buttons stay as they were until the restart disables them.
  EXPECT_EQ(EnabledCount(*form), 8);
  EXPECT_EQ(form->FLastStatusCheck, 0u);
  EXPECT_EQ(form->FReadFailures, 0);
}

TEST_F(MainFormTest, NoStatusCheckIsMadeWhileReadsFail) {
  CreateOnline();
  link.Fail = true;
  const uint32_t checked = form->FLastStatusCheck;
  // 10001 ms would be past the status-check interval, but the failed read means no check is made
  // and the stamp stays unchanged.
  Tick(10001);
  EXPECT_EQ(form->FReadFailures, 1);
  EXPECT_EQ(form->FState, csOnline);
  EXPECT_EQ(form->FLastStatusCheck, checked);
}

TEST_F(MainFormTest, ANewProgramWhileOnlineReloadsSilently) {
  CreateOnline();
  // A different program loaded on the controller is found at the next status check, after more
  // than 10000 ms. The form returns to Begin without a failure text and reconnects at the
  // following tick with the new program id.
  sim->LoadProgram(0x51B0C002, vexelsim::Simulator::DefaultAllocText(8));
  Tick(10001);
  EXPECT_EQ(form->FState, csBegin);
  EXPECT_TRUE(form->FLastFailure.isEmpty());
  Tick();
  EXPECT_EQ(form->FState, csOnline);
  EXPECT_EQ(form->FCommunicator->FProgramId, 0x51B0C002u);
}

TEST_F(MainFormTest, AStageThatRaisesNeverLeavesTheMachineBusy) {
  settings.Write(LoopbackSettings(sim->Port()));
  Create();
  Begin();
  // An exception raised inside a stage is turned into that stage's failure, here stage 2, and does
  // not leave the busy flag set.
  link.Throw = true;
  Tick(4000);
  EXPECT_FALSE(form->FBusy);
  ExpectFailedStage(2, "Cannot open socket!");

  link.Throw = false;
  Tick(4000);
  ASSERT_EQ(form->FState, csOnline);
  // Once online, a throwing read counts as one ordinary read failure.
  link.Throw = true;
  Tick();
  EXPECT_FALSE(form->FBusy);
  EXPECT_EQ(form->FReadFailures, 1);
}

TEST_F(MainFormTest, ASetpointPressWrites220From215WithinOneTimerTick) {
  sim->SetValue("room_setpoint", 0, 215);
  CreateOnline();
  const QPoint centre(form->btnUp->width() / 2, form->btnUp->height() / 2);
  // A right-button press counts too. It only marks a write as pending, and the short tick
  // afterwards sends it although the one-second work interval has not passed.
  QTest::mousePress(form->btnUp, Qt::RightButton, {}, centre);
  EXPECT_TRUE(form->FWritePending);
  Tick(100);
  EXPECT_EQ(sim->Value("room_setpoint", 0).value_or(-1), 220);
  EXPECT_FALSE(form->FWritePending);
}

TEST_F(MainFormTest, ThreeQuickPressesRaiseTheSetpointByFifteenTenths) {
  sim->SetValue("room_setpoint", 0, 215);
  CreateOnline();
  // The presses add up in the local value, 215 + 3 × 5 = 230, which goes out in one write; the
  // down press then gives 225.
  for (int i = 0; i < 3; ++i) form->btnUpmousedown();
  Tick(100);
  EXPECT_EQ(sim->Value("room_setpoint", 0).value_or(-1), 230);
  form->btnDownmousedown();
  Tick(100);
  EXPECT_EQ(sim->Value("room_setpoint", 0).value_or(-1), 225);
}

TEST_F(MainFormTest, AValueChangedDuringAReadIsNotOverwritten) {
  sim->SetValue("room_setpoint", 0, 215);
  CreateOnline();
  vexelsim::Faults slow;
  slow.delayMs = 150;
  sim->SetFaults(slow);
  // The read is slowed to 150 ms, and the press fires 40 ms into it. The form keeps its raised 220
  // instead of taking the controller's 215 from that read, and the write stays pending for the
  // next tick.
  QTimer::singleShot(40, form.get(), [this] { form->btnUpmousedown(); });
  Tick();
  EXPECT_EQ(LocalValue(*form, gvRoomSetpoint), 220);
  EXPECT_TRUE(form->FWritePending);
  sim->SetFaults({});
  Tick(100);
  EXPECT_EQ(sim->Value("room_setpoint", 0).value_or(-1), 220);
}

TEST_F(MainFormTest, APressWhileAWriteWaitsIsWrittenAtTheNextTick) {
  sim->SetValue("room_setpoint", 0, 215);
  CreateOnline();
  // The first press's 220 is being written slowly when the second press arrives. The second press
  // stays pending and goes out at the next tick as 225.
  form->btnUpmousedown();
  vexelsim::Faults slow;
  slow.delayMs = 150;
  sim->SetFaults(slow);
  QTimer::singleShot(40, form.get(), [this] { form->btnUpmousedown(); });
  Tick(100);
  EXPECT_TRUE(form->FWritePending);
  sim->SetFaults({});
  Tick(100);
  EXPECT_EQ(sim->Value("room_setpoint", 0).value_or(-1), 225);
}

TEST_F(MainFormTest, APressBeforeTheFirstReadAfterConnectingChangesNothing) {
  settings.Write(LoopbackSettings(sim->Port()));
  Create();
  Begin();
  vexelsim::Faults slow;
  slow.delayMs = 60;
  sim->SetFaults(slow);
  // Presses queued while the stage list was held arrive during the first read.
  bool pressed = false;
  // Polls every 5 ms and presses once, the first time the form reports Online, which falls inside
  // the slowed 60 ms first read.
  QTimer presser;
  QObject::connect(&presser, &QTimer::timeout, [&] {
    if (form->FState != csOnline || pressed) return;
    pressed = true;
    form->btnUpmousedown();
    form->btnPowermousedown();
  });
  presser.start(5);
  Tick(4000);
  presser.stop();
  ASSERT_TRUE(pressed);
  ASSERT_EQ(form->FState, csOnline);
  // Presses made before the first read completes are dropped, so nothing is pending and the
  // controller keeps 215 and 1.
  EXPECT_FALSE(form->FWritePending);
  sim->SetFaults({});
  Tick(100);
  EXPECT_EQ(sim->Value("room_setpoint", 0).value_or(-1), 215);
  EXPECT_EQ(sim->Value("room_enable", 0).value_or(-1), 1);
}

TEST_F(MainFormTest, APressWhileTheLinkIsDownIsDropped) {
  settings.Write(LoopbackSettings(sim->Port()));
  sim->SetHeaderMagic(1);
  Create();
  Begin();
  Tick(4000);
  ASSERT_EQ(form->FState, csErrorWait);
  // With the connection in error wait, presses are discarded instead of being queued.
  form->btnUpmousedown();
  form->btnPowermousedown();
  EXPECT_FALSE(form->FWritePending);
}

struct ToggleCase {
  double before;
  double after;
};

class LightToggleTest : public MainFormTest, public ::testing::WithParamInterface<ToggleCase> {};

// A light press writes 1 only when the light reads exactly 0; any other value, 1 or 5 here, is
// switched to 0. The neighbouring light must stay untouched.
TEST_P(LightToggleTest, ALightPressWritesOneOnlyFromZero) {
  sim->SetValue("room_light_2", 0, GetParam().before);
  CreateOnline();
  QTest::mousePress(form->btnLights2, Qt::LeftButton, {},
                    QPoint(form->btnLights2->width() / 2, form->btnLights2->height() / 2));
  Tick(100);
  EXPECT_EQ(sim->Value("room_light_2", 0).value_or(-1), GetParam().after);
  EXPECT_EQ(sim->Value("room_light_1", 0).value_or(-1), 0);
}

INSTANTIATE_TEST_SUITE_P(Values, LightToggleTest,
                         ::testing::Values(ToggleCase{1, 0}, ToggleCase{5, 0}, ToggleCase{0, 1}));

TEST_F(MainFormTest, TheSpaceKeyTogglesThePowerEvenWithTheButtonsDisabled) {
  sim->SetValue("room_enable", 0, 1);
  CreateOnline();
  // The space key reaches the power command even though every command button has been disabled.
  form->DisableButtons();
  QTest::keyClick(form.get(), Qt::Key_Space);
  Tick(100);
  EXPECT_EQ(sim->Value("room_enable", 0).value_or(-1), 0);
}

TEST_F(MainFormTest, TheArrowKeysStepTheSetpoint) {
  sim->SetValue("room_setpoint", 0, 200);
  CreateOnline();
  // 200 + 5 + 5 − 5 = 205, all sent in one write.
  QTest::keyClick(form.get(), Qt::Key_Up);
  QTest::keyClick(form.get(), Qt::Key_Up);
  QTest::keyClick(form.get(), Qt::Key_Down);
  Tick(100);
  EXPECT_EQ(sim->Value("room_setpoint", 0).value_or(-1), 205);
}

TEST_F(MainFormTest, ARoomSwitchedOffLeavesOnlyThePowerButtonEnabled) {
  sim->SetValue("room_enable", 0, 0);
  // room_enable = 0 leaves power as the only enabled command button, so the room can still be
  // switched back on.
  CreateOnline();
  EXPECT_EQ(EnabledCount(*form), 1);
  EXPECT_TRUE(form->btnPower->isEnabled());
}

TEST_F(MainFormTest, MouseMovementIsWrittenAsPresenceOncePerMovement) {
  CreateOnline();
  // A cursor position different from the last poll counts as movement and queues a presence write
  // of 1.
  QCursor::setPos(10, 10);
  form->timPresenceTimer();
  EXPECT_TRUE(form->FWritePending);
  Tick(100);
  EXPECT_EQ(sim->Value("room_presence_preset", 0).value_or(-1), 1);

  // The simulator is reset to 0 and polled again without moving the cursor, so nothing is queued.
  // The 1 seen after the next movement therefore comes from that movement.
  sim->SetValue("room_presence_preset", 0, 0);
  Tick();
  form->timPresenceTimer();
  EXPECT_FALSE(form->FWritePending);

  QCursor::setPos(30, 12);
  form->timPresenceTimer();
  EXPECT_TRUE(form->FWritePending);
  Tick(100);
  EXPECT_EQ(sim->Value("room_presence_preset", 0).value_or(-1), 1);
}

TEST_F(MainFormTest, ControllerPreferencesAreTakenIntoTheFormAtTheRefresh) {
  sim->SetValue("fc_limit", 0, 2);
  sim->SetValue("room_presence_timer.pt", 0, 900);
  sim->SetValue("bio_enable", 0, 0);
  CreateOnline();
  // Values read at the refresh replace the form's own; 900 seconds is kept as 900 here.
  EXPECT_EQ(form->FFanSpeedLimit, 2);
  EXPECT_EQ(form->FPresenceTime, 900);
  EXPECT_FALSE(form->FBioOffsetEnable);
}

TEST_F(MainFormTest, ConfirmedPreferencesAreWrittenOnceAndOnlyWhereTheyDiffer) {
  sim->SetValue("fc_limit", 0, 3);
  sim->SetValue("room_presence_timer.pt", 0, 900);
  CreateOnline();
  // Counts the simulator's requests at index 52 of its per-command statistics.
  const auto writes = [this] { return sim->GetStats().requestsByCommand[52]; };
  const uint64_t before = writes();
  // Only the fan limit differs, 1 against the controller's 3, so one request goes out and the
  // presence time stays 900.
  form->FFanSpeedLimit = 1;
  form->FState = csWriteSettings;
  Tick();
  EXPECT_EQ(form->FState, csOnline);
  EXPECT_EQ(writes(), before + 1);
  EXPECT_EQ(sim->Value("fc_limit", 0).value_or(-1), 1);
  EXPECT_EQ(sim->Value("room_presence_timer.pt", 0).value_or(-1), 900);

  // Equal values are not written and leave nothing pending.
  form->FState = csWriteSettings;
  Tick();
  EXPECT_EQ(writes(), before + 1);
  EXPECT_FALSE(form->FWritePending);
}

TEST_F(MainFormTest, ConfirmedOptionsAreAppliedSavedAndWrittenToTheControllerOnce) {
  sim->SetValue("fc_limit", 0, 3);
  CreateOnline();
  TfmOptions options;
  form->fmOptions = &options;
  // Runs once acSetupExecute's dialog is up and processing events. It checks that the dialog was
  // filled from the form, changes three values and confirms.
  QTimer::singleShot(0, &options, [&] {
    EXPECT_EQ(options.FUserName, "Room 1.07 Jane Doe");
    EXPECT_EQ(options.FFanSpeedLimit, 3);
    options.cbLCDColor->setCurrentIndex(3);
    options.cbAlwaysOnTop->setChecked(true);
    options.heFanSpeedLimit->SetValue(2);
    options.btnOK->click();
  });
  form->acSetupExecute();
  EXPECT_EQ(form->FLCDColor, 3);
  EXPECT_TRUE(form->FAlwaysOnTop);
  EXPECT_EQ(form->FFanSpeedLimit, 2);
  EXPECT_EQ(form->FEthernetAdapterID, "lo");
  EXPECT_EQ(settings.Read(QStringLiteral("LCDColor")).toInt(), 3);
  // Confirming applies the values to the form and saves them at once, but the controller write
  // waits for the next tick through the settings state.
  EXPECT_EQ(form->FState, csWriteSettings);
  Tick();
  EXPECT_EQ(form->FState, csOnline);
  EXPECT_EQ(sim->Value("fc_limit", 0).value_or(-1), 2);
}

TEST_F(MainFormTest, OptionsAskedForDuringATickOpenOnceTheTickIsOver) {
  CreateOnline();
  TfmOptions options;
  form->fmOptions = &options;
  bool shownDuringTick = false;
  QTimer::singleShot(0, &options, [&] {
    shownDuringTick = options.isVisible();
    if (shownDuringTick) options.btnCancel->click();
  });
  // With a tick marked as running, the request is deferred and the dialog is not shown.
  form->FBusy = true;
  form->acSetupExecute();
  EXPECT_FALSE(shownDuringTick);
  EXPECT_FALSE(options.isVisible());

  // Once the busy flag clears, the deferred request opens the dialog without another call; the 300
  // ms check finds it visible and cancels it.
  form->FBusy = false;
  bool shownAfterTick = false;
  QTimer::singleShot(300, &options, [&] {
    shownAfterTick = options.isVisible();
    options.btnCancel->click();
  });
  QTest::qWait(500);
  EXPECT_TRUE(shownAfterTick);
}

TEST_F(MainFormTest, APresenceTimeOf900SecondsShowsFifteenMinutesAndConfirmingUnchangedWritesNothing) {
  sim->SetValue("room_presence_timer.pt", 0, 900);
  sim->SetValue("fc_max_timer.pt", 0, 600);
  CreateOnline();
  const auto writes = [this] { return sim->GetStats().requestsByCommand[52]; };
  TfmOptions options;
  form->fmOptions = &options;
  QString presence, maxFan;
  QTimer::singleShot(0, &options, [&] {
    presence = options.hePresenceTime->text();
    maxFan = options.heMaxFanTime->text();
    options.btnOK->click();
  });
  const uint64_t before = writes();
  form->acSetupExecute();
  // The dialog shows times in minutes: 900 s as 15 and 600 s as 10. Confirming them unchanged
  // gives no request and nothing pending.
  EXPECT_EQ(presence, "15");
  EXPECT_EQ(maxFan, "10");
  ASSERT_EQ(form->FState, csWriteSettings);
  Tick();
  EXPECT_EQ(form->FState, csOnline);
  EXPECT_EQ(writes(), before);
  EXPECT_FALSE(form->FWritePending);
}

TEST_F(MainFormTest, PreferencesConfirmedOfflineStayInMemoryAndTheControllerWinsOnceConnected) {
  sim->SetValue("fc_limit", 0, 3);
  settings.Write(LoopbackSettings(sim->Port()));
  Create();
  const auto writes = [this] { return sim->GetStats().requestsByCommand[52]; };
  TfmOptions options;
  form->fmOptions = &options;
  QTimer::singleShot(0, &options, [&] {
    options.heFanSpeedLimit->SetValue(1);
    options.btnOK->click();
  });
  form->acSetupExecute();
  // Confirmed while idle, the value stays in the form and no write is scheduled. The connection
  // then reads the controller's 3 over it, and no request is sent.
  EXPECT_EQ(form->FFanSpeedLimit, 1);
  EXPECT_EQ(form->FState, csIdle);

  Begin();
  clock.Advance(4000);
  form->timUpdateTimer();
  ASSERT_EQ(form->FState, csOnline);
  EXPECT_EQ(form->FFanSpeedLimit, 3);
  EXPECT_EQ(writes(), 0u);
  EXPECT_EQ(sim->Value("fc_limit", 0).value_or(-1), 3);
}

TEST_F(MainFormTest, AVanishedAdapterWithNewPreferencesRestartsWritesNothingAndSavesTheAdapterInUse) {
  sim->SetValue("fc_limit", 0, 3);
  CreateOnline();
  const auto writes = [this] { return sim->GetStats().requestsByCommand[52]; };
  form->FEthernetAdapterID = QStringLiteral("adapter-that-vanished");
  TfmOptions options;
  form->fmOptions = &options;
  bool noSelection = false;
  QTimer::singleShot(0, &options, [&] {
    // The stored adapter is not in the list, so nothing is selected.
    noSelection = options.cbEthAdapter->currentIndex() == -1;
    options.heFanSpeedLimit->SetValue(1);
    options.btnOK->click();
  });
  const uint64_t before = writes();
  form->acSetupExecute();
  EXPECT_TRUE(noSelection);
  // Confirming then restarts the connection and saves the adapter actually in use, and the fan
  // limit of 1 is never written.
  EXPECT_EQ(form->FState, csBegin);
  EXPECT_EQ(settings.Read(QStringLiteral("EthernetAdapterID")).toString(), "lo");

  // The restart connects again; the controller's preference replaces the unwritten one.
  clock.Advance(4000);
  form->timUpdateTimer();
  ASSERT_EQ(form->FState, csOnline);
  EXPECT_EQ(writes(), before);
  EXPECT_EQ(form->FFanSpeedLimit, 3);
}

TEST_F(MainFormTest, CancelledOptionsChangeNothing) {
  CreateOnline();
  TfmOptions options;
  form->fmOptions = &options;
  QTimer::singleShot(0, &options, [&] {
    options.cbLCDColor->setCurrentIndex(4);
    options.cbAlwaysOnTop->setChecked(true);
    options.btnCancel->click();
  });
  form->acSetupExecute();
  // Cancelling leaves colour, on-top flag and state as they were, and nothing is saved.
  EXPECT_EQ(form->FLCDColor, 0);
  EXPECT_FALSE(form->FAlwaysOnTop);
  EXPECT_EQ(form->FState, csOnline);
  EXPECT_FALSE(settings.Contains(QStringLiteral("LCDColor")));
}

TEST_F(MainFormTest, AFailureLeavesItsReasonInTheTrayTooltipUntilOnline) {
  Create();
  Begin();
  Tick(4000);
  // The failure reason is shown in the tray tooltip until the form gets online again.
  EXPECT_TRUE(form->FNotifyIconData->toolTip().contains("Cannot read registry!"));
  settings.Write(LoopbackSettings(sim->Port()));
  Tick(4000);
  ASSERT_EQ(form->FState, csOnline);
  EXPECT_FALSE(form->FNotifyIconData->toolTip().contains("Cannot read registry!"));
}

TEST_F(MainFormTest, ANewAdapterRestartsTheConnection) {
  CreateOnline();
  // Setting the adapter already in use keeps the connection; a different adapter restarts it.
  form->SetEthernetAdapterID(QStringLiteral("lo"));
  EXPECT_EQ(form->FState, csOnline);
  form->SetEthernetAdapterID(QStringLiteral("eth-other"));
  EXPECT_EQ(form->FState, csBegin);
}

struct BindingCase {
  std::vector<int> bound;
  std::array<bool, 8> enabled;  // up, down, max, power, lights 0..3
};

class EnableBoundButtonsTest : public MainFormTest, public ::testing::WithParamInterface<BindingCase> {};

TEST_P(EnableBoundButtonsTest, EachCommandButtonFollowsItsBinding) {
  Create();
  // Each listed gadget is bound to a made-up variable at 0x100 + 4 × position. The buttons are
  // then enabled only where their variable is bound, and up and down both follow the set-point.
  for (int position : GetParam().bound) {
    TGadgetVar* gadget = form->FGadgetVars->Items(position);
    const int index = form->FVexelVars->Add(std::make_unique<TVexelVar>(
        gadget->Name, 0x100 + position * 4, 2, 1, 0, asGlobal, atInt, std::string()));
    gadget->Bind(form->FVexelVars->Items(index));
  }
  form->EnableBoundButtons();
  const auto buttons = CommandButtons(*form);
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
  auto values = LoopbackSettings(sim->Port());
  // The count is read at creation and clamped to 0 to 4 visible buttons, so -3 shows none and 9
  // shows all four.
  values[QStringLiteral("LightCount")] = GetParam().count;
  settings.Write(values);
  Create();
  const std::array<TskiPNGButton*, 4> lights = {form->btnLights0, form->btnLights1, form->btnLights2,
                                                form->btnLights3};
  for (size_t i = 0; i < lights.size(); ++i) EXPECT_EQ(!lights[i]->isHidden(), GetParam().visible[i]) << i;
}

INSTANTIATE_TEST_SUITE_P(Counts, LightCountTest,
                         ::testing::Values(LightCountCase{2, {true, true, false, false}},
                                           LightCountCase{0, {false, false, false, false}},
                                           LightCountCase{-3, {false, false, false, false}},
                                           LightCountCase{4, {true, true, true, true}},
                                           LightCountCase{9, {true, true, true, true}}));

TEST_F(MainFormTest, LcdColourSevenShowsTheDefaultBackgroundAndIsWrittenBackAsSeven) {
  settings.Write({{QStringLiteral("LCDColor"), 7}});
  Create();
  EXPECT_EQ(form->FLCDColor, 7);
  // Colour 7 shows the same background as colour 0, yet it is saved back as 7 when the form is
  // destroyed.
  EXPECT_EQ(form->FPanelImages.Background, LoadPanelBackground(0));
  form.reset();
  EXPECT_EQ(settings.Read(QStringLiteral("LCDColor")).toInt(), 7);
}

TEST_F(MainFormTest, AColourThemeReplacesTheBackground) {
  Create();
  form->SetLCDColor(2);
  EXPECT_EQ(form->FPanelImages.Background, LoadPanelBackground(2));
  EXPECT_NE(form->FPanelImages.Background, LoadPanelBackground(0));
}

TEST_F(MainFormTest, OnlyTheUserValuesAreWrittenAndTheDefaultAdapterIsRemembered) {
  settings.Write({{QStringLiteral("UserName"), QStringLiteral("Jane")}});
  Create();
  // At destruction the adapter in use, the on-top flag and the position (the default 274, 163) are
  // saved, while room index and password are never written.
  form->FCommunicator->FAdapter.AdapterID = "lo";
  form->SetAlwaysOnTop(true);
  form.reset();
  EXPECT_EQ(settings.Read(QStringLiteral("EthernetAdapterID")).toString(), "lo");
  EXPECT_EQ(settings.Read(QStringLiteral("AlwaysOnTop")).toInt(), 1);
  EXPECT_EQ(settings.Read(QStringLiteral("Left")).toInt(), 274);
  EXPECT_EQ(settings.Read(QStringLiteral("Top")).toInt(), 163);
  EXPECT_FALSE(settings.Contains(QStringLiteral("RoomIndex")));
  EXPECT_FALSE(settings.Contains(QStringLiteral("Password")));
}

TEST_F(MainFormTest, SavedUserValuesAreAppliedAtCreation) {
  settings.Write({{QStringLiteral("AlwaysOnTop"), 1}, {QStringLiteral("Left"), 20}, {QStringLiteral("Top"), 30}});
  Create();
  EXPECT_TRUE(form->FAlwaysOnTop);
  EXPECT_TRUE(form->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_EQ(form->pos(), QPoint(20, 30));
}

TEST_F(MainFormTest, APositionOffEveryScreenIsBroughtBackOntoThePrimaryScreen) {
  settings.Write({{QStringLiteral("Left"), 20000}, {QStringLiteral("Top"), -9000}});
  Create();
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  // A far-off saved position is moved so that the user label overlaps the primary screen's
  // available area.
  const QRect handle(form->pos() + form->lblUser->pos(), form->lblUser->size());
  EXPECT_TRUE(area.intersects(handle));
}

TEST_F(MainFormTest, TheExitButtonKeepsTheProgramRunning) {
  Create();
  form->show();
  QSignalSpy closed(form.get(), &TfmMainWhite::Closed);
  // With a tray icon, exit hides the form, or minimizes it where no tray exists, without emitting
  // Closed. ShowRequested brings it back.
  form->acExitExecute();
  EXPECT_EQ(closed.count(), 0);
  if (QSystemTrayIcon::isSystemTrayAvailable())
    EXPECT_TRUE(form->isHidden());
  else
    EXPECT_TRUE(form->isMinimized());
  form->ShowRequested();
  EXPECT_TRUE(form->isVisible());
  EXPECT_FALSE(form->isMinimized());
}

TEST_F(MainFormTest, WithoutATrayIconExitClosesTheForm) {
  Create();
  form->show();
  form->SetTrayIcon(false);
  QSignalSpy closed(form.get(), &TfmMainWhite::Closed);
  form->acExitExecute();
  EXPECT_EQ(closed.count(), 1);
}

TEST_F(MainFormTest, TheTrayMenuOffersRestoreSettingsAndExit) {
  Create();
  QStringList captions;
  for (QAction* action : form->PopupMenu1->actions()) captions << action->text();
  EXPECT_EQ(captions, QStringList({"&Restore", "&Settings", "E&xit"}));
  EXPECT_EQ(form->FNotifyIconData->contextMenu(), form->PopupMenu1);
}

TEST_F(MainFormTest, AClickOnTheTrayIconShowsTheHiddenWindow) {
  Create();
  form->hide();
  // A context-menu activation leaves the window hidden; only a plain trigger shows it.
  form->TrayIconActivated(QSystemTrayIcon::Context);
  EXPECT_TRUE(form->isHidden());
  form->TrayIconActivated(QSystemTrayIcon::Trigger);
  EXPECT_TRUE(form->isVisible());
}

TEST(ProgramVersion, IsVAndTheFirstTwoComponents) {
  const std::pair<const char*, const char*> cases[] = {
      {"1.4.0.0", "v1.4"}, {"1.2", "v1.2"}, {"1", "v1"}, {"10.20.30.40", "v10.20"}, {"", ""}};
  for (const auto& [version, shown] : cases) EXPECT_EQ(ShortVersion(QString::fromLatin1(version)), shown) << version;
}

TEST_F(MainFormTest, TheUserLabelShowsTheUserName) {
  settings.Write(LoopbackSettings(sim->Port()));
  Create();
  EXPECT_EQ(form->lblUser->text(), "Room 1.07 Jane Doe");
  EXPECT_EQ(form->lblUser->geometry(), QRect(144, 36, 361, 21));
  EXPECT_EQ(form->lblLink->geometry(), QRect(491, 414, 117, 17));
}

struct ScaleCase {
  int size;
  int dpi;
  int expected;
};

class ScaleFontTest : public ::testing::TestWithParam<ScaleCase> {};

TEST_P(ScaleFontTest, TextsKeepTheirDesignedPixelSize) {
  EnsureApplication();
  QFont font(QStringLiteral("Arial"));
  font.setPointSize(GetParam().size);
  ScaleFont(font, GetParam().dpi);
  EXPECT_EQ(font.pointSize(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Sizes, ScaleFontTest,
                         ::testing::Values(ScaleCase{15, 96, 15}, ScaleCase{15, 120, 12}, ScaleCase{22, 144, 15},
                                           ScaleCase{12, 192, 6}, ScaleCase{10, 128, 8}));

}  // namespace
