// settings of the main form: system values (read only) and user values.
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QWindow>

#include "skinnedwindow.h"
#include "gadgetwindow.h"
#include "imagebutton.h"
#include "communicator.h"
#include "ovibus.h"
#include "uSettingsStore.h"

bool GadgetWindow::loadSystemSettings() {
  const QSettings store = settingsStore();
  bool result = true;
  QString text;
  int32_t number = 0;
  if (readString(store, QStringLiteral("UserName"), text))
    setUserName(text);
  else
    result = false;
  if (readInteger(store, QStringLiteral("RoomIndex"), number))
    m_roomIndex = number;
  else
    result = false;
  if (readInteger(store, QStringLiteral("VexelNad"), number))
    m_vexelNad = number;
  else
    result = false;
  if (readString(store, QStringLiteral("Password"), text))
    setPassword(text);
  else
    result = false;
  if (readInteger(store, QStringLiteral("LightCount"), number))
    setLightCount(number);
  else
    result = false;
  if (readString(store, QStringLiteral("VexelStaticIP"), text)) setVexelStaticIp(text);
  return result;
}

void GadgetWindow::loadUserSettings() {
  loadSystemSettings();
  const QSettings store = settingsStore();
  QString text;
  int32_t number = 0;
  if (readString(store, QStringLiteral("EthernetAdapterID"), text)) setEthernetAdapterId(text);
  if (readInteger(store, QStringLiteral("AlwaysOnTop"), number)) setAlwaysOnTop(number != 0);
  if (readInteger(store, QStringLiteral("LCDColor"), number)) setLcdColor(number);
  if (readInteger(store, QStringLiteral("Left"), number)) move(number, y());
  if (readInteger(store, QStringLiteral("Top"), number)) move(x(), number);
  keepOnScreen();
}

// A position saved on a screen that is gone (a docking station, a second
// monitor) would leave the window where nobody can reach it to drag it back.
void GadgetWindow::keepOnScreen() {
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

void GadgetWindow::saveUserSettings() {
  QSettings store = settingsStore();
  // Remember the adapter picked by default at the first start.
  if (m_ethernetAdapterId.isEmpty() && m_communicator)
    m_ethernetAdapterId = QString::fromStdString(m_communicator->m_adapter.m_adapterId);
  store.setValue(QStringLiteral("EthernetAdapterID"), m_ethernetAdapterId);
  store.setValue(QStringLiteral("AlwaysOnTop"), m_alwaysOnTop ? 1 : 0);
  store.setValue(QStringLiteral("LCDColor"), m_lcdColor);
  store.setValue(QStringLiteral("Left"), x());
  store.setValue(QStringLiteral("Top"), y());
  store.sync();
}

void GadgetWindow::setUserName(const QString& value) {
  m_userName = value;
  m_userLabel->setText(value);
}

void GadgetWindow::setPassword(const QString& value) {
  m_password = value;
  // The link hashes one byte per character.
  if (m_communicator) m_communicator->m_passwordHash = passwordHash(value.toLatin1().toStdString());
}

void GadgetWindow::setLightCount(int32_t value) {
  if (value == m_lightCount) return;
  m_lightCount = value;
  m_lightButton0->setVisible(value > 0);
  m_lightButton1->setVisible(value > 1);
  m_lightButton2->setVisible(value > 2);
  m_lightButton3->setVisible(value > 3);
}

void GadgetWindow::setVexelStaticIp(const QString& value) {
  m_vexelStaticIp = value;
  if (m_communicator) m_communicator->setTargetAddress(value.toStdString());
  // settings are read at creation and in the registry stage itself; forcing a
  // restart there would hide which stage failed (no stage would turn red).
  if (m_state > StateRegistry) m_state = StateBegin;
}

void GadgetWindow::setEthernetAdapterId(const QString& value) {
  if (value == m_ethernetAdapterId) return;
  m_ethernetAdapterId = value;
  if (m_state > StateBegin) m_state = StateBegin;
}

void GadgetWindow::setAlwaysOnTop(bool value) {
  m_alwaysOnTop = value;
  const Qt::WindowFlags flags = windowFlags().setFlag(Qt::WindowStaysOnTopHint, value);
  // Changing the flags through the widget would recreate the window; tell the
  // existing one instead so it neither moves nor hides.
  overrideWindowFlags(flags);
  if (QWindow* window = windowHandle()) window->setFlags(flags);
}

void GadgetWindow::setLcdColor(int32_t value) {
  if (value == m_lcdColor) return;
  m_lcdColor = value;
  m_panelImages.background = loadPanelBackground(value, devicePixelRatioF());
}
