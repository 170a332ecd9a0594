// The connection's state machine: the link to the controller brought up stage by stage
// (the registry settings, the adapter, the controller, its program, the allocation
// table, the running check and the password, as far as they go in one tick), then kept
// by the value cycle and a status check every ten seconds. A failed stage turns red and
// the attempt repeats after the retry wait. It is the one place that sets up the
// communicator, and holds the system values it connects with.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

#include "base/result.h"
#include "core/connectionlog.h"
#include "core/gadgetsettings.h"
#include "core/roomvalues.h"
#include "core/stages.h"
#include "core/staticaddress.h"

class Communicator;
class ValueCycle;

// The values the options dialog edits on the room's side. Times are in seconds.
struct RoomOptions {
  QString ethernetAdapterId;
  QString userName;
  int32_t vexelNad = 0;
  int32_t roomIndex = 0;
  int32_t lightCount = 0;
  int32_t presenceTime = 0;
  int32_t maxFanTime = 0;
  int32_t fanSpeedLimit = 0;
  bool bioOffsetEnable = false;
};

class ConnectionSequence : public QObject {
  Q_OBJECT

 public:
  ConnectionSequence(Communicator& link, GadgetSettings& settings, ValueCycle& values, std::function<uint32_t()> clock,
                     uint32_t stageHoldMs, HostResolver resolver, QObject* parent = nullptr);

  // Reads the system values and applies each one stored.
  void loadSettings();
  const SystemSettings& systemSettings() const { return m_system; }
  const QString& ethernetAdapterId() const { return m_ethernetAdapterId; }
  // A new adapter restarts a sequence that has begun.
  void setEthernetAdapterId(const QString& value);
  // The room's options from the dialog (the preferences are the value cycle's); online,
  // the next tick writes the preferences into the controller.
  void takeOptions(const RoomOptions& options);
  // The adapter to remember: an empty choice becomes, and stays, the adapter the link uses.
  QString adapterToSave();
  // Logs the link's counters and closes it.
  void closeDown();

  ConnectionState state() const { return m_state; }
  // The sequence starts over at the next tick.
  void begin() { m_state = ConnectionState::Begin; }
  // Commands and presence change values only while the link is up.
  bool isLinkUp() const { return m_state == ConnectionState::Online || m_state == ConnectionState::WriteSettings; }
  // The registry stage waits for the controller's name to be looked up.
  bool waitsForLookup() const;
  // Milliseconds the completed stage list is still held; 0 when it is not.
  uint32_t stageHoldLeft() const;
  void endStageHold() { m_holdingStages = false; }
  // One working tick: the stages from the current one on, as far as they pass, then,
  // online, the value cycle and the status check when due.
  void run(uint32_t now);
  // Reason of the last connection failure; empty once online.
  const QString& lastFailure() const { return m_lastFailure; }

 signals:
  // The stage list to draw over the panel; the stage being tried shows while it waits.
  void stagesChanged(const StageList& stages);
  void commandsEnabledChanged(const CommandStates& states);
  // The stage text the panel shows, and the check that failed.
  void connectionFailed(const QString& reason, const QString& cause);
  void connected();
  void userNameChanged(const QString& name);
  void lightCountChanged(int32_t count);

 private:
  void runStages();
  // The stages' work; a failure carries its cause for the log.
  Result<> readRegistry();
  Result<> openNetwork();
  Result<> locateController();
  Result<> checkProgram();
  Result<> loadAllocation();
  Result<> checkRunning();
  Result<> testPassword();
  void checkStatus(uint32_t now);
  // The last stage passed: the completed list shows, held a moment.
  void reachOnline();

  // The names of the system values missing from the store.
  QStringList takeSystemSettings();
  // Started without an adapter, the gadget takes one stored since (by provisioning while a
  // stage was red) for the next attempt, instead of choosing one of its own.
  void followStoredAdapter();
  void setUserName(const QString& value);
  void setPassword(const QString& value);
  void setLightCount(int32_t value);
  void setVexelStaticIp(const QString& value);

  // The stage turns red showing `reason`; the cause goes to the log.
  void fail(const QString& reason, const QString& cause);
  void announceStages(bool failed);

  Communicator& m_link;
  GadgetSettings& m_settings;
  ValueCycle& m_values;
  ConnectionLog m_log;
  std::function<uint32_t()> m_clock;
  uint32_t m_stageHoldMs;
  StaticAddress m_staticAddress;

  SystemSettings m_system;
  QString m_ethernetAdapterId;

  ConnectionState m_state = ConnectionState::Idle;
  QString m_lastFailure;
  // The completed stage list is up: the panel waits until the hold has passed.
  bool m_holdingStages = false;
  uint32_t m_stagesShownAt = 0;
  QString m_settingsLogged;
};
