// TCoolForm turns its top-level form into a shaped, borderless, draggable
// window: it fills the form, shows the skin picture and applies the window
// region stored as the "Mask2" payload.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QImage>
#include <QRegion>
#include <QWidget>

#include <optional>

class TCoolForm;

// The window region held by a TCoolForm (none until a mask is read or set).
class TRegionType {
public:
  explicit TRegionType(TCoolForm* owner = nullptr) : Owner(owner) {}

  std::optional<QRegion> Region;
  TCoolForm* Owner;
};

// Region data in the Windows RGNDATA layout, all fields 32-bit little-endian:
// header {size 32, type 1 (rectangles), count n, 16 n, bounding rect} followed
// by n rects left, top, right, bottom with right and bottom exclusive.
// Returns nothing for malformed data.
std::optional<QRegion> RegionFromData(QByteArrayView data);
QByteArray RegionToData(const QRegion& region);

// "Mask2" payload: 4-byte little-endian length N, then N bytes of region data;
// N = 0 means no region. False for a malformed payload, region then none.
bool ParseMask2(QByteArrayView payload, std::optional<QRegion>& region);
QByteArray BuildMask2(const std::optional<QRegion>& region);

class TCoolForm : public QWidget {
  Q_OBJECT

public:
  // Throws std::runtime_error when parent is not a top-level window.
  explicit TCoolForm(QWidget* parent = nullptr);

  // Moves the component onto a new form and makes that form frameless.
  // Throws std::runtime_error("Drop the CoolForm on a FORM!") when the
  // parent is not a top-level window; the component then stays where it was.
  void SetParent(QWidget* parent);

  const TRegionType& Mask() const { return FMask; }
  // Takes over the given region as this component's own; the window shape
  // is not changed by this.
  void SetMask(const TRegionType& mask);

  bool Draggable() const { return FDraggable; }
  void SetDraggable(bool draggable) { FDraggable = draggable; }

  // The control always sits at the form's origin; only its size is free.
  virtual void SetTop(int value);
  virtual void SetLeft(int value);
  virtual void SetWidth(int value);
  virtual void SetHeight(int value);

  // A valid region from the "Mask2" payload becomes the window's shape.
  // Returns false (and keeps no region) for a malformed payload.
  bool ReadMask(QByteArrayView payload);
  QByteArray WriteMask() const;

  // The skin. Code that draws into Picture() calls PictureChanged() after.
  QImage& Picture() { return FPicture; }
  const QImage& Picture() const { return FPicture; }
  void SetPicture(const QImage& picture);
  // A new picture needs a new mask: the remembered region is dropped, the
  // window keeps its shape.
  void PictureChanged();

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

private:
  void FillForm();

  TRegionType FMask;
  QImage FPicture;
  bool FDraggable = true;
};
