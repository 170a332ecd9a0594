// Where the gadget keeps its settings. The program uses the user's native store
// (on Windows the registry key HKCU\Software\Molvarine\Meridyn Gadgets\Quillbox);
// tests put in one of their own.
#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <cstdint>
#include <optional>

class SettingsStore {
 public:
  virtual ~SettingsStore() = default;
  // The stored values of the names asked for, in one look at the store; a name the
  // store does not hold is absent from the result.
  virtual QVariantMap read(const QStringList& names) const = 0;
  // Writes the values in their order and flushes them.
  virtual void write(const QList<QPair<QString, QVariant>>& values) = 0;
};

// The user's native store, opened afresh for every read and write so that it
// always follows where the platform puts it.
class NativeSettingsStore final : public SettingsStore {
 public:
  QVariantMap read(const QStringList& names) const override;
  void write(const QList<QPair<QString, QVariant>>& values) override;
};

// A value that is absent or does not convert to its type counts as missing.
// (An INI text with an unquoted comma reads as a list, which is no string.)
std::optional<QString> settingString(const QVariantMap& values, const QString& name);
std::optional<int32_t> settingInteger(const QVariantMap& values, const QString& name);
