/*
 * Tests the window skin on a plain form: it fills its parent, makes it frameless, paints its
 * picture and sets the form's mask from region data. Region data is built here byte by byte: a
 * little-endian length prefix, then a 32-byte header (header size, type 1, rectangle count, list
 * byte size, bounds) and 16 bytes per rectangle. readMask must accept well-formed data, shape the
 * form, and write back the same bytes, and refuse every malformed case while leaving the form
 * rectangular. Further tests cover position snapping, parent checks, picture changes and which
 * mouse buttons the skin accepts.
 */
#include "controls/skinnedwindow.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <vector>

namespace {

// Right and bottom are exclusive, as the contains() checks in
// ReadMaskShapesTheWindowByTheRectangles confirm.
struct Rect {
  int32_t left, top, right, bottom;
};

// Writes the low byte first, four bytes in all.
void putU32(QByteArray& out, uint32_t v) {
  for (int shift = 0; shift < 32; shift += 8) out.append(char((v >> shift) & 0xFF));
}

// Region data exactly as the platform writes it: header, bounds, bands.
QByteArray regionBytes(const std::vector<Rect>& rects, uint32_t headerSize = 32, uint32_t type = 1) {
  QByteArray out;
  putU32(out, headerSize);
  putU32(out, type);
  putU32(out, uint32_t(rects.size()));
  putU32(out, uint32_t(16 * rects.size()));
  // Bounds start from the first rectangle, so an empty list writes all-zero bounds; for kOutline
  // they come to (0,0,20,16), and the data is 32 + 8 x 16 = 160 bytes.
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
  // The bounds go after the four header words, completing the 32-byte header.
  for (const Rect& r : std::vector<Rect>{bounds})
    for (int32_t v : {r.left, r.top, r.right, r.bottom}) putU32(out, uint32_t(v));
  for (const Rect& r : rects)
    for (int32_t v : {r.left, r.top, r.right, r.bottom}) putU32(out, uint32_t(v));
  return out;
}

// Prefixes the byte count, so payloadOf(regionBytes(kOutline)) is 4 + 160 = 164 bytes.
QByteArray payloadOf(const QByteArray& data) {
  QByteArray out;
  putU32(out, uint32_t(data.size()));
  return out + data;
}

// A small housing outline: bands widening to the middle and narrowing again,
// one row split in two, as a rounded window's region looks.
const std::vector<Rect> kOutline = {
    {5, 0, 15, 1},   {2, 1, 18, 2},  {1, 2, 19, 4},    {0, 4, 20, 12},
    {1, 12, 19, 14}, {2, 14, 7, 15}, {13, 14, 18, 15}, {5, 15, 15, 16},
};

// The 40 by 30 form is the skin's parent, and its mask is where readMask's result is checked.
class SkinnedWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_form.resize(40, 30);
    m_skin = new SkinnedWindow(&m_form);
  }

  QWidget m_form;
  SkinnedWindow* m_skin = nullptr;
};

TEST_F(SkinnedWindowTest, ReadingThePlatformsRegionDataAndWritingItBackGivesTheSameBytes) {
  const QByteArray payload = payloadOf(regionBytes(kOutline));
  ASSERT_TRUE(m_skin->readMask(payload));
  EXPECT_EQ(m_skin->writeMask(), payload);
}

TEST_F(SkinnedWindowTest, ReadMaskShapesTheWindowByTheRectangles) {
  ASSERT_TRUE(m_skin->readMask(payloadOf(regionBytes(kOutline))));
  const QRegion shape = m_form.mask();
  EXPECT_TRUE(shape.contains(QPoint(0, 4)));
  EXPECT_TRUE(shape.contains(QPoint(19, 11)));
  EXPECT_FALSE(shape.contains(QPoint(20, 4)));   // right edge is exclusive
  EXPECT_FALSE(shape.contains(QPoint(0, 0)));    // cut corner
  EXPECT_FALSE(shape.contains(QPoint(10, 14)));  // gap between the split band
  EXPECT_FALSE(shape.contains(QPoint(10, 16)));  // bottom edge is exclusive
  // The bounding box must equal the bounds written in the header, (0,0) to (20,16) exclusive.
  EXPECT_EQ(shape.boundingRect(), QRect(0, 0, 20, 16));
}

TEST_F(SkinnedWindowTest, AnyRegionWrittenReadsBackAsTheSameRegion) {
  const QRegion ellipse(QRect(3, 2, 31, 23), QRegion::Ellipse);
  RegionType mask;
  mask.region = ellipse;
  m_skin->setShapeMask(mask);
  // Setting a mask records the skin as its owner.
  EXPECT_EQ(m_skin->shapeMask().owner, m_skin);
  const QByteArray payload = m_skin->writeMask();
  ASSERT_TRUE(m_skin->readMask(payload));
  ASSERT_TRUE(m_skin->shapeMask().region.has_value());
  EXPECT_EQ(*m_skin->shapeMask().region, ellipse);
  EXPECT_EQ(m_form.mask(), ellipse);
}

// A length of zero is accepted as no region at all, and writing with no region gives the same four
// bytes back.
TEST_F(SkinnedWindowTest, ALengthOfZeroMeansNoRegion) {
  EXPECT_TRUE(m_skin->readMask(QByteArray(4, '\0')));
  EXPECT_FALSE(m_skin->shapeMask().region.has_value());
  EXPECT_TRUE(m_form.mask().isEmpty());
  EXPECT_EQ(m_skin->writeMask(), QByteArray(4, '\0'));
}

// Offset 8 is the rectangle count and offset 12 the list byte size in the header.
QByteArray withU32(QByteArray data, int at, uint32_t v) {
  for (int i = 0; i < 4; ++i) data[at + i] = char((v >> (8 * i)) & 0xFF);
  return data;
}

struct MalformedCase {
  const char* name;
  QByteArray payload;
};

std::vector<MalformedCase> malformedPayloads() {
  const QByteArray good = regionBytes(kOutline);
  QByteArray lengthPastData;
  putU32(lengthPastData, 0xFFFFFFF0u);
  lengthPastData += good;
  QByteArray lengthShortOfData;
  // The prefix says 144 bytes while 160 follow.
  putU32(lengthShortOfData, uint32_t(good.size() - 16));
  lengthShortOfData += good;
  // 16 * 0x10000008 wraps to 128 in 32 bits, the true size of 8 rectangles.
  const QByteArray wrappingCount = withU32(good, 8, 0x10000008u);
  // The count-above case leaves the list size at 128 while claiming 9 rectangles. In the absurd
  // case 16 x 0x0FFFFFFF is 0xFFFFFFF0, so count and size agree and only the real data length can
  // refuse it.
  return {
      {"too short for the length", QByteArray(3, '\0')},
      {"length running past the data", lengthPastData},
      {"length short of the data", lengthShortOfData},
      {"shorter than a header", payloadOf(good.left(20))},
      {"wrong header size", payloadOf(regionBytes(kOutline, 40))},
      {"not a rectangle list", payloadOf(regionBytes(kOutline, 32, 2))},
      {"count above the rectangles present", payloadOf(withU32(good, 8, 9))},
      {"list size not sixteen per rectangle", payloadOf(withU32(good, 12, 8 * 16 + 1))},
      {"count wrapping into a match", payloadOf(wrappingCount)},
      {"absurd count and list size", payloadOf(withU32(withU32(good, 8, 0x0FFFFFFFu), 12, 0xFFFFFFF0u))},
      {"inverted rectangle", payloadOf(regionBytes({{10, 0, 5, 4}}))},
      {"empty rectangle", payloadOf(regionBytes({{0, 0, 5, 0}}))},
      {"coordinates beyond the platform's range", payloadOf(regionBytes({{INT32_MIN, 0, INT32_MAX, 4}}))},
  };
}

// One skin serves every case, so each refusal must also leave the state as it was before, with no
// region and an unshaped form.
TEST_F(SkinnedWindowTest, MalformedPayloadsAreRefusedAndLeaveTheWindowRectangular) {
  for (const MalformedCase& c : malformedPayloads()) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(m_skin->readMask(c.payload));
    EXPECT_FALSE(m_skin->shapeMask().region.has_value());
    EXPECT_TRUE(m_form.mask().isEmpty());
    EXPECT_EQ(m_skin->writeMask(), QByteArray(4, '\0'));
  }
}

// Any value, negative or beyond the form, puts the skin at the form's origin.
TEST_F(SkinnedWindowTest, TopAndLeftAlwaysSnapToTheFormsOrigin) {
  for (int value : {57, -3, 0, 1000}) {
    m_skin->setTop(value);
    m_skin->setLeft(value);
    EXPECT_EQ(m_skin->pos(), QPoint(0, 0));
  }
}

TEST_F(SkinnedWindowTest, WidthAndHeightAreAppliedUnchanged) {
  m_skin->setWidth(123);
  m_skin->setHeight(45);
  EXPECT_EQ(m_skin->size(), QSize(123, 45));
}

// After show() the skin must follow the form's resize to 64 by 48.
TEST_F(SkinnedWindowTest, FillsItsFormAndMakesItFrameless) {
  EXPECT_TRUE(m_form.windowFlags().testFlag(Qt::FramelessWindowHint));
  EXPECT_EQ(m_skin->geometry(), QRect(0, 0, 40, 30));
  m_form.show();
  m_form.resize(64, 48);
  EXPECT_EQ(m_skin->geometry(), QRect(0, 0, 64, 48));
}

// Both the constructor and attachTo refuse a widget that is not a top-level form; after the
// refusal the skin keeps the form it had.
TEST(SkinnedWindowAttachTest, RefusesAParentThatIsNotAForm) {
  QWidget form;
  auto* panel = new QWidget(&form);
  try {
    SkinnedWindow skin(panel);
    FAIL() << "a child widget was accepted as the form";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Drop the CoolForm on a FORM!");
  }
  SkinnedWindow skin(&form);
  EXPECT_THROW(skin.attachTo(panel), std::runtime_error);
  EXPECT_EQ(skin.parentWidget(), &form);
}

// pictureChanged drops the stored region, so writeMask gives length zero, yet the mask already on
// the form stays.
TEST_F(SkinnedWindowTest, ANewPictureForgetsTheRegionButTheWindowKeepsItsShape) {
  ASSERT_TRUE(m_skin->readMask(payloadOf(regionBytes(kOutline))));
  const QRegion shape = m_form.mask();
  m_skin->picture() = QImage(40, 30, QImage::Format_ARGB32_Premultiplied);
  m_skin->picture().fill(Qt::red);
  m_skin->pictureChanged();
  EXPECT_FALSE(m_skin->shapeMask().region.has_value());
  EXPECT_EQ(m_form.mask(), shape);
  EXPECT_EQ(m_skin->writeMask(), QByteArray(4, '\0'));
}

// A 4 by 4 red square at (5,5) on green checks that the picture is drawn at the form's origin
// without scaling.
TEST_F(SkinnedWindowTest, ShowsThePictureOnTheForm) {
  QImage skin(40, 30, QImage::Format_RGB32);
  skin.fill(QColor(10, 200, 30));
  QPainter(&skin).fillRect(QRect(5, 5, 4, 4), QColor(250, 0, 0));
  m_skin->setPicture(skin);
  const QImage shown = m_form.grab().toImage();
  EXPECT_EQ(shown.pixelColor(20, 20), QColor(10, 200, 30));
  EXPECT_EQ(shown.pixelColor(6, 6), QColor(250, 0, 0));
}

// The event starts as accepted, so a false result means the skin ignored it.
bool pressAccepted(SkinnedWindow* skin, Qt::MouseButton button) {
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), button, button, Qt::NoModifier);
  press.setAccepted(true);
  QCoreApplication::sendEvent(skin, &press);
  return press.isAccepted();
}

TEST_F(SkinnedWindowTest, OnlyTheLeftButtonDragsTheForm) {
  m_form.show();
  EXPECT_TRUE(pressAccepted(m_skin, Qt::LeftButton));
  EXPECT_FALSE(pressAccepted(m_skin, Qt::RightButton));
  EXPECT_FALSE(pressAccepted(m_skin, Qt::MiddleButton));
  m_skin->setDraggable(false);
  // Once dragging is off, even the left button is ignored.
  EXPECT_FALSE(pressAccepted(m_skin, Qt::LeftButton));
}

}  // namespace
