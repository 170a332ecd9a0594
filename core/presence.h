// Presence: whether the user gave any input between two presence ticks, and
// none counts while the session is locked. The system's idle time is the
// source where the platform gives one; elsewhere, or when it fails, a cursor
// that moved counts as input.
#pragma once

#include <QPoint>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

// Milliseconds since the user's last input of any kind (keyboard, mouse, pen,
// touch), as the system counts them.
class InputIdleTime {
 public:
  virtual ~InputIdleTime() = default;
  // Empty when the system cannot tell at the moment.
  virtual std::optional<uint32_t> idleMilliseconds() = 0;
};

// Whether the user's session is locked.
class SessionLock {
 public:
  virtual ~SessionLock() = default;
  virtual bool isLocked() const = 0;
};

class PresenceDetector {
 public:
  // The presence ticks' spacing; the first tick looks back this far.
  static constexpr uint32_t kIntervalMs = 10000;

  // idleTime and sessionLock may be null: the cursor rule then decides, and the
  // session counts as unlocked.
  PresenceDetector(std::unique_ptr<InputIdleTime> idleTime, std::unique_ptr<SessionLock> sessionLock,
                   std::function<QPoint()> cursor, std::function<uint32_t()> clock);
  ~PresenceDetector();

  // One presence tick: true when there was input since the previous tick and the
  // session is not locked. Input while locked is used up and never counts later.
  bool check();

 private:
  bool inputSinceLastCheck();

  std::unique_ptr<InputIdleTime> m_idleTime;
  std::unique_ptr<SessionLock> m_sessionLock;
  std::function<QPoint()> m_cursor;
  std::function<uint32_t()> m_clock;
  std::optional<uint32_t> m_lastCheck;
  QPoint m_lastCursorPos;
};
