/*
 * Exposes an ImageButton to assistive technology as a button whose state is read from the widget
 * on each query. Its press and toggle actions both go through animateClick, so they emit the
 * signals a real click would.
 */
#include "controls/accessibleimagebutton.h"

#include "controls/imagebutton.h"

AccessibleImageButton::AccessibleImageButton(ImageButton* button) : QAccessibleWidget(button, QAccessible::Button) {}

ImageButton* AccessibleImageButton::button() const { return static_cast<ImageButton*>(widget()); }

QAccessible::State AccessibleImageButton::state() const {
  QAccessible::State state = QAccessibleWidget::state();
  state.checkable = button()->isCheckable();
  state.checked = button()->isChecked();
  state.pressed = button()->isDown();
  return state;
}

// A disabled button lists only the inherited actions; toggle is listed only for a checkable
// button.
QStringList AccessibleImageButton::actionNames() const {
  QStringList names;
  if (button()->isEnabled()) {
    names << pressAction();
    if (button()->isCheckable()) names << toggleAction();
  }
  return names + QAccessibleWidget::actionNames();
}

void AccessibleImageButton::doAction(const QString& actionName) {
  if (!button()->isEnabled()) return;
  if (actionName == pressAction() || (actionName == toggleAction() && button()->isCheckable())) {
    button()->animateClick();
    return;
  }
  QAccessibleWidget::doAction(actionName);
}

// The class name is checked before the static_cast; any other class gets null, so Qt goes on to
// its other factories.
QAccessibleInterface* AccessibleImageButton::create(const QString& className, QObject* object) {
  if (className != QLatin1String("ImageButton") || !object || !object->isWidgetType()) return nullptr;
  return new AccessibleImageButton(static_cast<ImageButton*>(object));
}
