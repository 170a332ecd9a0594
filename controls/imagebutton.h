// ImageButton: a button drawn from four pictures with alpha and shaped by a
// mask picture. shapeMask pixels of the key colour (the colour of the mask's
// bottom-left pixel) lie outside the button: the skin shows through there and
// presses go on to the parent widget.
//
// It is a Qt button, so assistive technology finds, names and presses it. A
// mouse press of any button on the shape emits pressed() and mouseDown(); a
// left release clicks. The keyboard reaches it by Tab only, so a mouse never
// leaves a focus mark; Enter presses the focused button, and every other key
// goes on to the parent. The checked state follows setChecked() alone.
#pragma once

#include <QAbstractButton>
#include <QImage>

class ImageButton : public QAbstractButton {
  Q_OBJECT

 public:
  explicit ImageButton(QWidget* parent = nullptr);

  const QImage& imgNormal() const { return m_imgNormal; }
  const QImage& imgDisabled() const { return m_imgDisabled; }
  const QImage& imgHover() const { return m_imgHover; }
  const QImage& imgPressed() const { return m_imgPressed; }
  const QImage& shapeMask() const { return m_mask; }
  // Changes the picture only; the mask decides the size.
  void setImgNormal(const QImage& image);
  void setImgDisabled(const QImage& image);
  void setImgHover(const QImage& image);
  void setImgPressed(const QImage& image);
  // The button takes the mask's size; a null image leaves it without a shape.
  void setShapeMask(const QImage& mask);

  bool isPressed() const { return m_pressed; }
  bool isHovered() const { return m_hovered; }

  // The picture the button shows in its present state (null without a mask).
  const QImage& currentPicture() const;
  // pos in logical pixels; a mask with a device pixel ratio is read at its own resolution.
  bool isInsideShape(const QPointF& pos) const;

 signals:
  void mouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, int x, int y);
  void mouseUp(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, int x, int y);

 protected:
  bool hitButton(const QPoint& pos) const override;
  void nextCheckState() override;
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void setFlags(bool hover, bool pressed);

  QImage m_imgNormal;
  QImage m_imgDisabled;
  QImage m_imgHover;
  QImage m_imgPressed;
  QImage m_mask;
  // Where the shape lies in the button, in logical pixels: the focus mark rings it.
  QRectF m_shapeBounds;
  bool m_pressed = false;
  bool m_hovered = false;
  bool m_pressOutsideShape = false;
};
