/*
 * Builds the shared environment for the window tests: one offscreen QApplication, native settings
 * steered into a temporary folder (on Windows, an emptied registry key), a test-driven tick
 * source, a socket wrapper that fails or throws when a LinkSwitch says so, and a simulator on a
 * free loopback port. switchableLink, quietRoom and heldWindow nest in that order: the
 * communicator wraps the switchable socket, the room connection owns the communicator, and the
 * window owns the room with its timers stopped. The test then advances TestClock and calls tick
 * itself, and tickUntilOnline and stageColour inspect the result.
 */
#include "tests/app/apptestsupport.h"

#include <QApplication>
#include <QLoggingCategory>
#include <QSettings>

#include <stdexcept>

#include "app/gadgetwindow.h"
#include "core/roomconnection.h"
#include "core/settingsstore.h"
#include "drawing/windowlayout.h"
#include "link/communicator.h"
#include "link/tickcount.h"
#include "tests/loopbackadapter.h"

void ensureApplication() {
  if (QApplication::instance()) return;
  // Under Wine the windows platform is given instead: offscreen hangs there.
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static int argc = 1;
  static char name[] = "test_app";
  static char* argv[] = {name, nullptr};
  // QApplication keeps referring to argc and argv after construction, hence the statics.
  new QApplication(argc, argv);
  // The offscreen platform has no tray and says so for every tray icon made.
  QLoggingCategory::setFilterRules(QStringLiteral("qt.core.qobject.connect.warning=false"));
}

// The registry is not moved by setPath: there each test starts from, and leaves, an empty key.
TestSettings::TestSettings() {
  // On other systems this alone isolates the test: the folder and everything written to it go away
  // with m_dir.
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_dir.path());
#ifdef Q_OS_WIN
  NativeSettings().clear();
#endif
}

TestSettings::~TestSettings() {
#ifdef Q_OS_WIN
  NativeSettings().clear();
#endif
}

void TestSettings::write(const std::map<QString, QVariant>& values) {
  NativeSettings settings;
  for (const auto& [name, value] : values) settings.setValue(name, value);
  // sync flushes immediately, so a room connection created right after reads the values through
  // its own settings object.
  settings.sync();
}

void TestSettings::remove(const QString& name) {
  NativeSettings settings;
  settings.remove(name);
  settings.sync();
}

QVariant TestSettings::read(const QString& name) const { return NativeSettings().value(name); }

bool TestSettings::contains(const QString& name) const { return NativeSettings().contains(name); }

std::map<QString, QVariant> loopbackSettings(uint16_t port, const QString& password) {
  return {
      {QStringLiteral("UserName"), QStringLiteral("Room 1.07 Jane Doe")},
      {QStringLiteral("RoomIndex"), 0},
      {QStringLiteral("VexelNad"), 10000},
      {QStringLiteral("Password"), password},
      {QStringLiteral("LightCount"), 4},
      {QStringLiteral("VexelStaticIP"), QStringLiteral("127.0.0.1:%1").arg(port)},
      {QStringLiteral("EthernetAdapterID"), loopbackAdapterQid()},
  };
}

TestClock::TestClock() {
  // The source reads m_now live: starting at 100000 and advancing 4000 gives 104000 at the next
  // tick.
  setTickSource([this] { return m_now; });
}

TestClock::~TestClock() { setTickSource({}); }

SwitchableSocket::SwitchableSocket(const LinkSwitch& link)
    : m_link(link), m_inner(std::make_unique<UdpDatagramSocket>()) {
  // Received datagrams always pass through to deliver; the switch affects only bind and send.
  m_inner->setReceiveHandler(
      [this](const uint8_t* data, size_t size, const std::string& peer) { deliver(data, size, peer); });
}

bool SwitchableSocket::bind(const std::string& address) {
  // m_link is a reference, so flags the test sets after construction apply to the next call, and
  // the LinkSwitch must outlive the socket.
  if (m_link.shouldThrow) throw std::runtime_error("link broke");
  return m_inner->bind(address);
}

void SwitchableSocket::close() { m_inner->close(); }

// discardPending and waitForDatagram forward unchanged, so a failing link still drains and waits
// on the real socket.
size_t SwitchableSocket::discardPending() { return m_inner->discardPending(); }

bool SwitchableSocket::waitForDatagram(int timeoutMs) { return m_inner->waitForDatagram(timeoutMs); }

bool SwitchableSocket::isActive() const { return m_inner->isActive(); }

uint16_t SwitchableSocket::localPort() const { return m_inner->localPort(); }

bool SwitchableSocket::send(const uint8_t* data, size_t size, const std::string& host, int port) {
  if (m_link.shouldThrow) throw std::runtime_error("link broke");
  // shouldThrow is checked first, so with both flags set, send raises instead of returning false.
  if (m_link.fail) return false;
  return m_inner->send(data, size, host, port);
}

std::unique_ptr<Communicator> switchableLink(const LinkSwitch& link) {
  return std::make_unique<Communicator>(std::make_unique<SwitchableSocket>(link));
}

std::unique_ptr<RoomConnection> quietRoom(std::unique_ptr<Communicator> link) {
  RoomEnvironment environment;
  environment.communicator = std::move(link);
  // A hold of 0 lets the connection move on from a completed stage list at once.
  environment.stageHoldMs = 0;
  return std::make_unique<RoomConnection>(std::move(environment));
}

std::unique_ptr<GadgetWindow> heldWindow(std::unique_ptr<Communicator> link) {
  auto window = std::make_unique<GadgetWindow>(quietRoom(std::move(link)));
  // Stopping the room leaves every tick to the test, so nothing advances the connection between
  // the test's own steps.
  window->room().stop();
  return window;
}

std::unique_ptr<vexelsim::Simulator> startSimulator(const std::string& password) {
  vexelsim::Options options;
  options.host = "127.0.0.1";
  options.port = 0;
  options.password = password;
  options.roomModel = false;
  auto sim = std::make_unique<vexelsim::Simulator>(options);
  // Throwing instead of returning null makes a fixture that starts the simulator in a member
  // initializer fail loudly.
  if (!sim->start()) throw std::runtime_error("simulator did not start");
  return sim;
}

// Online is checked before each step, so an online room returns true with no tick. The clock moves
// before each tick, so the room sees the new time. With the defaults, the clock moves at most 3 ×
// 4000 = 12000 ms.
bool tickUntilOnline(RoomConnection& room, TestClock& clock, int maxTicks, uint32_t stepMs) {
  for (int i = 0; i < maxTicks && room.probe().state != ConnectionState::Online; ++i) {
    clock.advance(stepMs);
    room.tick();
  }
  return room.probe().state == ConnectionState::Online;
}

QColor stageColour(const GadgetWindow& window, int stage) {
  const QImage& image = window.stageList();
  if (image.isNull()) return QColor();
  // For stage 2, y = 120, so rows 127 to 130 and columns 108 to 111 are tried, offset by
  // kPanelOrigin into image coordinates. The first pixel in one of the four bullet colours is
  // returned.
  const int y = 70 + 25 * stage;
  for (int py = y + 7; py <= y + 10; ++py)
    for (int px = 108; px <= 111; ++px) {
      const QColor c = image.pixelColor(px - kPanelOrigin.x(), py - kPanelOrigin.y());
      if (c == QColor(128, 128, 128) || c == QColor(0, 255, 0) || c == QColor(255, 255, 0) || c == QColor(255, 0, 0))
        return c;
    }
  return QColor();
}
