// The Windows presence sources: input sent with the system's input call counts
// though the cursor stays put, and a lock notification delivered to the
// session window stops presence until the unlock.
#include <gtest/gtest.h>

#include <QTest>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <wtsapi32.h>

#include <memory>

#include "app/windowspresence.h"
#include "core/presence.h"

namespace {

void pressShift() {
  INPUT keys[2] = {};
  keys[0].type = INPUT_KEYBOARD;
  keys[0].ki.wVk = VK_SHIFT;
  keys[1] = keys[0];
  keys[1].ki.dwFlags = KEYEVENTF_KEYUP;
  ASSERT_EQ(SendInput(2, keys, sizeof(INPUT)), 2u);
}

struct FixedIdleTime final : InputIdleTime {
  std::optional<uint32_t> idleMilliseconds() override { return 0; }
};

TEST(WindowsIdleTimeTest, InputSentWithTheSystemsInputCallIsPresence) {
  auto idleTime = std::make_unique<WindowsIdleTime>();
  WindowsIdleTime* idle = idleTime.get();
  uint32_t now = 100000;
  PresenceDetector presence(
      std::move(idleTime), nullptr, [] { return QPoint(7, 7); }, [&now] { return now; });
  presence.check();
  // Ticks one second apart on the detector's clock, while more time passes for the system.
  Sleep(1500);
  now += 1000;
  EXPECT_GE(idle->idleMilliseconds().value_or(0), 1500u);
  EXPECT_FALSE(presence.check()) << "no input since the previous tick";
  pressShift();
  now += 1000;
  EXPECT_LT(idle->idleMilliseconds().value_or(99999), 1000u);
  EXPECT_TRUE(presence.check()) << "a key sent since the previous tick";
}

TEST(WindowsSessionLockTest, ALockNotificationStopsPresenceUntilTheUnlock) {
  auto lock = std::make_unique<WindowsSessionLock>();
  HWND window = lock->window();
  ASSERT_NE(window, nullptr);
  const WindowsSessionLock* state = lock.get();
  PresenceDetector presence(
      std::make_unique<FixedIdleTime>(), std::move(lock), [] { return QPoint(); },
      [now = 0u]() mutable { return now += 10000; });
  EXPECT_TRUE(presence.check());
  SendMessageW(window, WM_WTSSESSION_CHANGE, WTS_SESSION_LOCK, 0);
  EXPECT_TRUE(state->isLocked());
  EXPECT_FALSE(presence.check());
  SendMessageW(window, WM_WTSSESSION_CHANGE, WTS_SESSION_UNLOCK, 0);
  EXPECT_FALSE(state->isLocked());
  EXPECT_TRUE(presence.check());
}

TEST(WindowsSessionLockTest, OtherSessionNotificationsLeaveTheStateAlone) {
  WindowsSessionLock lock;
  SendMessageW(lock.window(), WM_WTSSESSION_CHANGE, WTS_SESSION_LOCK, 0);
  SendMessageW(lock.window(), WM_WTSSESSION_CHANGE, WTS_CONSOLE_DISCONNECT, 0);
  EXPECT_TRUE(lock.isLocked());
}

}  // namespace
