/*
 * Opens an X display connection of its own and keeps it only if the server has the screen-saver
 * extension. Each query allocates an info record, reads the root window's idle time into it and
 * frees it, and returns nullopt when the connection or the query fails.
 */
#include "app/x11idletime.h"

#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

X11IdleTime::X11IdleTime(const QByteArray& displayName) {
  m_display = XOpenDisplay(displayName.isEmpty() ? nullptr : displayName.constData());
  if (!m_display) return;
  int eventBase = 0;
  int errorBase = 0;
  if (!XScreenSaverQueryExtension(m_display, &eventBase, &errorBase)) {
    XCloseDisplay(m_display);
    m_display = nullptr;
  }
}

X11IdleTime::~X11IdleTime() {
  if (m_display) XCloseDisplay(m_display);
}

std::optional<uint32_t> X11IdleTime::idleMilliseconds() {
  if (!m_display) return std::nullopt;
  XScreenSaverInfo* info = XScreenSaverAllocInfo();
  if (!info) return std::nullopt;
  std::optional<uint32_t> idle;
  if (XScreenSaverQueryInfo(m_display, DefaultRootWindow(m_display), info)) idle = static_cast<uint32_t>(info->idle);
  XFree(info);
  return idle;
}
