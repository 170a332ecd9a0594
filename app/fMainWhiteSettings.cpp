// Settings of the main form: system values (read only) and user values.
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QSettings>
#include <QWindow>

#include "CoolForm.h"
#include "fMainWhite.h"
#include "skiPNGButton.h"
#include "uCommunication.h"
#include "uOvibus.h"

namespace {

// On Windows this is the registry key HKCU\Software\Molvarine\Meridyn Gadgets\Quillbox.
QSettings SettingsStore() {
  return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Molvarine"),
                   QStringLiteral("Meridyn Gadgets/Quillbox"));
}

// A value that is absent or does not convert to its type counts as missing.
// (An INI text with an unquoted comma reads as a list, which is no string.)
bool ReadString(const QSettings& store, const QString& name, QString& value) {
  const QVariant v = store.value(name);
  if (v.typeId() != QMetaType::QString) return false;
  value = v.toString();
  return true;
}

bool ReadInteger(const QSettings& store, const QString& name, int32_t& value) {
  const QVariant v = store.value(name);
  if (!v.isValid() || v.typeId() == QMetaType::QStringList) return false;
  bool ok = false;
  const int number = v.toInt(&ok);
  if (!ok) return false;
  value = number;
  return true;
}

}  // namespace

bool TfmMainWhite::LoadSystemSettings() {
  const QSettings store = SettingsStore();
  bool result = true;
  QString text;
  int32_t number = 0;
  if (ReadString(store, QStringLiteral("UserName"), text))
    SetUserName(text);
  else
    result = false;
  if (ReadInteger(store, QStringLiteral("RoomIndex"), number))
    FRoomIndex = number;
  else
    result = false;
  if (ReadInteger(store, QStringLiteral("VexelNad"), number))
    FVexelNad = number;
  else
    result = false;
  if (ReadString(store, QStringLiteral("Password"), text))
    SetPassword(text);
  else
    result = false;
  if (ReadInteger(store, QStringLiteral("LightCount"), number))
    SetLightCount(number);
  else
    result = false;
  if (ReadString(store, QStringLiteral("VexelStaticIP"), text)) SetVexelStaticIP(text);
  return result;
}

void TfmMainWhite::LoadUserSettings() {
  LoadSystemSettings();
  const QSettings store = SettingsStore();
  QString text;
  int32_t number = 0;
  if (ReadString(store, QStringLiteral("EthernetAdapterID"), text)) SetEthernetAdapterID(text);
  if (ReadInteger(store, QStringLiteral("AlwaysOnTop"), number)) SetAlwaysOnTop(number != 0);
  if (ReadInteger(store, QStringLiteral("LCDColor"), number)) SetLCDColor(number);
  if (ReadInteger(store, QStringLiteral("Left"), number)) move(number, y());
  if (ReadInteger(store, QStringLiteral("Top"), number)) move(x(), number);
  KeepOnScreen();
}

// A position saved on a screen that is gone (a docking station, a second
// monitor) would leave the window where nobody can reach it to drag it back.
void TfmMainWhite::KeepOnScreen() {
  const QRect handle(pos() + lblUser->pos(), lblUser->size());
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

void TfmMainWhite::SaveUserSettings() {
  QSettings store = SettingsStore();
  // Remember the adapter picked by default at the first start.
  if (FEthernetAdapterID.isEmpty() && FCommunicator)
    FEthernetAdapterID = QString::fromStdString(FCommunicator->FAdapter.AdapterID);
  store.setValue(QStringLiteral("EthernetAdapterID"), FEthernetAdapterID);
  store.setValue(QStringLiteral("AlwaysOnTop"), FAlwaysOnTop ? 1 : 0);
  store.setValue(QStringLiteral("LCDColor"), FLCDColor);
  store.setValue(QStringLiteral("Left"), x());
  store.setValue(QStringLiteral("Top"), y());
  store.sync();
}

void TfmMainWhite::SetUserName(const QString& value) {
  FUserName = value;
  lblUser->setText(value);
}

void TfmMainWhite::SetPassword(const QString& value) {
  FPassword = value;
  // The link hashes one byte per character.
  if (FCommunicator) FCommunicator->FPasswordHash = PasswordHash(value.toLatin1().toStdString());
}

void TfmMainWhite::SetLightCount(int32_t value) {
  if (value == FLightCount) return;
  FLightCount = value;
  btnLights0->setVisible(value > 0);
  btnLights1->setVisible(value > 1);
  btnLights2->setVisible(value > 2);
  btnLights3->setVisible(value > 3);
}

void TfmMainWhite::SetVexelStaticIP(const QString& value) {
  FVexelStaticIP = value;
  if (FCommunicator) FCommunicator->SetTargetAddress(value.toStdString());
  // Settings are read at creation and in the registry stage itself; forcing a
  // restart there would hide which stage failed (no stage would turn red).
  if (FState > csRegistry) FState = csBegin;
}

void TfmMainWhite::SetEthernetAdapterID(const QString& value) {
  if (value == FEthernetAdapterID) return;
  FEthernetAdapterID = value;
  if (FState > csBegin) FState = csBegin;
}

void TfmMainWhite::SetAlwaysOnTop(bool value) {
  FAlwaysOnTop = value;
  const Qt::WindowFlags flags = windowFlags().setFlag(Qt::WindowStaysOnTopHint, value);
  // Changing the flags through the widget would recreate the window; tell the
  // existing one instead so it neither moves nor hides.
  overrideWindowFlags(flags);
  if (QWindow* window = windowHandle()) window->setFlags(flags);
}

void TfmMainWhite::SetLCDColor(int32_t value) {
  if (value == FLCDColor) return;
  FLCDColor = value;
  FPanelImages.Background = LoadPanelBackground(value);
}
