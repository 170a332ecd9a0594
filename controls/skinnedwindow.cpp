/*
 * Covers a top-level form with a child widget that paints the skin picture, follows the form's
 * size through an event filter on it, and starts a system move on a left press. The form's shape
 * comes from the Mask2 region once readMask parses it; a new picture forgets that region but
 * leaves the window's shape as it is.
 */
#include "controls/skinnedwindow.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

#include <stdexcept>

// Built without a parent, so attachTo can check the form and install its filter itself.
SkinnedWindow::SkinnedWindow(QWidget* parent) : QWidget(nullptr), m_mask{std::nullopt, this} { attachTo(parent); }

void SkinnedWindow::attachTo(QWidget* parent) {
  if (parent && !parent->isWindow()) throw std::runtime_error("Drop the CoolForm on a FORM!");
  // The old form's filter comes off first, so that form's resizes stop resizing this widget.
  if (parentWidget()) parentWidget()->removeEventFilter(this);
  setParent(parent);
  if (parent) {
    parent->setWindowFlags(parent->windowFlags() | Qt::FramelessWindowHint);
    parent->installEventFilter(this);
    // Lowered beneath its siblings so the form's controls paint over the skin; shown because
    // setParent leaves a widget hidden.
    lower();
    show();
  }
  setTop(0);
  setLeft(0);
  fillForm();
}

void SkinnedWindow::setShapeMask(const RegionType& mask) {
  m_mask.region = mask.region;
  m_mask.owner = this;
}

void SkinnedWindow::setTop(int) { move(x(), 0); }

void SkinnedWindow::setLeft(int) { move(0, y()); }

void SkinnedWindow::setWidth(int value) { resize(value, height()); }

void SkinnedWindow::setHeight(int value) { resize(width(), value); }

bool SkinnedWindow::readMask(QByteArrayView payload) {
  if (!parseMask2(payload, m_mask.region)) return false;
  // The region is in window coordinates and does not depend on the window's
  // size; Qt keeps it and applies it when the window is created.
  if (m_mask.region && parentWidget()) parentWidget()->setMask(*m_mask.region);
  return true;
}

QByteArray SkinnedWindow::writeMask() const { return buildMask2(m_mask.region); }

void SkinnedWindow::setPicture(const QImage& picture) {
  m_picture = picture;
  pictureChanged();
}

void SkinnedWindow::pictureChanged(const QRect& area) {
  m_mask.region.reset();
  if (area.isNull())
    update();
  else
    update(area);
}

QRect SkinnedWindow::drawIntoPicture(QPoint at, const QImage& image) {
  QPainter painter(&m_picture);
  painter.drawImage(at, image);
  painter.end();
  // The device-independent size gives logical pixels, and toAlignedRect rounds outward, e.g. a
  // 31x31 image at pixel ratio 2 drawn at (0,0) repaints 16x16.
  const QRect area = QRectF(at, image.deviceIndependentSize()).toAlignedRect();
  pictureChanged(area);
  return area;
}

bool SkinnedWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize) fillForm();
  return QWidget::eventFilter(watched, event);
}

void SkinnedWindow::mousePressEvent(QMouseEvent* event) {
  // Any other button, or any press while dragging is off, goes on to the parent.
  if (event->button() != Qt::LeftButton || !m_draggable) {
    event->ignore();
    return;
  }
  // The platform's own move loop follows the pointer until the release.
  if (QWindow* handle = window()->windowHandle()) handle->startSystemMove();
  event->accept();
}

void SkinnedWindow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.drawImage(0, 0, m_picture);
}

void SkinnedWindow::fillForm() {
  if (parentWidget()) setGeometry(0, 0, parentWidget()->width(), parentWidget()->height());
}
