// The settings as the log tells them (quillbox.settings). The password appears only as
// set or not, never as text or hash.
#pragma once

#include <QString>
#include <QStringList>

struct GadgetOptions;
struct SystemSettings;

// The system values read, and the required ones missing.
QString systemSettingsText(const SystemSettings& values, const QStringList& missing);
// What the options dialog changed, as "name before -> after" parts; empty when nothing.
QString optionChangesText(const GadgetOptions& before, const GadgetOptions& after);
// The options confirmed in the dialog, with what they changed.
void logOptionsConfirmed(const GadgetOptions& before, const GadgetOptions& after);
