/*
 * Turns the panel's state into one spoken sentence and hands it to assistive technology as the
 * label's accessible name, at most once per quiet interval. readings reads each bound variable
 * through valueOf and skips unbound ones, so the sentence lists only what is known; stageReading
 * speaks the connection stages instead. setReading stores the newest text, and announce publishes
 * it and starts the single-shot quiet timer. That timer's timeout calls announce again, so the
 * last reading set during a quiet interval is still published.
 */
#include "app/panelreadout.h"

#include <QStringList>

#include <optional>

#include "app/panel.h"
#include "data/gadgetvariables.h"

namespace {

std::optional<int32_t> valueOf(const GadgetVariables& vars, int position) {
  const VexelVariable* var = boundVariable(vars, position);
  if (!var) return std::nullopt;
  return variantToInt(var->value);
}

QString tenths(int32_t value) {
  const TenthsText text = formatTenths(value);
  return text.big + text.small;
}

QString timeOfDay(int32_t minutes) {
  // For example 75 minutes reads 1:15 and 5 minutes reads 0:05.
  return QStringLiteral("%1:%2").arg(minutes / 60).arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

// Accepts 0 to 1440 inclusive, so the end of a day reads as 24:00; a missing or out-of-range value
// is left out of the sentence.
bool onDay(const std::optional<int32_t>& minutes) { return minutes && *minutes >= 0 && *minutes <= 1440; }

}  // namespace

PanelReadout::PanelReadout(QWidget* parent) : QLabel(parent) {
  setObjectName(QStringLiteral("panelReadout"));
  // It only speaks: the panel beneath takes the pointer and is what is seen.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFocusPolicy(Qt::NoFocus);
  m_quiet.setSingleShot(true);
  m_quiet.setInterval(kQuietMs);
  connect(&m_quiet, &QTimer::timeout, this, &PanelReadout::announce);
}

void PanelReadout::setReading(const QString& reading) {
  m_reading = reading;
  // While the quiet timer runs, the text only waits; the timer's timeout announces whatever was
  // set last.
  if (!m_quiet.isActive()) announce();
}

void PanelReadout::announce() {
  // An unchanged text neither re-announces nor restarts the timer, so the next real change is
  // heard at once.
  if (m_reading == accessibleName()) return;
  // Setting the name tells assistive technology that it changed.
  setAccessibleName(m_reading);
  m_quiet.start();
}

QString PanelReadout::readings(const GadgetVariables& vars) {
  QStringList parts;
  const auto degrees = [&](int position, const QString& what) {
    if (const auto v = valueOf(vars, position)) parts << what.arg(tenths(*v));
  };
  const auto percent = [&](int position, const QString& what) {
    if (const auto v = valueOf(vars, position)) parts << what.arg(*v);
  };
  const auto flag = [&](int position, const QString& on, const QString& off) {
    if (const auto v = valueOf(vars, position)) parts << (*v > 0 ? on : off);
  };
  const auto remaining = [&](int presetPosition, int elapsedPosition, const QString& what) {
    const auto preset = valueOf(vars, presetPosition);
    const auto elapsed = valueOf(vars, elapsedPosition);
    // A timer without a positive preset is not spoken at all.
    if (preset && elapsed && *preset > 0) parts << what.arg(formatRemaining(*preset, *elapsed).text);
  };

  if (const auto enable = valueOf(vars, VarRoomEnable); enable && *enable <= 0) parts << tr("room switched off");
  degrees(VarRoomTemperature, tr("Room %1 °C"));
  degrees(VarRoomSetpoint, tr("set-point %1 °C"));
  degrees(VarOutdoorTemperature, tr("outside %1 °C"));
  percent(VarOutdoorHumidity, tr("humidity %1 %"));
  percent(VarOutdoorLightness, tr("lightness %1 %"));
  degrees(VarHvacWaterTemperature, tr("water %1 °C"));
  // The offset is spoken only while the bio function is on, with a plus sign for zero and above.
  if (const auto bio = valueOf(vars, VarBioEnable); bio && *bio > 0) {
    if (const auto offset = valueOf(vars, VarBioOffset))
      parts << tr("offset %1 °C").arg((*offset >= 0 ? QStringLiteral("+") : QString()) + tenths(*offset));
  }
  // Modes other than 0, 1 and 2 add nothing to the sentence.
  if (const auto mode = valueOf(vars, VarHvacMode)) {
    if (*mode == 0) parts << tr("convector off");
    if (*mode == 1) parts << tr("heating");
    if (*mode == 2) parts << tr("cooling");
  }
  percent(VarFcSpeed, tr("fan speed %1"));
  percent(VarFcLimit, tr("fan limit %1"));
  flag(VarFcMax, tr("fan maximum on"), tr("fan maximum off"));
  remaining(VarFcMaxTimerPt, VarFcMaxTimerEt, tr("fan maximum %1 left"));
  flag(VarFcValve, tr("valve open"), tr("valve closed"));
  flag(VarRoomPresence, tr("present"), tr("absent"));
  remaining(VarRoomPresenceTimerPt, VarRoomPresenceTimerEt, tr("presence %1 left"));
  for (int light = 0; light < 4; ++light)
    flag(VarRoomLight0 + light, tr("light %1 on").arg(light + 1), tr("light %1 off").arg(light + 1));
  if (const auto day = valueOf(vars, VarDaymin); onDay(day)) parts << tr("time %1").arg(timeOfDay(*day));
  const auto begin = valueOf(vars, VarWorkBeg);
  const auto end = valueOf(vars, VarWorkEnd);
  // Working hours are spoken only when both ends are valid times of day.
  if (onDay(begin) && onDay(end)) parts << tr("working hours %1 to %2").arg(timeOfDay(*begin), timeOfDay(*end));
  if (parts.isEmpty()) return tr("No readings");
  // Only the sentence's first letter is raised, so "room switched off, ..." becomes "Room switched
  // off, ...".
  parts.first()[0] = parts.first()[0].toUpper();
  return parts.join(QStringLiteral(", "));
}

QString PanelReadout::stageReading(const StageList& stages, const QString& failure) {
  QStringList parts;
  for (int stage = 0; stage < kStageCount; ++stage) {
    const QString name = stageText(stage + 1);
    switch (stages.colours[static_cast<size_t>(stage)]) {
      case StageColour::Grey: parts << tr("%1: waiting").arg(name); break;
      case StageColour::Yellow: parts << tr("%1: in progress").arg(name); break;
      case StageColour::Green: parts << tr("%1: done").arg(name); break;
      case StageColour::Red:
        parts << (failure.isEmpty() ? tr("%1: failed").arg(name) : tr("%1: failed, %2").arg(name, failure));
        break;
    }
  }
  // Stages are joined as sentences, and the list ends with a full stop; the starting note follows
  // it.
  QString text = tr("Connecting to the room controller. ") + parts.join(QStringLiteral(". ")) + QLatin1Char('.');
  if (stages.starting) text += QLatin1Char(' ') + tr("Ok, starting...");
  return text;
}
