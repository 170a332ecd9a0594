// TskiPNGButton: a button drawn from four pictures with alpha and shaped by a
// mask picture. Mask pixels of the key colour (the colour of the mask's
// bottom-left pixel) lie outside the button: the skin shows through there and
// presses go on to the parent widget.
#pragma once

#include <QImage>
#include <QWidget>

class TskiPNGButton : public QWidget {
  Q_OBJECT

public:
  explicit TskiPNGButton(QWidget* parent = nullptr);

  const QImage& ImgNormal() const { return FImgNormal; }
  const QImage& ImgDisabled() const { return FImgDisabled; }
  const QImage& ImgHover() const { return FImgHover; }
  const QImage& ImgPressed() const { return FImgPressed; }
  const QImage& Mask() const { return FMask; }
  // Changes the picture only; the mask decides the size.
  void SetImgNormal(const QImage& image);
  void SetImgDisabled(const QImage& image);
  void SetImgHover(const QImage& image);
  void SetImgPressed(const QImage& image);
  // The button takes the mask's size; a null image leaves it without a shape.
  void SetMask(const QImage& mask);

  bool FPressed() const { return FPressedFlag; }
  bool FHover() const { return FHoverFlag; }

  // The picture the button shows in its present state (null without a mask).
  const QImage& CurrentPicture() const;
  bool IsInsideShape(const QPoint& pos) const;

signals:
  void OnClick();
  void OnMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, int x, int y);
  void OnMouseUp(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, int x, int y);

protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void changeEvent(QEvent* event) override;

private:
  void SetFlags(bool hover, bool pressed);

  QImage FImgNormal;
  QImage FImgDisabled;
  QImage FImgHover;
  QImage FImgPressed;
  QImage FMask;
  bool FPressedFlag = false;
  bool FHoverFlag = false;
  bool FPressOutsideShape = false;
};
