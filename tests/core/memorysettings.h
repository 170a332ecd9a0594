// A settings store held in memory for the core's tests: every write is kept in order, and
// every read too when the test gives a list for them.
#pragma once

#include <QList>
#include <QPair>
#include <QStringList>
#include <QVariantMap>

#include "core/settingsstore.h"

class MemorySettings final : public SettingsStore {
 public:
  MemorySettings(QVariantMap& values, QList<QPair<QString, QVariant>>& writes, QList<QStringList>* reads = nullptr)
      : m_values(values), m_writes(writes), m_reads(reads) {}
  QVariantMap read(const QStringList& names) const override {
    if (m_reads) m_reads->append(names);
    QVariantMap found;
    for (const QString& name : names)
      if (m_values.contains(name)) found.insert(name, m_values.value(name));
    return found;
  }
  void write(const QList<QPair<QString, QVariant>>& values) override {
    for (const auto& [name, value] : values) {
      m_values.insert(name, value);
      m_writes.append({name, value});
    }
  }

 private:
  QVariantMap& m_values;
  QList<QPair<QString, QVariant>>& m_writes;
  QList<QStringList>* m_reads;
};
