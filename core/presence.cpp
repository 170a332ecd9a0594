#include "core/presence.h"

#include <utility>

#include "link/tickcount.h"

PresenceDetector::PresenceDetector(std::unique_ptr<InputIdleTime> idleTime, std::unique_ptr<SessionLock> sessionLock,
                                   std::function<QPoint()> cursor, std::function<uint32_t()> clock)
    : m_idleTime(std::move(idleTime)),
      m_sessionLock(std::move(sessionLock)),
      m_cursor(std::move(cursor)),
      m_clock(std::move(clock)) {}

PresenceDetector::~PresenceDetector() = default;

bool PresenceDetector::check() {
  const bool input = inputSinceLastCheck();
  return input && !(m_sessionLock && m_sessionLock->isLocked());
}

bool PresenceDetector::inputSinceLastCheck() {
  // The cursor is followed on every tick, so that a tick without the system's
  // idle time compares with the position of the tick before, not an older one.
  const QPoint cursorPos = m_cursor();
  const bool cursorMoved = cursorPos != m_lastCursorPos;
  m_lastCursorPos = cursorPos;

  const uint32_t now = m_clock();
  const uint32_t sinceLastCheck = m_lastCheck ? tickDiff(now, *m_lastCheck) : kIntervalMs;
  m_lastCheck = now;

  const std::optional<uint32_t> idle = m_idleTime ? m_idleTime->idleMilliseconds() : std::nullopt;
  if (!idle) return cursorMoved;
  return *idle < sinceLastCheck;
}
