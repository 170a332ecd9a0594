// THexEdit: a single-line edit for a whole number in base 10, 16, 2 or 8 with
// an optional range. Every key stroke, paste, cut and delete is judged on the
// text it would leave, so the text never holds a character that is not a
// digit of the base and, with Validate on, never a number outside the range.
#pragma once

#include <QLineEdit>

#include <cstdint>

enum TEditBase { ebDec, ebHex, ebBin, ebOct };

// 10, 16, 2 or 8.
int EditBaseRadix(TEditBase base);

class THexEdit : public QLineEdit {
  Q_OBJECT

public:
  explicit THexEdit(QWidget* parent = nullptr);

  TEditBase NumBase() const { return FNumBase; }
  // Shows the same number in the new base.
  void SetNumBase(TEditBase base);
  int32_t MinValue() const { return FMinValue; }
  int32_t MaxValue() const { return FMaxValue; }
  bool Validate() const { return FValidate; }
  // Each of these brings the text into the new range at once.
  void SetMinValue(int32_t value);
  void SetMaxValue(int32_t value);
  void SetValidate(bool value);

  // The number of the text, unclamped.
  int32_t Value() const;
  // Shows the number clamped to the range.
  void SetValue(int32_t value);

  // Digits accumulate in 32-bit arithmetic that wraps, so any text reads as
  // some number and ValueToText of a negative number (its 32-bit pattern)
  // reads back as the same negative number.
  int32_t TextToValue(const QString& text) const;
  QString ValueToText(int32_t value) const;
  int32_t ClampValue(int32_t value) const;
  // Only upper-case digits of the base; with Validate, within the range.
  bool IsValidText(const QString& text) const;
  // Judges a typed character (8 is Backspace) on the text it would leave.
  virtual bool IsValidChar(QChar key) const;

  bool CanCopy() const;
  bool CanCut() const;
  bool CanDelete() const;
  // Judged on the clipboard text inserted at the caret with the selection
  // still in place, which is stricter than the paste itself.
  bool CanPaste() const;

protected:
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

private:
  int SelStart() const;
  int SelLength() const;
  QString TextWithoutSelection() const;

  int32_t FMinValue = 0;
  int32_t FMaxValue = 0;
  bool FValidate = false;
  TEditBase FNumBase = ebDec;
};
