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

#include "panel.h"
#include "allocationtable.h"

class QAction;
class QLabel;
class QMenu;
class QSystemTrayIcon;
class QTimer;
class Communicator;
class SkinnedWindow;
class GadgetVariable;
class GadgetVariables;
class OptionsDialog;
class ImageButton;

// Connection states; the numbers are the stored values of m_state.
enum ConnectionState : uint8_t {
  StateIdle = 0,
  StateBegin = 1,
  StateRegistry = 2,
  StateNetwork = 3,
  StateConnect = 4,
  StateProgram = 5,
  StateAllocation = 6,
  StatePassword = 7,
  StateRunning = 8,
  StateWriteSettings = 9,
  StateOnline = 10,
  StateStatusCheck = 11,
  StateErrorWait = 12,
};

// Stage number shown for a state (0 for states without a stage).
int stageOfState(uint8_t state);
// "v" and the first two components of a file version: 1.4.0.0 gives v1.4.
QString shortVersion(const QString& fileVersion);

class GadgetWindow : public QWidget {
  Q_OBJECT

 public:
  // Builds the components at their designed places, then runs initialize.
  explicit GadgetWindow(QWidget* parent = nullptr);
  // Where the LCD panel lies in the skin and on the window.
  static constexpr int kPanelLeft = 82;
  static constexpr int kPanelTop = 69;
  // Runs cleanUp.
  ~GadgetWindow() override;

  // Components (designed layout).
  SkinnedWindow* m_skin = nullptr;
  QLabel* m_userLabel = nullptr;
  QLabel* m_linkLabel = nullptr;
  ImageButton* m_upButton = nullptr;
  ImageButton* m_downButton = nullptr;
  ImageButton* m_maxButton = nullptr;
  ImageButton* m_powerButton = nullptr;
  ImageButton* m_lightButton0 = nullptr;
  ImageButton* m_lightButton1 = nullptr;
  ImageButton* m_lightButton2 = nullptr;
  ImageButton* m_lightButton3 = nullptr;
  ImageButton* m_setupButton = nullptr;
  ImageButton* m_exitButton = nullptr;
  QAction* m_exitAction = nullptr;
  QAction* m_setupAction = nullptr;
  QTimer* m_startupTimer = nullptr;
  QTimer* m_updateTimer = nullptr;
  QTimer* m_presenceTimer = nullptr;
  QMenu* m_trayMenu = nullptr;
  QAction* m_restoreAction = nullptr;
  QAction* m_settingsAction = nullptr;
  QAction* m_closeAction = nullptr;

  // Fields, in their designed order. The panel background lives in m_panelImages.background.
  QSystemTrayIcon* m_trayIcon = nullptr;
  QPoint m_cursorPos;
  QPoint m_lastCursorPos;
  PanelImages m_panelImages;
  std::unique_ptr<AllocationTable> m_vexelVars;
  std::unique_ptr<GadgetVariables> m_gadgetVars;
  int32_t m_roomIndex = 0;
  int32_t m_vexelNad = 0;
  QString m_userName;
  int32_t m_lightCount = 0;
  QString m_password;
  QString m_vexelStaticIp;
  QString m_ethernetAdapterId;
  int32_t m_presenceTime = 0;
  int32_t m_maxFanTime = 0;
  int32_t m_fanSpeedLimit = 0;
  bool m_bioOffsetEnable = false;
  bool m_alwaysOnTop = false;
  bool m_trayIconShown = false;
  int32_t m_lcdColor = 0;
  uint8_t m_state = 0;
  bool m_busy = false;
  uint32_t m_lastStatusCheck = 0;
  int32_t m_readFailures = 0;
  uint32_t m_lastTick = 0;
  bool m_writePending = false;
  int32_t m_trayTemperature = 0;
  std::unique_ptr<Communicator> m_communicator;

  // The stage list drawn over the LCD area until the next RefreshDisplay.
  QImage m_stageOverlay;
  // How long the completed stage list stays up before the panel replaces it.
  int m_stageHoldMs = 2000;
  // Reason of the last connection failure; the tray icon's tooltip shows it.
  QString m_lastFailure;
  // The bound values have been read since the allocation was loaded; before
  // that they hold no controller value for a command to start from.
  bool m_valuesRead = false;
  // The options dialog, made at program start; showOptions does nothing without it.
  OptionsDialog* m_optionsDialog = nullptr;

  // Frame
  void initialize();
  void cleanUp();
  void initSettings();
  void closeDown();
  void disableButtons();
  void enableButtons();
  void enableBoundButtons();
  void loadPanelImages();
  void freePanelImages();
  void createGadgetVariables();
  QString getProgramVersion() const;

  // settings
  bool loadSystemSettings();
  void loadUserSettings();
  void saveUserSettings();
  void setUserName(const QString& value);
  void setPassword(const QString& value);
  void setLightCount(int32_t value);
  void setVexelStaticIp(const QString& value);
  void setEthernetAdapterId(const QString& value);
  void setAlwaysOnTop(bool value);
  void setLcdColor(int32_t value);

  // Connection state machine
  void onStartupTimer();
  void onUpdateTimer();
  void connectionFailed(const QString& reason);
  void drawStages(bool failed);
  bool loadAllocationData();

  // m_value cycle and presence
  bool readBoundValues();
  bool writePendingValues();
  void setVariable(GadgetVariable* variable, const VariantValue& value);
  void readControllerSettings();
  bool writeControllerSettings();
  void onPresenceTimer();
  void refreshDisplay();

  // User commands
  void raiseSetpoint();
  void lowerSetpoint();
  void toggleFanMax();
  void togglePower();
  void toggleLight(QObject* sender);
  void handleKey(int key);

  // Window and tray
  void setTrayIcon(bool value);
  void trayIconActivated(int reason);
  void showRequested();
  void exitProgram();
  void showOptions();
  void restoreFromTray();
  void closeFromTray();
  void userLabelPressed();
  void linkLabelClicked();

 signals:
  // The form was closed; the program ends.
  void closed();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void createComponents();
  ImageButton* createButton(const QString& picture, int left, int top, const QString& hint);
  void keepOnScreen();
  void toggleVariable(int position);
  void stepSetpoint(int delta);
  void showTrayTemperature();
  QWidget* m_stageView = nullptr;
};
