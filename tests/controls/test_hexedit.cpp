/*
 * Tests HexEdit, a line edit that holds a 32-bit number in a chosen base, and UpDown, which steps
 * that number. Most tests build a fresh edit, apply a Setup through configure, place the
 * selection, then send keys, focus or clipboard input and compare the resulting text. The typing
 * rules run as one table-driven test, and each row carries its own trace name so a failing row is
 * named in the output. The clipboard tests share a fixture that starts from "3" fully selected in
 * 1..30 and clears the clipboard afterwards.
 */
#include "controls/hexedit.h"
#include "controls/updown.h"

#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <vector>

namespace {

// Settings for one edit; the defaults match the state a new HexEdit is checked to start in
// (decimal, no validation, 0..0), so a row written as {BaseHex} changes only the base.
struct Setup {
  EditBase base = BaseDec;
  bool validate = false;
  int32_t min = 0;
  int32_t max = 0;
};

// The range most rows use: validation is on, so any edit has to leave a number from 1 to 30.
const Setup kRange1To30{BaseDec, true, 1, 30};

// Max goes in before min so that, from the default 0..0, the minimum never sits above the maximum
// on the way (for 1..30: 0..30, then 1..30); the text comes last so it meets the finished base and
// range.
void configure(HexEdit& edit, const Setup& s, const QString& text) {
  edit.setNumBase(s.base);
  edit.setMaxValue(s.max);
  edit.setMinValue(s.min);
  edit.setValidate(s.validate);
  edit.setText(text);
}

// Selection as SelStart and SelLength; a length of 0 places the caret only.
void select(HexEdit& edit, int start, int length) {
  if (length > 0)
    edit.setSelection(start, length);
  else
    edit.setCursorPosition(start);
}

// One row of the typing table: the edit's starting state, the key pressed and the text the edit
// must end with.
struct TypingCase {
  const char* name;
  Setup setup;
  const char* text;
  int selectionStart;
  int selectionLength;
  Qt::Key key;
  char typed;  // 0 for keys without text
  const char* expected;
};

// A refused key shows as an expected text equal to the start text. In 1..30, '9' after "3" would
// read 39 and is dropped, while "05" is taken because it reads 5. Rows set up with only a base run
// without validation, so only the base's digit set decides.
const std::vector<TypingCase> kTyping = {
    {"backspace that would empty 1 in 1..30 is refused", kRange1To30, "1", 1, 0, Qt::Key_Backspace, 0, "1"},
    {"5 after 1 in 1..30 makes 15", kRange1To30, "1", 1, 0, Qt::Key_5, '5', "15"},
    {"9 after 3 in 1..30 would be 39 and is refused", kRange1To30, "3", 1, 0, Qt::Key_9, '9', "3"},
    {"7 replaces the whole selected 30", kRange1To30, "30", 0, 2, Qt::Key_7, '7', "7"},
    {"0 in front of 5 in 1..30 is allowed as 05", kRange1To30, "5", 0, 0, Qt::Key_0, '0', "05"},
    {"backspace leaving a valid number is allowed", kRange1To30, "15", 2, 0, Qt::Key_Backspace, 0, "1"},
    {"backspace at the start changes nothing", kRange1To30, "15", 0, 0, Qt::Key_Backspace, 0, "15"},
    {"delete that would leave 0 is refused", kRange1To30, "10", 0, 0, Qt::Key_Delete, 0, "10"},
    {"delete leaving 5 is allowed", kRange1To30, "15", 0, 0, Qt::Key_Delete, 0, "5"},
    {"lower-case f enters F in hex", {BaseHex}, "1", 1, 0, Qt::Key_F, 'f', "1F"},
    {"F is refused in dec", {BaseDec}, "1", 1, 0, Qt::Key_F, 'F', "1"},
    {"2 is refused in bin", {BaseBin}, "1", 1, 0, Qt::Key_2, '2', "1"},
    {"1 is taken in bin", {BaseBin}, "1", 1, 0, Qt::Key_1, '1', "11"},
    {"8 is refused in oct", {BaseOct}, "7", 1, 0, Qt::Key_8, '8', "7"},
    {"a minus sign is no digit", {BaseDec}, "7", 0, 0, Qt::Key_Minus, '-', "7"},
    {"a space is no digit", {BaseDec}, "7", 1, 0, Qt::Key_Space, ' ', "7"},
};

TEST(HexEditTest, FiltersEveryTypedKeyByTheTextItWouldLeave) {
  for (const TypingCase& c : kTyping) {
    SCOPED_TRACE(c.name);
    HexEdit edit;
    configure(edit, c.setup, QString::fromLatin1(c.text));
    select(edit, c.selectionStart, c.selectionLength);
    // Keys with text go in as characters, so lower-case 'f' arrives as typed; Backspace and Delete
    // have no text and go in by key code.
    if (c.typed)
      QTest::keyClick(&edit, c.typed);
    else
      QTest::keyClick(&edit, c.key);
    EXPECT_EQ(edit.text(), QString::fromLatin1(c.expected));
  }
}

TEST(HexEditTest, StartsAtZeroInDecimalWithoutARange) {
  HexEdit edit;
  EXPECT_EQ(edit.text(), "0");
  EXPECT_EQ(edit.numBase(), BaseDec);
  EXPECT_FALSE(edit.validate());
  EXPECT_EQ(edit.minValue(), 0);
  EXPECT_EQ(edit.maxValue(), 0);
}

// Each pair is checked both ways; hex text is upper-case and has no prefix.
TEST(HexEditTest, ConvertsBetweenNumbersAndTextInEachBase) {
  struct Case {
    EditBase base;
    int32_t value;
    const char* text;
  };
  for (const Case& c : std::vector<Case>{{BaseDec, 0, "0"},
                                         {BaseDec, 255, "255"},
                                         {BaseHex, 255, "FF"},
                                         {BaseBin, 255, "11111111"},
                                         {BaseOct, 255, "377"},
                                         {BaseHex, 0x7FFFFFFF, "7FFFFFFF"}}) {
    HexEdit edit;
    edit.setNumBase(c.base);
    EXPECT_EQ(edit.valueToText(c.value), c.text);
    EXPECT_EQ(edit.textToValue(c.text), c.value);
  }
  // Empty text reads as 0, and leading zeros are ignored.
  HexEdit edit;
  EXPECT_EQ(edit.textToValue(""), 0);
  EXPECT_EQ(edit.textToValue("007"), 7);
}

// A negative value is shown as its unsigned 32-bit pattern, so -1 is 4294967295 (2^32 - 1) in
// decimal and FFFFFFFF in hex, and reading that text gives -1 back.
TEST(HexEditTest, NegativeNumbersShowTheir32BitPatternAndReadBack) {
  HexEdit edit;
  edit.setValue(-1);
  EXPECT_EQ(edit.text(), "4294967295");
  EXPECT_EQ(edit.value(), -1);
  edit.setNumBase(BaseHex);
  EXPECT_EQ(edit.text(), "FFFFFFFF");
  edit.setValue(INT32_MIN);
  EXPECT_EQ(edit.text(), "80000000");
  EXPECT_EQ(edit.value(), INT32_MIN);
}

// 300 zeros followed by "12" still read as 12. A '9' typed at the end would give ...129, above 30,
// and is refused; Backspace then leaves ...01, which is 1 and allowed.
TEST(HexEditTest, AnOverlongTextIsStillJudgedWhole) {
  HexEdit edit;
  configure(edit, kRange1To30, QString(300, u'0') + "12");
  EXPECT_EQ(edit.value(), 12);
  edit.setCursorPosition(edit.text().size());
  QTest::keyClick(&edit, '9');
  EXPECT_TRUE(edit.text().endsWith("12"));
  QTest::keyClick(&edit, Qt::Key_Backspace);
  EXPECT_TRUE(edit.text().endsWith("01"));
}

// With validation, setValue clamps into min..max, so 50 becomes 30 and -4 becomes 1; without
// validation, 50 stays 50.
TEST(HexEditTest, ValueIsClampedOnlyWithValidation) {
  HexEdit edit;
  configure(edit, kRange1To30, "1");
  edit.setValue(50);
  EXPECT_EQ(edit.text(), "30");
  edit.setValue(-4);
  EXPECT_EQ(edit.text(), "1");
  edit.setValidate(false);
  edit.setValue(50);
  EXPECT_EQ(edit.text(), "50");
}

// Each range change re-clamps the shown number: 25 drops to the new max 3, then 3 rises to the new
// min 10.
TEST(HexEditTest, ChangingTheRangeClampsTheTextAtOnce) {
  HexEdit edit;
  configure(edit, kRange1To30, "25");
  edit.setMaxValue(3);
  EXPECT_EQ(edit.text(), "3");
  edit.setMinValue(10);
  EXPECT_EQ(edit.text(), "10");
}

// The value stays 255 while only its text changes with the base.
TEST(HexEditTest, ChangingTheBaseShowsTheSameNumber) {
  HexEdit edit;
  edit.setText("255");
  edit.setNumBase(BaseHex);
  EXPECT_EQ(edit.text(), "FF");
  edit.setNumBase(BaseBin);
  EXPECT_EQ(edit.text(), "11111111");
  edit.setNumBase(BaseOct);
  EXPECT_EQ(edit.text(), "377");
}

// Sends the focus event straight to the edit, with no real focus change, so only the edit's own
// focus handling runs.
void sendFocus(HexEdit& edit, QEvent::Type type, Qt::FocusReason reason) {
  QFocusEvent event(type, reason);
  QCoreApplication::sendEvent(&edit, &event);
}

TEST(HexEditTest, LeavingRewritesTheTextInCanonicalForm) {
  HexEdit edit;
  edit.setText("007");
  sendFocus(edit, QEvent::FocusOut, Qt::TabFocusReason);
  EXPECT_EQ(edit.text(), "7");
}

// Leaving the field empty would read as 0, which is below 2, so on focus out the field shows the
// minimum 2 instead.
TEST(HexEditTest, LeavingAnEmptiedFieldWithValidationShowsTheMinimum) {
  HexEdit edit;
  configure(edit, {BaseDec, true, 2, 30}, "5");
  edit.setText("");
  sendFocus(edit, QEvent::FocusOut, Qt::TabFocusReason);
  EXPECT_EQ(edit.text(), "2");
}

// A mouse focus keeps the caret where it was, while a Tab focus selects the whole text.
TEST(HexEditTest, EnteringByKeyboardSelectsAllButAClickDoesNot) {
  HexEdit edit;
  edit.setText("123");
  edit.setCursorPosition(1);
  sendFocus(edit, QEvent::FocusIn, Qt::MouseFocusReason);
  EXPECT_FALSE(edit.hasSelectedText());
  sendFocus(edit, QEvent::FocusIn, Qt::TabFocusReason);
  EXPECT_EQ(edit.selectedText(), "123");
}

class HexEditClipboardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    configure(m_edit, kRange1To30, "3");
    m_edit.selectAll();
  }
  // The clipboard is shared by the whole application, so it is cleared here to keep one test's
  // text out of the next.
  void TearDown() override { QApplication::clipboard()->clear(); }

  HexEdit m_edit;
};

// "12" is judged as going in with the selected "3" kept, which reads 123 and is above 30; both the
// Ctrl+V and the Shift+Insert paths are refused.
TEST_F(HexEditClipboardTest, PastingIsJudgedWithTheSelectionStillInPlace) {
  QApplication::clipboard()->setText("12");
  EXPECT_FALSE(m_edit.canPaste());  // judged on 123
  QTest::keyClick(&m_edit, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(m_edit.text(), "3");
  m_edit.selectAll();
  QTest::keyClick(&m_edit, Qt::Key_Insert, Qt::ShiftModifier);
  EXPECT_EQ(m_edit.text(), "3");
}

// With the caret at 0 and nothing selected, "2" goes in front of "3" to give 23, which is inside
// 1..30.
TEST_F(HexEditClipboardTest, AValidPasteGoesThrough) {
  QApplication::clipboard()->setText("2");
  m_edit.setCursorPosition(0);
  EXPECT_TRUE(m_edit.canPaste());  // 23
  QTest::keyClick(&m_edit, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(m_edit.text(), "23");
}

TEST_F(HexEditClipboardTest, NothingIsPastedFromAnEmptyClipboard) {
  QApplication::clipboard()->clear();
  EXPECT_FALSE(m_edit.canPaste());
}

// Cutting the only digit would empty the field, so both Ctrl+X and Shift+Delete are refused; copy
// leaves the text alone and stays available.
TEST_F(HexEditClipboardTest, CuttingThatWouldEmptyTheFieldIsRefused) {
  EXPECT_FALSE(m_edit.canCut());
  QTest::keyClick(&m_edit, Qt::Key_X, Qt::ControlModifier);
  EXPECT_EQ(m_edit.text(), "3");
  QTest::keyClick(&m_edit, Qt::Key_Delete, Qt::ShiftModifier);
  EXPECT_EQ(m_edit.text(), "3");
  EXPECT_TRUE(m_edit.canCopy());
}

// These edits bypass single-key typing, yet each one is still refused: a word delete would empty
// "15", inserting "9" gives 159, "x" is no digit, and "99" over the whole text is above 30.
TEST_F(HexEditClipboardTest, EditsBeyondTheFilteredKeysCannotLeaveAnInvalidText) {
  m_edit.setText("15");
  m_edit.setCursorPosition(2);
  QTest::keyClick(&m_edit, Qt::Key_Backspace, Qt::ControlModifier);  // word delete
  EXPECT_EQ(m_edit.text(), "15");
  m_edit.setCursorPosition(2);
  m_edit.insert("9");
  EXPECT_EQ(m_edit.text(), "15");
  m_edit.insert("x");
  EXPECT_EQ(m_edit.text(), "15");
  QApplication::clipboard()->setText("99");
  m_edit.selectAll();
  m_edit.paste();
  EXPECT_EQ(m_edit.text(), "15");
}

// Opens the context menu and reports the enabled state of its edit actions.
std::map<QString, bool> contextMenuStates(HexEdit& edit) {
  std::map<QString, bool> states;
  QTimer::singleShot(0, [&states] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu) return;
    for (QAction* action : menu->actions())
      if (!action->objectName().isEmpty()) states[action->objectName()] = action->isEnabled();
    menu->close();
  });
  QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(2, 2), edit.mapToGlobal(QPoint(2, 2)));
  QCoreApplication::sendEvent(&edit, &event);
  return states;
}

// With "3" selected in 1..30 and "12" on the clipboard, paste, cut and delete would each leave an
// invalid text and are disabled. Once validation is off, all three are enabled.
TEST_F(HexEditClipboardTest, TheContextMenuOffersOnlyTheEditsThatAreAllowed) {
  m_edit.show();
  QApplication::clipboard()->setText("12");
  std::map<QString, bool> states = contextMenuStates(m_edit);
  ASSERT_TRUE(states.count("edit-paste"));
  EXPECT_FALSE(states["edit-paste"]);
  EXPECT_FALSE(states["edit-cut"]);
  EXPECT_FALSE(states["edit-delete"]);
  EXPECT_TRUE(states["edit-copy"]);
  EXPECT_TRUE(states["select-all"]);

  m_edit.setValidate(false);
  m_edit.setText("25");
  m_edit.setSelection(1, 1);
  QApplication::clipboard()->setText("1");
  states = contextMenuStates(m_edit);
  EXPECT_TRUE(states["edit-paste"]);
  EXPECT_TRUE(states["edit-cut"]);
  EXPECT_TRUE(states["edit-delete"]);
}

// The edit steps by one and stops at the validated ends 1 and 3; the Down arrow key on the edit
// steps just as the down button does.
TEST(UpDownTest, StepsTheValueWithinTheEditsRange) {
  HexEdit edit;
  configure(edit, {BaseDec, true, 1, 3}, "2");
  UpDown upDown(&edit);
  upDown.upButton()->click();
  EXPECT_EQ(edit.text(), "3");
  upDown.upButton()->click();
  EXPECT_EQ(edit.text(), "3");
  QTest::keyClick(&edit, Qt::Key_Down);
  EXPECT_EQ(edit.text(), "2");
  upDown.downButton()->click();
  upDown.downButton()->click();
  EXPECT_EQ(edit.text(), "1");
}

// Without validation, a step up from INT32_MAX stays at INT32_MAX rather than wrapping around.
TEST(UpDownTest, StopsAtTheEndsOfThe32BitRangeWithoutValidation) {
  HexEdit edit;
  edit.setValue(INT32_MAX);
  UpDown upDown(&edit);
  upDown.step(1);
  EXPECT_EQ(edit.value(), INT32_MAX);
}

}  // namespace
