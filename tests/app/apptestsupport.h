// Shared pieces of the gadget's application tests: the offscreen application,
// a settings store of the test's own, a clock the test moves, a link that can
// be made to fail, and the in-process controller on loopback.
#pragma once

#include <QColor>
#include <QString>
#include <QTemporaryDir>
#include <QVariant>

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "link/datagramsocket.h"
#include "sim/vexelsim.h"

class Communicator;
class GadgetWindow;
class RoomConnection;

// Creates the QApplication (offscreen) once per test program.
void ensureApplication();

// The colour of stage i's bullet in the window's stage list: grey, green, yellow or red;
// invalid when none is drawn.
QColor stageColour(const GadgetWindow& window, int stage);

// Points the settings store at a fresh temporary folder for the lifetime of the object.
class TestSettings {
 public:
  TestSettings();
  ~TestSettings();
  void write(const std::map<QString, QVariant>& values);
  void remove(const QString& name);
  QVariant read(const QString& name) const;
  bool contains(const QString& name) const;

 private:
  QTemporaryDir m_dir;
};

// The system values of a room whose controller is the simulator on 127.0.0.1:port, over the loopback adapter.
std::map<QString, QVariant> loopbackSettings(uint16_t port, const QString& password = QString());

// A tick count the test sets; restores the steady clock when it goes.
class TestClock {
 public:
  TestClock();
  ~TestClock();
  void advance(uint32_t ms) { m_now += ms; }
  uint32_t now() const { return m_now; }

 private:
  uint32_t m_now = 100000;
};

// UDP on loopback that the test can make refuse to send or raise.
struct LinkSwitch {
  bool fail = false;
  bool shouldThrow = false;
};

class SwitchableSocket final : public DatagramSocket {
 public:
  explicit SwitchableSocket(const LinkSwitch& link);
  bool bind(const std::string& address) override;
  void close() override;
  bool isActive() const override;
  uint16_t localPort() const override;
  bool send(const uint8_t* data, size_t size, const std::string& host, int port) override;
  size_t discardPending() override;
  bool waitForDatagram(int timeoutMs) override;

 private:
  const LinkSwitch& m_link;
  std::unique_ptr<UdpDatagramSocket> m_inner;
};

// A communicator on a switchable socket.
std::unique_ptr<Communicator> switchableLink(const LinkSwitch& link);

// A connection as the program makes it (native settings, the test's clock through the
// tick source) on the given link, without the completed stage list's hold.
std::unique_ptr<RoomConnection> quietRoom(std::unique_ptr<Communicator> link);

// The window on that connection with every timer held, so the test drives every tick.
std::unique_ptr<GadgetWindow> heldWindow(std::unique_ptr<Communicator> link);

// The simulator on 127.0.0.1 with a free port and no room model, so values stay put.
std::unique_ptr<vexelsim::Simulator> startSimulator(const std::string& password = std::string());

// Runs ticks (moving the clock by stepMs before each) until online; false after maxTicks.
bool tickUntilOnline(RoomConnection& room, TestClock& clock, int maxTicks = 3, uint32_t stepMs = 4000);
