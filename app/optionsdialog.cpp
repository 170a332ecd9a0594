/*
 * Builds a fixed-size dialog with read-only labels for the system values, controls for editing
 * copies of the user's preferences, and OK and Cancel buttons. Each time the program opens the
 * dialog, setVisible sizes it and showEvent calls loadFields, which refills the controls from the
 * stored options and a freshly enumerated adapter list. OK copies the controls back into the
 * options before accepting, so options() returns edited values only after OK; Cancel leaves them
 * as setOptions gave them. Times are stored in seconds and edited in whole minutes.
 */
#include "app/optionsdialog.h"

#include "controls/hexedit.h"
#include "controls/updown.h"
#include "link/ethernet.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include <utility>

namespace {

// Loading divides by this and applying multiplies by it, so 1250 stored seconds show as 20 and
// come back as 1200.
constexpr int kSecondsPerMinute = 60;
// The client area the dialog was designed for; larger text makes it grow.
constexpr QSize kClientArea(434, 364);

QLabel* valueLabel(QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  // The dialog is sized by its captions and controls, never by the values of a showing.
  label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  return label;
}

// A decimal edit bounded to 1 through max with validation switched on, starting at 1. It is made
// wide enough for four digits plus 12 pixels.
HexEdit* rangeEdit(int32_t max, QWidget* parent) {
  auto* edit = new HexEdit(parent);
  edit->setNumBase(BaseDec);
  edit->setMaxValue(max);
  edit->setMinValue(1);
  edit->setValidate(true);
  edit->setValue(1);
  edit->setAlignment(Qt::AlignRight);
  edit->setFixedWidth(edit->fontMetrics().horizontalAdvance(QStringLiteral("0000")) + 12);
  return edit;
}

// The numeric edit with its arrows directly beside it, as one cell.
QWidget* withUpDown(HexEdit* edit, UpDown*& upDown, QWidget* parent) {
  auto* cell = new QWidget(parent);
  auto* row = new QHBoxLayout(cell);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  // The edit is moved into the cell so the row can hold it next to its arrows; the caller puts
  // only the cell into the grid.
  edit->setParent(cell);
  upDown = new UpDown(edit, cell);
  // The arrows are sized to the edit's height so the pair lines up as one control.
  upDown->setFixedHeight(edit->sizeHint().height());
  row->addWidget(edit);
  row->addWidget(upDown);
  row->addStretch();
  return cell;
}

}  // namespace

OptionsDialog::OptionsDialog(QWidget* parent) : QDialog(parent) {
  setWindowTitle(tr("Options"));
  // None of these flags is a minimise or maximise hint, so the title bar has only the system menu
  // and the close button.
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);

  m_systemGroup = new QGroupBox(tr("System settings"), this);
  auto* system = new QGridLayout(m_systemGroup);
  m_userLabel = valueLabel(m_systemGroup);
  m_nadLabel = valueLabel(m_systemGroup);
  m_roomIndexLabel = valueLabel(m_systemGroup);
  m_lightCountLabel = valueLabel(m_systemGroup);
  m_programVersionLabel = valueLabel(m_systemGroup);
  system->addWidget(new QLabel(tr("User name:"), m_systemGroup), 0, 0);
  system->addWidget(m_userLabel, 0, 1, 1, 3);
  system->addWidget(new QLabel(tr("Vexel NAD:"), m_systemGroup), 1, 0);
  system->addWidget(m_nadLabel, 1, 1);
  system->addWidget(new QLabel(tr("Room index:"), m_systemGroup), 1, 2);
  system->addWidget(m_roomIndexLabel, 1, 3);
  system->addWidget(new QLabel(tr("Light count:"), m_systemGroup), 2, 0);
  system->addWidget(m_lightCountLabel, 2, 1);
  system->addWidget(new QLabel(tr("Program version:"), m_systemGroup), 2, 2);
  system->addWidget(m_programVersionLabel, 2, 3);
  system->setColumnStretch(1, 1);
  system->setColumnStretch(3, 1);

  m_userGroup = new QGroupBox(tr("User settings"), this);
  auto* user = new QGridLayout(m_userGroup);
  m_adapterCombo = new QComboBox(m_userGroup);
  m_adapterCombo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  m_adapterCombo->setMinimumContentsLength(20);
  // The two times run from 1 to 30 minutes, and the fan speed limit runs from 1 to 3.
  m_presenceTimeEdit = rangeEdit(30, m_userGroup);
  m_maxFanTimeEdit = rangeEdit(30, m_userGroup);
  m_fanSpeedLimitEdit = rangeEdit(3, m_userGroup);
  m_bioOffsetCheck = new QCheckBox(tr("&Bio offset enable"), m_userGroup);
  m_alwaysOnTopCheck = new QCheckBox(tr("&Always on top"), m_userGroup);
  m_lcdColorCombo = new QComboBox(m_userGroup);
  // The item order is the stored lcdColor number, from 0 for blue to 4 for wood. It matches the
  // cases of loadPanelBackground, whose default also gives the blue background.
  m_lcdColorCombo->addItems({tr("Blue (default)"), tr("Black"), tr("Green"), tr("Olive"), tr("Wood")});

  auto buddy = [this](const QString& caption, QWidget* control) {
    auto* label = new QLabel(caption, m_userGroup);
    label->setBuddy(control);
    // The edits sit in a cell of their own, where assistive technology does not find the label.
    control->setAccessibleName(QString(caption).remove(QLatin1Char('&')).chopped(1));
    return label;
  };
  user->addWidget(buddy(tr("&Ethernet adapter:"), m_adapterCombo), 0, 0);
  user->addWidget(m_adapterCombo, 0, 1, 1, 3);
  user->addWidget(buddy(tr("&Presence time (min):"), m_presenceTimeEdit), 1, 0);
  user->addWidget(withUpDown(m_presenceTimeEdit, m_presenceTimeUpDown, m_userGroup), 1, 1);
  user->addWidget(buddy(tr("&Max. fan time (min):"), m_maxFanTimeEdit), 2, 0);
  user->addWidget(withUpDown(m_maxFanTimeEdit, m_maxFanTimeUpDown, m_userGroup), 2, 1);
  user->addWidget(buddy(tr("&Fan speed limit:"), m_fanSpeedLimitEdit), 3, 0);
  user->addWidget(withUpDown(m_fanSpeedLimitEdit, m_fanSpeedLimitUpDown, m_userGroup), 3, 1);
  user->addWidget(m_bioOffsetCheck, 1, 2, 1, 2);
  user->addWidget(m_alwaysOnTopCheck, 2, 2, 1, 2);
  user->addWidget(buddy(tr("LCD color:"), m_lcdColorCombo), 3, 2);
  user->addWidget(m_lcdColorCombo, 3, 3);
  user->setColumnStretch(1, 1);
  user->setColumnStretch(3, 1);

  m_okButton = new QPushButton(tr("&OK"), this);
  m_okButton->setDefault(true);
  m_cancelButton = new QPushButton(tr("&Cancel"), this);
  auto* buttons = new QDialogButtonBox(this);
  buttons->addButton(m_okButton, QDialogButtonBox::AcceptRole);
  buttons->addButton(m_cancelButton, QDialogButtonBox::RejectRole);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_systemGroup);
  layout->addWidget(m_userGroup);
  layout->addStretch();
  layout->addWidget(buttons);

  // The edits' columns are read top to bottom before the check boxes.
  QWidget::setTabOrder(m_adapterCombo, m_presenceTimeEdit);
  QWidget::setTabOrder(m_presenceTimeEdit, m_maxFanTimeEdit);
  QWidget::setTabOrder(m_maxFanTimeEdit, m_fanSpeedLimitEdit);
  QWidget::setTabOrder(m_fanSpeedLimitEdit, m_bioOffsetCheck);
  QWidget::setTabOrder(m_bioOffsetCheck, m_alwaysOnTopCheck);
  QWidget::setTabOrder(m_alwaysOnTopCheck, m_lcdColorCombo);
  QWidget::setTabOrder(m_lcdColorCombo, m_okButton);
  QWidget::setTabOrder(m_okButton, m_cancelButton);

  // The tests find the controls by these names.
  const std::pair<QObject*, const char*> names[] = {
      {m_systemGroup, "systemGroup"},
      {m_userLabel, "userLabel"},
      {m_nadLabel, "nadLabel"},
      {m_roomIndexLabel, "roomIndexLabel"},
      {m_lightCountLabel, "lightCountLabel"},
      {m_programVersionLabel, "programVersionLabel"},
      {m_userGroup, "userGroup"},
      {m_adapterCombo, "adapterCombo"},
      {m_presenceTimeEdit, "presenceTimeEdit"},
      {m_presenceTimeUpDown, "presenceTimeUpDown"},
      {m_maxFanTimeEdit, "maxFanTimeEdit"},
      {m_maxFanTimeUpDown, "maxFanTimeUpDown"},
      {m_fanSpeedLimitEdit, "fanSpeedLimitEdit"},
      {m_fanSpeedLimitUpDown, "fanSpeedLimitUpDown"},
      {m_bioOffsetCheck, "bioOffsetCheck"},
      {m_alwaysOnTopCheck, "alwaysOnTopCheck"},
      {m_lcdColorCombo, "lcdColorCombo"},
      {m_okButton, "okButton"},
      {m_cancelButton, "cancelButton"},
  };
  for (const auto& [object, name] : names) object->setObjectName(QLatin1String(name));

  // The options are filled before accept(), so they already hold the controls' values when exec()
  // returns Accepted.
  connect(m_okButton, &QPushButton::clicked, this, [this] {
    applyAndAccept();
    accept();
  });
  // Rejecting leaves m_options unchanged, so edits made in the controls are simply discarded.
  connect(m_cancelButton, &QPushButton::clicked, this, &QDialog::reject);
  connect(m_adapterCombo, &QComboBox::currentIndexChanged, this, &OptionsDialog::adapterChanged);
  // The dialog is sized once here, and setVisible sizes it again for every showing.
  fitToContents();
}

OptionsDialog::~OptionsDialog() = default;

// Only stores the values; the controls change at the next non-spontaneous show, not while the
// dialog is open.
void OptionsDialog::setOptions(const GadgetOptions& options, const QString& programVersion) {
  m_options = options;
  m_programVersion = programVersion;
}

void OptionsDialog::setVisible(bool visible) {
  // Sized before it is centred and shown, with the fonts the system has now.
  if (visible) fitToContents();
  QDialog::setVisible(visible);
}

// For example, a size hint of 400×380 expanded to 434×364 gives 434×380, which then becomes the
// fixed size.
void OptionsDialog::fitToContents() { setFixedSize(sizeHint().expandedTo(kClientArea)); }

void OptionsDialog::showEvent(QShowEvent* event) {
  // The window system's own show events (coming back from minimised) keep the
  // user's unsaved edits; only opening the dialog fills it.
  if (!event->spontaneous()) loadFields();
  QDialog::showEvent(event);
}

void OptionsDialog::loadFields() {
  // The previous adapter list is replaced. applyAndAccept looks up the adapter by the combo index,
  // so the combo entries must be added in the order this list holds them.
  m_adapters = std::make_unique<EthernetAdapterList>();
  m_userLabel->setText(m_options.userName);
  m_nadLabel->setText(QString::number(m_options.vexelNad));
  m_roomIndexLabel->setText(QString::number(m_options.roomIndex));
  m_lightCountLabel->setText(QString::number(m_options.lightCount));

  // Clearing first keeps entries from an earlier showing from staying ahead of the new ones.
  m_adapterCombo->clear();
  m_adapters->refresh();
  for (const std::string& text : m_adapters->entryTexts()) m_adapterCombo->addItem(QString::fromStdString(text));
  // The index that indexOfId returns is used just as it is.
  m_adapterCombo->setCurrentIndex(m_adapters->indexOfId(m_options.ethernetAdapterId.toStdString()));
  // setCurrentIndex emits no signal when the index stays the same, so the tooltip is set here
  // directly; this matters when the first entry added is also the one selected.
  adapterChanged();

  // Integer division by 60 drops any leftover seconds.
  m_presenceTimeEdit->setValue(m_options.presenceTime / kSecondsPerMinute);
  m_maxFanTimeEdit->setValue(m_options.maxFanTime / kSecondsPerMinute);
  m_fanSpeedLimitEdit->setValue(m_options.fanSpeedLimit);
  m_bioOffsetCheck->setChecked(m_options.bioOffsetEnable);
  m_alwaysOnTopCheck->setChecked(m_options.alwaysOnTop);
  m_lcdColorCombo->setCurrentIndex(m_options.lcdColor);
  m_programVersionLabel->setText(m_programVersion);
}

void OptionsDialog::applyAndAccept() {
  const int index = m_adapterCombo->currentIndex();
  // Before the first showing there is no list. When there is no list or no entry at the index, the
  // adapter id becomes an empty string.
  const EthernetAdapterInfo* adapter = m_adapters ? m_adapters->items(index) : nullptr;
  m_options.ethernetAdapterId = adapter ? QString::fromStdString(adapter->adapterId) : QString();
  // Minutes go back to seconds, so an edit showing 5 stores 300.
  m_options.presenceTime = m_presenceTimeEdit->value() * kSecondsPerMinute;
  m_options.maxFanTime = m_maxFanTimeEdit->value() * kSecondsPerMinute;
  m_options.fanSpeedLimit = m_fanSpeedLimitEdit->value();
  m_options.bioOffsetEnable = m_bioOffsetCheck->isChecked();
  m_options.alwaysOnTop = m_alwaysOnTopCheck->isChecked();
  m_options.lcdColor = m_lcdColorCombo->currentIndex();
}

void OptionsDialog::adapterChanged() { m_adapterCombo->setToolTip(m_adapterCombo->currentText()); }
