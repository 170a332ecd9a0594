/*
 * Reads and writes window regions in the RGNDATA rectangle layout and in the length-prefixed Mask2
 * payload, and builds TCoolForm on top of them. RegionFromData checks the header and the sizes,
 * turns each rectangle into a QRegion and unites them; RegionToData writes the reverse, with the
 * bounding rectangle in the header. TCoolForm keeps a parsed region in FMask, applies it to its
 * parent form in ReadMask and drops it when the picture changes. An event filter installed in
 * SetParent catches the form's resizes and keeps the control covering the whole form.
 */
#include "CoolForm.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

#include <cstdint>
#include <stdexcept>
#include <vector>

namespace {

// Header bytes are size, type, count and list size, then a bounding rectangle of four 32-bit
// fields that RegionFromData skips.
constexpr int kHeaderSize = 32;
constexpr int kRectSize = 16;
constexpr uint32_t kRectangles = 1;
// GDI keeps region coordinates within 27 bits; anything beyond is not a
// region the platform could have written, and it keeps width and height
// arithmetic far from int overflow.
constexpr int32_t kCoordinateLimit = 1 << 27;

// Little-endian: the bytes 20 00 00 00 read as 32. The caller keeps at + 3 within data.
uint32_t ReadU32(QByteArrayView data, qsizetype at) {
  return uint32_t(uint8_t(data[at])) | uint32_t(uint8_t(data[at + 1])) << 8 |
         uint32_t(uint8_t(data[at + 2])) << 16 | uint32_t(uint8_t(data[at + 3])) << 24;
}

int32_t ReadI32(QByteArrayView data, qsizetype at) {
  return int32_t(ReadU32(data, at));
}

// Writes v low byte first, the order ReadU32 reads back.
void AppendU32(QByteArray& out, uint32_t v) {
  out.append(char(v & 0xFF));
  out.append(char((v >> 8) & 0xFF));
  out.append(char((v >> 16) & 0xFF));
  out.append(char((v >> 24) & 0xFF));
}

bool InCoordinateRange(int32_t v) {
  return v > -kCoordinateLimit && v < kCoordinateLimit;
}

// Unites the rectangles pairwise, level by level, so a long band list costs
// n log n instead of the n squared of adding them one at a time.
QRegion UniteAll(std::vector<QRegion> parts) {
  if (parts.empty())
    return QRegion();
  // Five parts become three, then two, then one; an odd last part is carried up unchanged.
  while (parts.size() > 1) {
    std::vector<QRegion> next;
    next.reserve((parts.size() + 1) / 2);
    for (size_t i = 0; i + 1 < parts.size(); i += 2)
      next.push_back(parts[i].united(parts[i + 1]));
    if (parts.size() % 2)
      next.push_back(parts.back());
    parts.swap(next);
  }
  return parts.front();
}

} // namespace

// Only the bytes from 32 on are read as rectangles; the header's bounding rectangle is not checked
// against them.
std::optional<QRegion> RegionFromData(QByteArrayView data) {
  if (data.size() < kHeaderSize)
    return std::nullopt;
  const uint32_t headerSize = ReadU32(data, 0);
  const uint32_t type = ReadU32(data, 4);
  const uint64_t count = ReadU32(data, 8);
  const uint64_t listSize = ReadU32(data, 12);
  if (headerSize != kHeaderSize || type != kRectangles)
    return std::nullopt;
  // Counted in 64 bits so that a count near 2^32 cannot wrap into a match.
  if (count * kRectSize != listSize || uint64_t(data.size()) != kHeaderSize + listSize)
    return std::nullopt;

  // A zero count passes every check and yields an empty region, not nothing.
  std::vector<QRegion> parts;
  parts.reserve(size_t(count));
  // The size checks above make this loop run exactly count times.
  for (qsizetype at = kHeaderSize; at < data.size(); at += kRectSize) {
    const int32_t left = ReadI32(data, at);
    const int32_t top = ReadI32(data, at + 4);
    const int32_t right = ReadI32(data, at + 8);
    const int32_t bottom = ReadI32(data, at + 12);
    // One empty or inverted rectangle rejects the whole data.
    if (!InCoordinateRange(left) || !InCoordinateRange(top) || !InCoordinateRange(right) ||
        !InCoordinateRange(bottom) || left >= right || top >= bottom)
      return std::nullopt;
    // QRegion takes width and height, and right and bottom are exclusive, so 10, 20, 30, 25
    // becomes a 20 by 5 rectangle.
    parts.emplace_back(left, top, right - left, bottom - top);
  }
  return UniteAll(std::move(parts));
}

QByteArray RegionToData(const QRegion& region) {
  QByteArray out;
  const int count = region.rectCount();
  out.reserve(kHeaderSize + kRectSize * count);
  AppendU32(out, kHeaderSize);
  AppendU32(out, kRectangles);
  AppendU32(out, uint32_t(count));
  AppendU32(out, uint32_t(kRectSize * count));
  auto appendRect = [&out](const QRect& r) {
    AppendU32(out, uint32_t(r.left()));
    AppendU32(out, uint32_t(r.top()));
    // QRect::right() is one less than the exclusive edge, so left plus width is written instead.
    AppendU32(out, uint32_t(r.left() + r.width()));
    AppendU32(out, uint32_t(r.top() + r.height()));
  };
  // An empty region still gets a header, with a zero bounding rectangle and count 0.
  if (region.isEmpty()) {
    for (int i = 0; i < 4; ++i)
      AppendU32(out, 0);
  } else {
    appendRect(region.boundingRect());
  }
  for (const QRect& r : region)
    appendRect(r);
  return out;
}

bool ParseMask2(QByteArrayView payload, std::optional<QRegion>& region) {
  region.reset();
  if (payload.size() < 4)
    return false;
  const uint64_t length = ReadU32(payload, 0);
  // Computed in 64 bits so a length near 2^32 cannot wrap; the payload must be exactly 4 + N
  // bytes, e.g. 68 for a one-rectangle region.
  if (uint64_t(payload.size()) != 4 + length)
    return false;
  // A zero length is well formed and leaves no region.
  if (length == 0)
    return true;
  region = RegionFromData(payload.sliced(4));
  return region.has_value();
}

QByteArray BuildMask2(const std::optional<QRegion>& region) {
  QByteArray out;
  // No region is written as a bare zero length, which ParseMask2 reads back as no region.
  if (!region) {
    AppendU32(out, 0);
    return out;
  }
  const QByteArray data = RegionToData(*region);
  AppendU32(out, uint32_t(data.size()));
  out.append(data);
  return out;
}

// QWidget starts without a parent so that SetParent can check the form and throw before anything
// is attached.
TCoolForm::TCoolForm(QWidget* parent) : QWidget(nullptr), FMask(this) {
  SetParent(parent);
}

void TCoolForm::SetParent(QWidget* parent) {
  // The check comes before any change, so a throw leaves the old parent, its filter and its flags
  // in place.
  if (parent && !parent->isWindow())
    throw std::runtime_error("Drop the CoolForm on a FORM!");
  if (parentWidget())
    parentWidget()->removeEventFilter(this);
  setParent(parent);
  if (parent) {
    parent->setWindowFlags(parent->windowFlags() | Qt::FramelessWindowHint);
    parent->installEventFilter(this);
    // Kept below the form's other children and shown again, since reparenting leaves a widget
    // hidden.
    lower();
    show();
  }
  // The values are ignored; both calls pin the control to the form's origin, and FillForm then
  // sizes it to the form.
  SetTop(0);
  SetLeft(0);
  FillForm();
}

void TCoolForm::SetMask(const TRegionType& mask) {
  // Only the region is copied; the owner stays this control.
  FMask.Region = mask.Region;
  FMask.Owner = this;
}

void TCoolForm::SetTop(int) {
  move(x(), 0);
}

void TCoolForm::SetLeft(int) {
  move(0, y());
}

void TCoolForm::SetWidth(int value) {
  resize(value, height());
}

void TCoolForm::SetHeight(int value) {
  resize(width(), value);
}

bool TCoolForm::ReadMask(QByteArrayView payload) {
  // A malformed payload leaves FMask.Region empty and the window's current mask unchanged.
  if (!ParseMask2(payload, FMask.Region))
    return false;
  // The region is in window coordinates and does not depend on the window's
  // size; Qt keeps it and applies it when the window is created.
  if (FMask.Region && parentWidget())
    parentWidget()->setMask(*FMask.Region);
  return true;
}

QByteArray TCoolForm::WriteMask() const {
  return BuildMask2(FMask.Region);
}

void TCoolForm::SetPicture(const QImage& picture) {
  FPicture = picture;
  PictureChanged();
}

void TCoolForm::PictureChanged() {
  FMask.Region.reset();
  update();
}

bool TCoolForm::eventFilter(QObject* watched, QEvent* event) {
  // Each resize of the form refits the control; other events and objects pass through untouched.
  if (watched == parentWidget() && event->type() == QEvent::Resize)
    FillForm();
  return QWidget::eventFilter(watched, event);
}

void TCoolForm::mousePressEvent(QMouseEvent* event) {
  // Ignored presses go on to the parent widget.
  if (event->button() != Qt::LeftButton || !FDraggable) {
    event->ignore();
    return;
  }
  // The platform's own move loop follows the pointer until the release.
  if (QWindow* handle = window()->windowHandle())
    handle->startSystemMove();
  event->accept();
}

void TCoolForm::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.drawImage(0, 0, FPicture);
}

void TCoolForm::FillForm() {
  // Without a form the geometry is left as it is.
  if (parentWidget())
    setGeometry(0, 0, parentWidget()->width(), parentWidget()->height());
}
