/*
 * Tests ImageButton, a button drawn from one of four pictures (normal, hover, pressed, disabled),
 * whose clickable shape and size come from a mask image. The ButtonTest fixture puts a button on a
 * form and gives each state a solid colour, so the picture in use names the state. Mouse input is
 * driven through the form's window. Further tests cover painting, access through assistive
 * technology and, in KeyboardButtonTest, keyboard focus, where a filter on the form logs the keys
 * that pass on from the button. A last test checks a mask drawn for a 2x screen.
 */
#include "controls/imagebutton.h"

#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <vector>

namespace {

// The premultiplied ARGB format keeps an alpha channel, and the default 30 x 20 size matches the
// oval mask.
QImage solid(QColor colour, QSize size = QSize(30, 20)) {
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(colour);
  return image;
}

// An oval button: black ellipse on white, so the corners carry the key colour.
QImage ovalMask() {
  // RGB32 has no alpha, so colour alone separates the black shape from the white outside.
  QImage mask(30, 20, QImage::Format_RGB32);
  mask.fill(Qt::white);
  QPainter painter(&mask);
  painter.setPen(Qt::NoPen);
  painter.setBrush(Qt::black);
  painter.drawEllipse(QRect(0, 0, 30, 20));
  return mask;
}

// kOnShape is the oval's centre, kCorner lies inside the button's rectangle but outside the oval,
// and kOutside is a form point beyond the button, which covers 10..40 by 10..30 on the form.
const QPoint kOnShape(15, 10);
const QPoint kCorner(0, 0);
const QPoint kOutside(60, 60);

class ButtonTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_form.resize(100, 100);
    m_button = new ImageButton(&m_form);
    m_button->move(10, 10);
    m_button->setImgNormal(solid(Qt::red));
    m_button->setImgHover(solid(Qt::green));
    m_button->setImgPressed(solid(Qt::blue));
    m_button->setImgDisabled(solid(Qt::gray));
    m_button->setShapeMask(ovalMask());
    m_form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_form));
    // The platform drops a move to where the pointer already is, so every
    // test starts with the pointer away from the button.
    QTest::mouseMove(window(), QPoint(95, 95));
  }

  // Comparing this picture with imgNormal, imgHover, imgPressed or imgDisabled tells which state
  // the button is showing.
  const QImage& shown() const { return m_button->currentPicture(); }
  // Maps button coordinates to form coordinates, which are also the window's; kOnShape (15,10)
  // becomes (25,20) because the button sits at 10,10.
  QPoint onForm(QPoint p) const { return m_button->mapTo(&m_form, p); }
  // Mouse input goes in through the window, as the platform delivers it, so
  // that grabs, enter and leave happen as they do for a real pointer.
  QWindow* window() { return m_form.windowHandle(); }

  QWidget m_form;
  ImageButton* m_button = nullptr;
};

// Without a mask the button is 24 x 24 and its one-pixel edge lies outside the shape, so (0,0) and
// (23,12) miss while (1,1) and (22,22) hit.
TEST(ImageButtonTest, StartsAsA24SquareWithAKeyColouredBorder) {
  ImageButton button;
  EXPECT_EQ(button.size(), QSize(24, 24));
  EXPECT_FALSE(button.isPressed());
  EXPECT_FALSE(button.isHovered());
  EXPECT_FALSE(button.isInsideShape(QPoint(0, 0)));
  EXPECT_FALSE(button.isInsideShape(QPoint(23, 12)));
  EXPECT_TRUE(button.isInsideShape(QPoint(1, 1)));
  EXPECT_TRUE(button.isInsideShape(QPoint(22, 22)));
}

// After setShapeMask the size follows the mask, so resize, setGeometry and a larger picture all
// leave the button at 30 x 20.
TEST_F(ButtonTest, TheMaskDecidesTheSize) {
  EXPECT_EQ(m_button->size(), QSize(30, 20));
  m_button->resize(50, 50);
  m_button->setGeometry(10, 10, 70, 5);
  EXPECT_EQ(m_button->size(), QSize(30, 20));
  m_button->setImgNormal(solid(Qt::yellow, QSize(60, 60)));
  EXPECT_EQ(m_button->size(), QSize(30, 20));
  EXPECT_FALSE(m_button->isInsideShape(kCorner));
}

// The corner and (29,19) both lie inside the rectangle but outside the oval, so neither hovers the
// button nor changes its picture.
TEST_F(ButtonTest, HoverFollowsTheShapeNotTheRectangle) {
  QTest::mouseMove(window(), onForm(kCorner));
  EXPECT_FALSE(m_button->isHovered());
  EXPECT_EQ(shown(), m_button->imgNormal());
  QTest::mouseMove(window(), onForm(kOnShape));
  EXPECT_TRUE(m_button->isHovered());
  EXPECT_EQ(shown(), m_button->imgHover());
  QTest::mouseMove(window(), onForm(QPoint(29, 19)));
  EXPECT_FALSE(m_button->isHovered());
}

// mouseDown arguments 0, 2 and 3 carry the mouse button and the x and y in button coordinates. A
// release over the shape goes back to the hover picture, not the normal one.
TEST_F(ButtonTest, ALeftClickOnTheShapePassesThroughPressedAndRaisesOneClick) {
  QSignalSpy down(m_button, &ImageButton::mouseDown);
  QSignalSpy up(m_button, &ImageButton::mouseUp);
  QSignalSpy click(m_button, &ImageButton::clicked);
  QTest::mouseMove(window(), onForm(kOnShape));
  QTest::mousePress(window(), Qt::LeftButton, {}, onForm(kOnShape));
  EXPECT_TRUE(m_button->isPressed());
  EXPECT_EQ(shown(), m_button->imgPressed());
  ASSERT_EQ(down.count(), 1);
  EXPECT_EQ(down[0][0].value<Qt::MouseButton>(), Qt::LeftButton);
  EXPECT_EQ(down[0][2].toInt(), kOnShape.x());
  EXPECT_EQ(down[0][3].toInt(), kOnShape.y());
  QTest::mouseRelease(window(), Qt::LeftButton, {}, onForm(kOnShape));
  EXPECT_EQ(click.count(), 1);
  EXPECT_EQ(up.count(), 1);
  EXPECT_FALSE(m_button->isPressed());
  EXPECT_EQ(shown(), m_button->imgHover());
}

// The mask marks the corner as outside, so a click there gives no signal and no pressed state.
TEST_F(ButtonTest, APressOnATransparentCornerIsNotTheButtons) {
  QSignalSpy down(m_button, &ImageButton::mouseDown);
  QSignalSpy up(m_button, &ImageButton::mouseUp);
  QSignalSpy click(m_button, &ImageButton::clicked);
  QTest::mouseMove(window(), onForm(kCorner));
  QTest::mouseClick(window(), Qt::LeftButton, {}, onForm(kCorner));
  EXPECT_EQ(down.count(), 0);
  EXPECT_EQ(click.count(), 0);
  EXPECT_EQ(up.count(), 0);
  EXPECT_FALSE(m_button->isPressed());
  EXPECT_EQ(shown(), m_button->imgNormal());
}

// The right button shows the pressed picture and gives mouseDown and mouseUp with its own button,
// but only a left release counts as a click.
TEST_F(ButtonTest, ARightButtonPressesButNeverClicks) {
  QSignalSpy down(m_button, &ImageButton::mouseDown);
  QSignalSpy up(m_button, &ImageButton::mouseUp);
  QSignalSpy click(m_button, &ImageButton::clicked);
  QTest::mouseMove(window(), onForm(kOnShape));
  QTest::mousePress(window(), Qt::RightButton, {}, onForm(kOnShape));
  ASSERT_EQ(down.count(), 1);
  EXPECT_EQ(down[0][0].value<Qt::MouseButton>(), Qt::RightButton);
  EXPECT_EQ(shown(), m_button->imgPressed());
  QTest::mouseRelease(window(), Qt::RightButton, {}, onForm(kOnShape));
  ASSERT_EQ(up.count(), 1);
  EXPECT_EQ(up[0][0].value<Qt::MouseButton>(), Qt::RightButton);
  EXPECT_EQ(click.count(), 0);
}

// Leaving the button clears pressed, and coming back before the release does not restore it, so
// the release gives mouseUp but no click.
TEST_F(ButtonTest, DraggingOffTheButtonBeforeTheReleaseGivesNoClick) {
  QSignalSpy up(m_button, &ImageButton::mouseUp);
  QSignalSpy click(m_button, &ImageButton::clicked);
  QTest::mouseMove(window(), onForm(kOnShape));
  QTest::mousePress(window(), Qt::LeftButton, {}, onForm(kOnShape));
  QTest::mouseMove(window(), kOutside);
  EXPECT_FALSE(m_button->isPressed());
  EXPECT_FALSE(m_button->isHovered());
  QTest::mouseMove(window(), onForm(kOnShape));
  QTest::mouseRelease(window(), Qt::LeftButton, {}, onForm(kOnShape));
  EXPECT_EQ(up.count(), 1);
  EXPECT_EQ(click.count(), 0);
}

// At (29,0) the pointer is still inside the rectangle but off the oval. Pressed stays, hover drops
// and the normal picture shows. Back on the shape the pressed picture returns, and a release at
// (29,0) still clicks once.
TEST_F(ButtonTest, PressedOutsideTheShapeShowsNormalAndStillClicksInsideTheRectangle) {
  QSignalSpy click(m_button, &ImageButton::clicked);
  QTest::mouseMove(window(), onForm(kOnShape));
  QTest::mousePress(window(), Qt::LeftButton, {}, onForm(kOnShape));
  QTest::mouseMove(window(), onForm(QPoint(29, 0)));
  EXPECT_TRUE(m_button->isPressed());
  EXPECT_FALSE(m_button->isHovered());
  EXPECT_EQ(shown(), m_button->imgNormal());
  QTest::mouseMove(window(), onForm(kOnShape));
  EXPECT_EQ(shown(), m_button->imgPressed());
  QTest::mouseMove(window(), onForm(QPoint(29, 0)));
  QTest::mouseRelease(window(), Qt::LeftButton, {}, onForm(QPoint(29, 0)));
  EXPECT_EQ(click.count(), 1);
  EXPECT_FALSE(m_button->isPressed());
  EXPECT_EQ(shown(), m_button->imgNormal());
}

// The release at the end only ends the mouse grab, so the next test starts with no button held.
TEST_F(ButtonTest, LeavingClearsBothFlags) {
  QTest::mouseMove(window(), onForm(kOnShape));
  QTest::mousePress(window(), Qt::LeftButton, {}, onForm(kOnShape));
  QEvent leave(QEvent::Leave);
  QCoreApplication::sendEvent(m_button, &leave);
  EXPECT_FALSE(m_button->isPressed());
  EXPECT_FALSE(m_button->isHovered());
  EXPECT_EQ(shown(), m_button->imgNormal());
  QTest::mouseRelease(window(), Qt::LeftButton, {}, onForm(kOnShape));
}

// Disabling mid-press switches to the gray picture, both in currentPicture and in the painted
// pixels of a grab.
TEST_F(ButtonTest, ADisabledButtonShowsItsDisabledPictureWhateverTheFlags) {
  QTest::mouseMove(window(), onForm(kOnShape));
  QTest::mousePress(window(), Qt::LeftButton, {}, onForm(kOnShape));
  ASSERT_EQ(shown(), m_button->imgPressed());
  m_button->setEnabled(false);
  EXPECT_EQ(shown(), m_button->imgDisabled());
  EXPECT_EQ(m_button->grab().toImage().pixelColor(kOnShape), QColor(Qt::gray));
  QTest::mouseRelease(window(), Qt::LeftButton, {}, onForm(kOnShape));
}

// The form is blue and the picture is red at alpha 128, so the centre blends to about 128 red and
// 127 blue (255 x 127/255). The corner lies outside the mask and is also transparent in the
// picture, so it keeps the form's blue exactly.
TEST_F(ButtonTest, PaintsThePictureBlendedOverTheFormAndLeavesTheCornersAlone) {
  m_form.setAutoFillBackground(true);
  QPalette palette = m_form.palette();
  palette.setColor(QPalette::Window, QColor(0, 0, 255));
  m_form.setPalette(palette);
  QImage half(30, 20, QImage::Format_ARGB32);
  half.fill(QColor(255, 0, 0, 128));
  half.setPixelColor(0, 0, QColor(0, 0, 0, 0));
  m_button->setImgNormal(half);
  const QImage shown = m_form.grab().toImage();
  const QColor centre = shown.pixelColor(onForm(kOnShape));
  EXPECT_NEAR(centre.red(), 128, 2);
  EXPECT_NEAR(centre.blue(), 127, 2);
  EXPECT_EQ(shown.pixelColor(onForm(kCorner)), QColor(0, 0, 255));
}

// Assistive technology sees a named button and presses it through its action interface.
TEST_F(ButtonTest, AssistiveTechnologyFindsANamedButtonAndPressesIt) {
  m_button->setAccessibleName(QStringLiteral("Set-point up"));
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(m_button);
  ASSERT_NE(accessible, nullptr);
  EXPECT_EQ(accessible->role(), QAccessible::Button);
  EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Set-point up"));
  QAccessibleActionInterface* actions = accessible->actionInterface();
  ASSERT_NE(actions, nullptr);
  ASSERT_TRUE(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
  QSignalSpy pressed(m_button, &ImageButton::pressed);
  QSignalSpy click(m_button, &ImageButton::clicked);
  // The press action emits pressed at once and shows the pressed picture; clicked follows only
  // later.
  actions->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_EQ(pressed.count(), 1);
  EXPECT_EQ(shown(), m_button->imgPressed()) << "pressed as with the mouse";
  // clicked is not emitted during doAction, so the spy runs the event loop for up to a second to
  // wait for it; afterwards the button is back to normal and pressed still counts one.
  ASSERT_TRUE(click.wait(1000));
  EXPECT_EQ(pressed.count(), 1);
  EXPECT_EQ(shown(), m_button->imgNormal());
}

// The press action does nothing on a disabled button, and the accessible state reports it as
// disabled.
TEST_F(ButtonTest, ADisabledButtonCannotBePressedThroughAssistiveTechnology) {
  m_button->setEnabled(false);
  QSignalSpy pressed(m_button, &ImageButton::pressed);
  QAccessible::queryAccessibleInterface(m_button)->actionInterface()->doAction(
      QAccessibleActionInterface::pressAction());
  EXPECT_EQ(pressed.count(), 0);
  EXPECT_TRUE(QAccessible::queryAccessibleInterface(m_button)->state().disabled);
}

// The checked state tells a light's on or off; it changes only when the owner says so.
// Toggling through assistive technology presses the button, as a click does.
TEST_F(ButtonTest, TheCheckedStateFollowsTheOwnerNotThePresses) {
  m_button->setCheckable(true);
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(m_button);
  EXPECT_EQ(accessible->role(), QAccessible::Button);
  EXPECT_TRUE(accessible->state().checkable);
  EXPECT_FALSE(accessible->state().checked);
  m_button->setChecked(true);
  EXPECT_TRUE(accessible->state().checked);
  QSignalSpy pressed(m_button, &ImageButton::pressed);
  QSignalSpy click(m_button, &ImageButton::clicked);
  ASSERT_TRUE(accessible->actionInterface()->actionNames().contains(QAccessibleActionInterface::toggleAction()));
  // The toggle action, click() and a mouse click each press the button, yet checked stays true
  // because only setChecked changes it.
  accessible->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
  EXPECT_EQ(pressed.count(), 1);
  ASSERT_TRUE(click.wait(1000));
  m_button->click();
  QTest::mouseMove(window(), onForm(kOnShape));
  QTest::mouseClick(window(), Qt::LeftButton, {}, onForm(kOnShape));
  EXPECT_TRUE(m_button->isChecked());
  EXPECT_TRUE(accessible->state().checked);
}

// A mouse press of any button on the shape is a press, as a key or assistive technology makes one.
TEST_F(ButtonTest, AMousePressOfAnyButtonOnTheShapeEmitsPressedOnce) {
  QSignalSpy pressed(m_button, &ImageButton::pressed);
  QTest::mouseMove(window(), onForm(kOnShape));
  // The right and left clicks on the shape each emit pressed once, and the corner click emits
  // nothing, for 2 in all.
  QTest::mouseClick(window(), Qt::RightButton, {}, onForm(kOnShape));
  QTest::mouseClick(window(), Qt::LeftButton, {}, onForm(kOnShape));
  QTest::mouseMove(window(), onForm(kCorner));
  QTest::mouseClick(window(), Qt::LeftButton, {}, onForm(kCorner));
  EXPECT_EQ(pressed.count(), 2);
}

// The form is made active and the button takes Tab focus, so keyClick reaches the button as a
// focused widget.
class KeyboardButtonTest : public ButtonTest {
 protected:
  void SetUp() override {
    ButtonTest::SetUp();
    m_form.installEventFilter(&m_formKeys);
    QApplication::setActiveWindow(&m_form);
    m_button->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(m_button->hasFocus());
  }

  // Keys that reach the form.
  struct KeyLog : QObject {
    // Returns false so each key goes on as usual; the log only records what reaches the form.
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() == QEvent::KeyPress) keys.push_back(static_cast<QKeyEvent*>(event)->key());
      return false;
    }
    std::vector<int> keys;
  } m_formKeys;
};

// Return and Enter each press the button and neither reaches the form. Waiting for clicked between
// them lets the first press end before the second one starts.
TEST_F(KeyboardButtonTest, EnterPressesTheFocusedButton) {
  QSignalSpy pressed(m_button, &ImageButton::pressed);
  QSignalSpy click(m_button, &ImageButton::clicked);
  QTest::keyClick(m_button, Qt::Key_Return);
  EXPECT_EQ(pressed.count(), 1);
  ASSERT_TRUE(click.wait(1000));
  QTest::keyClick(m_button, Qt::Key_Enter);
  EXPECT_EQ(pressed.count(), 2);
  EXPECT_TRUE(m_formKeys.keys.empty());
}

// The button takes none of these keys, so they reach the form in the order they were sent.
TEST_F(KeyboardButtonTest, SpaceAndTheArrowsGoOnToTheWindow) {
  QSignalSpy pressed(m_button, &ImageButton::pressed);
  for (const Qt::Key key : {Qt::Key_Space, Qt::Key_Up, Qt::Key_Down}) QTest::keyClick(m_button, key);
  EXPECT_EQ(pressed.count(), 0);
  EXPECT_EQ(m_formKeys.keys, (std::vector<int>{Qt::Key_Space, Qt::Key_Up, Qt::Key_Down}));
}

// With a white picture, focus draws a darker pixel at (15,2), just inside the top of the oval.
// Without focus, that pixel and (15,1) stay white, and the centre is white either way. A mouse
// click leaves the button without focus.
TEST_F(KeyboardButtonTest, TheFocusedButtonShowsARingInsideItsShapeAndTheMouseNeverFocuses) {
  m_button->setImgNormal(solid(Qt::white));
  const QImage focused = m_button->grab().toImage();
  m_button->clearFocus();
  const QImage plain = m_button->grab().toImage();
  EXPECT_EQ(plain.pixelColor(kOnShape), QColor(Qt::white));
  EXPECT_EQ(plain.pixelColor(15, 1), QColor(Qt::white));
  // The ring lies just inside the top of the oval; the centre keeps the picture.
  EXPECT_LT(focused.pixelColor(15, 2).red(), 200);
  EXPECT_EQ(focused.pixelColor(kOnShape), QColor(Qt::white));
  QTest::mouseMove(window(), onForm(kOnShape));
  QTest::mouseClick(window(), Qt::LeftButton, {}, onForm(kOnShape));
  EXPECT_FALSE(m_button->hasFocus());
}

TEST(ButtonScaleTest, AMaskForA2xScreenKeepsTheLogicalSizeAndDecidesWithinALogicalPixel) {
  // 2x mask of a 20 x 10 button: inside is the left half of every logical pixel
  // of the top row, so only the hit test at full resolution can tell.
  QImage mask(40, 20, QImage::Format_RGB32);
  mask.fill(Qt::white);
  for (int x = 0; x < 40; x += 2) {
    mask.setPixel(x, 0, qRgb(0, 0, 0));
    mask.setPixel(x, 1, qRgb(0, 0, 0));
  }
  // A device pixel ratio of 2 makes the 40 x 20 mask count as a 20 x 10 logical size.
  mask.setDevicePixelRatio(2);
  ImageButton button;
  button.setShapeMask(mask);
  EXPECT_EQ(button.size(), QSize(20, 10));
  // Logical (3.25,0.5) is device (6.5,1), pixel 6, black, so inside; (3.75,0.5) hits pixel 7,
  // white; (3.25,1.5) hits row 3, white; x 20.25 lies beyond the width of 20.
  EXPECT_TRUE(button.isInsideShape(QPointF(3.25, 0.5)));
  EXPECT_FALSE(button.isInsideShape(QPointF(3.75, 0.5)));
  EXPECT_FALSE(button.isInsideShape(QPointF(3.25, 1.5)));
  EXPECT_FALSE(button.isInsideShape(QPointF(20.25, 0.5)));
}

}  // namespace
