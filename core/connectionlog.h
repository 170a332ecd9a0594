// What the connection leaves in the log. A failure is logged with the text the gadget
// shows and its cause; the same failure again, attempt after attempt, only at debug
// level. The adapter and the controller are logged when they change, every return
// online with how long the link was down, and the link's counters once an hour and at
// the end. Nothing here runs per read, and nothing logs the password or its hash.
#pragma once

#include <QString>

#include <cstdint>
#include <optional>

#include "core/stages.h"

class AllocationTable;
class Communicator;
class GadgetVariables;

// "850 ms", "12.3 s", "4 min 5 s", "2 h 10 min".
QString durationText(uint32_t ms);

class ConnectionLog {
 public:
  static constexpr uint32_t kCountersIntervalMs = 60 * 60 * 1000;

  explicit ConnectionLog(const Communicator& communicator);

  // A stage is being tried (debug).
  void stageStarted(ConnectionState state);
  void stageFailed(ConnectionState state, const QString& shownText, const QString& cause, uint32_t now);
  // The sequence begins again without a failed stage (status check, a new adapter).
  void restarting(const QString& why, uint32_t now);
  void adapterOpened(const QString& adapterSetting);
  void controllerFound(const QString& staticSetting);
  void allocationLoaded(const AllocationTable& table, const GadgetVariables& gadgets);
  void online(uint32_t now);
  // A read of the values failed while online; the connection holds until the fifth in a row.
  void readFailed(int32_t failuresInRow, const QString& cause);
  // Called at every working tick: the counters once an hour.
  void tick(uint32_t now);
  // The counters, now (at the end).
  void countersAtEnd();

 private:
  void logCounters(const char* when);

  const Communicator& m_communicator;
  std::optional<uint32_t> m_downSince;  // set while the link is down after having been up or tried
  int m_failedAttempts = 0;
  QString m_lastFailure;  // the failure logged last, to log a run of it once
  QString m_adapter;
  QString m_controller;
  std::optional<uint32_t> m_countersLogged;
  bool m_wasOnline = false;
};
