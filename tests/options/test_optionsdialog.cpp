#include "optionsdialog.h"

#include "hexedit.h"
#include "updown.h"
#include "ethernet.h"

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
    m_adapters.refresh();
    ASSERT_GT(m_adapters.count(), 0) << "the machine lists no network interface";
    m_dialog.m_ethernetAdapterId = QString::fromStdString(m_adapters.items(0)->m_adapterId);
    m_dialog.m_userName = "Ada Lovelace";
    m_dialog.m_vexelNad = 2051;
    m_dialog.m_roomIndex = 7;
    m_dialog.m_lightCount = 3;
    m_dialog.m_presenceTime = 900;
    m_dialog.m_maxFanTime = 1800;
    m_dialog.m_fanSpeedLimit = 2;
    m_dialog.m_bioOffsetEnable = true;
    m_dialog.m_alwaysOnTop = false;
    m_dialog.m_lcdColor = 3;
    m_dialog.m_programVersion = "v1.4";
  }
  void TearDown() override { m_dialog.hide(); }

  // Replaces the whole text as a user would: select all, then type.
  static void retype(HexEdit* edit, const char* text) {
    edit->selectAll();
    QTest::keyClicks(edit, text);
  }

  EthernetAdapterList m_adapters;
  OptionsDialog m_dialog;
};

TEST_F(OptionsTest, ShowingFillsEveryControlFromTheFields) {
  m_dialog.show();
  EXPECT_EQ(m_dialog.m_userLabel->text(), "Ada Lovelace");
  EXPECT_EQ(m_dialog.m_nadLabel->text(), "2051");
  EXPECT_EQ(m_dialog.m_roomIndexLabel->text(), "7");
  EXPECT_EQ(m_dialog.m_lightCountLabel->text(), "3");
  EXPECT_EQ(m_dialog.m_programVersionLabel->text(), "v1.4");
  EXPECT_EQ(m_dialog.m_adapterCombo->count(), m_adapters.count());
  EXPECT_EQ(m_dialog.m_adapterCombo->currentIndex(), 0);
  const EthernetAdapterInfo* first = m_adapters.items(0);
  EXPECT_EQ(m_dialog.m_adapterCombo->currentText(),
            QString::fromStdString(first->m_description + " (" + first->m_ipAddress + ")"));
  EXPECT_EQ(m_dialog.m_adapterCombo->toolTip(), m_dialog.m_adapterCombo->currentText());
  EXPECT_EQ(m_dialog.m_presenceTimeEdit->text(), "15");
  EXPECT_EQ(m_dialog.m_maxFanTimeEdit->text(), "30");
  EXPECT_EQ(m_dialog.m_fanSpeedLimitEdit->text(), "2");
  EXPECT_TRUE(m_dialog.m_bioOffsetCheck->isChecked());
  EXPECT_FALSE(m_dialog.m_alwaysOnTopCheck->isChecked());
  EXPECT_EQ(m_dialog.m_lcdColorCombo->currentText(), "Olive");
}

TEST_F(OptionsTest, EveryShowingListsTheAdaptersAfresh) {
  m_dialog.show();
  m_dialog.hide();
  m_dialog.m_ethernetAdapterId = "{gone-adapter}";
  m_dialog.show();
  EXPECT_EQ(m_dialog.m_adapterCombo->count(), m_adapters.count());
  EXPECT_EQ(m_dialog.m_adapterCombo->currentIndex(), -1);
}

// Counts the show events the window system sends on its own (restoring a minimised window).
class SpontaneousShows : public QObject {
public:
  int count = 0;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Show && event->spontaneous()) ++count;
    return false;
  }
};

TEST_F(OptionsTest, EditsSurviveMinimisingAndANewShowingStartsAfresh) {
  m_dialog.show();
  retype(m_dialog.m_presenceTimeEdit, "20");
  QTest::mouseClick(m_dialog.m_alwaysOnTopCheck, Qt::LeftButton);
  m_dialog.m_lcdColorCombo->setCurrentIndex(1);

  SpontaneousShows shows;
  m_dialog.installEventFilter(&shows);
  m_dialog.setWindowState(Qt::WindowMinimized);
  QCoreApplication::processEvents();
  m_dialog.setWindowState(Qt::WindowNoState);
  QCoreApplication::processEvents();
  m_dialog.removeEventFilter(&shows);
  ASSERT_GT(shows.count, 0) << "restoring sent no show event";
  EXPECT_EQ(m_dialog.m_presenceTimeEdit->text(), "20");
  EXPECT_TRUE(m_dialog.m_alwaysOnTopCheck->isChecked());
  EXPECT_EQ(m_dialog.m_lcdColorCombo->currentIndex(), 1);

  m_dialog.hide();
  m_dialog.show();
  EXPECT_EQ(m_dialog.m_presenceTimeEdit->text(), "15");
  EXPECT_FALSE(m_dialog.m_alwaysOnTopCheck->isChecked());
  EXPECT_EQ(m_dialog.m_lcdColorCombo->currentIndex(), 3);
}

TEST_F(OptionsTest, TimesShowAsWholeMinutesBroughtIntoTheirRanges) {
  struct Case {
    int32_t presence, maxFan, speed;
    const char *presenceShown, *maxFanShown, *speedShown;
  };
  for (const Case& c : std::vector<Case>{{900, 1800, 2, "15", "30", "2"},
                                         {15, 119, 1, "1", "1", "1"},
                                         {0, 3600, 5, "1", "30", "3"},
                                         {-60, 61, 0, "1", "1", "1"}}) {
    m_dialog.m_presenceTime = c.presence;
    m_dialog.m_maxFanTime = c.maxFan;
    m_dialog.m_fanSpeedLimit = c.speed;
    m_dialog.show();
    EXPECT_EQ(m_dialog.m_presenceTimeEdit->text(), c.presenceShown) << c.presence;
    EXPECT_EQ(m_dialog.m_maxFanTimeEdit->text(), c.maxFanShown) << c.maxFan;
    EXPECT_EQ(m_dialog.m_fanSpeedLimitEdit->text(), c.speedShown) << c.speed;
    m_dialog.hide();
  }
}

TEST_F(OptionsTest, OKReadsTheControlsBackWithTimesInSeconds) {
  m_dialog.show();
  retype(m_dialog.m_presenceTimeEdit, "20");
  retype(m_dialog.m_maxFanTimeEdit, "5");
  m_dialog.m_fanSpeedLimitUpDown->upButton()->click();
  QTest::mouseClick(m_dialog.m_alwaysOnTopCheck, Qt::LeftButton);
  QTest::mouseClick(m_dialog.m_bioOffsetCheck, Qt::LeftButton);
  m_dialog.m_lcdColorCombo->setCurrentIndex(4);
  QTest::mouseClick(m_dialog.m_okButton, Qt::LeftButton);
  EXPECT_EQ(m_dialog.result(), QDialog::Accepted);
  EXPECT_FALSE(m_dialog.isVisible());
  EXPECT_EQ(m_dialog.m_presenceTime, 1200);
  EXPECT_EQ(m_dialog.m_maxFanTime, 300);
  EXPECT_EQ(m_dialog.m_fanSpeedLimit, 3);
  EXPECT_TRUE(m_dialog.m_alwaysOnTop);
  EXPECT_FALSE(m_dialog.m_bioOffsetEnable);
  EXPECT_EQ(m_dialog.m_lcdColor, 4);
  EXPECT_EQ(m_dialog.m_ethernetAdapterId, QString::fromStdString(m_adapters.items(0)->m_adapterId));
}

TEST_F(OptionsTest, ConfirmingUnchangedGivesBackTheWholeMinutes) {
  m_dialog.m_presenceTime = 930;
  m_dialog.show();
  QTest::mouseClick(m_dialog.m_okButton, Qt::LeftButton);
  EXPECT_EQ(m_dialog.m_presenceTime, 900);
  EXPECT_EQ(m_dialog.m_maxFanTime, 1800);
  EXPECT_EQ(m_dialog.m_fanSpeedLimit, 2);
  EXPECT_EQ(m_dialog.m_lcdColor, 3);
  EXPECT_TRUE(m_dialog.m_bioOffsetEnable);
}

TEST_F(OptionsTest, AnAdapterNoLongerPresentShowsNoSelectionAndReadsBackEmpty) {
  m_dialog.m_ethernetAdapterId = "{gone-adapter}";
  m_dialog.show();
  EXPECT_EQ(m_dialog.m_adapterCombo->currentIndex(), -1);
  EXPECT_TRUE(m_dialog.m_adapterCombo->toolTip().isEmpty());
  QTest::mouseClick(m_dialog.m_okButton, Qt::LeftButton);
  EXPECT_TRUE(m_dialog.m_ethernetAdapterId.isEmpty());
}

TEST_F(OptionsTest, ChoosingAnotherAdapterReadsBackItsIdentifierAndUpdatesTheHint) {
  m_dialog.m_ethernetAdapterId = "{gone-adapter}";
  m_dialog.show();
  const int last = m_adapters.count() - 1;
  m_dialog.m_adapterCombo->setCurrentIndex(last);
  EXPECT_EQ(m_dialog.m_adapterCombo->toolTip(), m_dialog.m_adapterCombo->itemText(last));
  QTest::mouseClick(m_dialog.m_okButton, Qt::LeftButton);
  EXPECT_EQ(m_dialog.m_ethernetAdapterId, QString::fromStdString(m_adapters.items(last)->m_adapterId));
}

TEST_F(OptionsTest, CancelLeavesEveryFieldUnchanged) {
  m_dialog.show();
  retype(m_dialog.m_presenceTimeEdit, "3");
  m_dialog.m_maxFanTimeUpDown->downButton()->click();
  QTest::mouseClick(m_dialog.m_alwaysOnTopCheck, Qt::LeftButton);
  m_dialog.m_lcdColorCombo->setCurrentIndex(1);
  m_dialog.m_adapterCombo->setCurrentIndex(-1);
  QTest::mouseClick(m_dialog.m_cancelButton, Qt::LeftButton);
  EXPECT_EQ(m_dialog.result(), QDialog::Rejected);
  EXPECT_EQ(m_dialog.m_presenceTime, 900);
  EXPECT_EQ(m_dialog.m_maxFanTime, 1800);
  EXPECT_FALSE(m_dialog.m_alwaysOnTop);
  EXPECT_EQ(m_dialog.m_lcdColor, 3);
  EXPECT_EQ(m_dialog.m_ethernetAdapterId, QString::fromStdString(m_adapters.items(0)->m_adapterId));
}

TEST_F(OptionsTest, RunsModallyAndReturnsAcceptedForOK) {
  QTimer::singleShot(0, &m_dialog, [this] {
    retype(m_dialog.m_fanSpeedLimitEdit, "1");
    QTest::keyClick(m_dialog.m_fanSpeedLimitEdit, Qt::Key_Return);
  });
  EXPECT_EQ(m_dialog.exec(), QDialog::Accepted);
  EXPECT_EQ(m_dialog.m_fanSpeedLimit, 1);
}

TEST_F(OptionsTest, EscapeCancels) {
  QTimer::singleShot(0, &m_dialog, [this] {
    retype(m_dialog.m_fanSpeedLimitEdit, "1");
    QTest::keyClick(&m_dialog, Qt::Key_Escape);
  });
  EXPECT_EQ(m_dialog.exec(), QDialog::Rejected);
  EXPECT_EQ(m_dialog.m_fanSpeedLimit, 2);
}

TEST_F(OptionsTest, IsAFixedSizeDialogCalledOptions) {
  EXPECT_EQ(m_dialog.windowTitle(), "Options");
  EXPECT_EQ(m_dialog.size(), QSize(434, 364));
  EXPECT_EQ(m_dialog.minimumSize(), m_dialog.maximumSize());
  EXPECT_EQ(m_dialog.m_systemGroup->title(), "System settings");
  EXPECT_EQ(m_dialog.m_userGroup->title(), "User settings");
  EXPECT_EQ(m_dialog.m_okButton->text(), "&OK");
  EXPECT_TRUE(m_dialog.m_okButton->isDefault());
  EXPECT_EQ(m_dialog.m_cancelButton->text(), "&Cancel");
  EXPECT_EQ(m_dialog.m_bioOffsetCheck->text(), "&Bio offset enable");
  EXPECT_EQ(m_dialog.m_alwaysOnTopCheck->text(), "&Always on top");
  QStringList colours;
  for (int i = 0; i < m_dialog.m_lcdColorCombo->count(); ++i)
    colours << m_dialog.m_lcdColorCombo->itemText(i);
  EXPECT_EQ(colours, QStringList({"Blue (default)", "Black", "Green", "Olive", "Wood"}));
}

TEST_F(OptionsTest, EveryEditableControlHasItsAcceleratedLabel) {
  const std::vector<std::pair<QString, QWidget*>> expected = {
      {"&Ethernet adapter:", m_dialog.m_adapterCombo},     {"&Presence time (min):", m_dialog.m_presenceTimeEdit},
      {"&Max. fan time (min):", m_dialog.m_maxFanTimeEdit}, {"&Fan speed limit:", m_dialog.m_fanSpeedLimitEdit},
      {"LCD color:", m_dialog.m_lcdColorCombo},
  };
  const QList<QLabel*> labels = m_dialog.findChildren<QLabel*>();
  for (const auto& [caption, control] : expected) {
    const auto found = std::find_if(labels.begin(), labels.end(),
                                    [&](QLabel* l) { return l->text() == caption; });
    ASSERT_NE(found, labels.end()) << caption.toStdString();
    EXPECT_EQ((*found)->buddy(), control) << caption.toStdString();
  }
  for (const char* caption : {"User name:", "Vexel NAD:", "Room index:", "Light count:", "Program version:"})
    EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [&](QLabel* l) { return l->text() == caption; }))
        << caption;
}

TEST_F(OptionsTest, TabOrderFollowsTheLayout) {
  const std::vector<QWidget*> expected = {m_dialog.m_adapterCombo,  m_dialog.m_presenceTimeEdit,    m_dialog.m_maxFanTimeEdit,
                                          m_dialog.m_fanSpeedLimitEdit, m_dialog.m_bioOffsetCheck, m_dialog.m_alwaysOnTopCheck,
                                          m_dialog.m_lcdColorCombo,      m_dialog.m_okButton,             m_dialog.m_cancelButton};
  std::vector<QWidget*> order;
  QWidget* w = m_dialog.m_adapterCombo;
  do {
    if (w->focusPolicy() & Qt::TabFocus)
      order.push_back(w);
    w = w->nextInFocusChain();
  } while (w != m_dialog.m_adapterCombo && order.size() < 20);
  EXPECT_EQ(order, expected);
}

TEST_F(OptionsTest, EveryControlFitsInsideTheClientArea) {
  m_dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_dialog));
  const QRect client = m_dialog.rect();
  for (QWidget* child : m_dialog.findChildren<QWidget*>()) {
    if (!child->isVisible())
      continue;
    const QRect area(child->mapTo(&m_dialog, QPoint(0, 0)), child->size());
    EXPECT_TRUE(client.contains(area)) << child->metaObject()->className() << " "
                                       << child->objectName().toStdString();
    // Captions must not be cut short at the default font.
    if (qobject_cast<QLabel*>(child) || qobject_cast<QCheckBox*>(child) || qobject_cast<QPushButton*>(child)) {
      EXPECT_GE(child->width(), child->minimumSizeHint().width()) << child->metaObject()->className();
    }
  }
}

} // namespace
