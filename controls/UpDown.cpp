/*
 * TUpDown is a pair of arrow buttons that step an associated THexEdit's value by one, on a click
 * or on the Up and Down keys caught through an event filter on the edit.
 */
#include "UpDown.h"

#include "HexEdits.h"

#include <QKeyEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdint>
#include <limits>

namespace {

QToolButton* MakeArrow(Qt::ArrowType arrow, QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setArrowType(arrow);
  // Auto-repeat steps again and again while a button is held; NoFocus leaves the focus in the
  // edit.
  button->setAutoRepeat(true);
  button->setFocusPolicy(Qt::NoFocus);
  button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
  button->setFixedWidth(18);
  return button;
}

} // namespace

TUpDown::TUpDown(THexEdit* associate, QWidget* parent)
    : QWidget(parent), FAssociate(associate), FUp(MakeArrow(Qt::UpArrow, this)),
      FDown(MakeArrow(Qt::DownArrow, this)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(FUp);
  layout->addWidget(FDown);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
  connect(FUp, &QToolButton::clicked, this, [this] { Step(1); });
  connect(FDown, &QToolButton::clicked, this, [this] { Step(-1); });
  // Filtering the edit's key presses lets the arrow keys step it while it has focus.
  FAssociate->installEventFilter(this);
}

void TUpDown::Step(int delta) {
  // Widened so that stepping past the ends of the 32-bit range stops there;
  // the edit itself keeps the value within its own range.
  const int64_t next = std::clamp<int64_t>(int64_t(FAssociate->Value()) + delta,
                                           std::numeric_limits<int32_t>::min(),
                                           std::numeric_limits<int32_t>::max());
  // SetValue then clamps to the edit's own range when Validate is on; at 2147483647 an up step
  // stays there.
  FAssociate->SetValue(int32_t(next));
  FAssociate->selectAll();
}

bool TUpDown::eventFilter(QObject* watched, QEvent* event) {
  if (watched == FAssociate && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Up || key == Qt::Key_Down) {
      Step(key == Qt::Key_Up ? 1 : -1);
      // Consumed, so the edit never sees these keys.
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}
