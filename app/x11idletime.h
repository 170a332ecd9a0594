// The X server's idle time from its screen-saver extension: the time since the
// last input of any device the server handles.
#pragma once

#include <QByteArray>

#include "core/presence.h"

struct _XDisplay;

class X11IdleTime final : public InputIdleTime {
 public:
  // Opens its own connection to the named display ($DISPLAY when empty).
  explicit X11IdleTime(const QByteArray& displayName = QByteArray());
  ~X11IdleTime() override;
  X11IdleTime(const X11IdleTime&) = delete;
  X11IdleTime& operator=(const X11IdleTime&) = delete;

  // The display is open and has the extension.
  bool isAvailable() const { return m_display; }
  std::optional<uint32_t> idleMilliseconds() override;

 private:
  _XDisplay* m_display = nullptr;
};
