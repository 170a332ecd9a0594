// The options dialog: shows the system settings read-only and edits copies of
// the user's preferences. The main form fills the public fields, runs the
// dialog with exec() and takes the fields back only when it returns Accepted.
#pragma once

#include <QDialog>
#include <QString>

#include <cstdint>
#include <memory>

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

  // Copies of the main form's values. Times are in seconds; the dialog shows
  // them in whole minutes.
  QString m_ethernetAdapterId;
  QString m_userName;
  int32_t m_vexelNad = 0;
  int32_t m_roomIndex = 0;
  int32_t m_lightCount = 0;
  int32_t m_presenceTime = 0;
  int32_t m_maxFanTime = 0;
  int32_t m_fanSpeedLimit = 0;
  bool m_bioOffsetEnable = false;
  bool m_alwaysOnTop = false;
  int32_t m_lcdColor = 0;
  QString m_programVersion;

  // Controls, for the main form's tests and for keyboard order.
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

  // Fills the controls from the fields with a freshly enumerated adapter list.
  void loadFields();
  // Fills the fields from the controls.
  void applyAndAccept();
  // The drop-down list's hint shows its current entry in full.
  void adapterChanged();

protected:
  void showEvent(QShowEvent* event) override;

private:
  std::unique_ptr<EthernetAdapterList> m_adapters;
};
