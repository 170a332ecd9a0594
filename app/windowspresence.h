// Presence sources of Windows: the last-input time the system keeps, and the
// session's lock and unlock notifications.
#pragma once

#include <cstdint>

#include "core/presence.h"

struct HWND__;

class WindowsIdleTime final : public InputIdleTime {
 public:
  std::optional<uint32_t> idleMilliseconds() override;
};

// A hidden window of its own receives the session notifications.
class WindowsSessionLock final : public SessionLock {
 public:
  WindowsSessionLock();
  ~WindowsSessionLock() override;
  WindowsSessionLock(const WindowsSessionLock&) = delete;
  WindowsSessionLock& operator=(const WindowsSessionLock&) = delete;

  bool isLocked() const override { return m_locked; }
  // The window the notifications go to.
  HWND__* window() const { return m_window; }

 private:
  static std::intptr_t __stdcall windowProc(HWND__* window, unsigned message, std::uintptr_t wParam,
                                            std::intptr_t lParam);

  HWND__* m_window = nullptr;
  bool m_locked = false;
};
