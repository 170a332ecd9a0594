/*
 * Provides two Windows presence sources. Idle time is the tick count minus the system's last-input
 * tick. Lock state comes from a hidden message window registered for this session's lock and
 * unlock notifications. The constructor stores the object's pointer in the window's user data so
 * the static window procedure can find it and set or clear m_locked. If the window cannot be
 * created, nothing is registered, the destructor does nothing and isLocked stays false.
 */
#include "app/windowspresence.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <wtsapi32.h>

namespace {

const wchar_t kWindowClass[] = L"QuillboxSessionNotifications";

}  // namespace

std::optional<uint32_t> WindowsIdleTime::idleMilliseconds() {
  LASTINPUTINFO info{};
  info.cbSize = sizeof info;
  if (!GetLastInputInfo(&info)) return std::nullopt;
  // Both are the wrapping 32-bit tick count.
  return static_cast<uint32_t>(GetTickCount() - info.dwTime);
}

WindowsSessionLock::WindowsSessionLock() {
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = &WindowsSessionLock::windowProc;
  windowClass.hInstance = instance;
  windowClass.lpszClassName = kWindowClass;
  // A second lock object finds the class already registered.
  RegisterClassW(&windowClass);
  m_window = CreateWindowExW(0, kWindowClass, L"", 0, 0, 0, 0, 0, nullptr, nullptr, instance, nullptr);
  if (!m_window) return;
  // Stored before registration, so every session message handled afterwards finds the object;
  // windowProc still checks for null.
  SetWindowLongPtrW(m_window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  WTSRegisterSessionNotification(m_window, NOTIFY_FOR_THIS_SESSION);
}

WindowsSessionLock::~WindowsSessionLock() {
  if (!m_window) return;
  WTSUnRegisterSessionNotification(m_window);
  DestroyWindow(m_window);
}

std::intptr_t __stdcall WindowsSessionLock::windowProc(HWND__* window, unsigned message, std::uintptr_t wParam,
                                                       std::intptr_t lParam) {
  if (message == WM_WTSSESSION_CHANGE) {
    auto* self = reinterpret_cast<WindowsSessionLock*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self && wParam == WTS_SESSION_LOCK) self->m_locked = true;
    if (self && wParam == WTS_SESSION_UNLOCK) self->m_locked = false;
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}
