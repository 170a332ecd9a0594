// The options exchange: the dialog edits copies; the form applies them on "&OK".
#include "fMainWhite.h"

#include <QTimer>

#include "fOptions.h"

void TfmMainWhite::acSetupExecute() {
  // The tray menu stays usable while the dialog is up; one dialog at a time.
  if (!fmOptions || fmOptions->isVisible()) return;
  // Opened from a handler that runs during a request, the dialog would nest in
  // the tick, which would then overwrite the state the confirmation sets; it
  // opens once the tick is over.
  if (FBusy) {
    QTimer::singleShot(100, this, &TfmMainWhite::acSetupExecute);
    return;
  }
  fmOptions->FEthernetAdapterID = FEthernetAdapterID;
  fmOptions->FUserName = FUserName;
  fmOptions->FVexelNad = FVexelNad;
  fmOptions->FRoomIndex = FRoomIndex;
  fmOptions->FLightCount = FLightCount;
  fmOptions->FPresenceTime = FPresenceTime;
  fmOptions->FMaxFanTime = FMaxFanTime;
  fmOptions->FFanSpeedLimit = FFanSpeedLimit;
  fmOptions->FBioOffsetEnable = FBioOffsetEnable;
  fmOptions->FAlwaysOnTop = FAlwaysOnTop;
  fmOptions->FLCDColor = FLCDColor;
  fmOptions->FProgramVersion = GetProgramVersion();
  if (fmOptions->exec() != QDialog::Accepted) return;

  SetEthernetAdapterID(fmOptions->FEthernetAdapterID);
  SetUserName(fmOptions->FUserName);
  FVexelNad = fmOptions->FVexelNad;
  FRoomIndex = fmOptions->FRoomIndex;
  SetLightCount(fmOptions->FLightCount);
  FPresenceTime = fmOptions->FPresenceTime;
  FMaxFanTime = fmOptions->FMaxFanTime;
  FFanSpeedLimit = fmOptions->FFanSpeedLimit;
  FBioOffsetEnable = fmOptions->FBioOffsetEnable;
  SetAlwaysOnTop(fmOptions->FAlwaysOnTop);
  SetLCDColor(fmOptions->FLCDColor);
  SaveUserSettings();
  // Online, the next tick writes the preferences into the controller.
  if (FState == csOnline) FState = csWriteSettings;
}
