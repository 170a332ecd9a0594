/*
 * Tests TCoolForm, a child widget that fills its parent form, makes the form frameless, paints a
 * picture on it, lets the left button drag it, and shapes it with a region. The region travels as
 * a payload whose numbers are all 32-bit little-endian: a byte length, then a 32-byte header
 * (header size, type, rectangle count, list size in bytes, then the bounds), then 16 bytes per
 * rectangle. ReadMask parses the payload into Mask().Region and the form's mask. WriteMask writes
 * it back, or four zero bytes when no region is held.
 */
#include "CoolForm.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <vector>

namespace {

// Right and bottom are exclusive, as in the platform's rectangles.
struct Rect {
  int32_t left, top, right, bottom;
};

// Appends v low byte first, as four bytes.
void PutU32(QByteArray& out, uint32_t v) {
  for (int shift = 0; shift < 32; shift += 8)
    out.append(char((v >> shift) & 0xFF));
}

// Region data exactly as the platform writes it: header, bounds, bands.
QByteArray RegionBytes(const std::vector<Rect>& rects, uint32_t headerSize = 32, uint32_t type = 1) {
  QByteArray out;
  PutU32(out, headerSize);
  PutU32(out, type);
  PutU32(out, uint32_t(rects.size()));
  // The list size in bytes is 16 per rectangle: four 32-bit coordinates each.
  PutU32(out, uint32_t(16 * rects.size()));
  // The bounds are the union of all rectangles. An empty list leaves them at zero.
  Rect bounds{0, 0, 0, 0};
  if (!rects.empty()) {
    bounds = rects.front();
    for (const Rect& r : rects) {
      bounds.left = std::min(bounds.left, r.left);
      bounds.top = std::min(bounds.top, r.top);
      bounds.right = std::max(bounds.right, r.right);
      bounds.bottom = std::max(bounds.bottom, r.bottom);
    }
  }
  // The bounds are written through the same loop as the rectangles, as a one-element list.
  for (const Rect& r : std::vector<Rect>{bounds})
    for (int32_t v : {r.left, r.top, r.right, r.bottom})
      PutU32(out, uint32_t(v));
  for (const Rect& r : rects)
    for (int32_t v : {r.left, r.top, r.right, r.bottom})
      PutU32(out, uint32_t(v));
  return out;
}

// Prefixes the data with its byte count. For kOutline that is 32 header bytes plus 8 × 16 = 128,
// giving 160, so the payload is 164 bytes.
QByteArray Payload(const QByteArray& data) {
  QByteArray out;
  PutU32(out, uint32_t(data.size()));
  return out + data;
}

// A small housing outline: bands widening to the middle and narrowing again,
// one row split in two, as a rounded window's region looks.
const std::vector<Rect> kOutline = {
    {5, 0, 15, 1}, {2, 1, 18, 2}, {1, 2, 19, 4}, {0, 4, 20, 12},
    {1, 12, 19, 14}, {2, 14, 7, 15}, {13, 14, 18, 15}, {5, 15, 15, 16},
};

class CoolFormTest : public ::testing::Test {
protected:
  void SetUp() override {
    FForm.resize(40, 30);
    // FCool has FForm as its parent, so FForm deletes it. The constructor also makes FForm
    // frameless and sizes FCool to it.
    FCool = new TCoolForm(&FForm);
  }

  QWidget FForm;
  TCoolForm* FCool = nullptr;
};

TEST_F(CoolFormTest, ReadingThePlatformsRegionDataAndWritingItBackGivesTheSameBytes) {
  const QByteArray payload = Payload(RegionBytes(kOutline));
  // A round trip must reproduce every byte, including the header and the bounds.
  ASSERT_TRUE(FCool->ReadMask(payload));
  EXPECT_EQ(FCool->WriteMask(), payload);
}

TEST_F(CoolFormTest, ReadMaskShapesTheWindowByTheRectangles) {
  ASSERT_TRUE(FCool->ReadMask(Payload(RegionBytes(kOutline))));
  const QRegion shape = FForm.mask();
  EXPECT_TRUE(shape.contains(QPoint(0, 4)));
  EXPECT_TRUE(shape.contains(QPoint(19, 11)));
  EXPECT_FALSE(shape.contains(QPoint(20, 4)));  // right edge is exclusive
  EXPECT_FALSE(shape.contains(QPoint(0, 0)));   // cut corner
  EXPECT_FALSE(shape.contains(QPoint(10, 14))); // gap between the split band
  EXPECT_FALSE(shape.contains(QPoint(10, 16))); // bottom edge is exclusive
  // The bounding rectangle equals the union of the bands: left 0, top 0, right 20 and bottom 16.
  EXPECT_EQ(shape.boundingRect(), QRect(0, 0, 20, 16));
}

TEST_F(CoolFormTest, AnyRegionWrittenReadsBackAsTheSameRegion) {
  // An ellipse is not made of the helper's few bands, yet it must survive writing and reading
  // unchanged.
  const QRegion ellipse(QRect(3, 2, 31, 23), QRegion::Ellipse);
  TRegionType mask;
  mask.Region = ellipse;
  FCool->SetMask(mask);
  // Setting a mask makes FCool its owner.
  EXPECT_EQ(FCool->Mask().Owner, FCool);
  const QByteArray payload = FCool->WriteMask();
  ASSERT_TRUE(FCool->ReadMask(payload));
  ASSERT_TRUE(FCool->Mask().Region.has_value());
  EXPECT_EQ(*FCool->Mask().Region, ellipse);
  EXPECT_EQ(FForm.mask(), ellipse);
}

TEST_F(CoolFormTest, ALengthOfZeroMeansNoRegion) {
  // Four zero bytes are a length of 0. They are accepted as "no region" and clear the form's mask.
  EXPECT_TRUE(FCool->ReadMask(QByteArray(4, '\0')));
  EXPECT_FALSE(FCool->Mask().Region.has_value());
  EXPECT_TRUE(FForm.mask().isEmpty());
  EXPECT_EQ(FCool->WriteMask(), QByteArray(4, '\0'));
}

// Overwrites the four bytes at the given offset in little-endian order. Offsets count from the
// start of the region data, so 8 is the rectangle count and 12 is the list size.
QByteArray WithU32(QByteArray data, int at, uint32_t v) {
  for (int i = 0; i < 4; ++i)
    data[at + i] = char((v >> (8 * i)) & 0xFF);
  return data;
}

struct MalformedCase {
  const char* name;
  QByteArray payload;
};

std::vector<MalformedCase> MalformedPayloads() {
  const QByteArray good = RegionBytes(kOutline);
  QByteArray lengthPastData;
  // A length far beyond the bytes that follow it.
  PutU32(lengthPastData, 0xFFFFFFF0u);
  lengthPastData += good;
  QByteArray lengthShortOfData;
  // A length 16 bytes short of the data that follows it.
  PutU32(lengthShortOfData, uint32_t(good.size() - 16));
  lengthShortOfData += good;
  // 16 * 0x10000008 wraps to 128 in 32 bits, the true size of 8 rectangles.
  const QByteArray wrappingCount = WithU32(good, 8, 0x10000008u);
  return {
      {"too short for the length", QByteArray(3, '\0')},
      {"length running past the data", lengthPastData},
      {"length short of the data", lengthShortOfData},
      {"shorter than a header", Payload(good.left(20))},
      {"wrong header size", Payload(RegionBytes(kOutline, 40))},
      {"not a rectangle list", Payload(RegionBytes(kOutline, 32, 2))},
      {"count above the rectangles present", Payload(WithU32(good, 8, 9))},
      {"list size not sixteen per rectangle", Payload(WithU32(good, 12, 8 * 16 + 1))},
      {"count wrapping into a match", Payload(wrappingCount)},
      {"absurd count and list size", Payload(WithU32(WithU32(good, 8, 0x0FFFFFFFu), 12, 0xFFFFFFF0u))},
      {"inverted rectangle", Payload(RegionBytes({{10, 0, 5, 4}}))},
      {"empty rectangle", Payload(RegionBytes({{0, 0, 5, 0}}))},
      {"coordinates beyond the platform's range", Payload(RegionBytes({{INT32_MIN, 0, INT32_MAX, 4}}))},
  };
}

TEST_F(CoolFormTest, MalformedPayloadsAreRefusedAndLeaveTheWindowRectangular) {
  // After each refusal there must be no region, the form must have no mask, and WriteMask must
  // give the empty payload.
  for (const MalformedCase& c : MalformedPayloads()) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(FCool->ReadMask(c.payload));
    EXPECT_FALSE(FCool->Mask().Region.has_value());
    EXPECT_TRUE(FForm.mask().isEmpty());
    EXPECT_EQ(FCool->WriteMask(), QByteArray(4, '\0'));
  }
}

TEST_F(CoolFormTest, TopAndLeftAlwaysSnapToTheFormsOrigin) {
  for (int value : {57, -3, 0, 1000}) {
    // Any position set on FCool is ignored; it stays at the form's top-left corner.
    FCool->SetTop(value);
    FCool->SetLeft(value);
    EXPECT_EQ(FCool->pos(), QPoint(0, 0));
  }
}

TEST_F(CoolFormTest, WidthAndHeightAreAppliedUnchanged) {
  FCool->SetWidth(123);
  FCool->SetHeight(45);
  EXPECT_EQ(FCool->size(), QSize(123, 45));
}

TEST_F(CoolFormTest, FillsItsFormAndMakesItFrameless) {
  EXPECT_TRUE(FForm.windowFlags().testFlag(Qt::FramelessWindowHint));
  EXPECT_EQ(FCool->geometry(), QRect(0, 0, 40, 30));
  FForm.show();
  // A resize of the shown form carries FCool along, so it keeps filling the form.
  FForm.resize(64, 48);
  EXPECT_EQ(FCool->geometry(), QRect(0, 0, 64, 48));
}

TEST(CoolForm, RefusesAParentThatIsNotAForm) {
  QWidget form;
  auto* panel = new QWidget(&form);
  try {
    // A widget that is not a top-level form is refused by the constructor with this exact message.
    TCoolForm cool(panel);
    FAIL() << "a child widget was accepted as the form";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Drop the CoolForm on a FORM!");
  }
  TCoolForm cool(&form);
  // Reparenting onto a child widget throws and leaves the original form as the parent.
  EXPECT_THROW(cool.SetParent(panel), std::runtime_error);
  EXPECT_EQ(cool.parentWidget(), &form);
}

TEST_F(CoolFormTest, ANewPictureForgetsTheRegionButTheWindowKeepsItsShape) {
  ASSERT_TRUE(FCool->ReadMask(Payload(RegionBytes(kOutline))));
  const QRegion shape = FForm.mask();
  FCool->Picture() = QImage(40, 30, QImage::Format_ARGB32_Premultiplied);
  FCool->Picture().fill(Qt::red);
  // A new picture drops the stored region, so WriteMask gives the empty payload. The form's mask
  // stays as it was.
  FCool->PictureChanged();
  EXPECT_FALSE(FCool->Mask().Region.has_value());
  EXPECT_EQ(FForm.mask(), shape);
  EXPECT_EQ(FCool->WriteMask(), QByteArray(4, '\0'));
}

TEST_F(CoolFormTest, ShowsThePictureOnTheForm) {
  QImage skin(40, 30, QImage::Format_RGB32);
  skin.fill(QColor(10, 200, 30));
  QPainter(&skin).fillRect(QRect(5, 5, 4, 4), QColor(250, 0, 0));
  FCool->SetPicture(skin);
  // Grabbing the form shows FCool's picture pixel for pixel, including the small red square.
  const QImage shown = FForm.grab().toImage();
  EXPECT_EQ(shown.pixelColor(20, 20), QColor(10, 200, 30));
  EXPECT_EQ(shown.pixelColor(6, 6), QColor(250, 0, 0));
}

bool PressAccepted(TCoolForm* cool, Qt::MouseButton button) {
  // The press is marked accepted before it is sent, so the result shows what FCool's handler
  // decided. True means the press was taken to drag the form.
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), button, button, Qt::NoModifier);
  press.setAccepted(true);
  QCoreApplication::sendEvent(cool, &press);
  return press.isAccepted();
}

TEST_F(CoolFormTest, OnlyTheLeftButtonDragsTheForm) {
  FForm.show();
  EXPECT_TRUE(PressAccepted(FCool, Qt::LeftButton));
  EXPECT_FALSE(PressAccepted(FCool, Qt::RightButton));
  EXPECT_FALSE(PressAccepted(FCool, Qt::MiddleButton));
  // With dragging off, even the left button is passed on.
  FCool->SetDraggable(false);
  EXPECT_FALSE(PressAccepted(FCool, Qt::LeftButton));
}

} // namespace
