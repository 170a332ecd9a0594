// The connection state machine: brings the link up stage by stage, runs the
// online cycle, re-checks the controller and starts over after a failure.
#include <QGuiApplication>
#include <QIcon>
#include <QPainter>
#include <QSystemTrayIcon>
#include <QThread>
#include <QTimer>

#include "gadgetwindow.h"
#include "allocationloading.h"
#include "communicator.h"
#include "gadgetvariables.h"
#include "tickcount.h"

namespace {

// Ticks closer together than this do nothing unless a write is pending, so a button press is
// written on the next timer tick instead of waiting out the full second.
constexpr uint32_t kTickSpacingMs = 1000;
// After a failure the state sits in StateErrorWait this long; for example, a tick 3000 ms after
// the failure returns, and one at 4000 ms starts over from StateBegin.
constexpr uint32_t kRetryWaitMs = 4000;
// Online, the controller's running state and program are re-checked once more than this has
// passed, and only when the last read succeeded.
constexpr uint32_t kStatusCheckMs = 10000;
// Counts consecutive failed reads; a successful read resets the count to zero.
constexpr int32_t kMaxReadFailures = 5;

// Indexed by stage number minus one, as stageOfState numbers the stages from 1 to 7.
const char* const kStageTexts[7] = {
    "Registry settings",     "Network connection", "Vexel connection", "Vexel plc program",
    "Vexel allocation file", "Vexel running",      "Ovibus password",
};

// Clears the busy flag however the tick ends.
class BusyGuard {
 public:
  // While the flag is set, onUpdateTimer returns at once and showOptions postpones itself, so
  // neither can run inside a tick.
  explicit BusyGuard(bool& busy) : m_busy(busy) { m_busy = true; }
  ~BusyGuard() { m_busy = false; }
  BusyGuard(const BusyGuard&) = delete;
  BusyGuard& operator=(const BusyGuard&) = delete;

 private:
  bool& m_busy;
};

// A stage operation that raises counts as a failed stage.
template <typename Operation>
bool succeeds(Operation&& operation) {
  // A false result and an exception are treated alike, so the caller reports both through
  // connectionFailed.
  try {
    return operation();
  } catch (...) {
    return false;
  }
}

}  // namespace

// Gives each connection state its row in the stage list, 1 to 7; any other state gives 0, so
// drawStages marks no row as current.
int stageOfState(uint8_t state) {
  switch (state) {
    case StateRegistry: return 1;
    case StateNetwork: return 2;
    case StateConnect: return 3;
    case StateProgram: return 4;
    case StateAllocation: return 5;
    case StateRunning: return 6;
    case StatePassword: return 7;
    default: return 0;
  }
}

// Runs once: it stops its own timer, puts the sequence at StateBegin and starts the update and
// presence timers.
void GadgetWindow::onStartupTimer() {
  m_startupTimer->stop();
  m_state = StateBegin;
  m_updateTimer->start();
  m_presenceTimer->start();
}

// The state blocks run in order and each success sets the next state, so a clean start goes from
// StateBegin to StateOnline in one tick; a failure sets StateErrorWait inside drawStages, and no
// later block matches that state.
void GadgetWindow::onUpdateTimer() {
  if (m_busy) return;
  const uint32_t now = tickCount();
  const uint32_t elapsed = tickDiff(now, m_lastTick);
  if (m_state == StateErrorWait && elapsed < kRetryWaitMs) return;
  if (elapsed < kTickSpacingMs && !m_writePending) return;
  const BusyGuard busy(m_busy);
  m_lastTick = now;

  if (m_state == StateErrorWait) m_state = StateBegin;
  if (m_state == StateBegin) {
    drawStages(false);
    m_state = StateRegistry;
  }
  if (m_state == StateRegistry) {
    drawStages(false);
    disableButtons();
    // Every connecting stage follows this pattern: it redraws the list with its row yellow, runs
    // its operation, and then moves on or turns the row red.
    if (succeeds([this] { return loadSystemSettings(); }))
      m_state = StateNetwork;
    else
      connectionFailed(QStringLiteral("Cannot read registry!"));
  }
  if (m_state == StateNetwork) {
    drawStages(false);
    disableButtons();
    m_communicator->m_nad = m_vexelNad;
    if (succeeds([this] { return m_communicator->openSocket(m_ethernetAdapterId.toStdString()); }))
      m_state = StateConnect;
    else
      connectionFailed(QStringLiteral("Cannot open socket!"));
  }
  if (m_state == StateConnect) {
    drawStages(false);
    disableButtons();
    if (succeeds([this] { return m_communicator->locateController(); }))
      m_state = StateProgram;
    else
      connectionFailed(QStringLiteral("PLC not responding!"));
  }
  if (m_state == StateProgram) {
    drawStages(false);
    disableButtons();
    if (succeeds([this] { return m_communicator->hasProgram(); }))
      m_state = StateAllocation;
    else
      connectionFailed(QStringLiteral("PLC has no program!"));
  }
  if (m_state == StateAllocation) {
    drawStages(false);
    disableButtons();
    if (succeeds([this] { return loadAllocationData(); }))
      m_state = StateRunning;
    else
      connectionFailed(QStringLiteral("ALC data not found!"));
  }
  if (m_state == StateRunning) {
    drawStages(false);
    // Unlike the other stages, success here enables the bound buttons.
    if (succeeds([this] { return m_communicator->isRunning(); })) {
      enableBoundButtons();
      m_state = StatePassword;
    } else {
      connectionFailed(QStringLiteral("PLC not running!"));
    }
  }
  if (m_state == StatePassword) {
    drawStages(false);
    disableButtons();
    // Writing an empty block is this stage's test.
    if (succeeds([this] { return m_communicator->writeBlock(0, 0, nullptr); })) {
      m_state = StateOnline;
      m_lastFailure.clear();
      if (m_trayIcon) m_trayIcon->setToolTip(QGuiApplication::applicationDisplayName());
      // Drawn in StateOnline, so every row is green and "Ok, starting..." appears.
      drawStages(false);
    } else {
      connectionFailed(QStringLiteral("Unable to write to PLC!"));
    }
  }
  // showOptions sets this state; the settings are written once, and the online block then runs in
  // the same tick.
  if (m_state == StateWriteSettings) {
    writeControllerSettings();
    m_state = StateOnline;
  }
  if (m_state == StateOnline) {
    if (m_writePending) {
      // Cleared before the write: a press while the write waits for its reply
      // marks its variable anew and must make the next tick write again.
      m_writePending = false;
      succeeds([this] { return writePendingValues(); });
    }
    if (succeeds([this] { return readBoundValues(); })) {
      m_valuesRead = true;
      m_readFailures = 0;
      refreshDisplay();
    } else {
      ++m_readFailures;
    }
    // At the one-second spacing, five reads failing in a row fail the link after about five
    // seconds.
    if (m_readFailures >= kMaxReadFailures) connectionFailed(QStringLiteral("Cannot read values!"));
  }
  // connectionFailed sets m_lastStatusCheck to 0, and a successful check stores the current tick,
  // so each check waits out a full interval.
  if (m_state == StateOnline && tickDiff(now, m_lastStatusCheck) > kStatusCheckMs && m_readFailures == 0)
    m_state = StateStatusCheck;
  if (m_state == StateStatusCheck) {
    m_lastStatusCheck = now;
    const bool same = succeeds([this] { return m_communicator->isRunning() && m_communicator->isSameProgram(); });
    // A stopped controller or a new program restarts the sequence without a red stage.
    m_state = same ? StateOnline : StateBegin;
  }
}

// Clearing m_valuesRead makes the commands ignore presses until a read succeeds under the new
// allocation.
bool GadgetWindow::loadAllocationData() {
  m_valuesRead = false;
  return ::loadAllocationData(
      [this](std::unique_ptr<std::vector<uint8_t>>& stream) { return m_communicator->readAllocationArchive(stream); },
      *m_vexelVars, *m_gadgetVars, m_vexelNad);
}

void GadgetWindow::connectionFailed(const QString& reason) {
  m_lastStatusCheck = 0;
  m_readFailures = 0;
  // The panel only shows the red stage; the reason stays at hand in the tray tooltip.
  m_lastFailure = reason;
  if (m_trayIcon)
    m_trayIcon->setToolTip(QGuiApplication::applicationDisplayName() + QLatin1Char('\n') + reason);
  // drawStages(true) also switches the state to StateErrorWait, which starts the retry wait.
  drawStages(true);
}

void GadgetWindow::drawStages(bool failed) {
  if (m_state == StateBegin) {
    if (m_trayIcon) m_trayIcon->setIcon(windowIcon());
    m_trayTemperature = 0;
  }

  // At the screen's resolution, like the panel it stands in for.
  QImage overlay(m_stageView->size() * devicePixelRatioF(), QImage::Format_ARGB32_Premultiplied);
  overlay.setDevicePixelRatio(devicePixelRatioF());
  overlay.fill(Qt::transparent);
  QPainter canvas(&overlay);
  // Positions below are window pixels; the overlay starts at the panel's corner.
  canvas.translate(-kPanelLeft, -kPanelTop);
  canvas.setFont(panelFont(15, false, &overlay));
  canvas.setBrush(Qt::NoBrush);
  canvas.drawImage(kPanelLeft, kPanelTop, m_panelImages.background);

  const int current = stageOfState(m_state);
  // Worked example: in StateConnect (stage 3), rows 1 and 2 are green, row 3 is yellow, or red on
  // failure, and rows 4 to 7 are grey.
  for (int i = 1; i <= 7; ++i) {
    const int y = 70 + 25 * i;
    QColor colour(128, 128, 128);
    if (i < current) colour = QColor(0, 255, 0);
    if (i == current) colour = failed ? QColor(255, 0, 0) : QColor(255, 255, 0);
    // Online with no failure, every row is green whatever its number.
    if (m_state == StateOnline && !failed) colour = QColor(0, 255, 0);
    canvas.setPen(colour);
    canvas.drawEllipse(QRect(108, y + 7, 3, 3));
    canvas.drawText(QRect(120, y, 400, 40), Qt::AlignLeft | Qt::AlignTop, QString::fromLatin1(kStageTexts[i - 1]));
  }
  if (failed) m_state = StateErrorWait;
  const bool starting = m_state == StateOnline && !failed;
  if (starting) {
    canvas.setPen(QColor(0, 255, 0));
    canvas.drawText(QRect(110, 295, 400, 40), Qt::AlignLeft | Qt::AlignTop, QStringLiteral("Ok, starting..."));
  }
  canvas.end();
  // The stage view paints from this stored image, so the update call only needs to repaint it.
  m_stageOverlay = overlay;
  m_stageView->update();
  if (starting) {
    // The completed list stays up a moment before the panel replaces it.
    m_stageView->repaint();
    if (m_stageHoldMs > 0) QThread::msleep(static_cast<unsigned long>(m_stageHoldMs));
  }
}
