// The main form on a screen at 200 %: the skin, the buttons and the LCD panel at
// the screen's resolution, online against the in-process controller on loopback.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPixmap>
#include <QTimer>

#include <memory>

#include "AppTestSupport.h"
#include "skinnedwindow.h"
#include "gadgetwindow.h"
#include "imagebutton.h"
#include "panel.h"

namespace {

class ScaledFormTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Before the application exists, as a user's environment sets it.
    qputenv("QT_SCALE_FACTOR", "2");
    ensureApplication();
  }

  void createOnline() {
    settings.write(loopbackSettings(sim->port()));
    form = std::make_unique<GadgetWindow>();
    form->m_stageHoldMs = 0;
    form->m_startupTimer->stop();
    form->m_presenceTimer->stop();
    useSwitchableLink(*form, link);
    form->m_state = StateBegin;
    clock.advance(4000);
    form->onUpdateTimer();
    ASSERT_EQ(form->m_state, StateOnline) << form->m_lastFailure.toStdString();
  }

  // The LCD area as the window shows it, at the window's resolution.
  QImage WindowPanel() const {
    return form->grab(QRect(GadgetWindow::kPanelLeft, GadgetWindow::kPanelTop, 403, 297))
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
  }

  TestSettings settings;
  TestClock clock;
  LinkSwitch link;
  std::unique_ptr<vexelsim::Simulator> sim = startSimulator();
  std::unique_ptr<GadgetWindow> form;
};

TEST_F(ScaledFormTest, TheWindowShowsThePanelComposedAt2xPixelForPixel) {
  ASSERT_EQ(qApp->devicePixelRatio(), 2);
  createOnline();
  const QImage shown = WindowPanel();
  ASSERT_EQ(shown.size(), QSize(806, 594));

  PanelImages art;
  loadPanelImages(art, 2);
  QImage composed;
  composePanel(composed, *form->m_gadgetVars, art);
  ASSERT_EQ(composed.size(), QSize(806, 594));
  EXPECT_EQ(shown, composed.convertToFormat(QImage::Format_RGB32));

  // A panel composed at 1x and stretched is not what the window shows.
  PanelImages single;
  loadPanelImages(single, 1);
  QImage small;
  composePanel(small, *form->m_gadgetVars, single);
  for (const auto mode : {Qt::FastTransformation, Qt::SmoothTransformation}) {
    EXPECT_NE(shown, small.scaled(806, 594, Qt::IgnoreAspectRatio, mode).convertToFormat(QImage::Format_RGB32));
  }
}

TEST_F(ScaledFormTest, SkinButtonsAndStageListAreAtTheScreensResolution) {
  createOnline();
  const QImage& skin = form->m_skin->Picture();
  EXPECT_EQ(skin.size(), QSize(1284, 940));
  EXPECT_EQ(skin.devicePixelRatio(), 2);
  for (ImageButton* button : {form->m_upButton, form->m_powerButton, form->m_setupButton, form->m_lightButton0}) {
    EXPECT_EQ(button->imgNormal().devicePixelRatio(), 2);
    EXPECT_EQ(button->shapeMask().devicePixelRatio(), 2);
    EXPECT_EQ(button->size(), button->imgNormal().deviceIndependentSize().toSize());
  }
  EXPECT_EQ(form->m_upButton->size(), QSize(78, 46));
  EXPECT_EQ(form->m_setupButton->size(), QSize(34, 26));
  form->m_state = StateBegin;
  form->drawStages(false);
  EXPECT_EQ(form->m_stageOverlay.size(), QSize(806, 594));
  EXPECT_EQ(form->m_stageOverlay.devicePixelRatio(), 2);
}

TEST_F(ScaledFormTest, AColourThemeIsLoadedAtTheScreensResolution) {
  createOnline();
  form->setLcdColor(2);
  EXPECT_EQ(form->m_panelImages.background, loadPanelBackground(2, 2));
  EXPECT_EQ(form->m_panelImages.background.size(), QSize(806, 594));
}

}  // namespace
