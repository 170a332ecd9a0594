// What assistive technology sees of an ImageButton: a button, checked while the
// thing it switches is on, whose press and toggle actions both press it. The
// owner decides the checked state, so toggling never flips it by itself.
#pragma once

#include <QAccessibleWidget>

class ImageButton;

class AccessibleImageButton : public QAccessibleWidget {
 public:
  explicit AccessibleImageButton(ImageButton* button);

  QAccessible::State state() const override;
  QStringList actionNames() const override;
  void doAction(const QString& actionName) override;

  // For QAccessible::installFactory: the interface of an ImageButton, else null.
  static QAccessibleInterface* create(const QString& className, QObject* object);

 private:
  ImageButton* button() const;
};
