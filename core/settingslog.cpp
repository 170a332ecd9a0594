/*
 * Turns the gadget's settings into log text: a one-line summary of the system settings read, and a
 * comma-joined list of the option fields the dialog changed, each part written by the addChange
 * overload that fits the field's type. logOptionsConfirmed builds that list and logs it under
 * lcSettings, or logs a fixed line when the list is empty.
 */
#include "core/settingslog.h"

#include "core/gadgetsettings.h"
#include "core/roomconnection.h"
#include "log/logcategories.h"

namespace {

QString quoted(const QString& text) { return QLatin1Char('"') + text + QLatin1Char('"'); }

// Numbers and other types QString::arg takes go in as they are, for example "presence time (s) 60
// -> 120". Equal values add nothing.
template <typename Value>
void addChange(QStringList& changes, const char* name, const Value& before, const Value& after) {
  if (before != after) changes << QStringLiteral("%1 %2 -> %3").arg(QLatin1String(name)).arg(before).arg(after);
}

// Texts are quoted so that an empty or space-padded value stays visible, as in adapter "" ->
// "eth1".
void addChange(QStringList& changes, const char* name, const QString& before, const QString& after) {
  if (before != after) changes << QStringLiteral("%1 %2 -> %3").arg(QLatin1String(name), quoted(before), quoted(after));
}

// A flag reports only its new state, as "always on top on".
void addChange(QStringList& changes, const char* name, bool before, bool after) {
  if (before != after)
    changes << QStringLiteral("%1 %2").arg(QLatin1String(name), after ? QStringLiteral("on") : QStringLiteral("off"));
}

}  // namespace

QString systemSettingsText(const SystemSettings& values, const QStringList& missing) {
  QString text =
      QStringLiteral("System settings: user %1, room index %2, controller NAD %3, %4 lights, %5, %6")
          .arg(quoted(values.userName))
          .arg(values.roomIndex)
          .arg(values.vexelNad)
          .arg(values.lightCount)
          .arg(values.password.isEmpty() ? QStringLiteral("no link password") : QStringLiteral("a link password"))
          .arg(values.vexelStaticIp.isEmpty() ? QStringLiteral("controller located by broadcast")
                                              : QStringLiteral("static address ") + quoted(values.vexelStaticIp));
  // The missing names follow a semicolon, separated by commas. Nothing is added when none is
  // missing.
  if (!missing.isEmpty()) text += QStringLiteral("; missing: ") + missing.join(QStringLiteral(", "));
  return text;
}

QString optionChangesText(const GadgetOptions& before, const GadgetOptions& after) {
  QStringList changes;
  addChange(changes, "adapter", before.ethernetAdapterId, after.ethernetAdapterId);
  addChange(changes, "presence time (s)", before.presenceTime, after.presenceTime);
  addChange(changes, "fan maximum time (s)", before.maxFanTime, after.maxFanTime);
  addChange(changes, "fan speed limit", before.fanSpeedLimit, after.fanSpeedLimit);
  addChange(changes, "bio offset", before.bioOffsetEnable, after.bioOffsetEnable);
  addChange(changes, "always on top", before.alwaysOnTop, after.alwaysOnTop);
  addChange(changes, "LCD colour", before.lcdColor, after.lcdColor);
  // The parts keep the fixed field order above, whichever field the user changed first.
  return changes.join(QStringLiteral(", "));
}

void logOptionsConfirmed(const GadgetOptions& before, const GadgetOptions& after) {
  const QString changes = optionChangesText(before, after);
  // noquote keeps the text free of the quotes qDebug would otherwise put around a QString.
  if (changes.isEmpty())
    qCInfo(lcSettings) << "Options confirmed without changes";
  else
    qCInfo(lcSettings).noquote() << QStringLiteral("Options changed: ") + changes;
}
