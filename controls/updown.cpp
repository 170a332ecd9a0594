/*
 * Builds a vertical pair of auto-repeating arrow buttons that nudge an associated HexEdit's value
 * by one. A click on either arrow, or an Up or Down key pressed in the edit and caught by an event
 * filter, goes through step, which widens, clamps, writes back and selects the edit's text. The
 * associate must not be null, since the constructor dereferences it at once.
 */
#include "controls/updown.h"

#include "controls/hexedit.h"

#include <QKeyEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdint>
#include <limits>

namespace {

QToolButton* makeArrow(Qt::ArrowType arrow, QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setArrowType(arrow);
  button->setAutoRepeat(true);
  // Without focus the arrows leave keyboard focus in the edit, so the filter keeps seeing Up and
  // Down after a click.
  button->setFocusPolicy(Qt::NoFocus);
  button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
  button->setFixedWidth(18);
  // The arrows show no text for assistive technology to say.
  button->setAccessibleName(arrow == Qt::UpArrow ? UpDown::tr("Increase") : UpDown::tr("Decrease"));
  return button;
}

}  // namespace

UpDown::UpDown(HexEdit* associate, QWidget* parent)
    : QWidget(parent),
      m_associate(associate),
      m_up(makeArrow(Qt::UpArrow, this)),
      m_down(makeArrow(Qt::DownArrow, this)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(m_up);
  layout->addWidget(m_down);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
  connect(m_up, &QToolButton::clicked, this, [this] { step(1); });
  connect(m_down, &QToolButton::clicked, this, [this] { step(-1); });
  m_associate->installEventFilter(this);
}

// Example: at 2147483647 a step of +1 sums to 2147483648 in 64 bits, which the clamp returns to
// 2147483647 instead of wrapping to the minimum; selecting all afterwards lets typing replace the
// new value.
void UpDown::step(int delta) {
  // Widened so that stepping past the ends of the 32-bit range stops there;
  // the edit itself keeps the value within its own range.
  const int64_t next = std::clamp<int64_t>(int64_t(m_associate->value()) + delta, std::numeric_limits<int32_t>::min(),
                                           std::numeric_limits<int32_t>::max());
  m_associate->setValue(int32_t(next));
  m_associate->selectAll();
}

bool UpDown::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_associate && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Up || key == Qt::Key_Down) {
      step(key == Qt::Key_Up ? 1 : -1);
      // Returning true consumes the key so the edit does not handle it as well; every other event
      // goes to the base filter.
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}
