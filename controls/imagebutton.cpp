#include "imagebutton.h"

#include <QEvent>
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

} // namespace

ImageButton::ImageButton(QWidget* parent) : QWidget(parent) {
  setMouseTracking(true);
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
  // A mask drawn for a high-resolution screen keeps the button's logical size.
  setFixedSize(m_mask.isNull() ? kDefaultSize : m_mask.deviceIndependentSize().toSize());
  update();
}

const QImage& ImageButton::currentPicture() const {
  static const QImage none;
  if (m_mask.isNull())
    return none;
  if (!isEnabled())
    return m_imgDisabled;
  if (!m_hovered)
    return m_imgNormal;
  return m_pressed ? m_imgPressed : m_imgHover;
}

bool ImageButton::isInsideShape(const QPointF& pos) const {
  if (m_mask.isNull())
    return false;
  // The mask pixel under the point, at the mask's own resolution.
  const QPointF scaled = pos * m_mask.devicePixelRatio();
  const QPoint pixel(qFloor(scaled.x()), qFloor(scaled.y()));
  if (!m_mask.rect().contains(pixel))
    return false;
  const QRgb key = m_mask.pixel(0, m_mask.height() - 1);
  return m_mask.pixel(pixel) != key;
}

void ImageButton::setFlags(bool hover, bool pressed) {
  if (hover == m_hovered && pressed == m_pressed)
    return;
  m_hovered = hover;
  m_pressed = pressed;
  update();
}

void ImageButton::paintEvent(QPaintEvent*) {
  const QImage& picture = currentPicture();
  if (picture.isNull())
    return;
  QPainter painter(this);
  painter.drawImage(0, 0, picture);
}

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
    emit clicked();
  }
  setFlags(m_hovered, false);
  emit mouseUp(event->button(), event->modifiers(), pos.x(), pos.y());
}

void ImageButton::leaveEvent(QEvent* event) {
  setFlags(false, false);
  QWidget::leaveEvent(event);
}

void ImageButton::changeEvent(QEvent* event) {
  if (event->type() == QEvent::EnabledChange)
    update();
  QWidget::changeEvent(event);
}
