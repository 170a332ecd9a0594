// User commands: set-point steps and toggles, by button press or key. A command
// only changes the local value; the next tick writes it.
#include <limits>

#include "fMainWhite.h"
#include "skiPNGButton.h"
#include "uGadgetVars.h"

// Commands start from the value last read; a press that arrives before the
// first read after connecting (it queues up while the stage list is held)
// would otherwise start from an empty value and write, say, 0.5 degrees.
void TfmMainWhite::StepSetpoint(int delta) {
  TGadgetVar* setpoint = FGadgetVars->Items(gvRoomSetpoint);
  if (!setpoint || !setpoint->Variable || !FValuesRead) return;
  // The gadget sets no limits, but a controller value at the end of the
  // 32-bit range must not overflow.
  const int64_t value = int64_t{VariantToInt(setpoint->Variable->Value)} + delta;
  const int64_t low = std::numeric_limits<int32_t>::min();
  const int64_t high = std::numeric_limits<int32_t>::max();
  SetVariable(setpoint, static_cast<int32_t>(value < low ? low : value > high ? high : value));
}

void TfmMainWhite::ToggleVariable(int position) {
  TGadgetVar* gadget = FGadgetVars->Items(position);
  if (!gadget || !gadget->Variable || !FValuesRead) return;
  SetVariable(gadget, VariantToDouble(gadget->Variable->Value) == 0.0 ? int32_t{1} : int32_t{0});
}

void TfmMainWhite::btnUpmousedown() { StepSetpoint(5); }

void TfmMainWhite::btnDownmousedown() { StepSetpoint(-5); }

void TfmMainWhite::btnMaxmousedown() { ToggleVariable(gvFcMax); }

void TfmMainWhite::btnPowermousedown() { ToggleVariable(gvRoomEnable); }

void TfmMainWhite::btnLights0mousedown(QObject* sender) {
  if (sender == btnLights0) ToggleVariable(gvRoomLight0);
  if (sender == btnLights1) ToggleVariable(gvRoomLight1);
  if (sender == btnLights2) ToggleVariable(gvRoomLight2);
  if (sender == btnLights3) ToggleVariable(gvRoomLight3);
}

// The keys call the handlers directly, so they act even on a disabled button.
void TfmMainWhite::FormKeyDown(int key) {
  switch (key) {
    case Qt::Key_Space: btnPowermousedown(); break;
    case Qt::Key_Up: btnUpmousedown(); break;
    case Qt::Key_Down: btnDownmousedown(); break;
    default: break;
  }
}
