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
class TEthernetAdapterInfoList;
class THexEdit;
class TUpDown;

class TfmOptions : public QDialog {
  Q_OBJECT

public:
  explicit TfmOptions(QWidget* parent = nullptr);
  ~TfmOptions() override;

  // Copies of the main form's values. Times are in seconds; the dialog shows
  // them in whole minutes.
  QString FEthernetAdapterID;
  QString FUserName;
  int32_t FVexelNad = 0;
  int32_t FRoomIndex = 0;
  int32_t FLightCount = 0;
  int32_t FPresenceTime = 0;
  int32_t FMaxFanTime = 0;
  int32_t FFanSpeedLimit = 0;
  bool FBioOffsetEnable = false;
  bool FAlwaysOnTop = false;
  int32_t FLCDColor = 0;
  QString FProgramVersion;

  // Controls, for the main form's tests and for keyboard order.
  QGroupBox* gbSystem;
  QLabel* lblUser;
  QLabel* lblNAD;
  QLabel* lblRoomIndex;
  QLabel* lblLightCount;
  QLabel* lblProgramVersion;
  QGroupBox* gbUser;
  QComboBox* cbEthAdapter;
  THexEdit* hePresenceTime;
  TUpDown* UpDown2;
  THexEdit* heMaxFanTime;
  TUpDown* UpDown3;
  THexEdit* heFanSpeedLimit;
  TUpDown* UpDown4;
  QCheckBox* cbBioOffsetEnable;
  QCheckBox* cbAlwaysOnTop;
  QComboBox* cbLCDColor;
  QPushButton* btnOK;
  QPushButton* btnCancel;

  // Fills the controls from the fields with a freshly enumerated adapter list.
  void FormShow();
  // Fills the fields from the controls.
  void btnOKClick();
  // The drop-down list's hint shows its current entry in full.
  void cbEthAdapterChange();

protected:
  void showEvent(QShowEvent* event) override;

private:
  std::unique_ptr<TEthernetAdapterInfoList> FAdapters;
};
