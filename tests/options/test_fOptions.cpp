/*
 * Drives the options dialog through its public fields and widgets to check how values pass between
 * fields and controls. SetUp fills the F fields and selects the machine's first adapter; each show
 * refills the controls from those fields and lists the adapters again. OK writes the controls back
 * into the fields, times converted from minutes to seconds, while Cancel and Escape leave the
 * fields as they were. The remaining tests check the fixed layout: captions, accelerator buddies,
 * tab order and every control lying inside the dialog. Tests that call exec queue their key
 * presses with a zero timer, because exec does not return until the dialog closes.
 */
#include "fOptions.h"

#include "HexEdits.h"
#include "UpDown.h"
#include "uEthernetUtils.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <vector>

namespace {

class OptionsTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The adapter list is read once here; the dialog lists adapters by itself, and its count is
    // compared with this list.
    FAdapters.Refresh();
    ASSERT_GT(FAdapters.Count(), 0) << "the machine lists no network interface";
    // The first adapter's id makes the combo select entry 0 on showing.
    FDialog.FEthernetAdapterID = QString::fromStdString(FAdapters.Items(0)->AdapterID);
    FDialog.FUserName = "Ada Lovelace";
    FDialog.FVexelNad = 2051;
    FDialog.FRoomIndex = 7;
    FDialog.FLightCount = 3;
    // Seconds: 900 shows as 15 minutes and 1800 as 30.
    FDialog.FPresenceTime = 900;
    FDialog.FMaxFanTime = 1800;
    FDialog.FFanSpeedLimit = 2;
    FDialog.FBioOffsetEnable = true;
    FDialog.FAlwaysOnTop = false;
    FDialog.FLCDColor = 3;
    FDialog.FProgramVersion = "v1.4";
  }
  // Hides the dialog so a test that left it shown does not leave a window open.
  void TearDown() override { FDialog.hide(); }

  // Replaces the whole text as a user would: select all, then type.
  static void Retype(THexEdit* edit, const char* text) {
    // Selecting first makes the typed text replace the value instead of being added to it.
    edit->selectAll();
    QTest::keyClicks(edit, text);
  }

  TEthernetAdapterInfoList FAdapters;
  TfmOptions FDialog;
};

TEST_F(OptionsTest, ShowingFillsEveryControlFromTheFields) {
  FDialog.show();
  EXPECT_EQ(FDialog.lblUser->text(), "Ada Lovelace");
  EXPECT_EQ(FDialog.lblNAD->text(), "2051");
  EXPECT_EQ(FDialog.lblRoomIndex->text(), "7");
  EXPECT_EQ(FDialog.lblLightCount->text(), "3");
  EXPECT_EQ(FDialog.lblProgramVersion->text(), "v1.4");
  EXPECT_EQ(FDialog.cbEthAdapter->count(), FAdapters.Count());
  EXPECT_EQ(FDialog.cbEthAdapter->currentIndex(), 0);
  const TEthernetAdapterInfo* first = FAdapters.Items(0);
  EXPECT_EQ(FDialog.cbEthAdapter->currentText(),
            QString::fromStdString(first->Description + " (" + first->IPAddress + ")"));
  EXPECT_EQ(FDialog.cbEthAdapter->toolTip(), FDialog.cbEthAdapter->currentText());
  EXPECT_EQ(FDialog.hePresenceTime->text(), "15");
  EXPECT_EQ(FDialog.heMaxFanTime->text(), "30");
  EXPECT_EQ(FDialog.heFanSpeedLimit->text(), "2");
  EXPECT_TRUE(FDialog.cbBioOffsetEnable->isChecked());
  EXPECT_FALSE(FDialog.cbAlwaysOnTop->isChecked());
  EXPECT_EQ(FDialog.cbLCDColor->currentText(), "Olive");
}

TEST_F(OptionsTest, EveryShowingListsTheAdaptersAfresh) {
  FDialog.show();
  FDialog.hide();
  FDialog.FEthernetAdapterID = "{gone-adapter}";
  FDialog.show();
  EXPECT_EQ(FDialog.cbEthAdapter->count(), FAdapters.Count());
  // A second showing looks the id up again, so an id not in the list leaves no selection.
  EXPECT_EQ(FDialog.cbEthAdapter->currentIndex(), -1);
}

TEST_F(OptionsTest, TimesShowAsWholeMinutesBroughtIntoTheirRanges) {
  struct Case {
    int32_t presence, maxFan, speed;
    const char *presenceShown, *maxFanShown, *speedShown;
  };
  // From these cases: presence is at least 1 minute, max fan time lies between 1 and 30 minutes,
  // speed between 1 and 3, and seconds are cut to whole minutes; 119 s shows 1, 3600 s shows 30
  // and speed 5 shows 3.
  for (const Case& c : std::vector<Case>{{900, 1800, 2, "15", "30", "2"},
                                         {15, 119, 1, "1", "1", "1"},
                                         {0, 3600, 5, "1", "30", "3"},
                                         {-60, 61, 0, "1", "1", "1"}}) {
    FDialog.FPresenceTime = c.presence;
    FDialog.FMaxFanTime = c.maxFan;
    FDialog.FFanSpeedLimit = c.speed;
    // Each case is shown afresh after the hide at the end of the previous one.
    FDialog.show();
    EXPECT_EQ(FDialog.hePresenceTime->text(), c.presenceShown) << c.presence;
    EXPECT_EQ(FDialog.heMaxFanTime->text(), c.maxFanShown) << c.maxFan;
    EXPECT_EQ(FDialog.heFanSpeedLimit->text(), c.speedShown) << c.speed;
    FDialog.hide();
  }
}

TEST_F(OptionsTest, OKReadsTheControlsBackWithTimesInSeconds) {
  FDialog.show();
  Retype(FDialog.hePresenceTime, "20");
  Retype(FDialog.heMaxFanTime, "5");
  // The up arrow raises the speed limit from 2 to 3.
  FDialog.UpDown4->UpButton()->click();
  QTest::mouseClick(FDialog.cbAlwaysOnTop, Qt::LeftButton);
  QTest::mouseClick(FDialog.cbBioOffsetEnable, Qt::LeftButton);
  FDialog.cbLCDColor->setCurrentIndex(4);
  QTest::mouseClick(FDialog.btnOK, Qt::LeftButton);
  EXPECT_EQ(FDialog.result(), QDialog::Accepted);
  EXPECT_FALSE(FDialog.isVisible());
  // 20 minutes come back as 1200 s and 5 minutes as 300 s.
  EXPECT_EQ(FDialog.FPresenceTime, 1200);
  EXPECT_EQ(FDialog.FMaxFanTime, 300);
  EXPECT_EQ(FDialog.FFanSpeedLimit, 3);
  EXPECT_TRUE(FDialog.FAlwaysOnTop);
  EXPECT_FALSE(FDialog.FBioOffsetEnable);
  EXPECT_EQ(FDialog.FLCDColor, 4);
  EXPECT_EQ(FDialog.FEthernetAdapterID, QString::fromStdString(FAdapters.Items(0)->AdapterID));
}

TEST_F(OptionsTest, ConfirmingUnchangedGivesBackTheWholeMinutes) {
  FDialog.FPresenceTime = 930;
  FDialog.show();
  QTest::mouseClick(FDialog.btnOK, Qt::LeftButton);
  // 930 s showed as 15 minutes, so OK gives back 900 s and not the original value.
  EXPECT_EQ(FDialog.FPresenceTime, 900);
  EXPECT_EQ(FDialog.FMaxFanTime, 1800);
  EXPECT_EQ(FDialog.FFanSpeedLimit, 2);
  EXPECT_EQ(FDialog.FLCDColor, 3);
  EXPECT_TRUE(FDialog.FBioOffsetEnable);
}

TEST_F(OptionsTest, AnAdapterNoLongerPresentShowsNoSelectionAndReadsBackEmpty) {
  FDialog.FEthernetAdapterID = "{gone-adapter}";
  FDialog.show();
  EXPECT_EQ(FDialog.cbEthAdapter->currentIndex(), -1);
  EXPECT_TRUE(FDialog.cbEthAdapter->toolTip().isEmpty());
  QTest::mouseClick(FDialog.btnOK, Qt::LeftButton);
  // With no entry selected, OK stores an empty id.
  EXPECT_TRUE(FDialog.FEthernetAdapterID.isEmpty());
}

TEST_F(OptionsTest, ChoosingAnotherAdapterReadsBackItsIdentifierAndUpdatesTheHint) {
  FDialog.FEthernetAdapterID = "{gone-adapter}";
  FDialog.show();
  const int last = FAdapters.Count() - 1;
  FDialog.cbEthAdapter->setCurrentIndex(last);
  // The tooltip follows the selection as it changes.
  EXPECT_EQ(FDialog.cbEthAdapter->toolTip(), FDialog.cbEthAdapter->itemText(last));
  QTest::mouseClick(FDialog.btnOK, Qt::LeftButton);
  EXPECT_EQ(FDialog.FEthernetAdapterID, QString::fromStdString(FAdapters.Items(last)->AdapterID));
}

TEST_F(OptionsTest, CancelLeavesEveryFieldUnchanged) {
  FDialog.show();
  Retype(FDialog.hePresenceTime, "3");
  // The down arrow on the max fan time, changed only to be discarded.
  FDialog.UpDown3->DownButton()->click();
  QTest::mouseClick(FDialog.cbAlwaysOnTop, Qt::LeftButton);
  FDialog.cbLCDColor->setCurrentIndex(1);
  FDialog.cbEthAdapter->setCurrentIndex(-1);
  QTest::mouseClick(FDialog.btnCancel, Qt::LeftButton);
  EXPECT_EQ(FDialog.result(), QDialog::Rejected);
  EXPECT_EQ(FDialog.FPresenceTime, 900);
  EXPECT_EQ(FDialog.FMaxFanTime, 1800);
  EXPECT_FALSE(FDialog.FAlwaysOnTop);
  EXPECT_EQ(FDialog.FLCDColor, 3);
  // Cancel keeps even the adapter that was unselected in the combo.
  EXPECT_EQ(FDialog.FEthernetAdapterID, QString::fromStdString(FAdapters.Items(0)->AdapterID));
}

TEST_F(OptionsTest, RunsModallyAndReturnsAcceptedForOK) {
  // The timer fires inside exec's own event loop, after the dialog is running.
  QTimer::singleShot(0, &FDialog, [this] {
    Retype(FDialog.heFanSpeedLimit, "1");
    // Return in an edit triggers the default button, OK.
    QTest::keyClick(FDialog.heFanSpeedLimit, Qt::Key_Return);
  });
  EXPECT_EQ(FDialog.exec(), QDialog::Accepted);
  EXPECT_EQ(FDialog.FFanSpeedLimit, 1);
}

TEST_F(OptionsTest, EscapeCancels) {
  QTimer::singleShot(0, &FDialog, [this] {
    Retype(FDialog.heFanSpeedLimit, "1");
    QTest::keyClick(&FDialog, Qt::Key_Escape);
  });
  EXPECT_EQ(FDialog.exec(), QDialog::Rejected);
  // The typed 1 is dropped and the field keeps 2.
  EXPECT_EQ(FDialog.FFanSpeedLimit, 2);
}

TEST_F(OptionsTest, IsAFixedSizeDialogCalledOptions) {
  EXPECT_EQ(FDialog.windowTitle(), "Options");
  EXPECT_EQ(FDialog.size(), QSize(434, 364));
  // Equal minimum and maximum sizes make the dialog impossible to resize.
  EXPECT_EQ(FDialog.minimumSize(), FDialog.maximumSize());
  EXPECT_EQ(FDialog.gbSystem->title(), "System settings");
  EXPECT_EQ(FDialog.gbUser->title(), "User settings");
  EXPECT_EQ(FDialog.btnOK->text(), "&OK");
  EXPECT_TRUE(FDialog.btnOK->isDefault());
  EXPECT_EQ(FDialog.btnCancel->text(), "&Cancel");
  EXPECT_EQ(FDialog.cbBioOffsetEnable->text(), "&Bio offset enable");
  EXPECT_EQ(FDialog.cbAlwaysOnTop->text(), "&Always on top");
  QStringList colours;
  for (int i = 0; i < FDialog.cbLCDColor->count(); ++i)
    colours << FDialog.cbLCDColor->itemText(i);
  EXPECT_EQ(colours, QStringList({"Blue (default)", "Black", "Green", "Olive", "Wood"}));
}

TEST_F(OptionsTest, EveryEditableControlHasItsAcceleratedLabel) {
  const std::vector<std::pair<QString, QWidget*>> expected = {
      {"&Ethernet adapter:", FDialog.cbEthAdapter},     {"&Presence time (min):", FDialog.hePresenceTime},
      {"&Max. fan time (min):", FDialog.heMaxFanTime}, {"&Fan speed limit:", FDialog.heFanSpeedLimit},
      {"LCD color:", FDialog.cbLCDColor},
  };
  const QList<QLabel*> labels = FDialog.findChildren<QLabel*>();
  for (const auto& [caption, control] : expected) {
    const auto found = std::find_if(labels.begin(), labels.end(),
                                    [&](QLabel* l) { return l->text() == caption; });
    // Stops this test when no label has the caption, since found cannot be dereferenced then.
    ASSERT_NE(found, labels.end()) << caption.toStdString();
    // The buddy is the control the label's accelerator moves focus to.
    EXPECT_EQ((*found)->buddy(), control) << caption.toStdString();
  }
  // These read-only captions need only exist; no buddy is checked for them.
  for (const char* caption : {"User name:", "Vexel NAD:", "Room index:", "Light count:", "Program version:"})
    EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [&](QLabel* l) { return l->text() == caption; }))
        << caption;
}

TEST_F(OptionsTest, TabOrderFollowsTheLayout) {
  const std::vector<QWidget*> expected = {FDialog.cbEthAdapter,  FDialog.hePresenceTime,    FDialog.heMaxFanTime,
                                          FDialog.heFanSpeedLimit, FDialog.cbBioOffsetEnable, FDialog.cbAlwaysOnTop,
                                          FDialog.cbLCDColor,      FDialog.btnOK,             FDialog.btnCancel};
  std::vector<QWidget*> order;
  QWidget* w = FDialog.cbEthAdapter;
  // Walks the focus chain from the adapter combo and keeps only widgets that take Tab focus.
  do {
    if (w->focusPolicy() & Qt::TabFocus)
      order.push_back(w);
    w = w->nextInFocusChain();
  } while (w != FDialog.cbEthAdapter && order.size() < 20);
  EXPECT_EQ(order, expected);
}

TEST_F(OptionsTest, EveryControlFitsInsideTheClientArea) {
  FDialog.show();
  // Waits until the window is on screen, so the geometry checked is the final one.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&FDialog));
  const QRect client = FDialog.rect();
  for (QWidget* child : FDialog.findChildren<QWidget*>()) {
    if (!child->isVisible())
      continue;
    // Each child's rectangle is mapped into dialog coordinates before it is compared with the
    // dialog's rectangle.
    const QRect area(child->mapTo(&FDialog, QPoint(0, 0)), child->size());
    EXPECT_TRUE(client.contains(area)) << child->metaObject()->className() << " "
                                       << child->objectName().toStdString();
    // Captions must not be cut short at the default font.
    if (qobject_cast<QLabel*>(child) || qobject_cast<QCheckBox*>(child) || qobject_cast<QPushButton*>(child)) {
      // A width below the minimum size hint would cut the caption short.
      EXPECT_GE(child->width(), child->minimumSizeHint().width()) << child->metaObject()->className();
    }
  }
}

} // namespace
