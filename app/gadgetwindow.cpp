// The form frame: components, creation and destruction, button enabling.
#include "gadgetwindow.h"

#include <QAction>
#include <QCloseEvent>
#include <QFile>
#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QSystemTrayIcon>
#include <QTimer>

#include <array>

#include "skinnedwindow.h"
#include "imagebutton.h"
#include "communicator.h"
#include "gadgetvariables.h"
#include "uPictures.h"
#include "uProgramVersion.h"

namespace {

// The stage list sits over the LCD area; it lets mouse presses through.
class StageView : public QWidget {
 public:
  StageView(QWidget* parent, const QImage& image) : QWidget(parent), m_image(image) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    if (m_image.isNull()) return;
    QPainter painter(this);
    painter.drawImage(0, 0, m_image);
  }

 private:
  const QImage& m_image;
};

}  // namespace

GadgetWindow::GadgetWindow(QWidget* parent) : QWidget(parent, Qt::Window | Qt::FramelessWindowHint) {
  createComponents();
  initialize();
}

GadgetWindow::~GadgetWindow() { cleanUp(); }

ImageButton* GadgetWindow::createButton(const QString& picture, int left, int top, const QString& hint) {
  auto* button = new ImageButton(this);
  const QString shape = picture == QLatin1String("ROUND") ? QStringLiteral("ROUND") : QStringLiteral("OVAL");
  const qreal ratio = devicePixelRatioF();
  const QString name = QStringLiteral("buttons/") + picture;
  button->setImgNormal(LoadPicture(name + QLatin1String("_NORMAL"), ratio));
  button->setImgDisabled(LoadPicture(name + QLatin1String("_DISABLED"), ratio));
  button->setImgHover(LoadPicture(name + QLatin1String("_HOVER"), ratio));
  button->setImgPressed(LoadPicture(name + QLatin1String("_PRESSED"), ratio));
  button->setShapeMask(LoadMask(QStringLiteral("buttons/") + shape + QLatin1String("_MASK"), ratio));
  button->move(left, top);
  button->setCursor(Qt::PointingHandCursor);
  button->setToolTip(hint);
  return button;
}

// The form definition: what the designer stores for this form.
void GadgetWindow::createComponents() {
  setObjectName(QStringLiteral("fmMainWhite"));
  setWindowTitle(QStringLiteral("Quillbox Gadget White"));
  setWindowIcon(QIcon(QStringLiteral(":/icons/QUILLBOX.png")));
  setFixedSize(643, 471);
  move(274, 163);
  setFocusPolicy(Qt::StrongFocus);

  m_skin = new SkinnedWindow(this);
  m_skin->setPicture(
      LoadPicture(QStringLiteral("skin/SKIN"), devicePixelRatioF()).convertToFormat(QImage::Format_ARGB32_Premultiplied));
  QFile mask(QStringLiteral(":/skin/Mask2.bin"));
  if (mask.open(QIODevice::ReadOnly)) m_skin->readMask(mask.readAll());

  m_stageView = new StageView(this, m_stageOverlay);
  m_stageView->setGeometry(kPanelLeft, kPanelTop, 403, 297);

  m_userLabel = new QLabel(this);
  m_userLabel->setGeometry(144, 36, 361, 21);
  m_userLabel->setAlignment(Qt::AlignCenter);
  QFont userFont(QStringLiteral("Arial"));
  userFont.setPixelSize(19);
  m_userLabel->setFont(userFont);
  m_userLabel->setStyleSheet(QStringLiteral("color: rgb(128, 128, 128); background: transparent;"));
  m_userLabel->installEventFilter(this);

  m_linkLabel = new QLabel(this);
  m_linkLabel->setGeometry(491, 414, 117, 17);
  m_linkLabel->setStyleSheet(QStringLiteral("background: transparent;"));
  m_linkLabel->setCursor(Qt::PointingHandCursor);
  m_linkLabel->installEventFilter(this);

  m_upButton = createButton(QStringLiteral("UP"), 502, 83, QStringLiteral("Increase setpoint by 0,5 degress"));
  m_downButton = createButton(QStringLiteral("DOWN"), 502, 129, QStringLiteral("Decrease setpoint by 0,5 degress"));
  m_maxButton = createButton(QStringLiteral("OVAL"), 502, 212, QStringLiteral("Fan max on/off"));
  m_powerButton = createButton(QStringLiteral("OVAL"), 502, 289, QStringLiteral("Power on/off"));
  m_lightButton0 = createButton(QStringLiteral("ROUND"), 43, 146, QStringLiteral("Light on/off"));
  m_lightButton1 = createButton(QStringLiteral("ROUND"), 43, 186, QStringLiteral("Light on/off"));
  m_lightButton2 = createButton(QStringLiteral("ROUND"), 43, 226, QStringLiteral("Light on/off"));
  m_lightButton3 = createButton(QStringLiteral("ROUND"), 43, 266, QStringLiteral("Light on/off"));
  m_setupButton = createButton(QStringLiteral("ROUND"), 45, 35, QStringLiteral("Setup parameters"));
  m_exitButton = createButton(QStringLiteral("ROUND"), 561, 35, QStringLiteral("Minimize to tray"));

  connect(m_upButton, &ImageButton::mouseDown, this, [this] { raiseSetpoint(); });
  connect(m_downButton, &ImageButton::mouseDown, this, [this] { lowerSetpoint(); });
  connect(m_maxButton, &ImageButton::mouseDown, this, [this] { toggleFanMax(); });
  connect(m_powerButton, &ImageButton::mouseDown, this, [this] { togglePower(); });
  for (ImageButton* light : {m_lightButton0, m_lightButton1, m_lightButton2, m_lightButton3})
    connect(light, &ImageButton::mouseDown, this, [this, light] { toggleLight(light); });
  connect(m_setupButton, &ImageButton::clicked, this, [this] { showOptions(); });
  connect(m_exitButton, &ImageButton::clicked, this, [this] { exitProgram(); });

  m_exitAction = new QAction(QStringLiteral("E&xit"), this);
  m_exitAction->setToolTip(QStringLiteral("Exit program"));
  connect(m_exitAction, &QAction::triggered, this, [this] { exitProgram(); });
  m_setupAction = new QAction(QStringLiteral("&Setup"), this);
  m_setupAction->setToolTip(QStringLiteral("Modify gadget options"));
  connect(m_setupAction, &QAction::triggered, this, [this] { showOptions(); });

  m_startupTimer = new QTimer(this);
  m_startupTimer->setInterval(100);
  connect(m_startupTimer, &QTimer::timeout, this, [this] { onStartupTimer(); });
  m_updateTimer = new QTimer(this);
  m_updateTimer->setInterval(100);
  connect(m_updateTimer, &QTimer::timeout, this, [this] { onUpdateTimer(); });
  m_presenceTimer = new QTimer(this);
  m_presenceTimer->setInterval(10000);
  connect(m_presenceTimer, &QTimer::timeout, this, [this] { onPresenceTimer(); });

  m_trayMenu = new QMenu(this);
  m_restoreAction = m_trayMenu->addAction(QStringLiteral("&Restore"));
  connect(m_restoreAction, &QAction::triggered, this, [this] { restoreFromTray(); });
  m_settingsAction = m_trayMenu->addAction(QStringLiteral("&Settings"));
  connect(m_settingsAction, &QAction::triggered, m_setupAction, &QAction::trigger);
  m_closeAction = m_trayMenu->addAction(QStringLiteral("E&xit"));
  connect(m_closeAction, &QAction::triggered, this, [this] { closeFromTray(); });
}

void GadgetWindow::initialize() {
  m_trayIcon = new QSystemTrayIcon(windowIcon(), this);
  m_trayIcon->setToolTip(QGuiApplication::applicationDisplayName());
  m_trayIcon->setContextMenu(m_trayMenu);
  connect(m_trayIcon, &QSystemTrayIcon::activated, this,
          [this](QSystemTrayIcon::ActivationReason reason) { trayIconActivated(reason); });

  m_state = StateIdle;
  disableButtons();

  m_vexelVars = std::make_unique<AllocationTable>();
  m_gadgetVars = std::make_unique<GadgetVariables>();
  m_communicator = std::make_unique<Communicator>();

  // Both paint their whole area, so nothing beneath needs erasing first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  m_skin->setAttribute(Qt::WA_OpaquePaintEvent);

  initSettings();

  m_startupTimer->start();
  m_presenceTimer->start();

  QPainter skin(&m_skin->Picture());
  skin.drawImage(kPanelLeft, kPanelTop, m_panelImages.background);
  skin.end();
  m_skin->pictureChanged();
}

void GadgetWindow::initSettings() {
  m_roomIndex = 0;
  m_vexelNad = -1;
  m_userName.clear();
  m_password.clear();
  m_vexelStaticIp.clear();
  m_ethernetAdapterId.clear();
  m_lightCount = 4;
  m_presenceTime = 15;
  m_maxFanTime = 15;
  m_fanSpeedLimit = 3;
  m_bioOffsetEnable = true;
  m_alwaysOnTop = false;
  m_trayIconShown = false;
  m_lcdColor = 0;
  m_state = StateIdle;
  m_busy = false;
  m_lastStatusCheck = 0;
  m_readFailures = 0;
  m_lastTick = 0;
  m_writePending = false;
  m_cursorPos = QPoint(0, 0);
  m_lastCursorPos = QPoint(0, 0);

  loadPanelImages();
  loadUserSettings();
  createGadgetVariables();
  m_userLabel->setText(m_userName);
  setTrayIcon(true);
}

void GadgetWindow::cleanUp() {
  closeDown();
  if (m_trayIconShown) m_trayIcon->hide();
}

void GadgetWindow::closeDown() {
  if (m_communicator) m_communicator->closeSocket();
  saveUserSettings();
  m_communicator.reset();
  m_vexelVars.reset();
  m_gadgetVars.reset();
  freePanelImages();
}

namespace {

std::array<ImageButton*, 8> commandButtons(const GadgetWindow& form) {
  return {form.m_upButton,      form.m_downButton,    form.m_maxButton,     form.m_powerButton,
          form.m_lightButton0, form.m_lightButton1, form.m_lightButton2, form.m_lightButton3};
}

}  // namespace

void GadgetWindow::disableButtons() {
  for (ImageButton* button : commandButtons(*this)) button->setEnabled(false);
}

void GadgetWindow::enableButtons() {
  for (ImageButton* button : commandButtons(*this)) button->setEnabled(true);
}

void GadgetWindow::enableBoundButtons() {
  const auto bound = [this](int position) { return boundVariable(*m_gadgetVars, position) != nullptr; };
  const bool setpoint = bound(gvRoomSetpoint);
  m_upButton->setEnabled(setpoint);
  m_downButton->setEnabled(setpoint);
  m_maxButton->setEnabled(bound(gvFcMax));
  m_powerButton->setEnabled(bound(gvRoomEnable));
  m_lightButton0->setEnabled(bound(gvRoomLight0));
  m_lightButton1->setEnabled(bound(gvRoomLight1));
  m_lightButton2->setEnabled(bound(gvRoomLight2));
  m_lightButton3->setEnabled(bound(gvRoomLight3));
}

void GadgetWindow::loadPanelImages() { ::loadPanelImages(m_panelImages, devicePixelRatioF()); }

void GadgetWindow::freePanelImages() { ::freePanelImages(m_panelImages); }

void GadgetWindow::createGadgetVariables() {
  if (m_gadgetVars) ::createGadgetVariables(*m_gadgetVars, m_roomIndex);
}

// "v" and the first two components of the build's version, e.g. "v1.4".
QString shortVersion(const QString& fileVersion) {
  if (fileVersion.isEmpty()) return QString();
  const qsizetype first = fileVersion.indexOf(QLatin1Char('.'));
  const qsizetype second = first < 0 ? -1 : fileVersion.indexOf(QLatin1Char('.'), first + 1);
  return QLatin1Char('v') + (second < 0 ? fileVersion : fileVersion.left(second));
}

QString GadgetWindow::getProgramVersion() const { return shortVersion(ProgramFileVersion()); }

bool GadgetWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_userLabel && event->type() == QEvent::MouseButtonPress) {
    userLabelPressed();
    return true;
  }
  if (watched == m_linkLabel && event->type() == QEvent::MouseButtonRelease) {
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() == Qt::LeftButton && m_linkLabel->rect().contains(mouse->position().toPoint())) {
      linkLabelClicked();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void GadgetWindow::keyPressEvent(QKeyEvent* event) {
  handleKey(event->key());
  QWidget::keyPressEvent(event);
}

void GadgetWindow::closeEvent(QCloseEvent* event) {
  event->accept();
  emit closed();
}
