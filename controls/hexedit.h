// HexEdit: a single-line edit for a whole number in base 10, 16, 2 or 8 with
// an optional range. Every key stroke, paste, cut and delete is judged on the
// text it would leave, so the text never holds a character that is not a
// digit of the base and, with validate on, never a number outside the range.
#pragma once

#include <QLineEdit>

#include <cstdint>

enum EditBase { BaseDec, BaseHex, BaseBin, BaseOct };

// 10, 16, 2 or 8.
int editBaseRadix(EditBase base);

class HexEdit : public QLineEdit {
  Q_OBJECT

 public:
  explicit HexEdit(QWidget* parent = nullptr);

  EditBase numBase() const { return m_numBase; }
  // Shows the same number in the new base.
  void setNumBase(EditBase base);
  int32_t minValue() const { return m_minValue; }
  int32_t maxValue() const { return m_maxValue; }
  bool validate() const { return m_validate; }
  // Each of these brings the text into the new range at once.
  void setMinValue(int32_t value);
  void setMaxValue(int32_t value);
  void setValidate(bool value);

  // The number of the text, unclamped.
  int32_t value() const;
  // Shows the number clamped to the range.
  void setValue(int32_t value);

  // Digits accumulate in 32-bit arithmetic that wraps, so any text reads as
  // some number and valueToText of a negative number (its 32-bit pattern)
  // reads back as the same negative number.
  int32_t textToValue(const QString& text) const;
  QString valueToText(int32_t value) const;
  int32_t clampValue(int32_t value) const;
  // Only upper-case digits of the base; with validate on, within the range.
  bool isValidText(const QString& text) const;
  // Judges a typed character (8 is Backspace) on the text it would leave.
  virtual bool isValidChar(QChar key) const;

  bool canCopy() const;
  bool canCut() const;
  bool canDelete() const;
  // Judged on the clipboard text inserted at the caret with the selection
  // still in place, which is stricter than the paste itself.
  bool canPaste() const;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  // Where an edit acts: the selection's start, or the caret without a selection.
  int editStart() const;
  int selectedLength() const;
  QString textWithoutSelection() const;

  int32_t m_minValue = 0;
  int32_t m_maxValue = 0;
  bool m_validate = false;
  EditBase m_numBase = BaseDec;
};
