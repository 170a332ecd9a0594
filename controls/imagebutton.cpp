#include "controls/imagebutton.h"

#include "controls/accessibleimagebutton.h"

#include <QAccessible>
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QtMath>

namespace {

constexpr QSize kDefaultSize(24, 24);

// Key-colour border around a grey inside, so every pixel but the border
// belongs to the button.
QImage defaultMask() {
  QImage mask(kDefaultSize, QImage::Format_RGB32);
  mask.fill(Qt::black);
  QPainter painter(&mask);
  painter.fillRect(QRect(1, 1, 22, 22), QColor(128, 128, 128));
  return mask;
}

// The bounding box of the pixels that are not of the key colour.
QRect insideBounds(const QImage& mask) {
  const QRgb key = mask.pixel(0, mask.height() - 1);
  QRect bounds;
  for (int y = 0; y < mask.height(); ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(mask.constScanLine(y));
    for (int x = 0; x < mask.width(); ++x)
      if (line[x] != key) bounds |= QRect(x, y, 1, 1);
  }
  return bounds;
}

// The LCD's blue, deep enough to stand out on the white casing.
const QColor kFocusColour(32, 72, 200);

}  // namespace

ImageButton::ImageButton(QWidget* parent) : QAbstractButton(parent) {
  static const bool kAccessible = [] {
    QAccessible::installFactory(&AccessibleImageButton::create);
    return true;
  }();
  Q_UNUSED(kAccessible);
  setMouseTracking(true);
  setFocusPolicy(Qt::TabFocus);
  setShapeMask(defaultMask());
}

void ImageButton::setImgNormal(const QImage& image) {
  m_imgNormal = image;
  update();
}

void ImageButton::setImgDisabled(const QImage& image) {
  m_imgDisabled = image;
  update();
}

void ImageButton::setImgHover(const QImage& image) {
  m_imgHover = image;
  update();
}

void ImageButton::setImgPressed(const QImage& image) {
  m_imgPressed = image;
  update();
}

void ImageButton::setShapeMask(const QImage& mask) {
  // Compared as opaque RGB so that an alpha channel in the mask file does not
  // split one colour into several.
  m_mask = mask.isNull() ? QImage() : mask.convertToFormat(QImage::Format_RGB32);
  if (m_mask.isNull()) {
    m_shapeBounds = QRectF();
  } else {
    const QRectF inside = insideBounds(m_mask);
    const qreal ratio = m_mask.devicePixelRatio();
    m_shapeBounds = QRectF(inside.topLeft() / ratio, inside.size() / ratio);
  }
  // A mask drawn for a high-resolution screen keeps the button's logical size.
  setFixedSize(m_mask.isNull() ? kDefaultSize : m_mask.deviceIndependentSize().toSize());
  update();
}

const QImage& ImageButton::currentPicture() const {
  static const QImage kNone;
  if (m_mask.isNull()) return kNone;
  if (!isEnabled()) return m_imgDisabled;
  // Pressed from the keyboard or by assistive technology.
  if (isDown()) return m_imgPressed;
  if (!m_hovered) return m_imgNormal;
  return m_pressed ? m_imgPressed : m_imgHover;
}

bool ImageButton::isInsideShape(const QPointF& pos) const {
  if (m_mask.isNull()) return false;
  // The mask pixel under the point, at the mask's own resolution.
  const QPointF scaled = pos * m_mask.devicePixelRatio();
  const QPoint pixel(qFloor(scaled.x()), qFloor(scaled.y()));
  if (!m_mask.rect().contains(pixel)) return false;
  const QRgb key = m_mask.pixel(0, m_mask.height() - 1);
  return m_mask.pixel(pixel) != key;
}

void ImageButton::setFlags(bool hover, bool pressed) {
  if (hover == m_hovered && pressed == m_pressed) return;
  m_hovered = hover;
  m_pressed = pressed;
  update();
}

bool ImageButton::hitButton(const QPoint& pos) const { return isInsideShape(pos); }

void ImageButton::nextCheckState() {}

void ImageButton::paintEvent(QPaintEvent*) {
  const QImage& picture = currentPicture();
  if (picture.isNull()) return;
  QPainter painter(this);
  painter.drawImage(0, 0, picture);
  if (!hasFocus() || m_shapeBounds.isEmpty()) return;
  // A ring just inside the shape's edge, so the skin around it stays as drawn.
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(kFocusColour, 2));
  painter.setBrush(Qt::NoBrush);
  painter.drawEllipse(m_shapeBounds.adjusted(1.5, 1.5, -1.5, -1.5));
}

void ImageButton::keyPressEvent(QKeyEvent* event) {
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !event->isAutoRepeat()) {
    animateClick();
    return;
  }
  // Space, the arrows and the rest keep the meaning the window gives them.
  event->ignore();
}

void ImageButton::keyReleaseEvent(QKeyEvent* event) { event->ignore(); }

void ImageButton::mouseMoveEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  if (rect().contains(pos))
    setFlags(isInsideShape(event->position()), m_pressed);
  else
    // While a button is held the pointer stays grabbed here; leaving the
    // rectangle counts as leaving the button, as it does without a grab.
    setFlags(false, false);
}

void ImageButton::mousePressEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  m_pressOutsideShape = !isInsideShape(event->position());
  if (m_pressOutsideShape) {
    setFlags(m_hovered, false);
    event->ignore();
    return;
  }
  emit mouseDown(event->button(), event->modifiers(), pos.x(), pos.y());
  emit pressed();
  setFlags(m_hovered, true);
}

void ImageButton::mouseReleaseEvent(QMouseEvent* event) {
  // The release of a press that fell through belongs to the widget beneath.
  if (m_pressOutsideShape) {
    m_pressOutsideShape = false;
    event->ignore();
    return;
  }
  const QPoint pos = event->position().toPoint();
  if (event->button() == Qt::LeftButton && rect().contains(pos) && m_pressed) {
    setFlags(m_hovered, false);
    emit clicked(isChecked());
  }
  setFlags(m_hovered, false);
  emit mouseUp(event->button(), event->modifiers(), pos.x(), pos.y());
}

void ImageButton::leaveEvent(QEvent* event) {
  setFlags(false, false);
  QAbstractButton::leaveEvent(event);
}

void ImageButton::changeEvent(QEvent* event) {
  if (event->type() == QEvent::EnabledChange) update();
  QAbstractButton::changeEvent(event);
}
