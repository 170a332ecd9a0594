// The connection state machine: brings the link up stage by stage, runs the
// online cycle, re-checks the controller and starts over after a failure.
#include <QGuiApplication>
#include <QIcon>
#include <QPainter>
#include <QSystemTrayIcon>
#include <QThread>
#include <QTimer>

#include "fMainWhite.h"
#include "uAllocationLoading.h"
#include "uCommunication.h"
#include "uGadgetVars.h"
#include "uTickCount.h"

namespace {

// Real work happens at most once a second unless a write is waiting. After a failure, the retry
// waits 4 s. The running program is checked every 10 s, and five failed reads in a row count as a
// lost link.
constexpr uint32_t kTickSpacingMs = 1000;
constexpr uint32_t kRetryWaitMs = 4000;
constexpr uint32_t kStatusCheckMs = 10000;
constexpr int32_t kMaxReadFailures = 5;

// A stage number minus one indexes this table.
const char* const kStageTexts[7] = {
    "Registry settings",     "Network connection", "Vexel connection", "Vexel plc program",
    "Vexel allocation file", "Vexel running",      "Ovibus password",
};

// Clears the busy flag however the tick ends.
class TBusyGuard {
 public:
  // Sets the flag for the guard's lifetime; the destructor clears it even when a stage throws.
  explicit TBusyGuard(bool& busy) : FBusy(busy) { FBusy = true; }
  ~TBusyGuard() { FBusy = false; }
  TBusyGuard(const TBusyGuard&) = delete;
  TBusyGuard& operator=(const TBusyGuard&) = delete;

 private:
  bool& FBusy;
};

// A stage operation that raises counts as a failed stage.
template <typename Operation>
bool Succeeds(Operation&& operation) {
  try {
    return operation();
  } catch (...) {
    return false;
  }
}

}  // namespace

// Stage numbers follow the order the sequence runs in, not the enum values: csRunning is stage 6
// and csPassword stage 7. csOnline, csBegin and the other states give 0.
int StageOfState(uint8_t state) {
  switch (state) {
    case csRegistry: return 1;
    case csNetwork: return 2;
    case csConnect: return 3;
    case csProgram: return 4;
    case csAllocation: return 5;
    case csRunning: return 6;
    case csPassword: return 7;
    default: return 0;
  }
}

void TfmMainWhite::timStartupTimer() {
  // Stopping the timer makes this start run only once.
  timStartup->stop();
  FState = csBegin;
  timUpdate->start();
  timPresence->start();
}

void TfmMainWhite::timUpdateTimer() {
  // Blocks a second tick while one is still under way.
  if (FBusy) return;
  const uint32_t now = TickCount();
  const uint32_t elapsed = TickDiff(now, FLastTick);
  // For example, with FLastTick at 10000 and now at 12500, elapsed is 2500: an error wait still
  // waits, while an online tick runs.
  if (FState == csErrorWait && elapsed < kRetryWaitMs) return;
  if (elapsed < kTickSpacingMs && !FWritePending) return;
  const TBusyGuard busy(FBusy);
  FLastTick = now;

  if (FState == csErrorWait) FState = csBegin;
  // Each block falls through to the next when its stage succeeds, so a clean start runs every
  // stage within one tick; a failure sets csErrorWait through DrawStages, which no later block
  // matches.
  if (FState == csBegin) {
    DrawStages(false);
    FState = csRegistry;
  }
  if (FState == csRegistry) {
    DrawStages(false);
    DisableButtons();
    if (Succeeds([this] { return LoadSystemSettings(); }))
      FState = csNetwork;
    else
      ConnectionFailed(QStringLiteral("Cannot read registry!"));
  }
  if (FState == csNetwork) {
    DrawStages(false);
    DisableButtons();
    // The node number from the settings goes to the link before the socket opens.
    FCommunicator->FNad = FVexelNad;
    if (Succeeds([this] { return FCommunicator->OpenSocket(FEthernetAdapterID.toStdString()); }))
      FState = csConnect;
    else
      ConnectionFailed(QStringLiteral("Cannot open socket!"));
  }
  if (FState == csConnect) {
    DrawStages(false);
    DisableButtons();
    if (Succeeds([this] { return FCommunicator->LocateController(); }))
      FState = csProgram;
    else
      ConnectionFailed(QStringLiteral("PLC not responding!"));
  }
  if (FState == csProgram) {
    DrawStages(false);
    DisableButtons();
    if (Succeeds([this] { return FCommunicator->HasProgram(); }))
      FState = csAllocation;
    else
      ConnectionFailed(QStringLiteral("PLC has no program!"));
  }
  if (FState == csAllocation) {
    DrawStages(false);
    DisableButtons();
    if (Succeeds([this] { return LoadAllocationData(); }))
      FState = csRunning;
    else
      ConnectionFailed(QStringLiteral("ALC data not found!"));
  }
  if (FState == csRunning) {
    DrawStages(false);
    if (Succeeds([this] { return FCommunicator->IsRunning(); })) {
      EnableBoundButtons();
      FState = csPassword;
    } else {
      ConnectionFailed(QStringLiteral("PLC not running!"));
    }
  }
  if (FState == csPassword) {
    DrawStages(false);
    DisableButtons();
    // The password stage succeeds when a block write with no data succeeds.
    if (Succeeds([this] { return FCommunicator->WriteBlock(0, 0, nullptr); })) {
      FState = csOnline;
      FLastFailure.clear();
      if (FNotifyIconData) FNotifyIconData->setToolTip(QGuiApplication::applicationDisplayName());
      DrawStages(false);
    } else {
      ConnectionFailed(QStringLiteral("Unable to write to PLC!"));
    }
  }
  if (FState == csWriteSettings) {
    WriteControllerSettings();
    FState = csOnline;
  }
  if (FState == csOnline) {
    if (FWritePending) {
      // Cleared before the write: a press while the write waits for its reply
      // marks its variable anew and must make the next tick write again.
      FWritePending = false;
      Succeeds([this] { return WritePendingValues(); });
    }
    if (Succeeds([this] { return ReadBoundValues(); })) {
      FValuesRead = true;
      FReadFailures = 0;
      RefreshDisplay();
    } else {
      ++FReadFailures;
    }
    // Only consecutive failures reach the limit, since a good read resets the count.
    if (FReadFailures >= kMaxReadFailures) ConnectionFailed(QStringLiteral("Cannot read values!"));
  }
  // The check is due only on a tick whose reads have not failed.
  if (FState == csOnline && TickDiff(now, FLastStatusCheck) > kStatusCheckMs && FReadFailures == 0)
    FState = csStatusCheck;
  if (FState == csStatusCheck) {
    FLastStatusCheck = now;
    const bool same = Succeeds([this] { return FCommunicator->IsRunning() && FCommunicator->IsSameProgram(); });
    // A stopped controller or a new program restarts the sequence without a red stage.
    FState = same ? csOnline : csBegin;
  }
}

bool TfmMainWhite::LoadAllocationData() {
  // A new allocation makes earlier values stale, so commands wait for the next good read.
  FValuesRead = false;
  return ::LoadAllocationData(
      [this](std::unique_ptr<std::vector<uint8_t>>& stream) { return FCommunicator->ReadAllocationArchive(stream); },
      *FVexelVars, *FGadgetVars, FVexelNad);
}

void TfmMainWhite::ConnectionFailed(const QString& reason) {
  // The check time and failure count are zeroed so the next online cycle counts them from scratch.
  FLastStatusCheck = 0;
  FReadFailures = 0;
  // The panel only shows the red stage; the reason stays at hand in the tray tooltip.
  FLastFailure = reason;
  if (FNotifyIconData)
    FNotifyIconData->setToolTip(QGuiApplication::applicationDisplayName() + QLatin1Char('\n') + reason);
  DrawStages(true);
}

void TfmMainWhite::DrawStages(bool failed) {
  // A restart puts back the window icon in the tray and clears the tray temperature.
  if (FState == csBegin) {
    if (FNotifyIconData) FNotifyIconData->setIcon(windowIcon());
    FTrayTemperature = 0;
  }

  QImage overlay(FStageView->size(), QImage::Format_ARGB32_Premultiplied);
  overlay.fill(Qt::transparent);
  QPainter canvas(&overlay);
  // Positions below are window pixels; the overlay starts at the panel's corner.
  canvas.translate(-PanelLeft, -PanelTop);
  canvas.setFont(PanelFont(15, false, &overlay));
  canvas.setBrush(Qt::NoBrush);
  canvas.drawImage(PanelLeft, PanelTop, FPanelImages.Background);

  // For example, a failure in csConnect (stage 3) draws stages 1 and 2 green, 3 red and 4 to 7
  // grey; csOnline without a failure draws all seven green.
  const int current = StageOfState(FState);
  for (int i = 1; i <= 7; ++i) {
    // Stage 1 sits at y 95 and stage 7 at 245, in window pixels.
    const int y = 70 + 25 * i;
    QColor colour(128, 128, 128);
    if (i < current) colour = QColor(0, 255, 0);
    if (i == current) colour = failed ? QColor(255, 0, 0) : QColor(255, 255, 0);
    if (FState == csOnline && !failed) colour = QColor(0, 255, 0);
    canvas.setPen(colour);
    canvas.drawEllipse(QRect(108, y + 7, 3, 3));
    canvas.drawText(QRect(120, y, 400, 40), Qt::AlignLeft | Qt::AlignTop, QString::fromLatin1(kStageTexts[i - 1]));
  }
  // A failure enters csErrorWait here, after the colours were chosen from the failing state.
  if (failed) FState = csErrorWait;
  const bool starting = FState == csOnline && !failed;
  if (starting) {
    canvas.setPen(QColor(0, 255, 0));
    canvas.drawText(QRect(110, 295, 400, 40), Qt::AlignLeft | Qt::AlignTop, QStringLiteral("Ok, starting..."));
  }
  canvas.end();
  FStageOverlay = overlay;
  FStageView->update();
  if (starting) {
    // The completed list stays up a moment before the panel replaces it.
    FStageView->repaint();
    if (FStageHoldMs > 0) QThread::msleep(static_cast<unsigned long>(FStageHoldMs));
  }
}
