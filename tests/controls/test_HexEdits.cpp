/*
 * Tests THexEdit, a line edit that holds a 32-bit number shown in decimal, hex, binary or octal,
 * and TUpDown, which steps it. Every edit, whether typed, pasted, cut, deleted, inserted or chosen
 * from the context menu, is judged by the text it would leave. That text must consist of digits of
 * the current base and, with Validate on, lie within MinValue..MaxValue; a refused edit leaves the
 * text as it was. Setting the value or the range clamps the text when validation is on, and
 * leaving the field rewrites the text in canonical form.
 */
#include "HexEdits.h"
#include "UpDown.h"

#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <vector>

namespace {

// The defaults match the state a new THexEdit starts in.
struct Setup {
  TEditBase base = ebDec;
  bool validate = false;
  int32_t min = 0;
  int32_t max = 0;
};

const Setup kRange1To30{ebDec, true, 1, 30};

void Configure(THexEdit& edit, const Setup& s, const QString& text) {
  edit.SetNumBase(s.base);
  edit.SetMaxValue(s.max);
  edit.SetMinValue(s.min);
  edit.SetValidate(s.validate);
  edit.setText(text);
}

// Selection as SelStart and SelLength; a length of 0 places the caret only.
void Select(THexEdit& edit, int start, int length) {
  if (length > 0)
    edit.setSelection(start, length);
  else
    edit.setCursorPosition(start);
}

// One typed key on a given text and selection, and the text that must result. For example, "3" in
// 1..30 followed by 9 would give 39, so the text stays "3".
struct TypingCase {
  const char* name;
  Setup setup;
  const char* text;
  int selStart;
  int selLength;
  Qt::Key key;
  char typed; // 0 for keys without text
  const char* expected;
};

// A leading zero is allowed: "05" reads as 5, inside 1..30. Deleting the 1 of "10" would leave 0,
// below the minimum, so it is refused.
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
    {"lower-case f enters F in hex", {ebHex}, "1", 1, 0, Qt::Key_F, 'f', "1F"},
    {"F is refused in dec", {ebDec}, "1", 1, 0, Qt::Key_F, 'F', "1"},
    {"2 is refused in bin", {ebBin}, "1", 1, 0, Qt::Key_2, '2', "1"},
    {"1 is taken in bin", {ebBin}, "1", 1, 0, Qt::Key_1, '1', "11"},
    {"8 is refused in oct", {ebOct}, "7", 1, 0, Qt::Key_8, '8', "7"},
    {"a minus sign is no digit", {ebDec}, "7", 0, 0, Qt::Key_Minus, '-', "7"},
    {"a space is no digit", {ebDec}, "7", 1, 0, Qt::Key_Space, ' ', "7"},
};

TEST(HexEdit, FiltersEveryTypedKeyByTheTextItWouldLeave) {
  for (const TypingCase& c : kTyping) {
    SCOPED_TRACE(c.name);
    THexEdit edit;
    Configure(edit, c.setup, QString::fromLatin1(c.text));
    Select(edit, c.selStart, c.selLength);
    // Keys with a character are sent as that character, so the edit sees its text. The others are
    // sent by key code.
    if (c.typed)
      QTest::keyClick(&edit, c.typed);
    else
      QTest::keyClick(&edit, c.key);
    EXPECT_EQ(edit.text(), QString::fromLatin1(c.expected));
  }
}

TEST(HexEdit, StartsAtZeroInDecimalWithoutARange) {
  THexEdit edit;
  EXPECT_EQ(edit.text(), "0");
  EXPECT_EQ(edit.NumBase(), ebDec);
  EXPECT_FALSE(edit.Validate());
  EXPECT_EQ(edit.MinValue(), 0);
  EXPECT_EQ(edit.MaxValue(), 0);
}

TEST(HexEdit, ConvertsBetweenNumbersAndTextInEachBase) {
  struct Case {
    TEditBase base;
    int32_t value;
    const char* text;
  };
  for (const Case& c : std::vector<Case>{{ebDec, 0, "0"}, {ebDec, 255, "255"}, {ebHex, 255, "FF"},
                                         {ebBin, 255, "11111111"}, {ebOct, 255, "377"},
                                         {ebHex, 0x7FFFFFFF, "7FFFFFFF"}}) {
    THexEdit edit;
    edit.SetNumBase(c.base);
    EXPECT_EQ(edit.ValueToText(c.value), c.text);
    EXPECT_EQ(edit.TextToValue(c.text), c.value);
  }
  THexEdit edit;
  // An empty text reads as 0, and leading zeros are ignored.
  EXPECT_EQ(edit.TextToValue(""), 0);
  EXPECT_EQ(edit.TextToValue("007"), 7);
}

TEST(HexEdit, NegativeNumbersShowTheir32BitPatternAndReadBack) {
  THexEdit edit;
  edit.SetValue(-1);
  // -1 appears as its unsigned 32-bit pattern, 4294967295 in decimal, and reads back as -1.
  EXPECT_EQ(edit.text(), "4294967295");
  EXPECT_EQ(edit.Value(), -1);
  edit.SetNumBase(ebHex);
  EXPECT_EQ(edit.text(), "FFFFFFFF");
  edit.SetValue(INT32_MIN);
  EXPECT_EQ(edit.text(), "80000000");
  EXPECT_EQ(edit.Value(), INT32_MIN);
}

TEST(HexEdit, AnOverlongTextIsStillJudgedWhole) {
  THexEdit edit;
  // 300 zeros before "12" still read as 12. Typing 9 at the end would make 129, over 30, so it is
  // refused. Backspace leaves ...01, which is 1, so it is allowed.
  Configure(edit, kRange1To30, QString(300, u'0') + "12");
  EXPECT_EQ(edit.Value(), 12);
  edit.setCursorPosition(edit.text().size());
  QTest::keyClick(&edit, '9');
  EXPECT_TRUE(edit.text().endsWith("12"));
  QTest::keyClick(&edit, Qt::Key_Backspace);
  EXPECT_TRUE(edit.text().endsWith("01"));
}

TEST(HexEdit, ValueIsClampedOnlyWithValidation) {
  THexEdit edit;
  Configure(edit, kRange1To30, "1");
  // With 1..30 and validation on, 50 is clamped to 30 and -4 to 1.
  edit.SetValue(50);
  EXPECT_EQ(edit.text(), "30");
  edit.SetValue(-4);
  EXPECT_EQ(edit.text(), "1");
  edit.SetValidate(false);
  edit.SetValue(50);
  EXPECT_EQ(edit.text(), "50");
}

TEST(HexEdit, ChangingTheRangeClampsTheTextAtOnce) {
  THexEdit edit;
  Configure(edit, kRange1To30, "25");
  // Lowering the maximum to 3 clamps 25 to 3. Raising the minimum to 10 then lifts the text to 10.
  edit.SetMaxValue(3);
  EXPECT_EQ(edit.text(), "3");
  edit.SetMinValue(10);
  EXPECT_EQ(edit.text(), "10");
}

TEST(HexEdit, ChangingTheBaseShowsTheSameNumber) {
  THexEdit edit;
  edit.setText("255");
  edit.SetNumBase(ebHex);
  EXPECT_EQ(edit.text(), "FF");
  edit.SetNumBase(ebBin);
  EXPECT_EQ(edit.text(), "11111111");
  edit.SetNumBase(ebOct);
  EXPECT_EQ(edit.text(), "377");
}

void SendFocus(THexEdit& edit, QEvent::Type type, Qt::FocusReason reason) {
  // The focus event is sent straight to the edit, without real focus changing. The test sees only
  // the edit's own reaction.
  QFocusEvent event(type, reason);
  QCoreApplication::sendEvent(&edit, &event);
}

TEST(HexEdit, LeavingRewritesTheTextInCanonicalForm) {
  THexEdit edit;
  edit.setText("007");
  SendFocus(edit, QEvent::FocusOut, Qt::TabFocusReason);
  EXPECT_EQ(edit.text(), "7");
}

TEST(HexEdit, LeavingAnEmptiedFieldWithValidationShowsTheMinimum) {
  THexEdit edit;
  Configure(edit, {ebDec, true, 2, 30}, "5");
  edit.setText("");
  // An empty field reads as 0, which is outside 2..30, so leaving it shows the minimum of 2.
  SendFocus(edit, QEvent::FocusOut, Qt::TabFocusReason);
  EXPECT_EQ(edit.text(), "2");
}

TEST(HexEdit, EnteringByKeyboardSelectsAllButAClickDoesNot) {
  THexEdit edit;
  edit.setText("123");
  edit.setCursorPosition(1);
  SendFocus(edit, QEvent::FocusIn, Qt::MouseFocusReason);
  EXPECT_FALSE(edit.hasSelectedText());
  // Focus by Tab selects the whole text; focus by a mouse click keeps the caret where it was.
  SendFocus(edit, QEvent::FocusIn, Qt::TabFocusReason);
  EXPECT_EQ(edit.selectedText(), "123");
}

class HexEditClipboardTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Every test starts with "3" fully selected in 1..30.
    Configure(FEdit, kRange1To30, "3");
    FEdit.selectAll();
  }
  // Clears the clipboard so no test sees text left by another.
  void TearDown() override { QApplication::clipboard()->clear(); }

  THexEdit FEdit;
};

TEST_F(HexEditClipboardTest, PastingIsJudgedWithTheSelectionStillInPlace) {
  QApplication::clipboard()->setText("12");
  EXPECT_FALSE(FEdit.CanPaste()); // judged on 123
  QTest::keyClick(&FEdit, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(FEdit.text(), "3");
  FEdit.selectAll();
  // Shift+Insert goes through the same check as Ctrl+V.
  QTest::keyClick(&FEdit, Qt::Key_Insert, Qt::ShiftModifier);
  EXPECT_EQ(FEdit.text(), "3");
}

TEST_F(HexEditClipboardTest, AValidPasteGoesThrough) {
  QApplication::clipboard()->setText("2");
  FEdit.setCursorPosition(0);
  EXPECT_TRUE(FEdit.CanPaste()); // 23
  QTest::keyClick(&FEdit, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(FEdit.text(), "23");
}

TEST_F(HexEditClipboardTest, NothingIsPastedFromAnEmptyClipboard) {
  QApplication::clipboard()->clear();
  EXPECT_FALSE(FEdit.CanPaste());
}

TEST_F(HexEditClipboardTest, CuttingThatWouldEmptyTheFieldIsRefused) {
  // Cutting all of "3" would leave an empty field, so Ctrl+X and Shift+Delete are both refused.
  // Copy, which changes nothing, stays allowed.
  EXPECT_FALSE(FEdit.CanCut());
  QTest::keyClick(&FEdit, Qt::Key_X, Qt::ControlModifier);
  EXPECT_EQ(FEdit.text(), "3");
  QTest::keyClick(&FEdit, Qt::Key_Delete, Qt::ShiftModifier);
  EXPECT_EQ(FEdit.text(), "3");
  EXPECT_TRUE(FEdit.CanCopy());
}

TEST_F(HexEditClipboardTest, EditsBeyondTheFilteredKeysCannotLeaveAnInvalidText) {
  FEdit.setText("15");
  FEdit.setCursorPosition(2);
  // Each path here would leave an invalid text. Word delete would empty the field, inserting 9
  // would make 159, x is no digit, and 99 is over 30.
  QTest::keyClick(&FEdit, Qt::Key_Backspace, Qt::ControlModifier); // word delete
  EXPECT_EQ(FEdit.text(), "15");
  FEdit.setCursorPosition(2);
  FEdit.insert("9");
  EXPECT_EQ(FEdit.text(), "15");
  FEdit.insert("x");
  EXPECT_EQ(FEdit.text(), "15");
  QApplication::clipboard()->setText("99");
  FEdit.selectAll();
  FEdit.paste();
  EXPECT_EQ(FEdit.text(), "15");
}

// Opens the context menu and reports the enabled state of its edit actions.
std::map<QString, bool> ContextMenuStates(THexEdit& edit) {
  std::map<QString, bool> states;
  // The timer runs once the menu is shown and its event loop runs. It reads the named actions and
  // closes the menu, so sendEvent can return. If no popup is found, the map stays empty.
  QTimer::singleShot(0, [&states] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu)
      return;
    for (QAction* action : menu->actions())
      if (!action->objectName().isEmpty())
        states[action->objectName()] = action->isEnabled();
    menu->close();
  });
  QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(2, 2), edit.mapToGlobal(QPoint(2, 2)));
  QCoreApplication::sendEvent(&edit, &event);
  return states;
}

TEST_F(HexEditClipboardTest, TheContextMenuOffersOnlyTheEditsThatAreAllowed) {
  FEdit.show();
  QApplication::clipboard()->setText("12");
  std::map<QString, bool> states = ContextMenuStates(FEdit);
  // The count check fails at once if no menu was found, so the other checks do not read an empty
  // map.
  ASSERT_TRUE(states.count("edit-paste"));
  // Pasting 12 over the selected "3", cutting it or deleting it is refused, so those actions are
  // disabled.
  EXPECT_FALSE(states["edit-paste"]);
  EXPECT_FALSE(states["edit-cut"]);
  EXPECT_FALSE(states["edit-delete"]);
  EXPECT_TRUE(states["edit-copy"]);
  EXPECT_TRUE(states["select-all"]);

  // Without validation, replacing the selected 5 is allowed, so paste, cut and delete are enabled.
  FEdit.SetValidate(false);
  FEdit.setText("25");
  FEdit.setSelection(1, 1);
  QApplication::clipboard()->setText("1");
  states = ContextMenuStates(FEdit);
  EXPECT_TRUE(states["edit-paste"]);
  EXPECT_TRUE(states["edit-cut"]);
  EXPECT_TRUE(states["edit-delete"]);
}

TEST(UpDown, StepsTheValueWithinTheEditsRange) {
  THexEdit edit;
  Configure(edit, {ebDec, true, 1, 3}, "2");
  TUpDown upDown(&edit);
  // Stepping up from 2 reaches the maximum of 3 and stays there. The Down key on the edit steps it
  // as the buttons do, and two down clicks stop at the minimum of 1.
  upDown.UpButton()->click();
  EXPECT_EQ(edit.text(), "3");
  upDown.UpButton()->click();
  EXPECT_EQ(edit.text(), "3");
  QTest::keyClick(&edit, Qt::Key_Down);
  EXPECT_EQ(edit.text(), "2");
  upDown.DownButton()->click();
  upDown.DownButton()->click();
  EXPECT_EQ(edit.text(), "1");
}

TEST(UpDown, StopsAtTheEndsOfThe32BitRangeWithoutValidation) {
  THexEdit edit;
  edit.SetValue(INT32_MAX);
  TUpDown upDown(&edit);
  // Without validation, stepping up from INT32_MAX stops there instead of wrapping to INT32_MIN.
  upDown.Step(1);
  EXPECT_EQ(edit.Value(), INT32_MAX);
}

} // namespace
