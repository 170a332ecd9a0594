// The value cycle once the link is up: the changes marked by commands, presence and
// the options written, the bound values read, the run of failed reads counted, the
// status check timed, the controller's preferences taken and the tray's whole
// degrees. It owns the allocation table and the gadget variables bound to it.
#pragma once

#include <QObject>
#include <QPoint>

#include <cstdint>
#include <functional>
#include <memory>

#include "core/presence.h"
#include "core/roomvalues.h"
#include "data/allocationtable.h"
#include "data/gadgetvariables.h"

class Communicator;

class ValueCycle : public QObject {
  Q_OBJECT

 public:
  static constexpr uint32_t kStatusCheckMs = 10000;

  ValueCycle(Communicator& link, std::unique_ptr<InputIdleTime> idleTime, std::unique_ptr<SessionLock> sessionLock,
             std::function<QPoint()> cursor, std::function<uint32_t()> clock, QObject* parent = nullptr);

  // The gadget variables of the room, unbound.
  void createVariables(int32_t roomIndex);
  AllocationTable& allocationTable() { return m_allocation; }
  const AllocationTable& allocationTable() const { return m_allocation; }
  GadgetVariables& variables() { return m_gadgets; }
  const GadgetVariables& variables() const { return m_gadgets; }
  // A new allocation is being bound: until the next read no value is the controller's.
  void unbind() { m_valuesRead = false; }

  // One cycle: the marked changes written, then every bound value read. Returns how the
  // read went; readFailures() counts the failed reads in a row.
  Result<> cycle();
  int32_t readFailures() const { return m_readFailures; }
  bool statusCheckDue(uint32_t now) const;
  void statusChecked(uint32_t now) { m_lastStatusCheck = now; }
  uint32_t lastStatusCheck() const { return m_lastStatusCheck; }
  // The link went down: the failures and the status check count afresh.
  void linkLost();

  // Each changes a local value that the next cycle writes; false when nothing was marked
  // (the variable unbound, or no value read yet to start from).
  bool perform(Command command);
  // Marks the preferences that differ from the controller's.
  void writePreferences();
  // Looks for input since the last check; with the link up, marks it as presence.
  bool checkPresence(bool linkUp);
  bool isWritePending() const { return m_writePending; }

  const Preferences& preferences() const { return m_preferences; }
  void setPreferences(const Preferences& preferences) { m_preferences = preferences; }

  int32_t trayTemperature() const { return m_trayTemperature; }
  // The sequence began again: the tray shows the application icon until the next read.
  void resetTrayTemperature();

 signals:
  // New values were read: the panel is to be composed from variables().
  void valuesRefreshed();
  void commandsEnabledChanged(const CommandStates& states);
  void trayTemperatureChanged(int32_t degrees);
  void trayTemperatureReset();

 private:
  bool markValue(int position, const VariantValue& value);
  void takeReadValues();

  Communicator& m_link;
  AllocationTable m_allocation;
  GadgetVariables m_gadgets;
  Preferences m_preferences;
  PresenceDetector m_presence;
  bool m_writePending = false;
  int32_t m_readFailures = 0;
  uint32_t m_lastStatusCheck = 0;
  int32_t m_trayTemperature = 0;
  // The bound values have been read since the allocation was loaded; before that they
  // hold no controller value for a command to start from.
  bool m_valuesRead = false;
};
