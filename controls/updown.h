// UpDown: the pair of small arrow buttons beside a HexEdit that step its
// value by one within the edit's range; the Up and Down keys in the edit do
// the same.
#pragma once

#include <QWidget>

class QToolButton;
class HexEdit;

class UpDown : public QWidget {
  Q_OBJECT

 public:
  UpDown(HexEdit* associate, QWidget* parent = nullptr);

  HexEdit* associate() const { return m_associate; }
  QToolButton* upButton() const { return m_up; }
  QToolButton* downButton() const { return m_down; }

  void step(int delta);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  HexEdit* m_associate;
  QToolButton* m_up;
  QToolButton* m_down;
};
