/*
 * Turns the controller address setting into a communicator target, resolving a host name through
 * an injected resolver. A generation counter ties each answer to the lookup that asked for it, and
 * each answer is handed out once.
 */
#include "core/staticaddress.h"

#include <QHostAddress>
#include <QHostInfo>

#include "link/ethernet.h"

HostResolver systemResolver() {
  return [](const QString& name, QObject* context, std::function<void(const QString&)> done) {
    QHostInfo::lookupHost(name, context, [done = std::move(done)](const QHostInfo& info) {
      QString address;
      // Each IPv4 address overwrites the last, so the final one found is passed on. When none is
      // found, the text passed on is empty.
      for (const QHostAddress& a : info.addresses())
        if (a.protocol() == QAbstractSocket::IPv4Protocol) address = a.toString();
      done(address);
    });
  };
}

StaticAddress::StaticAddress(HostResolver resolver, QObject* context)
    : m_resolver(std::move(resolver)), m_context(context) {}

std::optional<std::string> StaticAddress::target(const QString& setting) {
  const std::string text = setting.toStdString();
  const size_t colon = text.find(':');
  const std::string host = text.substr(0, colon);
  const std::string port = colon == std::string::npos ? std::string() : text.substr(colon);
  std::string noHost;
  int number = 0;
  // A port that is no number makes the whole text the host, which is never looked up.
  if (host.empty() || isValidIp(host) || (!port.empty() && !parseHostPort(port, noHost, number))) {
    m_setting.clear();
    m_looking = false;
    m_answer.reset();
    ++m_generation;
    return text;
  }
  if (setting != m_setting) {
    m_setting = setting;
    m_looking = false;
    m_answer.reset();
    ++m_generation;
  }
  if (!m_answer && !m_looking) {
    m_looking = true;
    const uint64_t generation = ++m_generation;
    m_resolver(QString::fromStdString(host), m_context, [this, generation](const QString& address) {
      if (generation != m_generation) return;
      m_looking = false;
      m_answer = address;
    });
  }
  if (!m_answer) return std::nullopt;
  // An unknown name leaves the host empty: requests then go out by broadcast.
  const std::string address = m_answer->toStdString() + port;
  m_answer.reset();
  return address;
}
