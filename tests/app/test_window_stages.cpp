// The connection stages as the window shows them: failures, the stage being tried, the
// completed list, and the buttons the stages enable.
#include "drawing/windowlayout.h"
#include "tests/app/gadgetwindowtest.h"

namespace {

// The first attempt runs within the 4000 ms tick and fails at stage 1 because no settings have
// been written.
TEST_F(GadgetWindowTest, MissingSettingsFailStageOneAndTheAttemptRepeatsEveryFourSeconds) {
  create();
  room().beginConnecting();
  tick(4000);
  expectFailedStage(1, "Cannot read registry!");
  const uint32_t failedAt = room().probe().lastTick;

  // 3999 ms after the failure no new attempt has stamped lastTick. The next millisecond does, so
  // the retry period is exactly 4000 ms on m_clock.
  tick(3999);
  EXPECT_EQ(room().probe().lastTick, failedAt);
  tick(1);
  EXPECT_EQ(room().probe().lastTick, m_clock.now());
  expectFailedStage(1, "Cannot read registry!");

  // A corrected store is picked up at the next attempt.
  m_settings.write(loopbackSettings(m_sim->port()));
  tick(4000);
  // Streaming lastFailure shows why the attempt failed if the state is not Online.
  EXPECT_EQ(room().probe().state, ConnectionState::Online) << room().lastFailure().toStdString();
}

// RoomIndex is written as the text "three". It counts as missing and fails stage 1, yet the user
// label and VexelNad from the same write still reach the window.
TEST_F(GadgetWindowTest, ASettingOfTheWrongTypeCountsAsMissingAndTheOthersStillApply) {
  auto values = loopbackSettings(m_sim->port());
  values[QStringLiteral("RoomIndex")] = QStringLiteral("three");
  m_settings.write(values);
  create();
  room().beginConnecting();
  tick(4000);
  expectFailedStage(1, "Cannot read registry!");
  EXPECT_EQ(label(*m_window, "userLabel")->text(), "Room 1.07 Jane Doe");
  EXPECT_EQ(m_window->options().vexelNad, 10000);

  // Rewriting RoomIndex alone, now as an integer, is enough for the next attempt to reach Online.
  m_settings.write({{QStringLiteral("RoomIndex"), 0}});
  tick(4000);
  EXPECT_EQ(room().probe().state, ConnectionState::Online);
}

TEST_F(GadgetWindowTest, AControllerWithoutTheProgramMagicFailsStageFour) {
  m_settings.write(loopbackSettings(m_sim->port()));
  // A header magic the program does not expect fails stage 4 with the no-program message.
  m_sim->setHeaderMagic(27182);
  create();
  room().beginConnecting();
  tick(4000);
  expectFailedStage(4, "PLC has no program!");
}

TEST_F(GadgetWindowTest, AStoppedControllerFailsStageSix) {
  m_settings.write(loopbackSettings(m_sim->port()));
  m_sim->setRunning(false);
  create();
  room().beginConnecting();
  tick(4000);
  expectFailedStage(6, "PLC not running!");
}

TEST_F(GadgetWindowTest, ADamagedAllocationTextFailsStageFiveWithoutLeavingTheMachineBusy) {
  m_settings.write(loopbackSettings(m_sim->port()));
  // The second data row has "many" in its Count column. Parsing the allocation text therefore
  // fails, which stage 5 reports as missing data.
  m_sim->loadProgram(0x51B0C002,
                     ";CPU Vexel-2 VX2-4810\r\n;Addr Area Count Offset Size Scope Type Name Description\r\n"
                     "0100 M 1 0 2 global int room_setpoint Setpoint\r\n"
                     "0102 M many 0 2 global int broken Count that is no number\r\n");
  create();
  room().beginConnecting();
  tick(4000);
  expectFailedStage(5, "ALC data not found!");
  // The busy flag must be cleared even though the failure came while parsing. Otherwise the next
  // attempt could not start.
  EXPECT_FALSE(room().isBusy());
}

// One case for each VexelNad setting, and whether the connection is expected to come online with
// it.
struct NadCase {
  int32_t nad;
  bool online;
};

class VexelNadTest : public GadgetWindowTest, public ::testing::WithParamInterface<NadCase> {};

// Only with VexelNad -1 is a line before the ";CPU Vexel-2 " header validated.
TEST_P(VexelNadTest, TheSettingDecidesWhetherALineBeforeTheCpuHeaderIsValidated) {
  // A fresh simulator replaces the fixture's one. It uses the case's nad, and its allocation text
  // has an extra line before the CPU header. Port 0 leaves the port to be chosen when the
  // simulator starts, and the settings take it from port() afterwards.
  vexelsim::Options options;
  options.port = 0;
  options.nad = GetParam().nad;
  options.roomModel = false;
  options.allocText = "Exported by the programming tool\r\n" + vexelsim::Simulator::defaultAllocText(8);
  m_sim = std::make_unique<vexelsim::Simulator>(options);
  ASSERT_TRUE(m_sim->start());
  std::map<QString, QVariant> values = loopbackSettings(m_sim->port());
  values[QStringLiteral("VexelNad")] = GetParam().nad;
  m_settings.write(values);
  create();
  room().beginConnecting();
  tick(4000);
  // Confirms the window actually took the case's VexelNad before the outcome is judged.
  ASSERT_EQ(m_window->options().vexelNad, GetParam().nad);
  if (GetParam().online) {
    EXPECT_EQ(room().probe().state, ConnectionState::Online) << room().lastFailure().toStdString();
    // A bound variable at 26 shows that the allocation text was parsed past the extra line.
    EXPECT_NE(boundVariable(room().gadgetVariables(), 26), nullptr);
  } else {
    expectFailedStage(5, "ALC data not found!");
  }
}

// -1 must fail at stage 5. 10000 and 0 skip the check of the line before the header and come
// online.
INSTANTIATE_TEST_SUITE_P(Values, VexelNadTest,
                         ::testing::Values(NadCase{-1, false}, NadCase{10000, true}, NadCase{0, true}));

TEST_F(GadgetWindowTest, AWrongPasswordPassesStagesOneToSixAndFailsStageSeven) {
  m_sim->setPassword("secret");
  // The second argument to loopbackSettings is the password the gadget sends. It differs from the
  // simulator's password, so the write at stage 7 is rejected.
  m_settings.write(loopbackSettings(m_sim->port(), QStringLiteral("guess")));
  create();
  room().beginConnecting();
  tick(4000);
  expectFailedStage(7, "Unable to write to PLC!");
}

// Each failed read while Online raises readFailures by one, from 1 to 4, without leaving Online.
TEST_F(GadgetWindowTest, FourFailedReadsStayOnlineAndTheFifthFailsWithAllStagesGrey) {
  createOnline();
  m_link.fail = true;
  for (int i = 1; i <= 4; ++i) {
    tick();
    EXPECT_EQ(room().probe().state, ConnectionState::Online);
    EXPECT_EQ(room().probe().readFailures, i);
  }
  m_link.fail = false;
  // A single successful read resets the count to 0, so only consecutive failures add up.
  tick();
  EXPECT_EQ(room().probe().readFailures, 0);

  m_link.fail = true;
  for (int i = 1; i <= 4; ++i) tick();
  EXPECT_EQ(room().probe().state, ConnectionState::Online);
  // The fifth consecutive failure moves the state to ErrorWait with "Cannot read values!".
  tick();
  EXPECT_EQ(room().probe().state, ConnectionState::ErrorWait);
  EXPECT_EQ(room().lastFailure(), "Cannot read values!");
  for (int i = 1; i <= 7; ++i) EXPECT_EQ(stageColour(*m_window, i), kGrey) << "stage " << i;
  // The buttons stay as they were until the restart disables them.
  EXPECT_EQ(enabledCount(*m_window), 8);
  // Entering ErrorWait clears both the status-check stamp and the failure count, so the next
  // attempt starts from zero.
  EXPECT_EQ(room().probe().lastStatusCheck, 0u);
  EXPECT_EQ(room().probe().readFailures, 0);
}

TEST_F(GadgetWindowTest, NoStatusCheckIsMadeWhileReadsFail) {
  createOnline();
  m_link.fail = true;
  const uint32_t checked = room().probe().lastStatusCheck;
  // One long tick counts a single failure, so failures are counted per tick, not per elapsed time.
  // A failing read also keeps the status check from running.
  tick(10001);
  EXPECT_EQ(room().probe().readFailures, 1);
  EXPECT_EQ(room().probe().state, ConnectionState::Online);
  EXPECT_EQ(room().probe().lastStatusCheck, checked);
}

TEST_F(GadgetWindowTest, AStageThatRaisesNeverLeavesTheMachineBusy) {
  m_settings.write(loopbackSettings(m_sim->port()));
  create();
  room().beginConnecting();
  // An exception thrown by the link during an attempt is reported as a stage 2 failure. It does
  // not leave the machine busy.
  m_link.shouldThrow = true;
  tick(4000);
  EXPECT_FALSE(room().isBusy());
  expectFailedStage(2, "Cannot open socket!");

  m_link.shouldThrow = false;
  tick(4000);
  ASSERT_EQ(room().probe().state, ConnectionState::Online);
  m_link.shouldThrow = true;
  // Once Online, an exception during a read counts as one read failure, the same as a failed read.
  tick();
  EXPECT_FALSE(room().isBusy());
  EXPECT_EQ(room().probe().readFailures, 1);
}

TEST_F(GadgetWindowTest, TheStageBeingTriedShowsYellowWhileItsRequestWaits) {
  m_settings.write(loopbackSettings(m_sim->port()));
  create();
  room().beginConnecting();
  vexelsim::Faults slow;
  // Each simulator reply is delayed by 150 ms, so the stage being tried stays visibly in progress
  // for a while.
  slow.delayMs = 150;
  m_sim->setFaults(slow);
  std::array<QColor, 7> duringLocate{};
  // The timer fires 60 ms into the tick, while the delayed reply is still outstanding. The colours
  // it captures show the stage in progress.
  QTimer::singleShot(60, m_window.get(), [&] {
    for (int i = 1; i <= 7; ++i) duringLocate[static_cast<size_t>(i - 1)] = stageColour(*m_window, i);
  });
  tick(4000);
  // Clearing the faults keeps the delay out of anything that runs after this test.
  m_sim->setFaults({});
  // The first request the attempt makes is the ping of stage 3.
  const std::array<QColor, 7> expected = {kGreen, kGreen, kYellow, kGrey, kGrey, kGrey, kGrey};
  EXPECT_EQ(duringLocate, expected);
}

TEST_F(GadgetWindowTest, TheCompletedStageListShowsAllGreenWithOkStartingWhileItIsHeld) {
  m_settings.write(loopbackSettings(m_sim->port()));
  RoomEnvironment environment;
  environment.communicator = switchableLink(m_link);
  // The window is built here around a RoomConnection that uses the switchable link, instead of
  // through create(). The room is stopped before the attempt starts.
  m_window = std::make_unique<GadgetWindow>(std::make_unique<RoomConnection>(std::move(environment)));
  room().stop();
  room().beginConnecting();
  tick(4000);
  ASSERT_EQ(room().probe().state, ConnectionState::Online);
  // The list is held on the clock while the window runs on; just before the two seconds
  // pass it is still up, all green with "Ok, starting..." drawn in green.
  tick(kStageHoldMs - 1);
  for (int i = 1; i <= 7; ++i) EXPECT_EQ(stageColour(*m_window, i), kGreen) << "stage " << i;
  int greenInStartingLine = 0;
  const QImage& list = m_window->stageList();
  // The area is given in window coordinates. Subtracting kPanelOrigin maps it into the stage-list
  // image, which starts at the panel's origin.
  for (int y = 295; y < 315; ++y)
    for (int x = 110; x < 200; ++x)
      greenInStartingLine += list.pixelColor(x - kPanelOrigin.x(), y - kPanelOrigin.y()) == kGreen;
  // More than 20 green pixels in that band is taken as the line being drawn in green.
  EXPECT_GT(greenInStartingLine, 20) << "\"Ok, starting...\" is drawn in green";
  tick(1);
  // One more millisecond reaches kStageHoldMs, and the list image is released.
  EXPECT_TRUE(m_window->stageList().isNull()) << "the panel replaces the list after the hold";
}

TEST_F(GadgetWindowTest, ANewAdapterRestartsTheConnection) {
  createOnline();
  // Applying the adapter already in use only rewrites the settings (WriteSettings). A different
  // adapter sends the connection back to Begin.
  applyAdapter(loopbackAdapterQid());
  EXPECT_EQ(room().probe().state, ConnectionState::WriteSettings) << "the same adapter keeps the link";
  applyAdapter(QStringLiteral("eth-other"));
  EXPECT_EQ(room().probe().state, ConnectionState::Begin);
}

TEST_F(GadgetWindowTest, TheButtonsFollowTheBindingsWhenTheProgramIsFoundRunning) {
  // Only the set-point and the first light are in this program.
  m_settings.write(loopbackSettings(m_sim->port()));
  // Only two variables are allocated, so only the commands bound to them can be enabled. The wrong
  // password then ends the attempt at stage 7.
  m_sim->loadProgram(0x51B0C003,
                     ";CPU Vexel-2 VX2-4810\r\n;Addr Area Count Offset Size Scope Type Name Description\r\n"
                     "0100 M 8 0 2 global int room_setpoint Setpoint\r\n"
                     "0120 M 8 0 1 global bit room_light_0 Light\r\n");
  m_sim->setPassword("secret");
  create();
  room().beginConnecting();
  std::vector<std::array<bool, 8>> seen;
  // Each change of the enabled commands records the enabled state of all eight buttons, in the
  // order commandButtons returns them.
  QObject::connect(&room(), &RoomConnection::commandsEnabledChanged, m_window.get(), [&](const CommandStates&) {
    std::array<bool, 8> states{};
    const auto buttons = commandButtons(*m_window);
    for (size_t i = 0; i < buttons.size(); ++i) states[i] = buttons[i]->isEnabled();
    seen.push_back(states);
  });
  tick(4000);
  ASSERT_EQ(room().probe().state, ConnectionState::ErrorWait) << "the wrong password stops the attempt at stage 7";
  const std::array<bool, 8> bound = {true, true, false, false, true, false, false, false};
  // The bound pattern must appear somewhere among the recorded states, not necessarily as the last
  // one.
  EXPECT_NE(std::find(seen.begin(), seen.end(), bound), seen.end());
  EXPECT_EQ(seen.back(), (std::array<bool, 8>{})) << "stage 7 disables them again";
}

}  // namespace
