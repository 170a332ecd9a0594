#include "app/systempresence.h"

#include <QGuiApplication>

#if defined(Q_OS_WIN)
#include "app/windowspresence.h"
#elif defined(Q_OS_LINUX)
#include "app/dbussessionlock.h"
#include "app/x11idletime.h"
#endif

std::unique_ptr<InputIdleTime> systemIdleTime() {
#if defined(Q_OS_WIN)
  return std::make_unique<WindowsIdleTime>();
#elif defined(Q_OS_LINUX)
  // In a Wayland session, XWayland included, the X server sees only the input of X programs;
  // there the cursor rule stays.
  if (QGuiApplication::platformName() != QLatin1String("xcb") || qEnvironmentVariableIsSet("WAYLAND_DISPLAY"))
    return nullptr;
  auto idleTime = std::make_unique<X11IdleTime>();
  if (!idleTime->isAvailable()) return nullptr;
  return idleTime;
#else
  return nullptr;
#endif
}

std::unique_ptr<SessionLock> systemSessionLock() {
#if defined(Q_OS_WIN)
  return std::make_unique<WindowsSessionLock>();
#elif defined(Q_OS_LINUX)
  return std::make_unique<DBusSessionLock>(QDBusConnection::sessionBus(), QDBusConnection::systemBus());
#else
  return nullptr;
#endif
}
