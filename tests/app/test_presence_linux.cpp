// The Linux presence sources against servers the test starts itself: an X
// server (Xvfb) whose idle time a key press without mouse motion resets, and a
// private D-Bus bus with stand-ins of the screen saver and logind whose lock
// state stops presence.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <memory>

#include "app/dbussessionlock.h"
#include "app/x11idletime.h"
#include "core/presence.h"

namespace {

// Makes the application once per process; argc and argv are static because QCoreApplication keeps
// referring to them while it exists.
void ensureCoreApplication() {
  if (QCoreApplication::instance()) return;
  static int argc = 1;
  static char name[] = "test_presence_linux";
  static char* argv[] = {name, nullptr};
  new QCoreApplication(argc, argv);
}

// Starts a program that prints one line it is then known by (a display number,
// a bus address) and ends it with the test.
class Server {
 public:
  // Starts the program and reads its first line; if it does not start within 5 s or prints no
  // line, line() stays empty, which each test checks before going on.
  Server(const QString& program, const QStringList& arguments) {
    m_process.start(program, arguments);
    if (!m_process.waitForStarted(5000)) return;
    // Waits in steps of up to 10 s until a whole line is buffered; the loop also ends when a wait
    // times out or the process ends.
    while (!m_process.canReadLine() && m_process.waitForReadyRead(10000)) {
    }
    m_line = QString::fromLocal8Bit(m_process.readLine()).trimmed();
  }
  // Asks the program to end, and kills it if it has not ended after 5 s.
  ~Server() {
    m_process.terminate();
    if (!m_process.waitForFinished(5000)) m_process.kill();
    m_process.waitForFinished(5000);
  }
  const QString& line() const { return m_line; }

 private:
  QProcess m_process;
  QString m_line;
};

// An input source that always reports zero idle time, so presence depends only on the session
// lock.
struct FixedIdleTime final : InputIdleTime {
  std::optional<uint32_t> idleMilliseconds() override { return 0; }
};

TEST(X11IdleTimeTest, AKeyPressWithoutMouseMotionIsPresence) {
  ensureCoreApplication();
  Server xvfb(QStringLiteral("Xvfb"),
              {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"), QStringLiteral("tcp"),
               QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("640x480x24")});
  ASSERT_FALSE(xvfb.line().isEmpty()) << "Xvfb did not start";
  // With -displayfd 1 Xvfb prints its display number on standard output; a colon before it names
  // the display.
  const QString display = QLatin1Char(':') + xvfb.line();

  auto idleTime = std::make_unique<X11IdleTime>(display.toLocal8Bit());
  ASSERT_TRUE(idleTime->isAvailable());
  X11IdleTime* idle = idleTime.get();
  // The detector's clock in milliseconds, moved by hand and separate from the X server's own time.
  uint32_t now = 100000;
  // The cursor never moves: only the server's idle time can tell of input.
  PresenceDetector presence(
      std::move(idleTime), nullptr, [] { return QPoint(7, 7); }, [&now] { return now; });
  // The first check takes the baseline readings that later ticks are compared with.
  presence.check();

  // Ticks one second apart on the detector's clock, while more time passes for the server.
  QTest::qWait(1500);
  now += 1000;
  // The server counts the real 1.5 s waited, so its idle time is at least 1500 ms although the
  // detector's clock moved only 1000.
  EXPECT_GE(idle->idleMilliseconds().value_or(0), 1500u);
  EXPECT_FALSE(presence.check()) << "no input since the previous tick";

  // xdotool presses shift on the Xvfb display, named through DISPLAY in its environment, without
  // moving the pointer.
  QProcess xdotool;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("DISPLAY"), display);
  xdotool.setProcessEnvironment(environment);
  xdotool.start(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("shift")});
  ASSERT_TRUE(xdotool.waitForFinished(10000));
  ASSERT_EQ(xdotool.exitCode(), 0) << xdotool.readAllStandardError().toStdString();
  now += 1000;
  // The key press reset the server's idle time to below one second, which the detector reads as
  // input since the previous tick.
  EXPECT_LT(idle->idleMilliseconds().value_or(99999), 1000u);
  EXPECT_TRUE(presence.check()) << "a key pressed since the previous tick";
}

TEST(X11IdleTimeTest, WithoutAnXServerThereIsNoIdleTime) {
  // No X server listens on display 4711, so the source reports itself unavailable and gives no
  // idle time.
  X11IdleTime idle(QByteArrayLiteral(":4711"));
  EXPECT_FALSE(idle.isAvailable());
  EXPECT_FALSE(idle.idleMilliseconds());
}

// The screen saver as GNOME and KDE offer it on the session bus.
class ScreenSaverStandIn : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")

 public:
  // Answered by GetActive; listeners learn of changes only when the test emits ActiveChanged.
  bool active = false;

 public slots:
  bool GetActive() const { return active; }  // NOLINT(readability-identifier-naming): the D-Bus method

 signals:
  void ActiveChanged(bool active);  // NOLINT(readability-identifier-naming): the D-Bus signal
};

// logind's manager, which names the caller's session, and that session's LockedHint.
class LoginManagerStandIn : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")

 public slots:
  // Returns session _3, the path offerLogind exports the session at, for the id "auto", and "/"
  // for any other id.
  QDBusObjectPath GetSession(const QString& id) const {  // NOLINT(readability-identifier-naming): D-Bus
    return QDBusObjectPath(id == QLatin1String("auto") ? QStringLiteral("/org/freedesktop/login1/session/_3")
                                                       : QStringLiteral("/"));
  }
};

class LoginSessionStandIn : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Session")
  Q_PROPERTY(bool LockedHint READ lockedHint)

 public:
  // LockedHint as a property Get returns it; a change reaches listeners only through the signal
  // lockLoginSession sends.
  bool lockedHint() const { return locked; }
  bool locked = false;
};

class DBusLockTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { ensureCoreApplication(); }

  void SetUp() override {
    ASSERT_FALSE(m_bus.line().isEmpty()) << "dbus-daemon did not start";
    // Two connections under different names make the services and the client separate peers on the
    // private bus.
    m_services = QDBusConnection::connectToBus(m_bus.line(), QStringLiteral("services"));
    m_client = QDBusConnection::connectToBus(m_bus.line(), QStringLiteral("client"));
    ASSERT_TRUE(m_services.isConnected());
    ASSERT_TRUE(m_client.isConnected());
  }
  void TearDown() override {
    // Disconnecting by name lets the next test's SetUp make fresh connections; the bus daemon
    // itself ends with the fixture.
    QDBusConnection::disconnectFromBus(QStringLiteral("client"));
    QDBusConnection::disconnectFromBus(QStringLiteral("services"));
  }

  void offerScreenSaver(bool active) {
    // The state is set before export, so the first GetActive already answers with it.
    m_screenSaver.active = active;
    ASSERT_TRUE(m_services.registerObject(QStringLiteral("/org/freedesktop/ScreenSaver"), &m_screenSaver,
                                          QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals));
    ASSERT_TRUE(m_services.registerService(QStringLiteral("org.freedesktop.ScreenSaver")));
  }
  void offerLogind(bool locked) {
    m_session.locked = locked;
    // The manager and the session are exported at the paths GetSession and the lock's property
    // reads use.
    ASSERT_TRUE(m_services.registerObject(QStringLiteral("/org/freedesktop/login1"), &m_manager,
                                          QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(m_services.registerObject(QStringLiteral("/org/freedesktop/login1/session/_3"), &m_session,
                                          QDBusConnection::ExportAllProperties));
    ASSERT_TRUE(m_services.registerService(QStringLiteral("org.freedesktop.login1")));
  }
  void lockLoginSession(bool locked) {
    m_session.locked = locked;
    // Updates the property, then sends the standard PropertiesChanged signal with the interface
    // name, the changed values and an empty list of invalidated names.
    QDBusMessage changed = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/login1/session/_3"),
                                                      QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("PropertiesChanged"));
    changed << QStringLiteral("org.freedesktop.login1.Session") << QVariantMap{{QStringLiteral("LockedHint"), locked}}
            << QStringList();
    m_services.send(changed);
  }

  // Presence of a user who types all the time, through the lock; ticks ten seconds apart.
  std::unique_ptr<PresenceDetector> presenceThrough(std::unique_ptr<SessionLock> lock) {
    // Each clock call advances 10 s, and the idle source always reports input, so only the lock
    // can make a check fail.
    return std::make_unique<PresenceDetector>(
        std::make_unique<FixedIdleTime>(), std::move(lock), [] { return QPoint(); },
        [now = 0u]() mutable { return now += 10000; });
  }

  // Each fixture starts its own session dbus-daemon and connects to the address it prints.
  Server m_bus{QStringLiteral("dbus-daemon"),
               {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address")}};
  // Unconnected placeholders until SetUp replaces them with connections to the private bus.
  QDBusConnection m_services{QString()};
  QDBusConnection m_client{QString()};
  ScreenSaverStandIn m_screenSaver;
  LoginManagerStandIn m_manager;
  LoginSessionStandIn m_session;
};

TEST_F(DBusLockTest, TheScreenSaversLockedStateStopsPresenceAndUnlockingLetsItThrough) {
  offerScreenSaver(true);
  // The system bus is a connection name never connected, so only the screen saver can report a
  // lock.
  auto lock = std::make_unique<DBusSessionLock>(m_client, QDBusConnection(QStringLiteral("no system bus")));
  DBusSessionLock* state = lock.get();
  auto presence = presenceThrough(std::move(lock));
  // The lock state arrives asynchronously over D-Bus, so each change is waited for before checking
  // presence.
  ASSERT_TRUE(QTest::qWaitFor([&] { return state->isLocked(); }, 5000));
  EXPECT_FALSE(presence->check());

  emit m_screenSaver.ActiveChanged(false);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !state->isLocked(); }, 5000));
  EXPECT_TRUE(presence->check());

  emit m_screenSaver.ActiveChanged(true);
  ASSERT_TRUE(QTest::qWaitFor([&] { return state->isLocked(); }, 5000));
  EXPECT_FALSE(presence->check());
}

TEST_F(DBusLockTest, LogindsLockedHintStopsPresenceWhereNoScreenSaverAnswers) {
  offerLogind(false);
  // Here the session bus is the unconnected one, so only logind's LockedHint can report a lock.
  DBusSessionLock lock(QDBusConnection(QStringLiteral("no session bus")), m_client);
  lockLoginSession(true);
  ASSERT_TRUE(QTest::qWaitFor([&] { return lock.isLocked(); }, 5000));
  lockLoginSession(false);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !lock.isLocked(); }, 5000));
}

TEST_F(DBusLockTest, ALockedSessionIsSeenAtTheStart) {
  offerLogind(true);
  // The session was locked before the lock object existed, so it must read LockedHint at the start
  // rather than wait for a signal.
  DBusSessionLock lock(m_client, m_client);
  ASSERT_TRUE(QTest::qWaitFor([&] { return lock.isLocked(); }, 5000));
}

TEST_F(DBusLockTest, WithoutEitherServiceTheSessionCountsAsUnlocked) {
  // Neither service is registered; after half a second the session still counts as unlocked.
  DBusSessionLock lock(m_client, m_client);
  QTest::qWait(500);
  EXPECT_FALSE(lock.isLocked());
}

}  // namespace

#include "test_presence_linux.moc"
