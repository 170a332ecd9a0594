/*
 * Keeps a QLineEdit's text a valid number in the chosen base by judging each edit on the text it
 * would leave. keyPressEvent and the context menu ask isValidText through isValidChar and the can*
 * checks, and TextGuard asks it on every other edit path. value() and setValue() convert between
 * text and a 32-bit number, with setValue clamping first. Changing base, range or validate, and
 * losing focus, rewrite the text through value() and setValue().
 */
#include "controls/hexedit.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QValidator>

namespace {

// Only upper-case letters count; keyPressEvent upper-cases typed letters before they are judged.
bool isDigitChar(QChar c) { return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F'); }

// Meant for characters isDigitChar accepts, e.g. 'C' is 67, and 67 - 55 = 12.
uint32_t digitValue(QChar c) {
  const uint32_t code = c.unicode();
  return code - 48 <= 10 ? code - 48 : code - 55;
}

// Qt edits the text on paths beyond the keys judged in keyPressEvent (undo,
// drag and drop, middle-button paste, word deletes, input methods); this
// validator makes every one of them refuse a text the edit would not accept.
class TextGuard : public QValidator {
 public:
  explicit TextGuard(const HexEdit* edit) : QValidator(const_cast<HexEdit*>(edit)), m_edit(edit) {}

  State validate(QString& input, int&) const override { return m_edit->isValidText(input) ? Acceptable : Invalid; }

 private:
  const HexEdit* m_edit;
};

// Control, Alt or Meta mark a shortcut, which is left to QLineEdit rather than typed; Shift still
// types.
bool isTypedCharacter(const QKeyEvent* event) {
  if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
  const QString text = event->text();
  return text.size() == 1 && text[0].isPrint();
}

}  // namespace

// Indexed by the enumerator, so the table must keep the order of EditBase.
int editBaseRadix(EditBase base) {
  static constexpr int kRadix[] = {10, 16, 2, 8};
  return kRadix[base];
}

HexEdit::HexEdit(QWidget* parent) : QLineEdit(parent) {
  setValidator(new TextGuard(this));
  setText(QStringLiteral("0"));
}

void HexEdit::setNumBase(EditBase base) {
  // Read in the old base before m_numBase changes; read afterwards, decimal "10" would be taken in
  // the new base.
  const int32_t value = this->value();
  m_numBase = base;
  setValue(value);
}

void HexEdit::setMinValue(int32_t value) {
  m_minValue = value;
  // Reclamps the present number, e.g. text "50" with validate on and a new maximum of 20 becomes
  // "20".
  setValue(this->value());
}

void HexEdit::setMaxValue(int32_t value) {
  m_maxValue = value;
  setValue(this->value());
}

void HexEdit::setValidate(bool value) {
  m_validate = value;
  setValue(this->value());
}

int32_t HexEdit::value() const { return textToValue(text()); }

void HexEdit::setValue(int32_t value) { setText(valueToText(clampValue(value))); }

int32_t HexEdit::textToValue(const QString& text) const {
  const uint32_t radix = uint32_t(editBaseRadix(m_numBase));
  uint32_t result = 0;
  // E.g. hex "1F": 0*16+1 = 1, then 1*16+15 = 31. An empty text reads as 0.
  for (QChar c : text) result = result * radix + digitValue(c);
  return int32_t(result);
}

QString HexEdit::valueToText(int32_t value) const {
  const uint32_t radix = uint32_t(editBaseRadix(m_numBase));
  uint32_t rest = uint32_t(value);
  QString text;
  // A do-while, so zero still yields "0". E.g. 31 in hex: 31 % 16 = 15 gives 'F', and 31 / 16 = 1
  // gives '1', so "1F".
  do {
    const uint32_t d = rest % radix;
    text.prepend(QChar(char16_t(d < 10 ? '0' + d : 'A' + d - 10)));
    rest /= radix;
  } while (rest != 0);
  return text;
}

int32_t HexEdit::clampValue(int32_t value) const {
  if (!m_validate) return value;
  if (value < m_minValue) return m_minValue;
  if (value > m_maxValue) return m_maxValue;
  return value;
}

bool HexEdit::isValidText(const QString& text) const {
  const uint32_t radix = uint32_t(editBaseRadix(m_numBase));
  for (QChar c : text)
    if (!isDigitChar(c) || digitValue(c) >= radix) return false;
  if (!m_validate) return true;
  const int32_t value = textToValue(text);
  return value >= m_minValue && value <= m_maxValue;
}

bool HexEdit::isValidChar(QChar key) const {
  const QString current = text();
  const int start = editStart();
  // Backspace removes the selection, or else the character before the caret. E.g. "1A5" with the
  // caret at 2 leaves "15"; at caret 0 nothing is removed.
  if (key == QChar(8)) {
    if (selectedLength() > 0) return isValidText(textWithoutSelection());
    return isValidText(current.left(qMax(0, start - 1)) + current.mid(start));
  }
  // A digit replaces the selection or is inserted at the caret, e.g. "15" with the caret at 1 and
  // key 'A' gives "1A5".
  if (isDigitChar(key)) return isValidText(current.left(start) + key + current.mid(start + selectedLength()));
  return false;
}

bool HexEdit::canCopy() const { return true; }

// Without a selection nothing is removed, so the present text is judged.
bool HexEdit::canCut() const { return isValidText(textWithoutSelection()); }

bool HexEdit::canDelete() const {
  if (selectedLength() > 0) return isValidText(textWithoutSelection());
  const QString current = text();
  const int start = editStart();
  return isValidText(current.left(start) + current.mid(start + 1));
}

bool HexEdit::canPaste() const {
  const QString clip = QGuiApplication::clipboard()->text();
  if (clip.isEmpty()) return false;
  const QString current = text();
  const int start = editStart();
  return isValidText(current.left(start) + clip + current.mid(start));
}

void HexEdit::keyPressEvent(QKeyEvent* event) {
  bool allowed = true;
  // Any key not matched below, such as the arrows or Undo, keeps allowed true and goes to
  // QLineEdit, with TextGuard still checking the text it produces.
  if (event->matches(QKeySequence::Copy))
    allowed = canCopy();
  else if (event->matches(QKeySequence::Paste))
    allowed = canPaste();
  else if (event->matches(QKeySequence::Cut))
    allowed = canCut();
  else if (event->matches(QKeySequence::Delete) || event->matches(QKeySequence::DeleteEndOfWord))
    allowed = canDelete();
  else if (event->key() == Qt::Key_Backspace && !(event->modifiers() & Qt::ControlModifier))
    allowed = isValidChar(QChar(8));
  else if (isTypedCharacter(event)) {
    // Lower-case a ... f are taken as the hexadecimal digits A ... F.
    const QString upper = event->text().toUpper();
    // A refused character is accepted rather than ignored, so it does not travel on to the parent.
    if (!isValidChar(upper[0])) {
      event->accept();
      return;
    }
    // QLineEdit inserts the event's text, so it gets the upper-case form; TextGuard would refuse a
    // lower-case letter, because isValidText admits only upper case.
    QKeyEvent converted(event->type(), event->key(), event->modifiers(), upper, event->isAutoRepeat(),
                        ushort(event->count()));
    QLineEdit::keyPressEvent(&converted);
    event->setAccepted(converted.isAccepted());
    return;
  }
  if (!allowed) {
    event->accept();
    return;
  }
  QLineEdit::keyPressEvent(event);
}

void HexEdit::focusInEvent(QFocusEvent* event) {
  QLineEdit::focusInEvent(event);
  // A click places the caret; entering by keyboard or from code selects all.
  // Focus coming back from a popup or another window is not an entry.
  const Qt::FocusReason reason = event->reason();
  if (reason != Qt::MouseFocusReason && reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason)
    selectAll();
}

void HexEdit::focusOutEvent(QFocusEvent* event) {
  QLineEdit::focusOutEvent(event);
  // The context menu and other windows take the focus only for a while.
  const Qt::FocusReason reason = event->reason();
  // Rewrites the text in canonical form, e.g. "007" becomes "7", and an empty text becomes "0", or
  // the minimum when validate is on and the minimum is above zero.
  if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason) setValue(this->value());
}

void HexEdit::contextMenuEvent(QContextMenuEvent* event) {
  // Qt's own menu offers its edits unjudged; this one offers each only when
  // the edit check allows it.
  QMenu menu(this);
  const bool editable = !isReadOnly();
  const bool selected = hasSelectedText();
  // Each entry runs its slot when chosen and shows the standard shortcut beside it. exec is modal
  // and returns once a choice is made or the menu is closed.
  auto add = [&menu](const QString& text, const char* name, QKeySequence::StandardKey key, bool enabled, auto slot) {
    QAction* action = menu.addAction(text, slot);
    action->setObjectName(QLatin1String(name));
    action->setShortcut(key);
    action->setEnabled(enabled);
  };
  add(QLineEdit::tr("&Undo"), "edit-undo", QKeySequence::Undo, editable && isUndoAvailable(), [this] { undo(); });
  add(QLineEdit::tr("&Redo"), "edit-redo", QKeySequence::Redo, editable && isRedoAvailable(), [this] { redo(); });
  menu.addSeparator();
  add(QLineEdit::tr("Cu&t"), "edit-cut", QKeySequence::Cut, editable && selected && canCut(), [this] { cut(); });
  add(QLineEdit::tr("&Copy"), "edit-copy", QKeySequence::Copy, selected && canCopy(), [this] { copy(); });
  add(QLineEdit::tr("&Paste"), "edit-paste", QKeySequence::Paste, editable && canPaste(), [this] { paste(); });
  // Here Delete needs a selection, unlike the key, which can also delete the character after the
  // caret.
  add(QLineEdit::tr("Delete"), "edit-delete", QKeySequence::Delete, editable && selected && canDelete(),
      [this] { del(); });
  menu.addSeparator();
  add(QLineEdit::tr("Select All"), "select-all", QKeySequence::SelectAll, !text().isEmpty(), [this] { selectAll(); });
  menu.exec(event->globalPos());
}

int HexEdit::editStart() const { return hasSelectedText() ? selectionStart() : cursorPosition(); }

int HexEdit::selectedLength() const { return hasSelectedText() ? int(selectedText().size()) : 0; }

QString HexEdit::textWithoutSelection() const {
  const QString current = text();
  return current.left(editStart()) + current.mid(editStart() + selectedLength());
}
