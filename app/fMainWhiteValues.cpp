// The value cycle: reading and writing the bound variables, the preferences kept
// in controller variables, presence, and the panel refresh.
#include <QCursor>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QSystemTrayIcon>

#include "CoolForm.h"
#include "fMainWhite.h"
#include "skiPNGButton.h"
#include "uCommunication.h"
#include "uGadgetVars.h"
#include "uTrayIcon.h"

bool TfmMainWhite::ReadBoundValues() {
  if (!FVexelVars || !FGadgetVars) return false;
  TVexelVarList copies;
  for (int i = 0; i < FGadgetVars->Count(); ++i) {
    const TGadgetVar* gadget = FGadgetVars->Items(i);
    if (!gadget || !gadget->Variable) continue;
    auto copy = std::make_unique<TVexelVar>();
    copy->Assign(gadget->Variable);
    copies.Add(std::move(copy));
  }
  if (!FCommunicator->ReadVarList(&copies)) return false;
  int next = 0;
  for (int i = 0; i < FGadgetVars->Count(); ++i) {
    const TGadgetVar* gadget = FGadgetVars->Items(i);
    if (!gadget || !gadget->Variable) continue;
    const TVexelVar* copy = copies.Items(next++);
    // A value changed locally during the read keeps its value until written.
    if (copy && copy->Name == gadget->Variable->Name && !gadget->Variable->Modified)
      gadget->Variable->SetValue(copy->Value);
  }
  return true;
}

bool TfmMainWhite::WritePendingValues() {
  if (!FVexelVars || !FGadgetVars) return false;
  TVexelVarList changes;
  for (int i = 0; i < FGadgetVars->Count(); ++i) {
    const TGadgetVar* gadget = FGadgetVars->Items(i);
    if (!gadget || !gadget->Variable || !gadget->Variable->Modified) continue;
    auto copy = std::make_unique<TVexelVar>();
    copy->Assign(gadget->Variable);
    changes.Add(std::move(copy));
    // Not retried: a failed write is replaced by the controller's value at the next read.
    gadget->Variable->Modified = false;
  }
  return FCommunicator->WriteVarList(&changes);
}

void TfmMainWhite::SetVariable(TGadgetVar* variable, const TVariantValue& value) {
  if (FState != csWriteSettings && FState != csOnline) return;
  if (!variable || !variable->Variable) return;
  variable->Variable->ChangeValue(value);
  FWritePending = true;
}

namespace {

// The controller's value of a preference, when bound and different from the form's.
const TVexelVar* Differing(const TGadgetVarList& vars, int position, int32_t field) {
  const TVexelVar* var = BoundVar(vars, position);
  if (!var || VariantToDouble(var->Value) == static_cast<double>(field)) return nullptr;
  return var;
}

}  // namespace

void TfmMainWhite::ReadControllerSettings() {
  if (const TVexelVar* var = Differing(*FGadgetVars, gvRoomPresenceTimerPt, FPresenceTime))
    FPresenceTime = VariantToInt(var->Value);
  if (const TVexelVar* var = Differing(*FGadgetVars, gvFcMaxTimerPt, FMaxFanTime))
    FMaxFanTime = VariantToInt(var->Value);
  if (const TVexelVar* var = Differing(*FGadgetVars, gvFcLimit, FFanSpeedLimit))
    FFanSpeedLimit = VariantToInt(var->Value);
  if (const TVexelVar* var = Differing(*FGadgetVars, gvBioEnable, FBioOffsetEnable ? 1 : 0))
    FBioOffsetEnable = VariantToDouble(var->Value) > 0;
}

bool TfmMainWhite::WriteControllerSettings() {
  const auto write = [this](int position, int32_t field) {
    if (Differing(*FGadgetVars, position, field)) SetVariable(FGadgetVars->Items(position), field);
  };
  write(gvRoomPresenceTimerPt, FPresenceTime);
  write(gvFcMaxTimerPt, FMaxFanTime);
  write(gvFcLimit, FFanSpeedLimit);
  write(gvBioEnable, FBioOffsetEnable ? 1 : 0);
  return true;
}

void TfmMainWhite::timPresenceTimer() {
  FCursorPos = QCursor::pos();
  if (FCursorPos != FLastCursorPos && BoundVar(*FGadgetVars, gvRoomPresencePreset))
    SetVariable(FGadgetVars->Items(gvRoomPresencePreset), int32_t{1});
  FLastCursorPos = FCursorPos;
}

void TfmMainWhite::RefreshDisplay() {
  if (FState != csWriteSettings) ReadControllerSettings();
  const bool off = RoomIsOff(*FGadgetVars);

  ShowTrayTemperature();

  if (off) {
    DisableButtons();
    btnPower->setEnabled(true);
  } else {
    EnableButtons();
  }

  QImage work;
  ComposePanel(work, *FGadgetVars, FPanelImages);

  QPainter skin(&CoolForm1->Picture());
  skin.drawImage(PanelLeft, PanelTop, work);
  skin.end();
  CoolForm1->PictureChanged();
  FStageOverlay = QImage();
  repaint();
}

// The tray icon shows the room temperature in whole degrees; it is redrawn
// only when that number changes.
void TfmMainWhite::ShowTrayTemperature() {
  const int side = style()->pixelMetric(QStyle::PM_SmallIconSize);
  QImage work;
  if (!TrayTemperatureStep(*FGadgetVars, FTrayTemperature, QSize(side, side), work)) return;
  const QImage icon = BitmapToIcon(work);
  if (!icon.isNull() && FNotifyIconData) FNotifyIconData->setIcon(QIcon(QPixmap::fromImage(icon)));
}
