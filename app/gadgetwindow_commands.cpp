// User commands: set-point steps and toggles, by button press or key. A command
// only changes the local value; the next tick writes it.
#include <limits>

#include "gadgetwindow.h"
#include "imagebutton.h"
#include "gadgetvariables.h"

// Commands start from the value last read; a press that arrives before the
// first read after connecting (it queues up while the stage list is held)
// would otherwise start from an empty value and write, say, 0.5 degrees.
void GadgetWindow::stepSetpoint(int delta) {
  GadgetVariable* setpoint = m_gadgetVars->items(gvRoomSetpoint);
  if (!setpoint || !setpoint->m_variable || !m_valuesRead) return;
  // The gadget sets no limits, but a controller value at the end of the
  // 32-bit range must not overflow.
  const int64_t value = int64_t{variantToInt(setpoint->m_variable->m_value)} + delta;
  const int64_t low = std::numeric_limits<int32_t>::min();
  const int64_t high = std::numeric_limits<int32_t>::max();
  setVariable(setpoint, static_cast<int32_t>(value < low ? low : value > high ? high : value));
}

void GadgetWindow::toggleVariable(int position) {
  GadgetVariable* gadget = m_gadgetVars->items(position);
  if (!gadget || !gadget->m_variable || !m_valuesRead) return;
  setVariable(gadget, variantToDouble(gadget->m_variable->m_value) == 0.0 ? int32_t{1} : int32_t{0});
}

void GadgetWindow::raiseSetpoint() { stepSetpoint(5); }

void GadgetWindow::lowerSetpoint() { stepSetpoint(-5); }

void GadgetWindow::toggleFanMax() { toggleVariable(gvFcMax); }

void GadgetWindow::togglePower() { toggleVariable(gvRoomEnable); }

void GadgetWindow::toggleLight(QObject* sender) {
  if (sender == m_lightButton0) toggleVariable(gvRoomLight0);
  if (sender == m_lightButton1) toggleVariable(gvRoomLight1);
  if (sender == m_lightButton2) toggleVariable(gvRoomLight2);
  if (sender == m_lightButton3) toggleVariable(gvRoomLight3);
}

// The keys call the handlers directly, so they act even on a disabled button.
void GadgetWindow::handleKey(int key) {
  switch (key) {
    case Qt::Key_Space: togglePower(); break;
    case Qt::Key_Up: raiseSetpoint(); break;
    case Qt::Key_Down: lowerSetpoint(); break;
    default: break;
  }
}
