#include "skiPNGButton.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>

namespace {

constexpr QSize kDefaultSize(24, 24);

// Key-colour border around a grey inside, so every pixel but the border
// belongs to the button.
QImage DefaultMask() {
  QImage mask(kDefaultSize, QImage::Format_RGB32);
  mask.fill(Qt::black);
  QPainter painter(&mask);
  painter.fillRect(QRect(1, 1, 22, 22), QColor(128, 128, 128));
  return mask;
}

} // namespace

TskiPNGButton::TskiPNGButton(QWidget* parent) : QWidget(parent) {
  setMouseTracking(true);
  SetMask(DefaultMask());
}

void TskiPNGButton::SetImgNormal(const QImage& image) {
  FImgNormal = image;
  update();
}

void TskiPNGButton::SetImgDisabled(const QImage& image) {
  FImgDisabled = image;
  update();
}

void TskiPNGButton::SetImgHover(const QImage& image) {
  FImgHover = image;
  update();
}

void TskiPNGButton::SetImgPressed(const QImage& image) {
  FImgPressed = image;
  update();
}

void TskiPNGButton::SetMask(const QImage& mask) {
  // Compared as opaque RGB so that an alpha channel in the mask file does not
  // split one colour into several.
  FMask = mask.isNull() ? QImage() : mask.convertToFormat(QImage::Format_RGB32);
  setFixedSize(FMask.isNull() ? kDefaultSize : FMask.size());
  update();
}

const QImage& TskiPNGButton::CurrentPicture() const {
  static const QImage none;
  if (FMask.isNull())
    return none;
  if (!isEnabled())
    return FImgDisabled;
  if (!FHoverFlag)
    return FImgNormal;
  return FPressedFlag ? FImgPressed : FImgHover;
}

bool TskiPNGButton::IsInsideShape(const QPoint& pos) const {
  if (FMask.isNull() || !FMask.rect().contains(pos))
    return false;
  const QRgb key = FMask.pixel(0, FMask.height() - 1);
  return FMask.pixel(pos) != key;
}

void TskiPNGButton::SetFlags(bool hover, bool pressed) {
  if (hover == FHoverFlag && pressed == FPressedFlag)
    return;
  FHoverFlag = hover;
  FPressedFlag = pressed;
  update();
}

void TskiPNGButton::paintEvent(QPaintEvent*) {
  const QImage& picture = CurrentPicture();
  if (picture.isNull())
    return;
  QPainter painter(this);
  painter.drawImage(0, 0, picture);
}

void TskiPNGButton::mouseMoveEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  if (rect().contains(pos))
    SetFlags(IsInsideShape(pos), FPressedFlag);
  else
    // While a button is held the pointer stays grabbed here; leaving the
    // rectangle counts as leaving the button, as it does without a grab.
    SetFlags(false, false);
}

void TskiPNGButton::mousePressEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  FPressOutsideShape = !IsInsideShape(pos);
  if (FPressOutsideShape) {
    SetFlags(FHoverFlag, false);
    event->ignore();
    return;
  }
  emit OnMouseDown(event->button(), event->modifiers(), pos.x(), pos.y());
  SetFlags(FHoverFlag, true);
}

void TskiPNGButton::mouseReleaseEvent(QMouseEvent* event) {
  // The release of a press that fell through belongs to the widget beneath.
  if (FPressOutsideShape) {
    FPressOutsideShape = false;
    event->ignore();
    return;
  }
  const QPoint pos = event->position().toPoint();
  if (event->button() == Qt::LeftButton && rect().contains(pos) && FPressedFlag) {
    SetFlags(FHoverFlag, false);
    emit OnClick();
  }
  SetFlags(FHoverFlag, false);
  emit OnMouseUp(event->button(), event->modifiers(), pos.x(), pos.y());
}

void TskiPNGButton::leaveEvent(QEvent* event) {
  SetFlags(false, false);
  QWidget::leaveEvent(event);
}

void TskiPNGButton::changeEvent(QEvent* event) {
  if (event->type() == QEvent::EnabledChange)
    update();
  QWidget::changeEvent(event);
}
