// The options dialog on the window: applied, saved and written to the controller once;
// cancelled; opened after a tick; the user values saved at close.
#include "tests/app/gadgetwindowtest.h"

namespace {

TEST_F(GadgetWindowTest, ConfirmedOptionsAreAppliedSavedAndWrittenToTheControllerOnce) {
  m_sim->setValue("fc_limit", 0, 3);
  createOnline();
  OptionsDialog options;
  m_window->setOptionsDialog(&options);
  // The dialog runs modally inside showOptions, so the edits come from a zero-delay timer that
  // fires once its loop is running.
  QTimer::singleShot(0, &options, [&] {
    EXPECT_EQ(options.options().userName, "Room 1.07 Jane Doe");
    EXPECT_EQ(options.options().fanSpeedLimit, 3);
    optionsControl<QComboBox>(options, "lcdColorCombo")->setCurrentIndex(3);
    optionsControl<QCheckBox>(options, "alwaysOnTopCheck")->setChecked(true);
    optionsControl<HexEdit>(options, "fanSpeedLimitEdit")->setValue(2);
    optionsControl<QPushButton>(options, "okButton")->click();
  });
  // Returns only after OK has closed the dialog.
  m_window->showOptions();
  const GadgetOptions applied = m_window->options();
  EXPECT_EQ(applied.lcdColor, 3);
  EXPECT_TRUE(applied.alwaysOnTop);
  EXPECT_TRUE(m_window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_EQ(m_window->panelBackground(), loadPanelBackground(3));
  EXPECT_EQ(applied.fanSpeedLimit, 2);
  EXPECT_EQ(applied.ethernetAdapterId, loopbackAdapterQid());
  EXPECT_EQ(m_settings.read(QStringLiteral("LCDColor")).toInt(), 3);
  // Confirming does not write straight away. The room enters WriteSettings, and the next tick
  // writes fc_limit 2 once and goes back to Online.
  EXPECT_EQ(room().probe().state, ConnectionState::WriteSettings);
  tick();
  EXPECT_EQ(room().probe().state, ConnectionState::Online);
  EXPECT_EQ(m_sim->value("fc_limit", 0).value_or(-1), 2);
}

// The 150 ms delay keeps the tick running when the 40 ms timer fires. The room is then busy, so
// showOptions has to put the dialog off.
TEST_F(GadgetWindowTest, OptionsAskedForDuringATickOpenOnceTheTickIsOver) {
  createOnline();
  OptionsDialog options;
  m_window->setOptionsDialog(&options);
  vexelsim::Faults slow;
  slow.delayMs = 150;
  m_sim->setFaults(slow);
  bool askedDuringTick = false;
  bool shownDuringTick = false;
  QTimer::singleShot(40, m_window.get(), [&] {
    askedDuringTick = room().isBusy();
    // Were the dialog to open now, this would find it up inside its own loop.
    QTimer::singleShot(0, &options, [&] {
      shownDuringTick = options.isVisible();
      if (shownDuringTick) optionsControl<QPushButton>(options, "cancelButton")->click();
    });
    // Called while the tick is still running.
    m_window->showOptions();
  });
  tick();
  m_sim->setFaults({});
  ASSERT_TRUE(askedDuringTick);
  EXPECT_FALSE(shownDuringTick);
  EXPECT_FALSE(options.isVisible());

  // It opens by itself once the tick is over (a busy machine may take its time to show it).
  bool shownAfterTick = false;
  // Rejecting after 10 s keeps the wait from hanging if the dialog never appears. Closing the
  // dialog stops the deadline.
  QTimer deadline;
  deadline.setSingleShot(true);
  QObject::connect(&deadline, &QTimer::timeout, &options, [&] { options.reject(); });
  QObject::connect(&options, &QDialog::finished, &deadline, &QTimer::stop);
  // Looks every 20 ms and cancels the dialog as soon as it is visible.
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, &options, [&] {
    if (!options.isVisible()) return;
    shownAfterTick = true;
    poll.stop();
    optionsControl<QPushButton>(options, "cancelButton")->click();
  });
  poll.start(20);
  deadline.start(10000);
  // The 11000 ms limit outlasts the 10000 ms deadline, so the deadline ends the wait first.
  ASSERT_TRUE(QTest::qWaitFor([&] { return shownAfterTick || !deadline.isActive(); }, 11000));
  EXPECT_TRUE(shownAfterTick);
}

// The dialog shows the times in minutes: 900 s gives 15 and 600 s gives 10.
TEST_F(GadgetWindowTest, APresenceTimeOf900SecondsShowsFifteenMinutesAndConfirmingUnchangedWritesNothing) {
  m_sim->setValue("room_presence_timer.pt", 0, 900);
  m_sim->setValue("fc_max_timer.pt", 0, 600);
  createOnline();
  OptionsDialog options;
  m_window->setOptionsDialog(&options);
  QString presence, maxFan;
  QTimer::singleShot(0, &options, [&] {
    presence = optionsControl<HexEdit>(options, "presenceTimeEdit")->text();
    maxFan = optionsControl<HexEdit>(options, "maxFanTimeEdit")->text();
    optionsControl<QPushButton>(options, "okButton")->click();
  });
  const uint64_t before = writes();
  m_window->showOptions();
  EXPECT_EQ(presence, "15");
  EXPECT_EQ(maxFan, "10");
  // Even unchanged options pass through WriteSettings, but the write count stays the same.
  ASSERT_EQ(room().probe().state, ConnectionState::WriteSettings);
  tick();
  EXPECT_EQ(room().probe().state, ConnectionState::Online);
  EXPECT_EQ(writes(), before);
  EXPECT_FALSE(room().probe().writePending);
}

// While offline, the confirmed limit 1 is kept only in memory and the room stays Idle.
TEST_F(GadgetWindowTest, PreferencesConfirmedOfflineStayInMemoryAndTheControllerWinsOnceConnected) {
  m_sim->setValue("fc_limit", 0, 3);
  m_settings.write(loopbackSettings(m_sim->port()));
  create();
  OptionsDialog options;
  m_window->setOptionsDialog(&options);
  QTimer::singleShot(0, &options, [&] {
    optionsControl<HexEdit>(options, "fanSpeedLimitEdit")->setValue(1);
    optionsControl<QPushButton>(options, "okButton")->click();
  });
  m_window->showOptions();
  EXPECT_EQ(m_window->options().fanSpeedLimit, 1);
  EXPECT_EQ(room().probe().state, ConnectionState::Idle);

  room().beginConnecting();
  // After 4000 ms one tick brings the room Online. The controller's 3 then replaces the limit, and
  // nothing is written.
  m_clock.advance(4000);
  room().tick();
  ASSERT_EQ(room().probe().state, ConnectionState::Online);
  EXPECT_EQ(m_window->options().fanSpeedLimit, 3);
  EXPECT_EQ(writes(), 0u);
  EXPECT_EQ(m_sim->value("fc_limit", 0).value_or(-1), 3);
}

// The vanished adapter is not in the list, so the combo has no selection. Confirming restarts the
// connection in Begin instead of writing settings, and the adapter actually in use is the one
// saved.
TEST_F(GadgetWindowTest, AnAdapterMissingFromTheListWithNewPreferencesWritesNothingAndSavesTheAdapterInUse) {
  m_sim->setValue("fc_limit", 0, 3);
  createOnline();
  applyAdapter(QStringLiteral("adapter-that-vanished"));
  OptionsDialog options;
  m_window->setOptionsDialog(&options);
  bool noSelection = false;
  QTimer::singleShot(0, &options, [&] {
    noSelection = optionsControl<QComboBox>(options, "adapterCombo")->currentIndex() == -1;
    optionsControl<HexEdit>(options, "fanSpeedLimitEdit")->setValue(1);
    optionsControl<QPushButton>(options, "okButton")->click();
  });
  const uint64_t before = writes();
  m_window->showOptions();
  EXPECT_TRUE(noSelection);
  EXPECT_EQ(room().probe().state, ConnectionState::Begin);
  EXPECT_EQ(m_settings.read(QStringLiteral("EthernetAdapterID")).toString(), loopbackAdapterQid());

  // The restart connects again; the controller's preference replaces the unwritten one.
  m_clock.advance(4000);
  // The connection restarts, and the controller's limit 3 replaces the unwritten 1.
  room().tick();
  ASSERT_EQ(room().probe().state, ConnectionState::Online);
  EXPECT_EQ(writes(), before);
  EXPECT_EQ(m_window->options().fanSpeedLimit, 3);
}

// Cancelling discards the colour and on-top changes: nothing is applied, nothing is saved, and the
// room stays Online.
TEST_F(GadgetWindowTest, CancelledOptionsChangeNothing) {
  createOnline();
  OptionsDialog options;
  m_window->setOptionsDialog(&options);
  QTimer::singleShot(0, &options, [&] {
    optionsControl<QComboBox>(options, "lcdColorCombo")->setCurrentIndex(4);
    optionsControl<QCheckBox>(options, "alwaysOnTopCheck")->setChecked(true);
    optionsControl<QPushButton>(options, "cancelButton")->click();
  });
  m_window->showOptions();
  EXPECT_EQ(m_window->options().lcdColor, 0);
  EXPECT_FALSE(m_window->options().alwaysOnTop);
  EXPECT_FALSE(m_window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_EQ(room().probe().state, ConnectionState::Online);
  EXPECT_FALSE(m_settings.contains(QStringLiteral("LCDColor")));
}

// Only UserName is stored. The window is built on a socket already opened on the loopback adapter,
// and the room is stopped, so only the closing save touches the settings.
TEST_F(GadgetWindowTest, OnlyTheUserValuesAreWrittenAndTheDefaultAdapterIsRemembered) {
  m_settings.write({{QStringLiteral("UserName"), QStringLiteral("Jane")}});
  // The link as a first start leaves it: the adapter picked by default.
  auto communicator = switchableLink(m_link);
  ASSERT_TRUE(communicator->openSocket(loopbackAdapterId()));
  m_window = std::make_unique<GadgetWindow>(quietRoom(std::move(communicator)));
  room().stop();
  GadgetOptions options = m_window->options();
  options.alwaysOnTop = true;
  m_window->applyOptions(options);
  // Closing writes every user value again.
  for (const char* name : {"EthernetAdapterID", "AlwaysOnTop", "LCDColor", "Left", "Top"})
    m_settings.remove(QLatin1String(name));
  // Destroying the window writes the adapter, colour, on-top and position again, but not RoomIndex
  // or Password.
  m_window.reset();
  EXPECT_EQ(m_settings.read(QStringLiteral("EthernetAdapterID")).toString(), loopbackAdapterQid());
  ASSERT_TRUE(m_settings.contains(QStringLiteral("LCDColor")));
  EXPECT_EQ(m_settings.read(QStringLiteral("LCDColor")).toInt(), 0);
  EXPECT_EQ(m_settings.read(QStringLiteral("AlwaysOnTop")).toInt(), 1);
  EXPECT_EQ(m_settings.read(QStringLiteral("Left")).toInt(), 274);
  EXPECT_EQ(m_settings.read(QStringLiteral("Top")).toInt(), 163);
  EXPECT_FALSE(m_settings.contains(QStringLiteral("RoomIndex")));
  EXPECT_FALSE(m_settings.contains(QStringLiteral("Password")));
}

// The saved on-top value and the position 20, 30 take effect as soon as the window is created.
TEST_F(GadgetWindowTest, SavedUserValuesAreAppliedAtCreation) {
  m_settings.write({{QStringLiteral("AlwaysOnTop"), 1}, {QStringLiteral("Left"), 20}, {QStringLiteral("Top"), 30}});
  create();
  EXPECT_TRUE(m_window->options().alwaysOnTop);
  EXPECT_TRUE(m_window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_EQ(m_window->pos(), QPoint(20, 30));
}

}  // namespace
