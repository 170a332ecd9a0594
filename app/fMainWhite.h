// The gadget's main form: a borderless, shaped window painted like a white wall
// thermostat. It owns the link, the allocation table, the gadget variables, the
// panel pictures and the settings, and drives everything from three timers.
#pragma once

#include <QImage>
#include <QPoint>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <memory>

#include "uPanel.h"
#include "uVexelVars.h"

class QAction;
class QLabel;
class QMenu;
class QSystemTrayIcon;
class QTimer;
class TCommunicator;
class TCoolForm;
class TGadgetVar;
class TGadgetVarList;
class TfmOptions;
class TskiPNGButton;

// Connection states; the numbers are the stored values of FState.
enum TConnectionState : uint8_t {
  csIdle = 0,
  csBegin = 1,
  csRegistry = 2,
  csNetwork = 3,
  csConnect = 4,
  csProgram = 5,
  csAllocation = 6,
  csPassword = 7,
  csRunning = 8,
  csWriteSettings = 9,
  csOnline = 10,
  csStatusCheck = 11,
  csErrorWait = 12,
};

// Stage number shown for a state (0 for states without a stage).
int StageOfState(uint8_t state);
// "v" and the first two components of a file version: 1.4.0.0 gives v1.4.
QString ShortVersion(const QString& fileVersion);

class TfmMainWhite : public QWidget {
  Q_OBJECT

 public:
  // Builds the components at their designed places, then runs FormCreate.
  explicit TfmMainWhite(QWidget* parent = nullptr);
  // Where the LCD panel lies in the skin and on the window.
  static constexpr int PanelLeft = 82;
  static constexpr int PanelTop = 69;
  // Runs FormDestroy.
  ~TfmMainWhite() override;

  // Components (designed layout).
  TCoolForm* CoolForm1 = nullptr;
  QLabel* lblUser = nullptr;
  QLabel* lblLink = nullptr;
  TskiPNGButton* btnUp = nullptr;
  TskiPNGButton* btnDown = nullptr;
  TskiPNGButton* btnMax = nullptr;
  TskiPNGButton* btnPower = nullptr;
  TskiPNGButton* btnLights0 = nullptr;
  TskiPNGButton* btnLights1 = nullptr;
  TskiPNGButton* btnLights2 = nullptr;
  TskiPNGButton* btnLights3 = nullptr;
  TskiPNGButton* btnSetup = nullptr;
  TskiPNGButton* btnExit = nullptr;
  QAction* acExit = nullptr;
  QAction* acSetup = nullptr;
  QTimer* timStartup = nullptr;
  QTimer* timUpdate = nullptr;
  QTimer* timPresence = nullptr;
  QMenu* PopupMenu1 = nullptr;
  QAction* pmRestore = nullptr;
  QAction* pmSettings = nullptr;
  QAction* pmClose = nullptr;

  // Fields, in their designed order. The panel background lives in FPanelImages.Background.
  QSystemTrayIcon* FNotifyIconData = nullptr;
  QPoint FCursorPos;
  QPoint FLastCursorPos;
  TPanelImages FPanelImages;
  std::unique_ptr<TVexelVarList> FVexelVars;
  std::unique_ptr<TGadgetVarList> FGadgetVars;
  int32_t FRoomIndex = 0;
  int32_t FVexelNad = 0;
  QString FUserName;
  int32_t FLightCount = 0;
  QString FPassword;
  QString FVexelStaticIP;
  QString FEthernetAdapterID;
  int32_t FPresenceTime = 0;
  int32_t FMaxFanTime = 0;
  int32_t FFanSpeedLimit = 0;
  bool FBioOffsetEnable = false;
  bool FAlwaysOnTop = false;
  bool FTrayIconShown = false;
  int32_t FLCDColor = 0;
  uint8_t FState = 0;
  bool FBusy = false;
  uint32_t FLastStatusCheck = 0;
  int32_t FReadFailures = 0;
  uint32_t FLastTick = 0;
  bool FWritePending = false;
  int32_t FTrayTemperature = 0;
  std::unique_ptr<TCommunicator> FCommunicator;

  // The stage list drawn over the LCD area until the next RefreshDisplay.
  QImage FStageOverlay;
  // How long the completed stage list stays up before the panel replaces it.
  int FStageHoldMs = 2000;
  // Reason of the last connection failure; the tray icon's tooltip shows it.
  QString FLastFailure;
  // The bound values have been read since the allocation was loaded; before
  // that they hold no controller value for a command to start from.
  bool FValuesRead = false;
  // The options dialog, made at program start; acSetupExecute does nothing without it.
  TfmOptions* fmOptions = nullptr;

  // Frame
  void FormCreate();
  void FormDestroy();
  void InitSettings();
  void CloseDown();
  void DisableButtons();
  void EnableButtons();
  void EnableBoundButtons();
  void LoadPanelImages();
  void FreePanelImages();
  void CreateGadgetVars();
  QString GetProgramVersion() const;

  // Settings
  bool LoadSystemSettings();
  void LoadUserSettings();
  void SaveUserSettings();
  void SetUserName(const QString& value);
  void SetPassword(const QString& value);
  void SetLightCount(int32_t value);
  void SetVexelStaticIP(const QString& value);
  void SetEthernetAdapterID(const QString& value);
  void SetAlwaysOnTop(bool value);
  void SetLCDColor(int32_t value);

  // Connection state machine
  void timStartupTimer();
  void timUpdateTimer();
  void ConnectionFailed(const QString& reason);
  void DrawStages(bool failed);
  bool LoadAllocationData();

  // Value cycle and presence
  bool ReadBoundValues();
  bool WritePendingValues();
  void SetVariable(TGadgetVar* variable, const TVariantValue& value);
  void ReadControllerSettings();
  bool WriteControllerSettings();
  void timPresenceTimer();
  void RefreshDisplay();

  // User commands
  void btnUpmousedown();
  void btnDownmousedown();
  void btnMaxmousedown();
  void btnPowermousedown();
  void btnLights0mousedown(QObject* sender);
  void FormKeyDown(int key);

  // Window and tray
  void SetTrayIcon(bool value);
  void TrayIconActivated(int reason);
  void ShowRequested();
  void acExitExecute();
  void acSetupExecute();
  void pmRestoreClick();
  void pmCloseClick();
  void lblUserMouseDown();
  void lblLinkClick();

 signals:
  // The form was closed; the program ends.
  void Closed();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void CreateComponents();
  TskiPNGButton* CreateButton(const QString& picture, int left, int top, const QString& hint);
  void KeepOnScreen();
  void ToggleVariable(int position);
  void StepSetpoint(int delta);
  void ShowTrayTemperature();
  QWidget* FStageView = nullptr;
};
