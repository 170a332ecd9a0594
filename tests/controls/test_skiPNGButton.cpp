/*
 * Tests the shaped picture button through a real shown form: a 30 by 20 oval mask fixes its size
 * and which pixels belong to it, and four pictures in distinct colours show its state. Mouse input
 * goes through the window, so hover, press, release and leave change the button as a real pointer
 * would. The tests check that only points on the oval count, which pictures appear, which of the
 * mouse-down, mouse-up and click signals fire, and how the chosen picture is blended over the
 * form.
 */
#include "skiPNGButton.h"

#include <QPainter>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <vector>

namespace {

// The default size matches the mask, so any size change in a test comes from the button itself and
// not from the picture; premultiplied ARGB keeps fill() exact for opaque colours.
QImage Solid(QColor colour, QSize size = QSize(30, 20)) {
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(colour);
  return image;
}

// An oval button: black ellipse on white, so the corners carry the key colour.
QImage OvalMask() {
  // White is the key colour, so the corners (0,0) and (29,19) fall outside the shape while the
  // centre (15,10) lies on the black ellipse.
  QImage mask(30, 20, QImage::Format_RGB32);
  mask.fill(Qt::white);
  QPainter painter(&mask);
  painter.setPen(Qt::NoPen);
  painter.setBrush(Qt::black);
  painter.drawEllipse(QRect(0, 0, 30, 20));
  return mask;
}

// kOnShape and kCorner are button-local; kOutside is given to the window as is, past the button,
// which covers form pixels (10,10) to (39,29).
const QPoint kOnShape(15, 10);
const QPoint kCorner(0, 0);
const QPoint kOutside(60, 60);

class ButtonTest : public ::testing::Test {
protected:
  void SetUp() override {
    FForm.resize(100, 100);
    FButton = new TskiPNGButton(&FForm);
    FButton->move(10, 10);
    // Each state has its own colour, so comparing Shown() with one picture tells which state the
    // button is drawing.
    FButton->SetImgNormal(Solid(Qt::red));
    FButton->SetImgHover(Solid(Qt::green));
    FButton->SetImgPressed(Solid(Qt::blue));
    FButton->SetImgDisabled(Solid(Qt::gray));
    FButton->SetMask(OvalMask());
    FForm.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&FForm));
    // The platform drops a move to where the pointer already is, so every
    // test starts with the pointer away from the button.
    QTest::mouseMove(Window(), QPoint(95, 95));
  }

  const QImage& Shown() const { return FButton->CurrentPicture(); }
  // With the button moved to (10,10), kOnShape (15,10) becomes (25,20) on the form.
  QPoint OnForm(QPoint p) const { return FButton->mapTo(&FForm, p); }
  // Mouse input goes in through the window, as the platform delivers it, so
  // that grabs, enter and leave happen as they do for a real pointer.
  QWindow* Window() { return FForm.windowHandle(); }

  QWidget FForm;
  TskiPNGButton* FButton = nullptr;
};

// With no mask the outermost ring of pixels is outside the shape: (0,0) and (23,12) are outside,
// while (1,1) and (22,22), one pixel in, are inside.
TEST(skiPNGButton, StartsAsA24SquareWithAKeyColouredBorder) {
  TskiPNGButton button;
  EXPECT_EQ(button.size(), QSize(24, 24));
  EXPECT_FALSE(button.FPressed());
  EXPECT_FALSE(button.FHover());
  EXPECT_FALSE(button.IsInsideShape(QPoint(0, 0)));
  EXPECT_FALSE(button.IsInsideShape(QPoint(23, 12)));
  EXPECT_TRUE(button.IsInsideShape(QPoint(1, 1)));
  EXPECT_TRUE(button.IsInsideShape(QPoint(22, 22)));
}

// Neither resize, setGeometry nor a 60 by 60 picture may change the 30 by 20 size the mask set,
// and the mask's corner stays outside.
TEST_F(ButtonTest, TheMaskDecidesTheSize) {
  EXPECT_EQ(FButton->size(), QSize(30, 20));
  FButton->resize(50, 50);
  FButton->setGeometry(10, 10, 70, 5);
  EXPECT_EQ(FButton->size(), QSize(30, 20));
  FButton->SetImgNormal(Solid(Qt::yellow, QSize(60, 60)));
  EXPECT_EQ(FButton->size(), QSize(30, 20));
  EXPECT_FALSE(FButton->IsInsideShape(kCorner));
}

TEST_F(ButtonTest, HoverFollowsTheShapeNotTheRectangle) {
  QTest::mouseMove(Window(), OnForm(kCorner));
  EXPECT_FALSE(FButton->FHover());
  EXPECT_EQ(Shown(), FButton->ImgNormal());
  QTest::mouseMove(Window(), OnForm(kOnShape));
  EXPECT_TRUE(FButton->FHover());
  EXPECT_EQ(Shown(), FButton->ImgHover());
  // (29,19) is still inside the rectangle but outside the ellipse, so hover must drop although the
  // pointer never left the widget.
  QTest::mouseMove(Window(), OnForm(QPoint(29, 19)));
  EXPECT_FALSE(FButton->FHover());
}

TEST_F(ButtonTest, ALeftClickOnTheShapePassesThroughPressedAndRaisesOneClick) {
  QSignalSpy down(FButton, &TskiPNGButton::OnMouseDown);
  QSignalSpy up(FButton, &TskiPNGButton::OnMouseUp);
  QSignalSpy click(FButton, &TskiPNGButton::OnClick);
  QTest::mouseMove(Window(), OnForm(kOnShape));
  QTest::mousePress(Window(), Qt::LeftButton, {}, OnForm(kOnShape));
  EXPECT_TRUE(FButton->FPressed());
  EXPECT_EQ(Shown(), FButton->ImgPressed());
  ASSERT_EQ(down.count(), 1);
  EXPECT_EQ(down[0][0].value<Qt::MouseButton>(), Qt::LeftButton);
  // The position arguments are button-local, 15 and 10, not the form's 25 and 20.
  EXPECT_EQ(down[0][2].toInt(), kOnShape.x());
  EXPECT_EQ(down[0][3].toInt(), kOnShape.y());
  QTest::mouseRelease(Window(), Qt::LeftButton, {}, OnForm(kOnShape));
  EXPECT_EQ(click.count(), 1);
  EXPECT_EQ(up.count(), 1);
  EXPECT_FALSE(FButton->FPressed());
  // The pointer is still over the shape after the release, so the hover picture follows the
  // pressed one.
  EXPECT_EQ(Shown(), FButton->ImgHover());
}

TEST_F(ButtonTest, APressOnATransparentCornerIsNotTheButtons) {
  QSignalSpy down(FButton, &TskiPNGButton::OnMouseDown);
  QSignalSpy up(FButton, &TskiPNGButton::OnMouseUp);
  QSignalSpy click(FButton, &TskiPNGButton::OnClick);
  QTest::mouseMove(Window(), OnForm(kCorner));
  QTest::mouseClick(Window(), Qt::LeftButton, {}, OnForm(kCorner));
  EXPECT_EQ(down.count(), 0);
  EXPECT_EQ(click.count(), 0);
  EXPECT_EQ(up.count(), 0);
  EXPECT_FALSE(FButton->FPressed());
  EXPECT_EQ(Shown(), FButton->ImgNormal());
}

// A right press still shows the pressed picture and sends both mouse signals with its button; only
// the click is kept for the left button.
TEST_F(ButtonTest, ARightButtonPressesButNeverClicks) {
  QSignalSpy down(FButton, &TskiPNGButton::OnMouseDown);
  QSignalSpy up(FButton, &TskiPNGButton::OnMouseUp);
  QSignalSpy click(FButton, &TskiPNGButton::OnClick);
  QTest::mouseMove(Window(), OnForm(kOnShape));
  QTest::mousePress(Window(), Qt::RightButton, {}, OnForm(kOnShape));
  ASSERT_EQ(down.count(), 1);
  EXPECT_EQ(down[0][0].value<Qt::MouseButton>(), Qt::RightButton);
  EXPECT_EQ(Shown(), FButton->ImgPressed());
  QTest::mouseRelease(Window(), Qt::RightButton, {}, OnForm(kOnShape));
  ASSERT_EQ(up.count(), 1);
  EXPECT_EQ(up[0][0].value<Qt::MouseButton>(), Qt::RightButton);
  EXPECT_EQ(click.count(), 0);
}

TEST_F(ButtonTest, DraggingOffTheButtonBeforeTheReleaseGivesNoClick) {
  QSignalSpy up(FButton, &TskiPNGButton::OnMouseUp);
  QSignalSpy click(FButton, &TskiPNGButton::OnClick);
  QTest::mouseMove(Window(), OnForm(kOnShape));
  QTest::mousePress(Window(), Qt::LeftButton, {}, OnForm(kOnShape));
  // Leaving the rectangle entirely clears the pressed flag, so the later release over the shape
  // gives a mouse-up but no click.
  QTest::mouseMove(Window(), kOutside);
  EXPECT_FALSE(FButton->FPressed());
  EXPECT_FALSE(FButton->FHover());
  QTest::mouseMove(Window(), OnForm(kOnShape));
  QTest::mouseRelease(Window(), Qt::LeftButton, {}, OnForm(kOnShape));
  EXPECT_EQ(up.count(), 1);
  EXPECT_EQ(click.count(), 0);
}

// Unlike leaving the rectangle, moving to (29,0), inside the rectangle but off the oval, keeps the
// press: the normal picture shows until the pointer comes back, and a release there still clicks.
TEST_F(ButtonTest, PressedOutsideTheShapeShowsNormalAndStillClicksInsideTheRectangle) {
  QSignalSpy click(FButton, &TskiPNGButton::OnClick);
  QTest::mouseMove(Window(), OnForm(kOnShape));
  QTest::mousePress(Window(), Qt::LeftButton, {}, OnForm(kOnShape));
  QTest::mouseMove(Window(), OnForm(QPoint(29, 0)));
  EXPECT_TRUE(FButton->FPressed());
  EXPECT_FALSE(FButton->FHover());
  EXPECT_EQ(Shown(), FButton->ImgNormal());
  QTest::mouseMove(Window(), OnForm(kOnShape));
  EXPECT_EQ(Shown(), FButton->ImgPressed());
  QTest::mouseMove(Window(), OnForm(QPoint(29, 0)));
  QTest::mouseRelease(Window(), Qt::LeftButton, {}, OnForm(QPoint(29, 0)));
  EXPECT_EQ(click.count(), 1);
  EXPECT_FALSE(FButton->FPressed());
  EXPECT_EQ(Shown(), FButton->ImgNormal());
}

TEST_F(ButtonTest, LeavingClearsBothFlags) {
  QTest::mouseMove(Window(), OnForm(kOnShape));
  QTest::mousePress(Window(), Qt::LeftButton, {}, OnForm(kOnShape));
  QEvent leave(QEvent::Leave);
  // The Leave event goes straight to the button, without moving the pointer.
  QCoreApplication::sendEvent(FButton, &leave);
  EXPECT_FALSE(FButton->FPressed());
  EXPECT_FALSE(FButton->FHover());
  EXPECT_EQ(Shown(), FButton->ImgNormal());
  // The release ends the press begun above, so no grab outlasts this test.
  QTest::mouseRelease(Window(), Qt::LeftButton, {}, OnForm(kOnShape));
}

TEST_F(ButtonTest, ADisabledButtonShowsItsDisabledPictureWhateverTheFlags) {
  QTest::mouseMove(Window(), OnForm(kOnShape));
  QTest::mousePress(Window(), Qt::LeftButton, {}, OnForm(kOnShape));
  ASSERT_EQ(Shown(), FButton->ImgPressed());
  FButton->setEnabled(false);
  EXPECT_EQ(Shown(), FButton->ImgDisabled());
  // grab() paints the widget, so this checks the drawn pixel and not only which picture was
  // chosen.
  EXPECT_EQ(FButton->grab().toImage().pixelColor(kOnShape), QColor(Qt::gray));
  QTest::mouseRelease(Window(), Qt::LeftButton, {}, OnForm(kOnShape));
}

TEST_F(ButtonTest, PaintsThePictureBlendedOverTheFormAndLeavesTheCornersAlone) {
  FForm.setAutoFillBackground(true);
  QPalette palette = FForm.palette();
  palette.setColor(QPalette::Window, QColor(0, 0, 255));
  FForm.setPalette(palette);
  QImage half(30, 20, QImage::Format_ARGB32);
  half.fill(QColor(255, 0, 0, 128));
  half.setPixelColor(0, 0, QColor(0, 0, 0, 0));
  FButton->SetImgNormal(half);
  const QImage shown = FForm.grab().toImage();
  const QColor centre = shown.pixelColor(OnForm(kOnShape));
  // Half-transparent red over the blue form: red 255 x 128/255 = 128 and blue 255 x (1 - 128/255)
  // = 127, within 2 for rounding.
  EXPECT_NEAR(centre.red(), 128, 2);
  EXPECT_NEAR(centre.blue(), 127, 2);
  // The corner is outside the oval and fully transparent, so the form's blue must show unchanged.
  EXPECT_EQ(shown.pixelColor(OnForm(kCorner)), QColor(0, 0, 255));
}

} // namespace
