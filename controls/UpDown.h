// TUpDown: the pair of small arrow buttons beside a THexEdit that step its
// value by one within the edit's range; the Up and Down keys in the edit do
// the same.
#pragma once

#include <QWidget>

class QToolButton;
class THexEdit;

class TUpDown : public QWidget {
  Q_OBJECT

public:
  TUpDown(THexEdit* associate, QWidget* parent = nullptr);

  THexEdit* Associate() const { return FAssociate; }
  QToolButton* UpButton() const { return FUp; }
  QToolButton* DownButton() const { return FDown; }

  void Step(int delta);

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  THexEdit* FAssociate;
  QToolButton* FUp;
  QToolButton* FDown;
};
