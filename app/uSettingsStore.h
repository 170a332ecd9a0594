// The gadget's one settings store, shared by the gadget and quillbox-config: on Windows
// exactly HKEY_CURRENT_USER\Software\Molvarine\Meridyn Gadgets\Quillbox, elsewhere the file
// Molvarine/Meridyn Gadgets/Quillbox.conf in the user's configuration folder. No fallbacks:
// values an organisation-wide or machine-wide store holds are never read.
#pragma once

#include <QSettings>
#include <QString>

#include <cstdint>

QSettings settingsStore();

// A value that is absent or not of its type counts as missing. A string is no number in the
// registry (REG_SZ where a DWORD belongs); in the INI file every value is text.
bool readString(const QSettings& store, const QString& name, QString& value);
bool readInteger(const QSettings& store, const QString& name, int32_t& value);
