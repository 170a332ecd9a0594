// The window on a screen at 200 %: the skin, the buttons and the LCD panel at
// the screen's resolution, online against the in-process controller on loopback.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPixmap>
#include <QTimer>

#include <memory>

#include "app/gadgetwindow.h"
#include "app/panel.h"
#include "controls/imagebutton.h"
#include "controls/skinnedwindow.h"
#include "drawing/windowlayout.h"
#include "tests/app/apptestsupport.h"

namespace {

class ScaledFormTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Before the application exists, as a user's environment sets it.
    qputenv("QT_SCALE_FACTOR", "2");
    ensureApplication();
  }

  // The window as the program makes it, with its timers held so the test drives every tick.
  void create() { m_window = heldWindow(switchableLink(m_link)); }

  void createOnline() {
    m_settings.write(loopbackSettings(m_sim->port()));
    create();
    m_window->room().beginConnecting();
    m_clock.advance(4000);
    m_window->room().tick();
    ASSERT_EQ(m_window->room().probe().state, ConnectionState::Online) << m_window->room().lastFailure().toStdString();
  }

  ImageButton* button(const char* name) const { return m_window->findChild<ImageButton*>(QString::fromLatin1(name)); }

  // The LCD area as the window shows it, at the window's resolution.
  QImage windowPanel() const {
    return m_window->grab(QRect(kPanelOrigin.x(), kPanelOrigin.y(), 403, 297))
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
  }

  TestSettings m_settings;
  TestClock m_clock;
  LinkSwitch m_link;
  std::unique_ptr<vexelsim::Simulator> m_sim = startSimulator();
  std::unique_ptr<GadgetWindow> m_window;
};

TEST_F(ScaledFormTest, TheWindowShowsThePanelComposedAt2xPixelForPixel) {
  ASSERT_EQ(qApp->devicePixelRatio(), 2);
  createOnline();
  const QImage shown = windowPanel();
  ASSERT_EQ(shown.size(), QSize(806, 594));

  PanelImages art;
  loadPanelImages(art, 2);
  QImage composed;
  composePanel(composed, m_window->room().gadgetVariables(), art);
  ASSERT_EQ(composed.size(), QSize(806, 594));
  EXPECT_EQ(shown, composed.convertToFormat(QImage::Format_RGB32));

  // A panel composed at 1x and stretched is not what the window shows.
  PanelImages single;
  loadPanelImages(single, 1);
  QImage small;
  composePanel(small, m_window->room().gadgetVariables(), single);
  for (const auto mode : {Qt::FastTransformation, Qt::SmoothTransformation}) {
    EXPECT_NE(shown, small.scaled(806, 594, Qt::IgnoreAspectRatio, mode).convertToFormat(QImage::Format_RGB32));
  }
}

TEST_F(ScaledFormTest, SkinButtonsAndStageListAreAtTheScreensResolution) {
  createOnline();
  const QImage& skin = m_window->findChild<SkinnedWindow*>(QStringLiteral("skin"))->picture();
  EXPECT_EQ(skin.size(), QSize(1284, 940));
  EXPECT_EQ(skin.devicePixelRatio(), 2);
  for (const char* name : {"upButton", "powerButton", "setupButton", "lightButton0"}) {
    const ImageButton* shown = button(name);
    ASSERT_NE(shown, nullptr) << name;
    EXPECT_EQ(shown->imgNormal().devicePixelRatio(), 2);
    EXPECT_EQ(shown->shapeMask().devicePixelRatio(), 2);
    EXPECT_EQ(shown->size(), shown->imgNormal().deviceIndependentSize().toSize());
  }
  EXPECT_EQ(button("upButton")->size(), QSize(78, 46));
  EXPECT_EQ(button("setupButton")->size(), QSize(34, 26));
}

TEST_F(ScaledFormTest, TheStageListIsAtTheScreensResolution) {
  // No settings: stage 1 fails and its list stays up.
  create();
  m_window->room().beginConnecting();
  m_clock.advance(4000);
  m_window->room().tick();
  ASSERT_EQ(m_window->room().probe().state, ConnectionState::ErrorWait);
  EXPECT_EQ(m_window->stageList().size(), QSize(806, 594));
  EXPECT_EQ(m_window->stageList().devicePixelRatio(), 2);
}

TEST_F(ScaledFormTest, AColourThemeIsLoadedAtTheScreensResolution) {
  createOnline();
  m_window->setLcdColor(2);
  EXPECT_EQ(m_window->panelBackground(), loadPanelBackground(2, 2));
  EXPECT_EQ(m_window->panelBackground().size(), QSize(806, 594));
}

}  // namespace
