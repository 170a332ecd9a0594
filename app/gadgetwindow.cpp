/*
 * Runs the frameless, skinned window for one room and forwards the user's commands to the
 * RoomConnection it owns. The constructor builds the controls and wires the room's signals to the
 * slots that redraw stages, values, button states, the tray tooltip and the tray icon. It then
 * applies the stored preferences and position, and only after that starts the room. Button
 * presses, keys and the tray menu call into the room, while redrawing happens only in answer to
 * the room's signals. The window keeps its own preferences (always on top, LCD color) in
 * m_preferences and merges them with the room's options for the dialog. It saves them with the
 * position when options are confirmed and on destruction.
 */
#include "app/gadgetwindow.h"

#include <QCloseEvent>
#include <QDesktopServices>
#include <QFile>
#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPixmap>
#include <QScreen>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QUrl>
#include <QWindow>

#include <algorithm>
#include <utility>
#include <vector>

#include "app/optionsdialog.h"
#include "app/panelreadout.h"
#include "app/pictures.h"
#include "app/programversion.h"
#include "app/singleinstance.h"
#include "app/stageoverlay.h"
#include "app/systempresence.h"
#include "app/trayicon.h"
#include "controls/imagebutton.h"
#include "controls/skinnedwindow.h"
#include "core/settingslog.h"
#include "drawing/windowlayout.h"
#include "log/logcategories.h"

namespace {

const char* const kMakerUrl = "https://www.meridyn.example/quillbox";

// The user's own room sees presence through the system's sources.
RoomEnvironment systemEnvironment() {
  // Fills the environment from the system's idle time and session lock. It is used only when no
  // room is passed to the constructor.
  RoomEnvironment environment;
  environment.idleTime = systemIdleTime();
  environment.sessionLock = systemSessionLock();
  return environment;
}

}  // namespace

// A room passed in is used as given. Without one, the window builds its own connection on this
// machine's presence sources.
GadgetWindow::GadgetWindow(std::unique_ptr<RoomConnection> room, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint),
      m_room(room ? std::move(room) : std::make_unique<RoomConnection>(systemEnvironment())) {
  // Components come first because the tray icon below uses the window icon and m_trayMenu, both
  // set in createComponents.
  createComponents();
  m_trayIcon = new QSystemTrayIcon(windowIcon(), this);
  m_trayIcon->setObjectName(QStringLiteral("trayIcon"));
  m_trayIcon->setToolTip(QGuiApplication::applicationDisplayName());
  m_trayIcon->setContextMenu(m_trayMenu);
  connect(m_trayIcon, &QSystemTrayIcon::activated, this,
          [this](QSystemTrayIcon::ActivationReason reason) { trayActivated(reason); });
  // Every command stays disabled until the room reports which ones apply.
  enableCommands(kNoCommands);

  // Both paint their whole area, so nothing beneath needs erasing first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  m_skin->setAttribute(Qt::WA_OpaquePaintEvent);

  loadPanelImages(m_panelImages, devicePixelRatioF());
  // The signals are connected before the room starts, so nothing it emits while starting is lost.
  connectRoom();
  // Only the values present in storage are applied. Left and top are applied separately, so a
  // missing one keeps the designed coordinate.
  const StoredUserSettings stored = m_room->loadSettings();
  if (stored.alwaysOnTop) setAlwaysOnTop(*stored.alwaysOnTop);
  if (stored.lcdColor) setLcdColor(*stored.lcdColor);
  if (stored.left) move(*stored.left, y());
  if (stored.top) move(x(), *stored.top);
  // Runs after both moves, so the check sees the final stored position.
  keepOnScreen();
  setTrayIcon(true);
  m_room->start();
  // Until values arrive, the panel shows only the background of the chosen LCD color. That is why
  // setLcdColor runs earlier.
  m_skin->drawIntoPicture(kPanelOrigin, m_panelImages.background);
}

// The room closes down before the adapter, preferences and position are saved. Then the panel
// images are freed, and the tray icon, if it was shown, is hidden so it does not linger.
GadgetWindow::~GadgetWindow() {
  m_room->closeDown();
  saveUserSettings();
  freePanelImages(m_panelImages);
  if (m_trayIconShown) m_trayIcon->hide();
}

// Loads the four state pictures named "buttons/<picture>_NORMAL", "_DISABLED" and so on. The mask
// is ROUND only for ROUND pictures and OVAL for every other picture, so "UP" gets the oval mask.
ImageButton* GadgetWindow::createButton(const QString& name, const QString& picture, QPoint position,
                                        const QString& hint) {
  auto* button = new ImageButton(this);
  button->setObjectName(name);
  const QString shape = picture == QLatin1String("ROUND") ? QStringLiteral("ROUND") : QStringLiteral("OVAL");
  const qreal ratio = devicePixelRatioF();
  const QString art = QStringLiteral("buttons/") + picture;
  button->setImgNormal(loadPicture(art + QLatin1String("_NORMAL"), ratio));
  button->setImgDisabled(loadPicture(art + QLatin1String("_DISABLED"), ratio));
  button->setImgHover(loadPicture(art + QLatin1String("_HOVER"), ratio));
  button->setImgPressed(loadPicture(art + QLatin1String("_PRESSED"), ratio));
  button->setShapeMask(loadMask(QStringLiteral("buttons/") + shape + QLatin1String("_MASK"), ratio));
  button->move(position);
  button->setCursor(Qt::PointingHandCursor);
  button->setToolTip(hint);
  return button;
}

// The window's designed layout.
void GadgetWindow::createComponents() {
  // The size is fixed, and the designed position of 274,163 is replaced later by any stored Left
  // and Top.
  setObjectName(QStringLiteral("gadgetWindow"));
  // Also the caption a later copy names when it asks this one to show itself.
  setWindowTitle(QLatin1String(kWindowCaption));
  setWindowIcon(QIcon(QStringLiteral(":/icons/QUILLBOX.png")));
  setFixedSize(643, 471);
  move(274, 163);
  setFocusPolicy(Qt::StrongFocus);
  // The window keeps the keys until Tab goes to a button, so no focus mark shows at start.
  setFocus();

  m_skin = new SkinnedWindow(this);
  m_skin->setObjectName(QStringLiteral("skin"));
  // The skin is held as premultiplied ARGB. The shape mask is applied only if its resource opens;
  // otherwise readMask is never called.
  m_skin->setPicture(loadPicture(QStringLiteral("skin/SKIN"), devicePixelRatioF())
                         .convertToFormat(QImage::Format_ARGB32_Premultiplied));
  QFile mask(QStringLiteral(":/skin/Mask2.bin"));
  if (mask.open(QIODevice::ReadOnly)) m_skin->readMask(mask.readAll());

  // The stage overlay and the readout both cover exactly the panel rectangle.
  m_stageView = new StageOverlay(this);
  m_stageView->setObjectName(QStringLiteral("stageList"));
  m_stageView->setGeometry(QRect(kPanelOrigin, kPanelSize));

  m_userLabel = new QLabel(this);
  m_userLabel->setObjectName(QStringLiteral("userLabel"));
  m_userLabel->setGeometry(kUserLabel);
  m_userLabel->setAlignment(Qt::AlignCenter);
  QFont userFont(QStringLiteral("Arial"));
  userFont.setPixelSize(19);
  m_userLabel->setFont(userFont);
  m_userLabel->setStyleSheet(QStringLiteral("color: rgb(128, 128, 128); background: transparent;"));
  // Through the event filter, a press on this label drags the window, and a release on the link
  // label opens the maker's page.
  m_userLabel->installEventFilter(this);

  m_linkLabel = new QLabel(this);
  m_linkLabel->setObjectName(QStringLiteral("linkLabel"));
  m_linkLabel->setGeometry(kLinkLabel);
  m_linkLabel->setStyleSheet(QStringLiteral("background: transparent;"));
  m_linkLabel->setCursor(Qt::PointingHandCursor);
  m_linkLabel->installEventFilter(this);

  // The hints are the product's own texts, spelling included.
  const QString light = tr("Light on/off");
  // This order must follow the Command numbering, because commands are wired and enabled by index:
  // entry i performs static_cast<Command>(i).
  m_commandButtons = {
      createButton(QStringLiteral("upButton"), QStringLiteral("UP"), kUpButton, tr("Increase setpoint by 0,5 degress")),
      createButton(QStringLiteral("downButton"), QStringLiteral("DOWN"), kDownButton,
                   tr("Decrease setpoint by 0,5 degress")),
      createButton(QStringLiteral("maxButton"), QStringLiteral("OVAL"), kMaxButton, tr("Fan max on/off")),
      createButton(QStringLiteral("powerButton"), QStringLiteral("OVAL"), kPowerButton, tr("Power on/off")),
      createButton(QStringLiteral("lightButton0"), QStringLiteral("ROUND"), kLightButtons[0], light),
      createButton(QStringLiteral("lightButton1"), QStringLiteral("ROUND"), kLightButtons[1], light),
      createButton(QStringLiteral("lightButton2"), QStringLiteral("ROUND"), kLightButtons[2], light),
      createButton(QStringLiteral("lightButton3"), QStringLiteral("ROUND"), kLightButtons[3], light),
  };
  m_setupButton =
      createButton(QStringLiteral("setupButton"), QStringLiteral("ROUND"), kSetupButton, tr("Setup parameters"));
  m_exitButton =
      createButton(QStringLiteral("exitButton"), QStringLiteral("ROUND"), kExitButton, tr("Minimize to tray"));
  // The states of the toggles are the controller's; a press only asks for a change.
  for (ImageButton* button : m_commandButtons)
    button->setCheckable(button != commandButton(Command::RaiseSetpoint) &&
                         button != commandButton(Command::LowerSetpoint));
  // Before any value is read, every toggle is unchecked and named without "on" or "off".
  nameButtons(nullptr);
  // Tab moves through the buttons row by row, left to right, whatever their creation order.
  orderButtonsForReading();

  m_readout = new PanelReadout(this);
  m_readout->setGeometry(QRect(kPanelOrigin, kPanelSize));

  RoomConnection* room = m_room.get();
  // The commands act on the press: of any mouse button, of Enter, or by assistive technology.
  for (size_t i = 0; i < kCommandCount; ++i) {
    const auto command = static_cast<Command>(i);
    // Wiring to pressed rather than clicked makes a command act at once, not on release.
    connect(m_commandButtons[i], &ImageButton::pressed, room, [room, command] { room->perform(command); });
  }
  connect(m_setupButton, &ImageButton::clicked, this, &GadgetWindow::showOptions);
  connect(m_exitButton, &ImageButton::clicked, this, &GadgetWindow::exitProgram);

  m_trayMenu = new QMenu(this);
  m_trayMenu->setObjectName(QStringLiteral("trayMenu"));
  connect(m_trayMenu->addAction(tr("&Restore")), &QAction::triggered, this, &GadgetWindow::restoreFromTray);
  connect(m_trayMenu->addAction(tr("&Settings")), &QAction::triggered, this, &GadgetWindow::showOptions);
  // Exit in the tray menu closes the window and ends the program, unlike the exit button, which
  // hides it to the tray.
  connect(m_trayMenu->addAction(tr("E&xit")), &QAction::triggered, this, &QWidget::close);
}

// Sorts by y, then by x. A button at y 100, x 300 comes before one at y 120, x 10, and each button
// is chained to the next in that order.
void GadgetWindow::orderButtonsForReading() {
  std::vector<ImageButton*> buttons(m_commandButtons.begin(), m_commandButtons.end());
  buttons.push_back(m_setupButton);
  buttons.push_back(m_exitButton);
  std::sort(buttons.begin(), buttons.end(), [](const ImageButton* a, const ImageButton* b) {
    return std::pair(a->y(), a->x()) < std::pair(b->y(), b->x());
  });
  for (size_t i = 1; i < buttons.size(); ++i) setTabOrder(buttons[i - 1], buttons[i]);
}

void GadgetWindow::nameButtons(const GadgetVariables* vars) {
  // With the state read, "Light 1, on"; before, "Light 1".
  const auto name = [vars](ImageButton* button, const QString& what, int position) {
    // An unbound variable, or no variables at all, gives the plain name and an unchecked button.
    // Any integer value above zero counts as on.
    const VexelVariable* variable = vars ? boundVariable(*vars, position) : nullptr;
    const bool on = variable && variantToInt(variable->value) > 0;
    button->setChecked(on);
    button->setAccessibleName(!variable ? what : on ? tr("%1, on").arg(what) : tr("%1, off").arg(what));
  };
  commandButton(Command::RaiseSetpoint)->setAccessibleName(tr("Set-point up"));
  commandButton(Command::LowerSetpoint)->setAccessibleName(tr("Set-point down"));
  name(commandButton(Command::FanMax), tr("Fan maximum"), toggledPosition(Command::FanMax));
  name(commandButton(Command::Power), tr("Room power"), toggledPosition(Command::Power));
  for (int light = 0; light < 4; ++light) {
    const Command command = kLightCommands[light];
    name(commandButton(command), tr("Light %1").arg(light + 1), toggledPosition(command));
  }
  m_setupButton->setAccessibleName(tr("Options"));
  m_exitButton->setAccessibleName(tr("Minimize to tray"));
}

// The room drives everything shown. Stage changes, refreshed values, command states, failures,
// tray temperature, user name and light count each reach their own slot.
void GadgetWindow::connectRoom() {
  RoomConnection* room = m_room.get();
  connect(room, &RoomConnection::stagesChanged, this, &GadgetWindow::showStages);
  connect(room, &RoomConnection::valuesRefreshed, this, &GadgetWindow::showValues);
  connect(room, &RoomConnection::commandsEnabledChanged, this, &GadgetWindow::enableCommands);
  connect(room, &RoomConnection::connectionFailed, this, &GadgetWindow::showFailure);
  // A successful connection resets the tooltip to the plain name, which drops the failure text set
  // by showFailure.
  connect(room, &RoomConnection::connected, this,
          [this] { m_trayIcon->setToolTip(QGuiApplication::applicationDisplayName()); });
  connect(room, &RoomConnection::trayTemperatureChanged, this, &GadgetWindow::showTrayTemperature);
  // When the temperature is no longer known, the tray falls back to the window icon.
  connect(room, &RoomConnection::trayTemperatureReset, this, [this] { m_trayIcon->setIcon(windowIcon()); });
  connect(room, &RoomConnection::userNameChanged, m_userLabel, &QLabel::setText);
  connect(room, &RoomConnection::lightCountChanged, this, &GadgetWindow::setLightCount);
}

// A position saved on a screen that is gone (a docking station, a second
// monitor) would leave the window where nobody can reach it to drag it back.
void GadgetWindow::keepOnScreen() {
  // Only the user label, the drag handle, is checked. If any part of it lies on any screen, the
  // window stays put. Otherwise the window is clamped into the primary screen: with area 0 to 1919
  // and x 2500, x becomes min(2500, 1920 - 643) = 1277.
  const QRect handle(pos() + m_userLabel->pos(), m_userLabel->size());
  const QList<QScreen*> screens = QGuiApplication::screens();
  for (const QScreen* screen : screens)
    if (screen->availableGeometry().intersects(handle)) return;
  const QScreen* primary = QGuiApplication::primaryScreen();
  if (!primary) return;
  const QRect area = primary->availableGeometry();
  const int left = std::max(area.left(), std::min(x(), area.right() + 1 - width()));
  const int top = std::max(area.top(), std::min(y(), area.bottom() + 1 - height()));
  move(left, top);
}

const QImage& GadgetWindow::stageList() const { return m_stageView->image(); }

// Draws the stage list over the LCD background and shows the stage reading together with the
// room's last failure. Button names lose their state because values are not current while stages
// show.
void GadgetWindow::showStages(const StageList& stages) {
  m_stageView->setImage(
      drawStageList(stages, m_panelImages.background, m_stageView->size(), kPanelOrigin, devicePixelRatioF()));
  m_stageView->update();
  m_readout->setReading(PanelReadout::stageReading(stages, m_room->lastFailure()));
  nameButtons(nullptr);
}

void GadgetWindow::showValues() {
  // Only a panel that looks different is composed and painted, and only its own area.
  PanelInputs inputs = panelInputs(m_room->gadgetVariables(), m_panelImages);
  // A stage image still on screen forces a redraw even when the inputs are unchanged, so the
  // values replace the stages.
  if (m_stageView->image().isNull() && inputs == m_shownPanel) return;
  m_shownPanel = std::move(inputs);
  m_readout->setReading(PanelReadout::readings(m_room->gadgetVariables()));
  nameButtons(&m_room->gadgetVariables());
  QImage work;
  composePanel(work, m_room->gadgetVariables(), m_panelImages);
  // drawIntoPicture returns the area it changed, and only that area is repainted. Clearing the
  // stage image uncovers the panel.
  const QRect panel = m_skin->drawIntoPicture(kPanelOrigin, work);
  m_stageView->setImage(QImage());
  repaint(panel);
}

void GadgetWindow::enableCommands(const CommandStates& states) {
  // states.enabled is indexed in Command order, the same as m_commandButtons.
  for (size_t i = 0; i < kCommandCount; ++i) m_commandButtons[i]->setEnabled(states.enabled[i]);
}

// The panel only shows the red stage; the reason and the check that failed stay at
// hand in the tray tooltip.
void GadgetWindow::showFailure(const QString& reason, const QString& cause) {
  // The tooltip holds the program name, then the reason, then the cause on a third line only when
  // one is given.
  QString tip = QGuiApplication::applicationDisplayName() + QLatin1Char('\n') + reason;
  if (!cause.isEmpty()) tip += QLatin1Char('\n') + cause;
  m_trayIcon->setToolTip(tip);
}

// The tray icon shows the room temperature in whole degrees.
void GadgetWindow::showTrayTemperature(int32_t degrees) {
  // The tray's own icon size once it has shown one, else the platform's small icon.
  QSize size = m_trayIcon->geometry().size();
  // The tray geometry is empty until the icon has been shown, so the platform's small icon size is
  // used instead.
  if (size.isEmpty()) {
    const int side = style()->pixelMetric(QStyle::PM_SmallIconSize);
    size = QSize(side, side);
  }
  const QImage icon = bitmapToIcon(trayTemperatureIcon(degrees, size, devicePixelRatioF()));
  if (!icon.isNull()) m_trayIcon->setIcon(QIcon(QPixmap::fromImage(icon)));
}

void GadgetWindow::setLightCount(int32_t count) {
  for (int i = 0; i < 4; ++i) commandButton(kLightCommands[i])->setVisible(count > i);
}

void GadgetWindow::setLcdColor(int32_t index) {
  // The same index reloads nothing.
  if (index == m_preferences.lcdColor) return;
  m_preferences.lcdColor = index;
  m_panelImages.background = loadPanelBackground(index, devicePixelRatioF());
}

void GadgetWindow::setAlwaysOnTop(bool onTop) {
  m_preferences.alwaysOnTop = onTop;
  // setFlag changes a copy of the current flags, switching only the stays-on-top hint.
  const Qt::WindowFlags flags = windowFlags().setFlag(Qt::WindowStaysOnTopHint, onTop);
  // Changing the flags through the widget would recreate the window; tell the
  // existing one instead so it neither moves nor hides.
  overrideWindowFlags(flags);
  if (QWindow* window = windowHandle()) window->setFlags(flags);
}

// "v" and the first two components of the build's version, e.g. "v1.4".
QString shortVersion(const QString& fileVersion) {
  if (fileVersion.isEmpty()) return QString();
  const qsizetype first = fileVersion.indexOf(QLatin1Char('.'));
  const qsizetype second = first < 0 ? -1 : fileVersion.indexOf(QLatin1Char('.'), first + 1);
  return QLatin1Char('v') + (second < 0 ? fileVersion : fileVersion.left(second));
}

QString GadgetWindow::programVersion() const { return shortVersion(programFileVersion()); }

void GadgetWindow::showOptions() {
  // The tray menu stays usable while the dialog is up; one dialog at a time.
  if (!m_optionsDialog || m_optionsDialog->isVisible()) return;
  // Opened from a handler that runs during a request, the dialog would nest in
  // the tick, which would then overwrite the state the confirmation sets; it
  // opens once the tick is over, from the event loop.
  if (m_room->isBusy()) {
    // The queued, single-shot connection calls showOptions once, from the event loop after the
    // tick ends, and then disconnects itself. The visibility check above then stops a second
    // dialog.
    connect(m_room.get(), &RoomConnection::tickEnded, this, &GadgetWindow::showOptions,
            static_cast<Qt::ConnectionType>(Qt::QueuedConnection | Qt::SingleShotConnection));
    return;
  }
  OptionsDialog& dialog = *m_optionsDialog;
  // The dialog receives the merged room and window options along with the short version text.
  dialog.setOptions(options(), programVersion());
  if (dialog.exec() != QDialog::Accepted) {
    qCDebug(lcWindow) << "Options dialog cancelled";
    return;
  }
  applyOptions(dialog.options());
}

GadgetOptions GadgetWindow::options() const {
  GadgetOptions options;
  // Assigning through the RoomOptions base copies the room's part, and the two window preferences
  // are added afterwards.
  static_cast<RoomOptions&>(options) = m_room->options();
  options.alwaysOnTop = m_preferences.alwaysOnTop;
  options.lcdColor = m_preferences.lcdColor;
  return options;
}

void GadgetWindow::applyOptions(const GadgetOptions& options) {
  // The log receives the options as they were before anything is applied, together with the
  // confirmed ones.
  logOptionsConfirmed(this->options(), options);
  m_room->applyOptions(options);
  setAlwaysOnTop(options.alwaysOnTop);
  setLcdColor(options.lcdColor);
  // Only confirmed options are written. A cancelled dialog leaves the stored settings as they
  // were.
  saveUserSettings();
}

// The adapter comes from the room, so the one picked by default can be stored.
void GadgetWindow::saveUserSettings() { m_room->settings().writeUser({m_room->adapterToSave(), m_preferences, pos()}); }

void GadgetWindow::setTrayIcon(bool shown) {
  m_trayIconShown = shown;
  if (shown) {
    m_trayIcon->show();
    if (!QSystemTrayIcon::isSystemTrayAvailable())
      qCInfo(lcWindow) << "No notification area on this desktop; the tray icon shows once there is one";
    return;
  }
  m_trayIcon->hide();
  // Hiding the tray icon while the window is hidden brings the window back, since nothing else
  // could reach it.
  if (isHidden()) restoreFromTray();
}

void GadgetWindow::trayActivated(int reason) {
  // The menu on the other button is the tray icon's own context menu.
  if (reason == QSystemTrayIcon::Trigger) restoreFromTray();
}

void GadgetWindow::showRequested() { restoreFromTray(); }

// Without the tray icon, this ends the program like the tray menu's Exit.
void GadgetWindow::exitProgram() {
  if (!m_trayIconShown) {
    close();
    return;
  }
  // Without a notification area there would be no way back to a hidden window.
  if (QSystemTrayIcon::isSystemTrayAvailable()) {
    qCInfo(lcWindow) << "Hidden to the tray";
    hide();
  } else {
    qCInfo(lcWindow) << "Minimised: there is no notification area to hide to";
    showMinimized();
  }
}

void GadgetWindow::restoreFromTray() {
  qCInfo(lcWindow) << "Shown";
  if (isMinimized())
    showNormal();
  else
    show();
  raise();
  activateWindow();
}

bool GadgetWindow::eventFilter(QObject* watched, QEvent* event) {
  // The press starts the platform's window move and is consumed, so the label sees no press of its
  // own.
  if (watched == m_userLabel && event->type() == QEvent::MouseButtonPress) {
    if (QWindow* window = windowHandle()) window->startSystemMove();
    return true;
  }
  if (watched == m_linkLabel && event->type() == QEvent::MouseButtonRelease) {
    const auto* mouse = static_cast<QMouseEvent*>(event);
    // The page opens only on a left-button release inside the label, so pressing and then dragging
    // off cancels it.
    if (mouse->button() == Qt::LeftButton && m_linkLabel->rect().contains(mouse->position().toPoint())) {
      QDesktopServices::openUrl(QUrl(QString::fromLatin1(kMakerUrl)));
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

// The keys call the commands directly, so they act even on a disabled button.
void GadgetWindow::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    // Space, Up and Down go straight to the room. Every key, handled or not, still reaches the
    // base handler.
    case Qt::Key_Space: m_room->perform(Command::Power); break;
    case Qt::Key_Up: m_room->perform(Command::RaiseSetpoint); break;
    case Qt::Key_Down: m_room->perform(Command::LowerSetpoint); break;
    default: break;
  }
  QWidget::keyPressEvent(event);
}

void GadgetWindow::closeEvent(QCloseEvent* event) {
  qCInfo(lcWindow) << "Closed; the program ends";
  event->accept();
  // The window always accepts the close. Whatever listens to closed decides what happens next.
  emit closed();
}
