// The form frame: components, creation and destruction, button enabling.
#include "fMainWhite.h"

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

#include "CoolForm.h"
#include "skiPNGButton.h"
#include "uCommunication.h"
#include "uGadgetVars.h"

namespace {

// The stage list sits over the LCD area; it lets mouse presses through.
class TStageView : public QWidget {
 public:
  // Keeps a reference, not a copy, to the image it is given (the form's FStageOverlay), so it
  // paints whatever DrawStages last stored there; that image must outlive the view.
  TStageView(QWidget* parent, const QImage& image) : QWidget(parent), FImage(image) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    // A null image draws nothing, which leaves the area clear.
    if (FImage.isNull()) return;
    QPainter painter(this);
    painter.drawImage(0, 0, FImage);
  }

 private:
  const QImage& FImage;
};

// Loads from Qt's resources; a missing file gives a null image.
QImage ButtonPicture(const QString& name) { return QImage(QStringLiteral(":/buttons/%1.png").arg(name)); }

}  // namespace

TfmMainWhite::TfmMainWhite(QWidget* parent) : QWidget(parent, Qt::Window | Qt::FramelessWindowHint) {
  CreateComponents();
  FormCreate();
}

TfmMainWhite::~TfmMainWhite() { FormDestroy(); }

TskiPNGButton* TfmMainWhite::CreateButton(const QString& picture, int left, int top, const QString& hint) {
  auto* button = new TskiPNGButton(this);
  // Only "ROUND" buttons get the round mask; every other picture, such as "UP" or "DOWN", uses the
  // oval one.
  const QString shape = picture == QLatin1String("ROUND") ? QStringLiteral("ROUND") : QStringLiteral("OVAL");
  // Each state picture is the name plus a suffix, so "UP" loads ":/buttons/UP_NORMAL.png" and
  // three more.
  button->SetImgNormal(ButtonPicture(picture + QLatin1String("_NORMAL")));
  button->SetImgDisabled(ButtonPicture(picture + QLatin1String("_DISABLED")));
  button->SetImgHover(ButtonPicture(picture + QLatin1String("_HOVER")));
  button->SetImgPressed(ButtonPicture(picture + QLatin1String("_PRESSED")));
  button->SetMask(ButtonPicture(shape + QLatin1String("_MASK")));
  button->move(left, top);
  button->setCursor(Qt::PointingHandCursor);
  button->setToolTip(hint);
  return button;
}

// The form definition: what the designer stores for this form.
void TfmMainWhite::CreateComponents() {
  setObjectName(QStringLiteral("fmMainWhite"));
  setWindowTitle(QStringLiteral("Quillbox Gadget White"));
  setWindowIcon(QIcon(QStringLiteral(":/icons/QUILLBOX.png")));
  setFixedSize(643, 471);
  move(274, 163);
  setFocusPolicy(Qt::StrongFocus);

  CoolForm1 = new TCoolForm(this);
  CoolForm1->SetPicture(
      QImage(QStringLiteral(":/skin/SKIN.png")).convertToFormat(QImage::Format_ARGB32_Premultiplied));
  QFile mask(QStringLiteral(":/skin/Mask2.bin"));
  // A mask file that fails to open is skipped; when it opens, ReadMask gets its whole contents.
  if (mask.open(QIODevice::ReadOnly)) CoolForm1->ReadMask(mask.readAll());

  // The view gets FStageOverlay by reference and lies over the LCD panel at PanelLeft, PanelTop.
  FStageView = new TStageView(this, FStageOverlay);
  FStageView->setGeometry(PanelLeft, PanelTop, 403, 297);

  lblUser = new QLabel(this);
  lblUser->setGeometry(144, 36, 361, 21);
  lblUser->setAlignment(Qt::AlignCenter);
  QFont userFont(QStringLiteral("Arial"));
  userFont.setPixelSize(19);
  lblUser->setFont(userFont);
  lblUser->setStyleSheet(QStringLiteral("color: rgb(128, 128, 128); background: transparent;"));
  // The filter turns a press on the user name into lblUserMouseDown and swallows it.
  lblUser->installEventFilter(this);

  lblLink = new QLabel(this);
  lblLink->setGeometry(491, 414, 117, 17);
  lblLink->setStyleSheet(QStringLiteral("background: transparent;"));
  lblLink->setCursor(Qt::PointingHandCursor);
  lblLink->installEventFilter(this);

  btnUp = CreateButton(QStringLiteral("UP"), 502, 83, QStringLiteral("Increase setpoint by 0,5 degress"));
  btnDown = CreateButton(QStringLiteral("DOWN"), 502, 129, QStringLiteral("Decrease setpoint by 0,5 degress"));
  btnMax = CreateButton(QStringLiteral("OVAL"), 502, 212, QStringLiteral("Fan max on/off"));
  btnPower = CreateButton(QStringLiteral("OVAL"), 502, 289, QStringLiteral("Power on/off"));
  btnLights0 = CreateButton(QStringLiteral("ROUND"), 43, 146, QStringLiteral("Light on/off"));
  btnLights1 = CreateButton(QStringLiteral("ROUND"), 43, 186, QStringLiteral("Light on/off"));
  btnLights2 = CreateButton(QStringLiteral("ROUND"), 43, 226, QStringLiteral("Light on/off"));
  btnLights3 = CreateButton(QStringLiteral("ROUND"), 43, 266, QStringLiteral("Light on/off"));
  btnSetup = CreateButton(QStringLiteral("ROUND"), 45, 35, QStringLiteral("Setup parameters"));
  btnExit = CreateButton(QStringLiteral("ROUND"), 561, 35, QStringLiteral("Minimize to tray"));

  // The command buttons act on mouse down, while setup and exit wait for a full click.
  connect(btnUp, &TskiPNGButton::OnMouseDown, this, [this] { btnUpmousedown(); });
  connect(btnDown, &TskiPNGButton::OnMouseDown, this, [this] { btnDownmousedown(); });
  connect(btnMax, &TskiPNGButton::OnMouseDown, this, [this] { btnMaxmousedown(); });
  connect(btnPower, &TskiPNGButton::OnMouseDown, this, [this] { btnPowermousedown(); });
  // One handler serves all four lights; the captured button tells it which light variable to
  // toggle.
  for (TskiPNGButton* light : {btnLights0, btnLights1, btnLights2, btnLights3})
    connect(light, &TskiPNGButton::OnMouseDown, this, [this, light] { btnLights0mousedown(light); });
  connect(btnSetup, &TskiPNGButton::OnClick, this, [this] { acSetupExecute(); });
  connect(btnExit, &TskiPNGButton::OnClick, this, [this] { acExitExecute(); });

  acExit = new QAction(QStringLiteral("E&xit"), this);
  acExit->setToolTip(QStringLiteral("Exit program"));
  connect(acExit, &QAction::triggered, this, [this] { acExitExecute(); });
  acSetup = new QAction(QStringLiteral("&Setup"), this);
  acSetup->setToolTip(QStringLiteral("Modify gadget options"));
  connect(acSetup, &QAction::triggered, this, [this] { acSetupExecute(); });

  // timStartup fires once because its handler stops it; timUpdate polls every 100 ms while
  // timUpdateTimer decides when real work is due; timPresence runs every 10 s.
  timStartup = new QTimer(this);
  timStartup->setInterval(100);
  connect(timStartup, &QTimer::timeout, this, [this] { timStartupTimer(); });
  timUpdate = new QTimer(this);
  timUpdate->setInterval(100);
  connect(timUpdate, &QTimer::timeout, this, [this] { timUpdateTimer(); });
  timPresence = new QTimer(this);
  timPresence->setInterval(10000);
  connect(timPresence, &QTimer::timeout, this, [this] { timPresenceTimer(); });

  PopupMenu1 = new QMenu(this);
  pmRestore = PopupMenu1->addAction(QStringLiteral("&Restore"));
  connect(pmRestore, &QAction::triggered, this, [this] { pmRestoreClick(); });
  pmSettings = PopupMenu1->addAction(QStringLiteral("&Settings"));
  // Settings in the tray menu triggers acSetup, so the menu and the button run the same code.
  connect(pmSettings, &QAction::triggered, acSetup, &QAction::trigger);
  pmClose = PopupMenu1->addAction(QStringLiteral("E&xit"));
  connect(pmClose, &QAction::triggered, this, [this] { pmCloseClick(); });
}

void TfmMainWhite::FormCreate() {
  // The tray icon uses the popup menu and window icon, so CreateComponents must already have run.
  FNotifyIconData = new QSystemTrayIcon(windowIcon(), this);
  FNotifyIconData->setToolTip(QGuiApplication::applicationDisplayName());
  FNotifyIconData->setContextMenu(PopupMenu1);
  connect(FNotifyIconData, &QSystemTrayIcon::activated, this,
          [this](QSystemTrayIcon::ActivationReason reason) { TrayIconActivated(reason); });

  FState = csIdle;
  // Command buttons stay off until the connection stages enable them.
  DisableButtons();

  FVexelVars = std::make_unique<TVexelVarList>();
  FGadgetVars = std::make_unique<TGadgetVarList>();
  // The lists exist before InitSettings, because its CreateGadgetVars call does nothing without
  // FGadgetVars.
  FCommunicator = std::make_unique<TCommunicator>();

  // Both paint their whole area, so nothing beneath needs erasing first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  CoolForm1->setAttribute(Qt::WA_OpaquePaintEvent);

  InitSettings();

  timStartup->start();
  // timStartupTimer starts timPresence again, which restarts its 10 s interval.
  timPresence->start();

  // The panel background is painted into the skin picture; the painter ends before PictureChanged
  // so the drawing is complete.
  QPainter skin(&CoolForm1->Picture());
  skin.drawImage(PanelLeft, PanelTop, FPanelImages.Background);
  skin.end();
  CoolForm1->PictureChanged();
}

void TfmMainWhite::InitSettings() {
  // Each field gets its start value before the images, the user's settings and the gadget
  // variables are loaded below.
  FRoomIndex = 0;
  FVexelNad = -1;
  FUserName.clear();
  FPassword.clear();
  FVexelStaticIP.clear();
  FEthernetAdapterID.clear();
  FLightCount = 4;
  FPresenceTime = 15;
  FMaxFanTime = 15;
  FFanSpeedLimit = 3;
  FBioOffsetEnable = true;
  FAlwaysOnTop = false;
  FTrayIconShown = false;
  FLCDColor = 0;
  FState = csIdle;
  FBusy = false;
  FLastStatusCheck = 0;
  FReadFailures = 0;
  FLastTick = 0;
  FWritePending = false;
  FCursorPos = QPoint(0, 0);
  FLastCursorPos = QPoint(0, 0);

  LoadPanelImages();
  LoadUserSettings();
  CreateGadgetVars();
  lblUser->setText(FUserName);
  SetTrayIcon(true);
}

void TfmMainWhite::FormDestroy() {
  // CloseDown runs first; the tray icon is hidden last, and only if it was shown.
  CloseDown();
  if (FTrayIconShown) FNotifyIconData->hide();
}

void TfmMainWhite::CloseDown() {
  // The socket is closed before the settings are saved and the objects released.
  if (FCommunicator) FCommunicator->CloseSocket();
  SaveUserSettings();
  FCommunicator.reset();
  FVexelVars.reset();
  FGadgetVars.reset();
  FreePanelImages();
}

namespace {

// The eight controller command buttons; setup and exit are left out, so they stay usable while
// disconnected.
std::array<TskiPNGButton*, 8> CommandButtons(const TfmMainWhite& form) {
  return {form.btnUp,      form.btnDown,    form.btnMax,     form.btnPower,
          form.btnLights0, form.btnLights1, form.btnLights2, form.btnLights3};
}

}  // namespace

void TfmMainWhite::DisableButtons() {
  for (TskiPNGButton* button : CommandButtons(*this)) button->setEnabled(false);
}

void TfmMainWhite::EnableButtons() {
  for (TskiPNGButton* button : CommandButtons(*this)) button->setEnabled(true);
}

void TfmMainWhite::EnableBoundButtons() {
  // A button is enabled only when BoundVar finds a bound variable at its position; up and down
  // share the set-point.
  const auto bound = [this](int position) { return BoundVar(*FGadgetVars, position) != nullptr; };
  const bool setpoint = bound(gvRoomSetpoint);
  btnUp->setEnabled(setpoint);
  btnDown->setEnabled(setpoint);
  btnMax->setEnabled(bound(gvFcMax));
  btnPower->setEnabled(bound(gvRoomEnable));
  btnLights0->setEnabled(bound(gvRoomLight0));
  btnLights1->setEnabled(bound(gvRoomLight1));
  btnLights2->setEnabled(bound(gvRoomLight2));
  btnLights3->setEnabled(bound(gvRoomLight3));
}

void TfmMainWhite::LoadPanelImages() { ::LoadPanelImages(FPanelImages); }

void TfmMainWhite::FreePanelImages() { ::FreePanelImages(FPanelImages); }

void TfmMainWhite::CreateGadgetVars() {
  if (FGadgetVars) ::CreateGadgetVars(*FGadgetVars, FRoomIndex);
}

// "v" and the first two components of the build's version, e.g. "v1.4".
QString ShortVersion(const QString& fileVersion) {
  if (fileVersion.isEmpty()) return QString();
  const qsizetype first = fileVersion.indexOf(QLatin1Char('.'));
  const qsizetype second = first < 0 ? -1 : fileVersion.indexOf(QLatin1Char('.'), first + 1);
  return QLatin1Char('v') + (second < 0 ? fileVersion : fileVersion.left(second));
}

QString TfmMainWhite::GetProgramVersion() const { return ShortVersion(QStringLiteral(QUILLBOX_VERSION)); }

bool TfmMainWhite::eventFilter(QObject* watched, QEvent* event) {
  if (watched == lblUser && event->type() == QEvent::MouseButtonPress) {
    lblUserMouseDown();
    return true;
  }
  if (watched == lblLink && event->type() == QEvent::MouseButtonRelease) {
    const auto* mouse = static_cast<QMouseEvent*>(event);
    // Fires only for a left release inside the label, so a press dragged off the label before
    // release does nothing.
    if (mouse->button() == Qt::LeftButton && lblLink->rect().contains(mouse->position().toPoint())) {
      lblLinkClick();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void TfmMainWhite::keyPressEvent(QKeyEvent* event) {
  FormKeyDown(event->key());
  // The key goes to FormKeyDown and is then passed on to the base class.
  QWidget::keyPressEvent(event);
}

void TfmMainWhite::closeEvent(QCloseEvent* event) {
  // The close is accepted and Closed is emitted; destroying the form then runs FormDestroy.
  event->accept();
  emit Closed();
}
