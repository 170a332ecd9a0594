// SkinnedWindow turns its top-level form into a shaped, borderless, draggable
// window: it fills the form, shows the skin picture and applies the window
// region stored as the "Mask2" payload.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QImage>
#include <QRegion>
#include <QWidget>

#include <optional>

#include "drawing/windowregion.h"

class SkinnedWindow;

// The window region held by a SkinnedWindow (none until a mask is read or set).
struct RegionType {
  std::optional<QRegion> region;
  SkinnedWindow* owner = nullptr;
};

class SkinnedWindow : public QWidget {
  Q_OBJECT

 public:
  // Throws std::runtime_error when parent is not a top-level window.
  explicit SkinnedWindow(QWidget* parent = nullptr);

  // Moves the component onto a new form and makes that form frameless.
  // Throws std::runtime_error("Drop the CoolForm on a FORM!") when the
  // parent is not a top-level window; the component then stays where it was.
  void attachTo(QWidget* parent);

  const RegionType& shapeMask() const { return m_mask; }
  // Takes over the given region as this component's own; the window shape
  // is not changed by this.
  void setShapeMask(const RegionType& mask);

  bool draggable() const { return m_draggable; }
  void setDraggable(bool draggable) { m_draggable = draggable; }

  // The control always sits at the form's origin; only its size is free.
  virtual void setTop(int value);
  virtual void setLeft(int value);
  virtual void setWidth(int value);
  virtual void setHeight(int value);

  // A valid region from the "Mask2" payload becomes the window's shape.
  // Returns false (and keeps no region) for a malformed payload.
  bool readMask(QByteArrayView payload);
  QByteArray writeMask() const;

  // The skin. Code that draws into picture() calls pictureChanged() after.
  QImage& picture() { return m_picture; }
  const QImage& picture() const { return m_picture; }
  void setPicture(const QImage& picture);
  // A new picture needs a new mask: the remembered region is dropped, the
  // window keeps its shape. Only area is repainted when one is given.
  void pictureChanged(const QRect& area = QRect());
  // Draws image into the picture with its top-left corner at `at` and repaints
  // the area it covers, which is returned (logical pixels).
  QRect drawIntoPicture(QPoint at, const QImage& image);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void fillForm();

  RegionType m_mask;
  QImage m_picture;
  bool m_draggable = true;
};
