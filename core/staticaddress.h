// The controller's fixed address from the "VexelStaticIP" setting ("host",
// "host:port" or ":port") as a target the communicator can take without
// blocking: a host name is looked up in the background, never on the window's
// thread, and each answer serves the one connection attempt that follows it.
#pragma once

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

// Looks up name and later calls done, from the event loop, with the last IPv4 address
// it found, or an empty text. done is not called once context is gone.
using HostResolver =
    std::function<void(const QString& name, QObject* context, std::function<void(const QString& address)> done)>;

// The system's resolver (QHostInfo).
HostResolver systemResolver();

class StaticAddress {
 public:
  // Answers are taken only while context lives.
  StaticAddress(HostResolver resolver, QObject* context);

  // The communicator's target for the setting, when known now: the setting itself when
  // its host is empty, a dotted address or its port no number (nothing to look up); for
  // a host name the address of the lookup that has just ended, in place of the name.
  // Nothing while that lookup runs; a name whose answer was taken is looked up again.
  std::optional<std::string> target(const QString& setting);
  // A lookup runs.
  bool pending() const { return m_looking; }

 private:
  HostResolver m_resolver;
  QObject* m_context;
  QString m_setting;  // the setting being looked up or answered
  bool m_looking = false;
  std::optional<QString> m_answer;  // not yet taken
  uint64_t m_generation = 0;        // answers of an older lookup are dropped
};
