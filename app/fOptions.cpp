/*
 * Builds the options dialog in code: a read-only group of labels for the system values and a group
 * of edits for the user's preferences. The main form writes the public fields before exec(). On
 * every showing, showEvent calls FormShow, which enumerates the adapters anew and copies the
 * fields into the controls, turning seconds into whole minutes. OK runs btnOKClick, which copies
 * the controls back into the fields (minutes into seconds), and then accepts. Cancel only rejects,
 * so the fields keep what the main form put there. The adapter list the dialog owns maps the
 * chosen combo index back to an adapter ID.
 */
#include "fOptions.h"

#include "HexEdits.h"
#include "UpDown.h"
#include "uEthernetUtils.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Converts between the seconds stored in the fields and the whole minutes shown. For example, 900
// s shows as 15 and comes back as 900. Integer division drops any remainder, so 90 s shows as 1
// and comes back as 60.
constexpr int kSecondsPerMinute = 60;

// The value can be selected with the mouse, for copying, but the label offers no editing.
QLabel* ValueLabel(QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  return label;
}

// Makes a decimal edit bounded from 1 to max, with validation switched on and a starting value of
// 1. It is right-aligned and just wide enough for four digits plus a 12-pixel margin.
THexEdit* RangeEdit(int32_t max, QWidget* parent) {
  auto* edit = new THexEdit(parent);
  edit->SetNumBase(ebDec);
  edit->SetMaxValue(max);
  edit->SetMinValue(1);
  edit->SetValidate(true);
  edit->SetValue(1);
  edit->setAlignment(Qt::AlignRight);
  edit->setFixedWidth(edit->fontMetrics().horizontalAdvance(QStringLiteral("0000")) + 12);
  return edit;
}

// The numeric edit with its arrows directly beside it, as one cell.
QWidget* WithUpDown(THexEdit* edit, TUpDown*& upDown, QWidget* parent) {
  // With zero margins and spacing, the arrows sit flush against the edit. The arrows are built on
  // the edit, share its height, and are handed back through upDown so the dialog keeps the
  // pointer. The trailing stretch keeps the pair at the left of the grid cell.
  auto* cell = new QWidget(parent);
  auto* row = new QHBoxLayout(cell);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  edit->setParent(cell);
  upDown = new TUpDown(edit, cell);
  upDown->setFixedHeight(edit->sizeHint().height());
  row->addWidget(edit);
  row->addWidget(upDown);
  row->addStretch();
  return cell;
}

} // namespace

// The window has a fixed size and only title, system-menu and close decorations, so it offers no
// minimize or maximize.
TfmOptions::TfmOptions(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Options"));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  setFixedSize(434, 364);

  // The system grid has four columns, with captions in 0 and 2 and values in 1 and 3. The user
  // name spans three columns, and only the value columns stretch.
  gbSystem = new QGroupBox(QStringLiteral("System settings"), this);
  auto* system = new QGridLayout(gbSystem);
  lblUser = ValueLabel(gbSystem);
  lblNAD = ValueLabel(gbSystem);
  lblRoomIndex = ValueLabel(gbSystem);
  lblLightCount = ValueLabel(gbSystem);
  lblProgramVersion = ValueLabel(gbSystem);
  system->addWidget(new QLabel(QStringLiteral("User name:"), gbSystem), 0, 0);
  system->addWidget(lblUser, 0, 1, 1, 3);
  system->addWidget(new QLabel(QStringLiteral("Vexel NAD:"), gbSystem), 1, 0);
  system->addWidget(lblNAD, 1, 1);
  system->addWidget(new QLabel(QStringLiteral("Room index:"), gbSystem), 1, 2);
  system->addWidget(lblRoomIndex, 1, 3);
  system->addWidget(new QLabel(QStringLiteral("Light count:"), gbSystem), 2, 0);
  system->addWidget(lblLightCount, 2, 1);
  system->addWidget(new QLabel(QStringLiteral("Program version:"), gbSystem), 2, 2);
  system->addWidget(lblProgramVersion, 2, 3);
  system->setColumnStretch(1, 1);
  system->setColumnStretch(3, 1);

  gbUser = new QGroupBox(QStringLiteral("User settings"), this);
  auto* user = new QGridLayout(gbUser);
  cbEthAdapter = new QComboBox(gbUser);
  // The combo reserves room for at least 20 characters, whatever the length of the adapter names
  // it later holds.
  cbEthAdapter->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  cbEthAdapter->setMinimumContentsLength(20);
  // The edits allow 1 to 30 minutes for the two times and 1 to 3 for the fan speed limit.
  hePresenceTime = RangeEdit(30, gbUser);
  heMaxFanTime = RangeEdit(30, gbUser);
  heFanSpeedLimit = RangeEdit(3, gbUser);
  cbBioOffsetEnable = new QCheckBox(QStringLiteral("&Bio offset enable"), gbUser);
  cbAlwaysOnTop = new QCheckBox(QStringLiteral("&Always on top"), gbUser);
  cbLCDColor = new QComboBox(gbUser);
  // The stored color is the position in this list, so FormShow and btnOKClick depend on this
  // order. Index 0 is the first entry.
  cbLCDColor->addItems({QStringLiteral("Blue (default)"), QStringLiteral("Black"), QStringLiteral("Green"),
                        QStringLiteral("Olive"), QStringLiteral("Wood")});

  // setBuddy ties the caption's & mnemonic to its control, so Alt plus that letter moves focus to
  // the control.
  auto buddy = [this](const QString& caption, QWidget* control) {
    auto* label = new QLabel(caption, gbUser);
    label->setBuddy(control);
    return label;
  };
  user->addWidget(buddy(QStringLiteral("&Ethernet adapter:"), cbEthAdapter), 0, 0);
  user->addWidget(cbEthAdapter, 0, 1, 1, 3);
  user->addWidget(buddy(QStringLiteral("&Presence time (min):"), hePresenceTime), 1, 0);
  user->addWidget(WithUpDown(hePresenceTime, UpDown2, gbUser), 1, 1);
  user->addWidget(buddy(QStringLiteral("&Max. fan time (min):"), heMaxFanTime), 2, 0);
  user->addWidget(WithUpDown(heMaxFanTime, UpDown3, gbUser), 2, 1);
  user->addWidget(buddy(QStringLiteral("&Fan speed limit:"), heFanSpeedLimit), 3, 0);
  user->addWidget(WithUpDown(heFanSpeedLimit, UpDown4, gbUser), 3, 1);
  user->addWidget(cbBioOffsetEnable, 1, 2, 1, 2);
  user->addWidget(cbAlwaysOnTop, 2, 2, 1, 2);
  user->addWidget(buddy(QStringLiteral("LCD color:"), cbLCDColor), 3, 2);
  user->addWidget(cbLCDColor, 3, 3);
  user->setColumnStretch(1, 1);
  user->setColumnStretch(3, 1);

  btnOK = new QPushButton(QStringLiteral("&OK"), this);
  // As the default button, OK is pressed by Enter from the edits. The button box places OK and
  // Cancel in the platform's usual order.
  btnOK->setDefault(true);
  btnCancel = new QPushButton(QStringLiteral("&Cancel"), this);
  auto* buttons = new QDialogButtonBox(this);
  buttons->addButton(btnOK, QDialogButtonBox::AcceptRole);
  buttons->addButton(btnCancel, QDialogButtonBox::RejectRole);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(gbSystem);
  layout->addWidget(gbUser);
  layout->addStretch();
  layout->addWidget(buttons);

  // The edits' columns are read top to bottom before the check boxes.
  QWidget::setTabOrder(cbEthAdapter, hePresenceTime);
  QWidget::setTabOrder(hePresenceTime, heMaxFanTime);
  QWidget::setTabOrder(heMaxFanTime, heFanSpeedLimit);
  QWidget::setTabOrder(heFanSpeedLimit, cbBioOffsetEnable);
  QWidget::setTabOrder(cbBioOffsetEnable, cbAlwaysOnTop);
  QWidget::setTabOrder(cbAlwaysOnTop, cbLCDColor);
  QWidget::setTabOrder(cbLCDColor, btnOK);
  QWidget::setTabOrder(btnOK, btnCancel);

  // The fields are filled before accept(), so they are final by the time exec() returns Accepted.
  // Cancel never touches them.
  connect(btnOK, &QPushButton::clicked, this, [this] {
    btnOKClick();
    accept();
  });
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  // Keeps the tooltip in step with every change of selection, so a name cut off in the combo can
  // still be read in full.
  connect(cbEthAdapter, &QComboBox::currentIndexChanged, this, &TfmOptions::cbEthAdapterChange);
}

TfmOptions::~TfmOptions() = default;

// FormShow runs before the base handler, so the controls hold current values each time the dialog
// opens, not only when it is first built.
void TfmOptions::showEvent(QShowEvent* event) {
  FormShow();
  QDialog::showEvent(event);
}

void TfmOptions::FormShow() {
  // Each showing replaces the previous adapter list. Clearing the combo before filling it keeps
  // entries from piling up across showings.
  FAdapters = std::make_unique<TEthernetAdapterInfoList>();
  lblUser->setText(FUserName);
  lblNAD->setText(QString::number(FVexelNad));
  lblRoomIndex->setText(QString::number(FRoomIndex));
  lblLightCount->setText(QString::number(FLightCount));

  cbEthAdapter->clear();
  FAdapters->Refresh();
  FAdapters->FillComboBox(cbEthAdapter);
  cbEthAdapter->setCurrentIndex(FAdapters->IndexOfID(FEthernetAdapterID.toStdString()));
  // This is called directly because currentIndexChanged fires only when the index actually
  // changes. Reopening on the same adapter would otherwise leave the old tooltip.
  cbEthAdapterChange();

  // Whole minutes: 1800 s shows as 30.
  hePresenceTime->SetValue(FPresenceTime / kSecondsPerMinute);
  heMaxFanTime->SetValue(FMaxFanTime / kSecondsPerMinute);
  heFanSpeedLimit->SetValue(FFanSpeedLimit);
  cbBioOffsetEnable->setChecked(FBioOffsetEnable);
  cbAlwaysOnTop->setChecked(FAlwaysOnTop);
  // The stored value is used directly as the list position.
  cbLCDColor->setCurrentIndex(FLCDColor);
  lblProgramVersion->setText(FProgramVersion);
}

// The combo index is looked up in the same FAdapters list that filled the combo. When that yields
// no adapter, the ID becomes an empty string.
void TfmOptions::btnOKClick() {
  const int index = cbEthAdapter->currentIndex();
  const TEthernetAdapterInfo* adapter = FAdapters ? FAdapters->Items(index) : nullptr;
  FEthernetAdapterID = adapter ? QString::fromStdString(adapter->AdapterID) : QString();
  // Minutes back to seconds: 15 becomes 900.
  FPresenceTime = hePresenceTime->Value() * kSecondsPerMinute;
  FMaxFanTime = heMaxFanTime->Value() * kSecondsPerMinute;
  FFanSpeedLimit = heFanSpeedLimit->Value();
  FBioOffsetEnable = cbBioOffsetEnable->isChecked();
  FAlwaysOnTop = cbAlwaysOnTop->isChecked();
  FLCDColor = cbLCDColor->currentIndex();
}

void TfmOptions::cbEthAdapterChange() {
  cbEthAdapter->setToolTip(cbEthAdapter->currentText());
}
