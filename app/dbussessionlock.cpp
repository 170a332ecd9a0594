/*
 * Tracks whether the desktop session is locked from two D-Bus sources watched side by side: the
 * screen saver's active state on the session bus and logind's LockedHint for this login session on
 * the system bus. The constructor starts both watchers. Each subscribes to change signals and
 * makes one asynchronous call for the starting value, and the replies and signals only write the
 * two flags that isLocked reads. The logind side takes two steps: GetSession yields the session's
 * object path, and only then are the property signal and the LockedHint read tied to that path.
 */
#include "app/dbussessionlock.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

namespace {

const QString kScreenSaverService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kScreenSaverPath = QStringLiteral("/org/freedesktop/ScreenSaver");
const QString kLoginService = QStringLiteral("org.freedesktop.login1");
const QString kLoginSessionInterface = QStringLiteral("org.freedesktop.login1.Session");
const QString kPropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kLockedHint = QStringLiteral("LockedHint");

}  // namespace

DBusSessionLock::DBusSessionLock(const QDBusConnection& sessionBus, const QDBusConnection& systemBus, QObject* parent)
    : QObject(parent), m_sessionBus(sessionBus), m_systemBus(systemBus) {
  // A bus that is not connected skips its watcher, which leaves that flag false.
  watchScreenSaver();
  watchLoginSession();
}

// The lock state is kept from the services' signals; the one call at the start
// is answered while the event loop runs, so nothing waits for a bus.
void DBusSessionLock::watchScreenSaver() {
  if (!m_sessionBus.isConnected()) return;
  // The signal is subscribed before GetActive is sent, so a change made during the call still
  // arrives.
  m_sessionBus.connect(kScreenSaverService, kScreenSaverPath, kScreenSaverService, QStringLiteral("ActiveChanged"),
                       this, SLOT(screenSaverActiveChanged(bool)));
  const QDBusMessage call = QDBusMessage::createMethodCall(kScreenSaverService, kScreenSaverPath, kScreenSaverService,
                                                           QStringLiteral("GetActive"));
  // The watcher is parented to this object, so a pending one goes with it; the handler deletes
  // each one once it is answered.
  auto* watcher = new QDBusPendingCallWatcher(m_sessionBus.asyncCall(call), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* finished) {
    const QDBusPendingReply<bool> reply = *finished;
    // An error reply leaves the flag as it was.
    if (reply.isValid()) m_screenSaverActive = reply.value();
    finished->deleteLater();
  });
}

void DBusSessionLock::watchLoginSession() {
  if (!m_systemBus.isConnected()) return;
  // "auto" is the caller's login session, or the user's graphical one.
  QDBusMessage call =
      QDBusMessage::createMethodCall(kLoginService, QStringLiteral("/org/freedesktop/login1"),
                                     QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("GetSession"));
  call << QStringLiteral("auto");
  auto* watcher = new QDBusPendingCallWatcher(m_systemBus.asyncCall(call), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* finished) {
    const QDBusPendingReply<QDBusObjectPath> reply = *finished;
    finished->deleteLater();
    if (!reply.isValid()) return;
    // The path is kept so that readLockedHint can read the property again when a later signal only
    // invalidates it.
    m_loginSessionPath = reply.value().path();
    m_systemBus.connect(kLoginService, m_loginSessionPath, kPropertiesInterface, QStringLiteral("PropertiesChanged"),
                        this, SLOT(loginSessionPropertiesChanged(QString, QVariantMap, QStringList)));
    readLockedHint(m_loginSessionPath);
  });
}

void DBusSessionLock::readLockedHint(const QString& sessionPath) {
  QDBusMessage call =
      QDBusMessage::createMethodCall(kLoginService, sessionPath, kPropertiesInterface, QStringLiteral("Get"));
  // Properties.Get takes the interface and property names and returns the value wrapped in a
  // variant, hence QDBusVariant.
  call << kLoginSessionInterface << kLockedHint;
  auto* watcher = new QDBusPendingCallWatcher(m_systemBus.asyncCall(call), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* finished) {
    const QDBusPendingReply<QDBusVariant> reply = *finished;
    if (reply.isValid()) m_loginSessionLocked = reply.value().variant().toBool();
    finished->deleteLater();
  });
}

void DBusSessionLock::screenSaverActiveChanged(bool active) { m_screenSaverActive = active; }

void DBusSessionLock::loginSessionPropertiesChanged(const QString& interface, const QVariantMap& changed,
                                                    const QStringList& invalidated) {
  // The same signal also reports other interfaces at this path; only the session interface is
  // relevant.
  if (interface != kLoginSessionInterface) return;
  if (changed.contains(kLockedHint)) m_loginSessionLocked = changed.value(kLockedHint).toBool();
  // A property announced without its value is read again.
  else if (invalidated.contains(kLockedHint))
    readLockedHint(m_loginSessionPath);
}
