// The options dialog: shows the system settings read-only and edits copies of
// the user's preferences. The main form hands it the options, runs it with
// exec() and takes the options back only when it returns Accepted.
#pragma once

#include <QDialog>
#include <QString>

#include <cstdint>
#include <memory>

#include "core/roomconnection.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class EthernetAdapterList;
class HexEdit;
class UpDown;

class OptionsDialog : public QDialog {
  Q_OBJECT

 public:
  explicit OptionsDialog(QWidget* parent = nullptr);
  ~OptionsDialog() override;

  // Copies of the main form's values, shown the next time the dialog opens.
  // Times are in seconds; the dialog shows them in whole minutes.
  void setOptions(const GadgetOptions& options, const QString& programVersion);
  // The values given, with the controls' values once "&OK" was pressed.
  GadgetOptions options() const { return m_options; }

  void setVisible(bool visible) override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  // Not resizable, at least the designed client area and as large as its captions need.
  void fitToContents();
  // Fills the controls from the options with a freshly enumerated adapter list.
  void loadFields();
  // Fills the options from the controls.
  void applyAndAccept();
  // The drop-down list's hint shows its current entry in full.
  void adapterChanged();

  GadgetOptions m_options;
  QString m_programVersion;
  std::unique_ptr<EthernetAdapterList> m_adapters;

  QGroupBox* m_systemGroup;
  QLabel* m_userLabel;
  QLabel* m_nadLabel;
  QLabel* m_roomIndexLabel;
  QLabel* m_lightCountLabel;
  QLabel* m_programVersionLabel;
  QGroupBox* m_userGroup;
  QComboBox* m_adapterCombo;
  HexEdit* m_presenceTimeEdit;
  UpDown* m_presenceTimeUpDown;
  HexEdit* m_maxFanTimeEdit;
  UpDown* m_maxFanTimeUpDown;
  HexEdit* m_fanSpeedLimitEdit;
  UpDown* m_fanSpeedLimitUpDown;
  QCheckBox* m_bioOffsetCheck;
  QCheckBox* m_alwaysOnTopCheck;
  QComboBox* m_lcdColorCombo;
  QPushButton* m_okButton;
  QPushButton* m_cancelButton;
};
