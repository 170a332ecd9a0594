// The id of the adapter that carries 127.0.0.1, as the link names it: "lo" on Linux, the
// loopback's own id on Windows. Tests bind and provision only this adapter.
#pragma once

#include <QString>

#include <optional>
#include <string>

#include "link/ethernet.h"

inline std::string loopbackAdapterId() {
  const std::optional<AdapterRecord> adapter = findAdapterByIp("127.0.0.1");
  return adapter ? adapter->name : std::string();
}

inline QString loopbackAdapterQid() { return QString::fromStdString(loopbackAdapterId()); }
