// The gadget's window: a borderless, shaped window painted like a white wall
// thermostat. It shows what its room connection announces (the stage list, the
// panel, the enabled buttons, the tray temperature) and forwards buttons, keys,
// the tray menu and the options dialog to it. Its own preferences (position, always
// on top, LCD colour) it keeps itself and saves with the user values.
#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

#include <array>
#include <cstdint>
#include <memory>

#include "app/panel.h"
#include "core/roomconnection.h"

class QLabel;
class QMenu;
class QSystemTrayIcon;
class ImageButton;
class OptionsDialog;
class PanelReadout;
class SkinnedWindow;
class StageOverlay;

// "v" and the first two components of a file version: 1.4.0.0 gives v1.4.
QString shortVersion(const QString& fileVersion);

class GadgetWindow : public QWidget {
  Q_OBJECT

 public:
  // Shows the given connection, or one of its own on the user's settings and a UDP
  // link. Reads the settings and starts the connection's timers.
  explicit GadgetWindow(std::unique_ptr<RoomConnection> room = nullptr, QWidget* parent = nullptr);
  // Closes the link and saves the user values.
  ~GadgetWindow() override;

  // What the options dialog shows.
  GadgetOptions options() const;
  // The options dialog's values, applied in its order and saved.
  void applyOptions(const GadgetOptions& options);
  // Colour theme of the panel, 0..4; other values show the default and are kept.
  void setLcdColor(int32_t index);

  RoomConnection& room() { return *m_room; }
  const RoomConnection& room() const { return *m_room; }
  // The options dialog, made at program start; showOptions does nothing without it.
  void setOptionsDialog(OptionsDialog* dialog) { m_optionsDialog = dialog; }
  // The stage list drawn over the panel; null once the panel has replaced it.
  const QImage& stageList() const;
  // LCD background of the current colour theme.
  const QImage& panelBackground() const { return m_panelImages.background; }
  // Adds the notification-area icon, or removes it and shows the window.
  void setTrayIcon(bool shown);
  QString programVersion() const;

 public slots:
  // The options exchange: the dialog edits copies; "&OK" applies them.
  void showOptions();
  // Hides to the tray (closes when there is no tray icon).
  void exitProgram();
  void restoreFromTray();
  // A later copy of the program asked this one to show itself.
  void showRequested();

 signals:
  // The window was closed; the program ends.
  void closed();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void createComponents();
  // Tab goes through the buttons as they are read: by rows, top to bottom, each left to right.
  void orderButtonsForReading();
  // Names that say what a button does and, once values are read, its state.
  void nameButtons(const GadgetVariables* vars);
  ImageButton* createButton(const QString& name, const QString& picture, QPoint position, const QString& hint);
  void connectRoom();
  void keepOnScreen();

  void showStages(const StageList& stages);
  void showValues();
  void enableCommands(const CommandStates& states);
  void showFailure(const QString& reason, const QString& cause);
  void showTrayTemperature(int32_t degrees);
  void setLightCount(int32_t count);
  void setAlwaysOnTop(bool onTop);
  // The user values: the connection's adapter with the window's preferences and position.
  void saveUserSettings();
  void trayActivated(int reason);
  ImageButton* commandButton(Command command) const { return m_commandButtons[static_cast<size_t>(command)]; }

  std::unique_ptr<RoomConnection> m_room;
  PanelImages m_panelImages;
  // What the panel on the skin was composed from; unchanged values compose nothing.
  PanelInputs m_shownPanel;
  SkinnedWindow* m_skin = nullptr;
  StageOverlay* m_stageView = nullptr;
  PanelReadout* m_readout = nullptr;
  QLabel* m_userLabel = nullptr;
  QLabel* m_linkLabel = nullptr;
  // In the order of the commands.
  std::array<ImageButton*, kCommandCount> m_commandButtons{};
  ImageButton* m_setupButton = nullptr;
  ImageButton* m_exitButton = nullptr;
  QMenu* m_trayMenu = nullptr;
  QSystemTrayIcon* m_trayIcon = nullptr;
  bool m_trayIconShown = false;
  OptionsDialog* m_optionsDialog = nullptr;
  WindowPreferences m_preferences;
};
