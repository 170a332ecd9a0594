// The value cycle: reading and writing the bound variables, the preferences kept
// in controller variables, presence, and the panel refresh.
#include <QCursor>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QSystemTrayIcon>

#include "skinnedwindow.h"
#include "gadgetwindow.h"
#include "imagebutton.h"
#include "communicator.h"
#include "gadgetvariables.h"
#include "trayicon.h"

bool GadgetWindow::readBoundValues() {
  if (!m_vexelVars || !m_gadgetVars) return false;
  AllocationTable copies;
  for (int i = 0; i < m_gadgetVars->count(); ++i) {
    const GadgetVariable* gadget = m_gadgetVars->items(i);
    if (!gadget || !gadget->m_variable) continue;
    auto copy = std::make_unique<VexelVariable>();
    copy->assign(gadget->m_variable);
    copies.add(std::move(copy));
  }
  if (!m_communicator->readVariables(&copies)) return false;
  int next = 0;
  for (int i = 0; i < m_gadgetVars->count(); ++i) {
    const GadgetVariable* gadget = m_gadgetVars->items(i);
    if (!gadget || !gadget->m_variable) continue;
    const VexelVariable* copy = copies.items(next++);
    // A value changed locally during the read keeps its value until written.
    if (copy && copy->m_name == gadget->m_variable->m_name && !gadget->m_variable->m_modified)
      gadget->m_variable->setValue(copy->m_value);
  }
  return true;
}

bool GadgetWindow::writePendingValues() {
  if (!m_vexelVars || !m_gadgetVars) return false;
  AllocationTable changes;
  for (int i = 0; i < m_gadgetVars->count(); ++i) {
    const GadgetVariable* gadget = m_gadgetVars->items(i);
    if (!gadget || !gadget->m_variable || !gadget->m_variable->m_modified) continue;
    auto copy = std::make_unique<VexelVariable>();
    copy->assign(gadget->m_variable);
    changes.add(std::move(copy));
    // Not retried: a failed write is replaced by the controller's value at the next read.
    gadget->m_variable->m_modified = false;
  }
  return m_communicator->writeVariables(&changes);
}

void GadgetWindow::setVariable(GadgetVariable* variable, const VariantValue& value) {
  if (m_state != StateWriteSettings && m_state != StateOnline) return;
  if (!variable || !variable->m_variable) return;
  variable->m_variable->changeValue(value);
  m_writePending = true;
}

namespace {

// The controller's value of a preference, when bound and different from the form's.
const VexelVariable* differing(const GadgetVariables& vars, int position, int32_t field) {
  const VexelVariable* var = boundVariable(vars, position);
  if (!var || variantToDouble(var->m_value) == static_cast<double>(field)) return nullptr;
  return var;
}

}  // namespace

void GadgetWindow::readControllerSettings() {
  if (const VexelVariable* var = differing(*m_gadgetVars, gvRoomPresenceTimerPt, m_presenceTime))
    m_presenceTime = variantToInt(var->m_value);
  if (const VexelVariable* var = differing(*m_gadgetVars, gvFcMaxTimerPt, m_maxFanTime))
    m_maxFanTime = variantToInt(var->m_value);
  if (const VexelVariable* var = differing(*m_gadgetVars, gvFcLimit, m_fanSpeedLimit))
    m_fanSpeedLimit = variantToInt(var->m_value);
  if (const VexelVariable* var = differing(*m_gadgetVars, gvBioEnable, m_bioOffsetEnable ? 1 : 0))
    m_bioOffsetEnable = variantToDouble(var->m_value) > 0;
}

bool GadgetWindow::writeControllerSettings() {
  const auto write = [this](int position, int32_t field) {
    if (differing(*m_gadgetVars, position, field)) setVariable(m_gadgetVars->items(position), field);
  };
  write(gvRoomPresenceTimerPt, m_presenceTime);
  write(gvFcMaxTimerPt, m_maxFanTime);
  write(gvFcLimit, m_fanSpeedLimit);
  write(gvBioEnable, m_bioOffsetEnable ? 1 : 0);
  return true;
}

void GadgetWindow::onPresenceTimer() {
  m_cursorPos = QCursor::pos();
  if (m_cursorPos != m_lastCursorPos && boundVariable(*m_gadgetVars, gvRoomPresencePreset))
    setVariable(m_gadgetVars->items(gvRoomPresencePreset), int32_t{1});
  m_lastCursorPos = m_cursorPos;
}

void GadgetWindow::refreshDisplay() {
  if (m_state != StateWriteSettings) readControllerSettings();
  const bool off = roomIsOff(*m_gadgetVars);

  showTrayTemperature();

  if (off) {
    disableButtons();
    m_powerButton->setEnabled(true);
  } else {
    enableButtons();
  }

  QImage work;
  composePanel(work, *m_gadgetVars, m_panelImages);

  QPainter skin(&m_skin->Picture());
  skin.drawImage(kPanelLeft, kPanelTop, work);
  skin.end();
  m_skin->pictureChanged();
  m_stageOverlay = QImage();
  repaint();
}

// The tray icon shows the room temperature in whole degrees; it is redrawn
// only when that number changes.
void GadgetWindow::showTrayTemperature() {
  // The tray's own icon size once it has shown one, else the platform's small icon.
  QSize size = m_trayIcon ? m_trayIcon->geometry().size() : QSize();
  if (size.isEmpty()) {
    const int side = style()->pixelMetric(QStyle::PM_SmallIconSize);
    size = QSize(side, side);
  }
  QImage work;
  if (!trayTemperatureStep(*m_gadgetVars, m_trayTemperature, size, work, devicePixelRatioF())) return;
  const QImage icon = bitmapToIcon(work);
  if (!icon.isNull() && m_trayIcon) m_trayIcon->setIcon(QIcon(QPixmap::fromImage(icon)));
}
