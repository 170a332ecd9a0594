// The options exchange: the dialog edits copies; the form applies them on "&OK".
#include "gadgetwindow.h"

#include <QTimer>

#include "optionsdialog.h"

void GadgetWindow::showOptions() {
  // The tray menu stays usable while the dialog is up; one dialog at a time.
  if (!m_optionsDialog || m_optionsDialog->isVisible()) return;
  // Opened from a handler that runs during a request, the dialog would nest in
  // the tick, which would then overwrite the state the confirmation sets; it
  // opens once the tick is over.
  if (m_busy) {
    QTimer::singleShot(100, this, &GadgetWindow::showOptions);
    return;
  }
  m_optionsDialog->m_ethernetAdapterId = m_ethernetAdapterId;
  m_optionsDialog->m_userName = m_userName;
  m_optionsDialog->m_vexelNad = m_vexelNad;
  m_optionsDialog->m_roomIndex = m_roomIndex;
  m_optionsDialog->m_lightCount = m_lightCount;
  m_optionsDialog->m_presenceTime = m_presenceTime;
  m_optionsDialog->m_maxFanTime = m_maxFanTime;
  m_optionsDialog->m_fanSpeedLimit = m_fanSpeedLimit;
  m_optionsDialog->m_bioOffsetEnable = m_bioOffsetEnable;
  m_optionsDialog->m_alwaysOnTop = m_alwaysOnTop;
  m_optionsDialog->m_lcdColor = m_lcdColor;
  m_optionsDialog->m_programVersion = getProgramVersion();
  if (m_optionsDialog->exec() != QDialog::Accepted) return;

  setEthernetAdapterId(m_optionsDialog->m_ethernetAdapterId);
  setUserName(m_optionsDialog->m_userName);
  m_vexelNad = m_optionsDialog->m_vexelNad;
  m_roomIndex = m_optionsDialog->m_roomIndex;
  setLightCount(m_optionsDialog->m_lightCount);
  m_presenceTime = m_optionsDialog->m_presenceTime;
  m_maxFanTime = m_optionsDialog->m_maxFanTime;
  m_fanSpeedLimit = m_optionsDialog->m_fanSpeedLimit;
  m_bioOffsetEnable = m_optionsDialog->m_bioOffsetEnable;
  setAlwaysOnTop(m_optionsDialog->m_alwaysOnTop);
  setLcdColor(m_optionsDialog->m_lcdColor);
  saveUserSettings();
  // Online, the next tick writes the preferences into the controller.
  if (m_state == StateOnline) m_state = StateWriteSettings;
}
