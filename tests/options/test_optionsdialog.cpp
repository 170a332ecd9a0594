/*
 * Checks the options dialog through setOptions and options(), reaching each control by object name
 * instead of through public members. SetUp fills a GadgetOptions value, hands it over with a
 * program version and looks up every control, failing if a name is not found. A show that is not
 * spontaneous refills the controls from the last options given, while a spontaneous show, as after
 * restoring from minimised, keeps the user's edits. OK writes the controls back into options()
 * with times in seconds; Cancel and Escape leave options() unchanged. Layout tests check captions,
 * buddies, accessible names, tab order and that every control is whole at several fonts.
 */
#include "app/optionsdialog.h"

#include "controls/hexedit.h"
#include "controls/updown.h"
#include "link/ethernet.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontInfo>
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
    // Read once here for the checks; the dialog lists adapters by itself when it is shown.
    m_adapters.refresh();
    ASSERT_GT(m_adapters.count(), 0) << "the machine lists no network interface";
    // The first adapter's id makes the combo select entry 0 on showing.
    m_options.ethernetAdapterId = QString::fromStdString(m_adapters.items(0)->adapterId);
    m_options.userName = "Ada Lovelace";
    m_options.vexelNad = 2051;
    m_options.roomIndex = 7;
    m_options.lightCount = 3;
    // Seconds: 900 shows as 15 minutes and 1800 as 30.
    m_options.presenceTime = 900;
    m_options.maxFanTime = 1800;
    m_options.fanSpeedLimit = 2;
    m_options.bioOffsetEnable = true;
    m_options.alwaysOnTop = false;
    m_options.lcdColor = 3;
    giveOptions();
    find(m_systemGroup, "systemGroup");
    find(m_userLabel, "userLabel");
    find(m_nadLabel, "nadLabel");
    find(m_roomIndexLabel, "roomIndexLabel");
    find(m_lightCountLabel, "lightCountLabel");
    find(m_programVersionLabel, "programVersionLabel");
    find(m_userGroup, "userGroup");
    find(m_adapterCombo, "adapterCombo");
    find(m_presenceTimeEdit, "presenceTimeEdit");
    find(m_maxFanTimeEdit, "maxFanTimeEdit");
    find(m_maxFanTimeUpDown, "maxFanTimeUpDown");
    find(m_fanSpeedLimitEdit, "fanSpeedLimitEdit");
    find(m_fanSpeedLimitUpDown, "fanSpeedLimitUpDown");
    find(m_bioOffsetCheck, "bioOffsetCheck");
    find(m_alwaysOnTopCheck, "alwaysOnTopCheck");
    find(m_lcdColorCombo, "lcdColorCombo");
    find(m_okButton, "okButton");
    find(m_cancelButton, "cancelButton");
  }
  // Hides the dialog so no window stays open after a test.
  void TearDown() override { m_dialog.hide(); }

  // Replaces the whole text as a user would: select all, then type.
  static void retype(HexEdit* edit, const char* text) {
    // Selecting first makes the typed text replace the value instead of being added to it.
    edit->selectAll();
    QTest::keyClicks(edit, text);
  }

  // Tests that change m_options call this again, since the dialog holds the values it was given
  // and does not read m_options.
  void giveOptions() { m_dialog.setOptions(m_options, "v1.4"); }

  template <typename T>
  void find(T*& control, const char* name) {
    // Looked up by object name; renaming a control in the dialog breaks this lookup.
    control = m_dialog.findChild<T*>(name);
    // A failed ASSERT here returns only from find; SetUp goes on looking up the other names, and
    // the failure is still recorded.
    ASSERT_NE(control, nullptr) << name;
  }

  EthernetAdapterList m_adapters;
  GadgetOptions m_options;
  OptionsDialog m_dialog;
  QGroupBox* m_systemGroup = nullptr;
  QLabel* m_userLabel = nullptr;
  QLabel* m_nadLabel = nullptr;
  QLabel* m_roomIndexLabel = nullptr;
  QLabel* m_lightCountLabel = nullptr;
  QLabel* m_programVersionLabel = nullptr;
  QGroupBox* m_userGroup = nullptr;
  QComboBox* m_adapterCombo = nullptr;
  HexEdit* m_presenceTimeEdit = nullptr;
  HexEdit* m_maxFanTimeEdit = nullptr;
  UpDown* m_maxFanTimeUpDown = nullptr;
  HexEdit* m_fanSpeedLimitEdit = nullptr;
  UpDown* m_fanSpeedLimitUpDown = nullptr;
  QCheckBox* m_bioOffsetCheck = nullptr;
  QCheckBox* m_alwaysOnTopCheck = nullptr;
  QComboBox* m_lcdColorCombo = nullptr;
  QPushButton* m_okButton = nullptr;
  QPushButton* m_cancelButton = nullptr;
};

TEST_F(OptionsTest, ShowingFillsEveryControlFromTheFields) {
  m_dialog.show();
  EXPECT_EQ(m_userLabel->text(), "Ada Lovelace");
  EXPECT_EQ(m_nadLabel->text(), "2051");
  EXPECT_EQ(m_roomIndexLabel->text(), "7");
  EXPECT_EQ(m_lightCountLabel->text(), "3");
  EXPECT_EQ(m_programVersionLabel->text(), "v1.4");
  EXPECT_EQ(m_adapterCombo->count(), m_adapters.count());
  EXPECT_EQ(m_adapterCombo->currentIndex(), 0);
  const EthernetAdapterInfo* first = m_adapters.items(0);
  EXPECT_EQ(m_adapterCombo->currentText(), QString::fromStdString(first->description + " (" + first->ipAddress + ")"));
  EXPECT_EQ(m_adapterCombo->toolTip(), m_adapterCombo->currentText());
  EXPECT_EQ(m_presenceTimeEdit->text(), "15");
  EXPECT_EQ(m_maxFanTimeEdit->text(), "30");
  EXPECT_EQ(m_fanSpeedLimitEdit->text(), "2");
  EXPECT_TRUE(m_bioOffsetCheck->isChecked());
  EXPECT_FALSE(m_alwaysOnTopCheck->isChecked());
  EXPECT_EQ(m_lcdColorCombo->currentText(), "Olive");
}

TEST_F(OptionsTest, EveryShowingListsTheAdaptersAfresh) {
  m_dialog.show();
  m_dialog.hide();
  m_options.ethernetAdapterId = "{gone-adapter}";
  giveOptions();
  m_dialog.show();
  EXPECT_EQ(m_adapterCombo->count(), m_adapters.count());
  // The second showing looks the new id up, so an id not in the list leaves no selection.
  EXPECT_EQ(m_adapterCombo->currentIndex(), -1);
}

// Counts the show events the window system sends on its own (restoring a minimised window).
class SpontaneousShows : public QObject {
 public:
  int count = 0;
  bool eventFilter(QObject*, QEvent* event) override {
    // Only spontaneous Show events count; show() called by code sends non-spontaneous ones.
    if (event->type() == QEvent::Show && event->spontaneous()) ++count;
    // Returning false lets every event reach the dialog unchanged.
    return false;
  }
};

TEST_F(OptionsTest, EditsSurviveMinimisingAndANewShowingStartsAfresh) {
  m_dialog.show();
  retype(m_presenceTimeEdit, "20");
  QTest::mouseClick(m_alwaysOnTopCheck, Qt::LeftButton);
  m_lcdColorCombo->setCurrentIndex(1);

  // A real window system answers a state change when it gets to it: each step waits for it.
  SpontaneousShows shows;
  m_dialog.installEventFilter(&shows);
  m_dialog.setWindowState(Qt::WindowMinimized);
  // Each state change is waited for, since the window system applies it when it gets to it.
  EXPECT_TRUE(QTest::qWaitFor([&] { return m_dialog.isMinimized(); }, 5000));
  m_dialog.setWindowState(Qt::WindowNoState);
  EXPECT_TRUE(QTest::qWaitFor([&] { return shows.count > 0 && !m_dialog.isMinimized(); }, 5000));
  // A short pause so a late show event is handled before the edits are checked.
  QTest::qWait(50);
  m_dialog.removeEventFilter(&shows);
  ASSERT_GT(shows.count, 0) << "restoring sent no show event";
  // The edits made before minimising are still there after the spontaneous show.
  EXPECT_EQ(m_presenceTimeEdit->text(), "20");
  EXPECT_TRUE(m_alwaysOnTopCheck->isChecked());
  EXPECT_EQ(m_lcdColorCombo->currentIndex(), 1);

  m_dialog.hide();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !m_dialog.isVisible(); }, 5000));
  // A show after hide is not spontaneous and fills the controls again from the options: 15
  // minutes, box unchecked, colour 3.
  m_dialog.show();
  EXPECT_EQ(m_presenceTimeEdit->text(), "15");
  EXPECT_FALSE(m_alwaysOnTopCheck->isChecked());
  EXPECT_EQ(m_lcdColorCombo->currentIndex(), 3);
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
    m_options.presenceTime = c.presence;
    m_options.maxFanTime = c.maxFan;
    m_options.fanSpeedLimit = c.speed;
    // Handed over again so the dialog sees this case's values.
    giveOptions();
    m_dialog.show();
    EXPECT_EQ(m_presenceTimeEdit->text(), c.presenceShown) << c.presence;
    EXPECT_EQ(m_maxFanTimeEdit->text(), c.maxFanShown) << c.maxFan;
    EXPECT_EQ(m_fanSpeedLimitEdit->text(), c.speedShown) << c.speed;
    m_dialog.hide();
  }
}

TEST_F(OptionsTest, OKReadsTheControlsBackWithTimesInSeconds) {
  m_dialog.show();
  retype(m_presenceTimeEdit, "20");
  retype(m_maxFanTimeEdit, "5");
  // The up arrow raises the speed limit from 2 to 3.
  m_fanSpeedLimitUpDown->upButton()->click();
  QTest::mouseClick(m_alwaysOnTopCheck, Qt::LeftButton);
  QTest::mouseClick(m_bioOffsetCheck, Qt::LeftButton);
  m_lcdColorCombo->setCurrentIndex(4);
  QTest::mouseClick(m_okButton, Qt::LeftButton);
  EXPECT_EQ(m_dialog.result(), QDialog::Accepted);
  EXPECT_FALSE(m_dialog.isVisible());
  // 20 minutes come back as 1200 s and 5 minutes as 300 s.
  EXPECT_EQ(m_dialog.options().presenceTime, 1200);
  EXPECT_EQ(m_dialog.options().maxFanTime, 300);
  EXPECT_EQ(m_dialog.options().fanSpeedLimit, 3);
  EXPECT_TRUE(m_dialog.options().alwaysOnTop);
  EXPECT_FALSE(m_dialog.options().bioOffsetEnable);
  EXPECT_EQ(m_dialog.options().lcdColor, 4);
  EXPECT_EQ(m_dialog.options().ethernetAdapterId, QString::fromStdString(m_adapters.items(0)->adapterId));
}

TEST_F(OptionsTest, ConfirmingUnchangedGivesBackTheWholeMinutes) {
  m_options.presenceTime = 930;
  giveOptions();
  m_dialog.show();
  QTest::mouseClick(m_okButton, Qt::LeftButton);
  // 930 s showed as 15 minutes, so OK gives back 900 s and not the original value.
  EXPECT_EQ(m_dialog.options().presenceTime, 900);
  EXPECT_EQ(m_dialog.options().maxFanTime, 1800);
  EXPECT_EQ(m_dialog.options().fanSpeedLimit, 2);
  EXPECT_EQ(m_dialog.options().lcdColor, 3);
  EXPECT_TRUE(m_dialog.options().bioOffsetEnable);
}

TEST_F(OptionsTest, AnAdapterNoLongerPresentShowsNoSelectionAndReadsBackEmpty) {
  m_options.ethernetAdapterId = "{gone-adapter}";
  giveOptions();
  m_dialog.show();
  EXPECT_EQ(m_adapterCombo->currentIndex(), -1);
  EXPECT_TRUE(m_adapterCombo->toolTip().isEmpty());
  QTest::mouseClick(m_okButton, Qt::LeftButton);
  // With no entry selected, OK gives an empty id.
  EXPECT_TRUE(m_dialog.options().ethernetAdapterId.isEmpty());
}

TEST_F(OptionsTest, ChoosingAnotherAdapterReadsBackItsIdentifierAndUpdatesTheHint) {
  m_options.ethernetAdapterId = "{gone-adapter}";
  giveOptions();
  m_dialog.show();
  const int last = m_adapters.count() - 1;
  m_adapterCombo->setCurrentIndex(last);
  // The tooltip follows the selection as it changes.
  EXPECT_EQ(m_adapterCombo->toolTip(), m_adapterCombo->itemText(last));
  QTest::mouseClick(m_okButton, Qt::LeftButton);
  EXPECT_EQ(m_dialog.options().ethernetAdapterId, QString::fromStdString(m_adapters.items(last)->adapterId));
}

TEST_F(OptionsTest, CancelLeavesEveryFieldUnchanged) {
  m_dialog.show();
  retype(m_presenceTimeEdit, "3");
  m_maxFanTimeUpDown->downButton()->click();
  QTest::mouseClick(m_alwaysOnTopCheck, Qt::LeftButton);
  m_lcdColorCombo->setCurrentIndex(1);
  m_adapterCombo->setCurrentIndex(-1);
  QTest::mouseClick(m_cancelButton, Qt::LeftButton);
  EXPECT_EQ(m_dialog.result(), QDialog::Rejected);
  EXPECT_EQ(m_dialog.options().presenceTime, 900);
  EXPECT_EQ(m_dialog.options().maxFanTime, 1800);
  EXPECT_FALSE(m_dialog.options().alwaysOnTop);
  EXPECT_EQ(m_dialog.options().lcdColor, 3);
  // Cancel keeps even the adapter that was unselected in the combo.
  EXPECT_EQ(m_dialog.options().ethernetAdapterId, QString::fromStdString(m_adapters.items(0)->adapterId));
}

TEST_F(OptionsTest, RunsModallyAndReturnsAcceptedForOK) {
  // The timer fires inside exec's own event loop, after the dialog is running.
  QTimer::singleShot(0, &m_dialog, [this] {
    retype(m_fanSpeedLimitEdit, "1");
    // Return in an edit triggers the default button, OK.
    QTest::keyClick(m_fanSpeedLimitEdit, Qt::Key_Return);
  });
  EXPECT_EQ(m_dialog.exec(), QDialog::Accepted);
  EXPECT_EQ(m_dialog.options().fanSpeedLimit, 1);
}

TEST_F(OptionsTest, EscapeCancels) {
  QTimer::singleShot(0, &m_dialog, [this] {
    retype(m_fanSpeedLimitEdit, "1");
    QTest::keyClick(&m_dialog, Qt::Key_Escape);
  });
  EXPECT_EQ(m_dialog.exec(), QDialog::Rejected);
  // The typed 1 is dropped and options() keeps 2.
  EXPECT_EQ(m_dialog.options().fanSpeedLimit, 2);
}

TEST_F(OptionsTest, IsAFixedSizeDialogCalledOptions) {
  EXPECT_EQ(m_dialog.windowTitle(), "Options");
  EXPECT_EQ(m_dialog.size(), QSize(434, 364));
  // Equal minimum and maximum sizes make the dialog impossible to resize.
  EXPECT_EQ(m_dialog.minimumSize(), m_dialog.maximumSize());
  EXPECT_EQ(m_systemGroup->title(), "System settings");
  EXPECT_EQ(m_userGroup->title(), "User settings");
  EXPECT_EQ(m_okButton->text(), "&OK");
  EXPECT_TRUE(m_okButton->isDefault());
  EXPECT_EQ(m_cancelButton->text(), "&Cancel");
  EXPECT_EQ(m_bioOffsetCheck->text(), "&Bio offset enable");
  EXPECT_EQ(m_alwaysOnTopCheck->text(), "&Always on top");
  QStringList colours;
  for (int i = 0; i < m_lcdColorCombo->count(); ++i) colours << m_lcdColorCombo->itemText(i);
  EXPECT_EQ(colours, QStringList({"Blue (default)", "Black", "Green", "Olive", "Wood"}));
}

TEST_F(OptionsTest, EveryEditableControlHasItsAcceleratedLabel) {
  const std::vector<std::pair<QString, QWidget*>> expected = {
      {"&Ethernet adapter:", m_adapterCombo},
      {"&Presence time (min):", m_presenceTimeEdit},
      {"&Max. fan time (min):", m_maxFanTimeEdit},
      {"&Fan speed limit:", m_fanSpeedLimitEdit},
      {"LCD color:", m_lcdColorCombo},
  };
  const QList<QLabel*> labels = m_dialog.findChildren<QLabel*>();
  for (const auto& [caption, control] : expected) {
    const auto found =
        std::find_if(labels.begin(), labels.end(), [&caption = caption](QLabel* l) { return l->text() == caption; });
    // Stops this test when no label has the caption, since found cannot be dereferenced then.
    ASSERT_NE(found, labels.end()) << caption.toStdString();
    // The buddy is the control the label's accelerator moves focus to.
    EXPECT_EQ((*found)->buddy(), control) << caption.toStdString();
  }
  // These read-only captions need only exist; no buddy is checked for them.
  for (const char* caption : {"User name:", "Vexel NAD:", "Room index:", "Light count:", "Program version:"})
    EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [&](QLabel* l) { return l->text() == caption; })) << caption;
}

// The name a screen reader says for a control: on Linux a combo box gives its current
// text as its name and is named by the label it is related to.
QString spokenName(QWidget* control) {
  // The accessible interface is used without a null check.
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(control);
  if (qobject_cast<QComboBox*>(control)) {
    const auto labels = accessible->relations(QAccessible::Label);
    // The name of the first related label, or an empty string when the combo has no label
    // relation.
    return labels.isEmpty() ? QString() : labels.first().first->text(QAccessible::Name);
  }
  return accessible->text(QAccessible::Name);
}

// A screen reader names every control a user can reach or press, the arrows beside the edits too.
TEST_F(OptionsTest, EveryControlHasAnAccessibleName) {
  // Combo names keep the label's colon because they come from the label itself; the other names
  // have no colon and no & mark.
  const std::vector<std::pair<QWidget*, QString>> expected = {
      {m_adapterCombo, "Ethernet adapter:"},
      {m_presenceTimeEdit, "Presence time (min)"},
      {m_maxFanTimeEdit, "Max. fan time (min)"},
      {m_fanSpeedLimitEdit, "Fan speed limit"},
      {m_lcdColorCombo, "LCD color:"},
      {m_bioOffsetCheck, "Bio offset enable"},
      {m_alwaysOnTopCheck, "Always on top"},
      {m_okButton, "OK"},
      {m_cancelButton, "Cancel"},
      {m_maxFanTimeUpDown->upButton(), "Increase"},
      {m_maxFanTimeUpDown->downButton(), "Decrease"},
  };
  for (const auto& [control, name] : expected)
    EXPECT_EQ(spokenName(control), name) << control->objectName().toStdString();
  for (QWidget* control : m_dialog.findChildren<QWidget*>()) {
    // Buttons count even without Tab focus, which takes in the arrow buttons beside the edits.
    const bool reachable = (control->focusPolicy() & Qt::TabFocus) || qobject_cast<QAbstractButton*>(control);
    // isVisibleTo checks visibility relative to the dialog, which this test never shows, so
    // isVisible would skip every control.
    if (!reachable || !control->isVisibleTo(&m_dialog)) continue;
    EXPECT_FALSE(spokenName(control).isEmpty())
        << control->metaObject()->className() << " " << control->objectName().toStdString();
  }
}

TEST_F(OptionsTest, TabOrderFollowsTheLayout) {
  const std::vector<QWidget*> expected = {m_adapterCombo,      m_presenceTimeEdit, m_maxFanTimeEdit,
                                          m_fanSpeedLimitEdit, m_bioOffsetCheck,   m_alwaysOnTopCheck,
                                          m_lcdColorCombo,     m_okButton,         m_cancelButton};
  std::vector<QWidget*> order;
  QWidget* w = m_adapterCombo;
  do {
    // Only widgets that take Tab focus are kept from the focus chain.
    if (w->focusPolicy() & Qt::TabFocus) order.push_back(w);
    w = w->nextInFocusChain();
  } while (w != m_adapterCombo && order.size() < 20);
  EXPECT_EQ(order, expected);
}

// Every visible control lies inside the client area and no caption or list entry is cut short.
void expectEveryControlWhole(OptionsDialog& dialog) {
  // Waits until the window is on screen, so the geometry checked is the final one.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  // A platform without fonts measures every character as the same box.
  ASSERT_FALSE(QFontInfo(dialog.font()).family().isEmpty()) << "no font to measure captions with";
  EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize()) << "the dialog is not resizable";
  // At least the design size; larger fonts may make it bigger, but never smaller.
  EXPECT_GE(dialog.width(), 434);
  EXPECT_GE(dialog.height(), 364);
  const QRect client = dialog.rect();
  for (QWidget* child : dialog.findChildren<QWidget*>()) {
    if (!child->isVisible()) continue;
    // Each child's rectangle is mapped into dialog coordinates before it is compared with the
    // dialog's rectangle.
    const QRect area(child->mapTo(&dialog, QPoint(0, 0)), child->size());
    EXPECT_TRUE(client.contains(area)) << child->metaObject()->className() << " " << child->objectName().toStdString();
    if (qobject_cast<QLabel*>(child) || qobject_cast<QCheckBox*>(child) || qobject_cast<QPushButton*>(child) ||
        qobject_cast<QComboBox*>(child)) {
      // A width or height below the minimum size hint would cut a caption or list entry short.
      EXPECT_GE(child->width(), child->minimumSizeHint().width())
          << child->metaObject()->className() << " " << child->property("text").toString().toStdString();
      EXPECT_GE(child->height(), child->minimumSizeHint().height())
          << child->metaObject()->className() << " " << child->property("text").toString().toStdString();
    }
  }
}

// Gives the application a font for one scope, as a desktop's settings do.
class ApplicationFont {
 public:
  // m_saved is initialised before this body runs, so it holds the font in use before the change.
  explicit ApplicationFont(const QFont& font) { QApplication::setFont(font); }
  // Puts the earlier application font back when the scope ends.
  ~ApplicationFont() { QApplication::setFont(m_saved); }

 private:
  QFont m_saved = QApplication::font();
};

// At the scale the program runs at (ctest runs it again at 125 % and 150 %): the platform's
// own font, then the faces Windows desktops use (Liberation Sans under Wine).
TEST_F(OptionsTest, EveryControlFitsInsideTheClientArea) {
  m_dialog.show();
  // First at the platform's own font, with the fixture's dialog.
  expectEveryControlWhole(m_dialog);
  // {face, points}: the two faces at Windows' own size, and Segoe UI with its text made larger.
  const std::vector<std::pair<const char*, int>> fonts = {{"Arial", 9}, {"Segoe UI", 9}, {"Segoe UI", 12}};
  for (const auto& [family, points] : fonts) {
    SCOPED_TRACE(std::string(family) + " " + std::to_string(points) + " pt");
    // Set before the dialog is made so it lays out in this font; being declared first, it also
    // outlives the dialog and restores the font only after the dialog is gone.
    const ApplicationFont font(QFont(QLatin1String(family), points));
    // A new dialog for each font, since the fixture's dialog was laid out under the earlier font.
    OptionsDialog dialog;
    dialog.setOptions(m_options, "v1.4");
    dialog.show();
    expectEveryControlWhole(dialog);
  }
}

}  // namespace
