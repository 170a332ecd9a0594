// The session's lock state as the desktop tells it over D-Bus: the screen
// saver's "active" state on the session bus and logind's LockedHint of this
// login session on the system bus. Either one locked counts as locked; a bus or
// service that is not there counts as unlocked.
#pragma once

#include <QDBusConnection>
#include <QObject>

#include "core/presence.h"

class DBusSessionLock final : public QObject, public SessionLock {
  Q_OBJECT

 public:
  DBusSessionLock(const QDBusConnection& sessionBus, const QDBusConnection& systemBus, QObject* parent = nullptr);

  bool isLocked() const override { return m_screenSaverActive || m_loginSessionLocked; }

 private slots:
  void screenSaverActiveChanged(bool active);
  void loginSessionPropertiesChanged(const QString& interface, const QVariantMap& changed,
                                     const QStringList& invalidated);

 private:
  void watchScreenSaver();
  void watchLoginSession();
  void readLockedHint(const QString& sessionPath);

  QDBusConnection m_sessionBus;
  QDBusConnection m_systemBus;
  QString m_loginSessionPath;
  bool m_screenSaverActive = false;
  bool m_loginSessionLocked = false;
};
