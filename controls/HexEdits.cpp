/*
 * Implements THexEdit, a line edit whose text stays digits of its base and, with Validate on, a
 * number in range. keyPressEvent judges each key by building the text it would leave and passing
 * it to IsValidText; TextGuard, installed as the validator, applies the same test to every other
 * edit path, and the context menu enables its actions through the same Can checks. Value and
 * SetValue convert between text and number in the current base, and SetValue clamps, so changing
 * the base, the range or Validate rewrites the text.
 */
#include "HexEdits.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QValidator>


namespace {

// Only upper-case hex letters count; typed lower-case is upper-cased before it gets here.
bool IsDigitChar(QChar c) {
  return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F');
}

uint32_t DigitValue(QChar c) {
  const uint32_t code = c.unicode();
  // '0' to '9' give 0 to 9; 'A' is 65, and 65 - 48 exceeds 10, so it gives 65 - 55 = 10.
  return code - 48 <= 10 ? code - 48 : code - 55;
}

// Qt edits the text on paths beyond the keys judged in keyPressEvent (undo,
// drag and drop, middle-button paste, word deletes, input methods); this
// validator makes every one of them refuse a text the edit would not accept.
class TextGuard : public QValidator {
public:
  // Parented to the edit so it is deleted with it; the const_cast serves only the QObject parent.
  explicit TextGuard(const THexEdit* edit) : QValidator(const_cast<THexEdit*>(edit)), FEdit(edit) {}

  State validate(QString& input, int&) const override {
    // Invalid rather than Intermediate, so Qt rejects the change outright instead of letting it
    // stand as unfinished.
    return FEdit->IsValidText(input) ? Acceptable : Invalid;
  }

private:
  const THexEdit* FEdit;
};

bool IsTypedCharacter(const QKeyEvent* event) {
  // Shortcuts with Ctrl, Alt or Meta are not typing; Shift is allowed.
  if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
    return false;
  const QString text = event->text();
  return text.size() == 1 && text[0].isPrint();
}

} // namespace

int EditBaseRadix(TEditBase base) {
  // Indexed by the enum's order: ebDec, ebHex, ebBin, ebOct.
  static constexpr int kRadix[] = {10, 16, 2, 8};
  return kRadix[base];
}

THexEdit::THexEdit(QWidget* parent) : QLineEdit(parent) {
  setValidator(new TextGuard(this));
  setText(QStringLiteral("0"));
}

void THexEdit::SetNumBase(TEditBase base) {
  // Read in the old base before switching: hex 1F is 31, then shown in decimal as 31.
  const int32_t value = Value();
  FNumBase = base;
  SetValue(value);
}

void THexEdit::SetMinValue(int32_t value) {
  FMinValue = value;
  // Setting the current value again applies the new bound at once.
  SetValue(Value());
}

void THexEdit::SetMaxValue(int32_t value) {
  FMaxValue = value;
  SetValue(Value());
}

void THexEdit::SetValidate(bool value) {
  FValidate = value;
  SetValue(Value());
}

int32_t THexEdit::Value() const {
  return TextToValue(text());
}

void THexEdit::SetValue(int32_t value) {
  setText(ValueToText(ClampValue(value)));
}

int32_t THexEdit::TextToValue(const QString& text) const {
  const uint32_t radix = uint32_t(EditBaseRadix(FNumBase));
  uint32_t result = 0;
  // Hex FF gives 15 * 16 + 15 = 255; FFFFFFFF wraps to -1; an empty text gives 0.
  for (QChar c : text)
    result = result * radix + DigitValue(c);
  return int32_t(result);
}

QString THexEdit::ValueToText(int32_t value) const {
  const uint32_t radix = uint32_t(EditBaseRadix(FNumBase));
  uint32_t rest = uint32_t(value);
  QString text;
  // A do loop so that 0 still yields one digit; -1 is taken as 0xFFFFFFFF, so decimal shows
  // 4294967295.
  do {
    const uint32_t d = rest % radix;
    text.prepend(QChar(char16_t(d < 10 ? '0' + d : 'A' + d - 10)));
    rest /= radix;
  } while (rest != 0);
  return text;
}

int32_t THexEdit::ClampValue(int32_t value) const {
  // With Validate off any value passes; the range is kept but not applied.
  if (!FValidate)
    return value;
  if (value < FMinValue)
    return FMinValue;
  if (value > FMaxValue)
    return FMaxValue;
  return value;
}

bool THexEdit::IsValidText(const QString& text) const {
  const uint32_t radix = uint32_t(EditBaseRadix(FNumBase));
  // A digit beyond the base, such as 8 in octal, fails before the range is looked at.
  for (QChar c : text)
    if (!IsDigitChar(c) || DigitValue(c) >= radix)
      return false;
  if (!FValidate)
    return true;
  const int32_t value = TextToValue(text);
  return value >= FMinValue && value <= FMaxValue;
}

bool THexEdit::IsValidChar(QChar key) const {
  const QString current = text();
  const int start = SelStart();
  // Without a selection, Backspace removes the character before the caret; at position 0 the text
  // stays as it is.
  if (key == QChar(8)) {
    if (SelLength() > 0)
      return IsValidText(TextWithoutSelection());
    return IsValidText(current.left(qMax(0, start - 1)) + current.mid(start));
  }
  if (IsDigitChar(key))
    return IsValidText(current.left(start) + key + current.mid(start + SelLength()));
  // Any other typed character is refused.
  return false;
}

bool THexEdit::CanCopy() const {
  // Copying never changes the text.
  return true;
}

bool THexEdit::CanCut() const {
  return IsValidText(TextWithoutSelection());
}

bool THexEdit::CanDelete() const {
  if (SelLength() > 0)
    return IsValidText(TextWithoutSelection());
  const QString current = text();
  const int start = SelStart();
  // Delete without a selection removes the character after the caret; at the end the text stays as
  // it is.
  return IsValidText(current.left(start) + current.mid(start + 1));
}

bool THexEdit::CanPaste() const {
  const QString clip = QGuiApplication::clipboard()->text();
  // An empty clipboard disables paste.
  if (clip.isEmpty())
    return false;
  const QString current = text();
  const int start = SelStart();
  return IsValidText(current.left(start) + clip + current.mid(start));
}

void THexEdit::keyPressEvent(QKeyEvent* event) {
  bool allowed = true;
  // Shortcuts are matched before typed characters, so Ctrl+V and the like are judged as edits, not
  // as text.
  if (event->matches(QKeySequence::Copy))
    allowed = CanCopy();
  else if (event->matches(QKeySequence::Paste))
    allowed = CanPaste();
  else if (event->matches(QKeySequence::Cut))
    allowed = CanCut();
  else if (event->matches(QKeySequence::Delete) || event->matches(QKeySequence::DeleteEndOfWord))
    allowed = CanDelete();
  else if (event->key() == Qt::Key_Backspace && !(event->modifiers() & Qt::ControlModifier))
    allowed = IsValidChar(QChar(8));
  else if (IsTypedCharacter(event)) {
    // Lower-case a ... f are taken as the hexadecimal digits A ... F.
    const QString upper = event->text().toUpper();
    // A refused character is accepted so it does not travel on to the parent.
    if (!IsValidChar(upper[0])) {
      event->accept();
      return;
    }
    // A copy of the event carries the upper-case text, so QLineEdit inserts A rather than a.
    QKeyEvent converted(event->type(), event->key(), event->modifiers(), upper,
                        event->isAutoRepeat(), ushort(event->count()));
    QLineEdit::keyPressEvent(&converted);
    event->setAccepted(converted.isAccepted());
    return;
  }
  // A refused shortcut or delete is swallowed the same way.
  if (!allowed) {
    event->accept();
    return;
  }
  QLineEdit::keyPressEvent(event);
}

void THexEdit::focusInEvent(QFocusEvent* event) {
  QLineEdit::focusInEvent(event);
  // A click places the caret; entering by keyboard or from code selects all.
  // Focus coming back from a popup or another window is not an entry.
  const Qt::FocusReason reason = event->reason();
  if (reason != Qt::MouseFocusReason && reason != Qt::PopupFocusReason &&
      reason != Qt::ActiveWindowFocusReason)
    selectAll();
}

void THexEdit::focusOutEvent(QFocusEvent* event) {
  QLineEdit::focusOutEvent(event);
  // The context menu and other windows take the focus only for a while.
  const Qt::FocusReason reason = event->reason();
  // Rewriting the text through SetValue clamps it and normalises it, e.g. 007 becomes 7 and an
  // empty text becomes 0.
  if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason)
    SetValue(Value());
}

void THexEdit::contextMenuEvent(QContextMenuEvent* event) {
  // Qt's own menu offers its edits unjudged; this one offers each only when
  // the edit check allows it.
  QMenu menu(this);
  const bool editable = !isReadOnly();
  const bool selected = hasSelectedText();
  auto add = [&menu](const QString& text, const char* name, QKeySequence::StandardKey key, bool enabled,
                     auto slot) {
    // The slot may be any callable; the shortcut set here is shown beside the entry.
    QAction* action = menu.addAction(text, slot);
    action->setObjectName(QLatin1String(name));
    action->setShortcut(key);
    action->setEnabled(enabled);
  };
  add(QLineEdit::tr("&Undo"), "edit-undo", QKeySequence::Undo, editable && isUndoAvailable(), [this] { undo(); });
  add(QLineEdit::tr("&Redo"), "edit-redo", QKeySequence::Redo, editable && isRedoAvailable(), [this] { redo(); });
  menu.addSeparator();
  add(QLineEdit::tr("Cu&t"), "edit-cut", QKeySequence::Cut, editable && selected && CanCut(), [this] { cut(); });
  add(QLineEdit::tr("&Copy"), "edit-copy", QKeySequence::Copy, selected && CanCopy(), [this] { copy(); });
  add(QLineEdit::tr("&Paste"), "edit-paste", QKeySequence::Paste, editable && CanPaste(), [this] { paste(); });
  add(QLineEdit::tr("Delete"), "edit-delete", QKeySequence::Delete, editable && selected && CanDelete(),
      [this] { del(); });
  menu.addSeparator();
  add(QLineEdit::tr("Select All"), "select-all", QKeySequence::SelectAll, !text().isEmpty(),
      [this] { selectAll(); });
  // exec blocks until the menu closes, so the stack-held menu outlives its use.
  menu.exec(event->globalPos());
}

int THexEdit::SelStart() const {
  // With no selection the caret stands in for the start and the length is 0.
  return hasSelectedText() ? selectionStart() : cursorPosition();
}

int THexEdit::SelLength() const {
  return hasSelectedText() ? int(selectedText().size()) : 0;
}

QString THexEdit::TextWithoutSelection() const {
  const QString current = text();
  // With no selection this is the current text unchanged.
  return current.left(SelStart()) + current.mid(SelStart() + SelLength());
}
