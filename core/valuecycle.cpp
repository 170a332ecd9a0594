#include "core/valuecycle.h"

#include "link/tickcount.h"

ValueCycle::ValueCycle(Communicator& link, std::unique_ptr<InputIdleTime> idleTime,
                       std::unique_ptr<SessionLock> sessionLock, std::function<QPoint()> cursor,
                       std::function<uint32_t()> clock, QObject* parent)
    : QObject(parent),
      m_link(link),
      m_presence(std::move(idleTime), std::move(sessionLock), std::move(cursor), std::move(clock)) {}

void ValueCycle::createVariables(int32_t roomIndex) { createGadgetVariables(m_gadgets, roomIndex); }

Result<> ValueCycle::cycle() {
  if (m_writePending) {
    // Cleared before the write: a press while the write waits for its reply
    // marks its variable anew and must make the next tick write again. A failed
    // write shows as the controller's value at the next read.
    m_writePending = false;
    writePendingValues(m_link, m_gadgets);
  }
  Result<> read = readBoundValues(m_link, m_gadgets);
  if (!read) {
    ++m_readFailures;
    return read;
  }
  m_valuesRead = true;
  m_readFailures = 0;
  takeReadValues();
  return read;
}

bool ValueCycle::statusCheckDue(uint32_t now) const {
  return tickDiff(now, m_lastStatusCheck) > kStatusCheckMs && m_readFailures == 0;
}

void ValueCycle::linkLost() {
  m_lastStatusCheck = 0;
  m_readFailures = 0;
}

void ValueCycle::takeReadValues() {
  readControllerSettings(m_gadgets, m_preferences);
  const bool off = roomIsOff(m_gadgets);
  if (trayTemperatureStep(m_gadgets, m_trayTemperature)) emit trayTemperatureChanged(m_trayTemperature);
  emit commandsEnabledChanged(off ? kPowerOnly : kAllCommands);
  emit valuesRefreshed();
}

void ValueCycle::resetTrayTemperature() {
  m_trayTemperature = 0;
  emit trayTemperatureReset();
}

bool ValueCycle::markValue(int position, const VariantValue& value) {
  VexelVariable* variable = boundVariable(m_gadgets, position);
  if (!variable) return false;
  variable->changeValue(value);
  m_writePending = true;
  return true;
}

void ValueCycle::writePreferences() {
  for (const auto& [position, value] : preferencesToWrite(m_gadgets, m_preferences)) markValue(position, value);
}

bool ValueCycle::checkPresence(bool linkUp) {
  return m_presence.check() && linkUp && markValue(VarRoomPresencePreset, int32_t{1});
}

// Commands start from the value last read; a press that arrives before the
// first read after connecting (it queues up while the stage list is held)
// would otherwise start from an empty value and write, say, 0.5 degrees.
bool ValueCycle::perform(Command command) {
  const bool step = command == Command::RaiseSetpoint || command == Command::LowerSetpoint;
  const int position = step ? VarRoomSetpoint : toggledPosition(command);
  const VexelVariable* variable = boundVariable(m_gadgets, position);
  if (!variable || !m_valuesRead) return false;
  if (step) return markValue(position, steppedSetpoint(variable->value, command == Command::RaiseSetpoint ? 5 : -5));
  return markValue(position, toggledValue(variable->value));
}
