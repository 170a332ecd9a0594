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

#include "VexelSim.h"
#include "uDatagramSocket.h"

class TfmMainWhite;

// Creates the QApplication (offscreen) once per test program.
void EnsureApplication();

// The colour of stage i's bullet in the stage list: grey, green, yellow or red; invalid when
// none is drawn.
QColor StageColour(const TfmMainWhite& form, int stage);

// Points the settings store at a fresh temporary folder for the lifetime of the object.
class TTestSettings {
 public:
  TTestSettings();
  ~TTestSettings();
  void Write(const std::map<QString, QVariant>& values);
  void Remove(const QString& name);
  QVariant Read(const QString& name) const;
  bool Contains(const QString& name) const;

 private:
  QTemporaryDir FDir;
};

// The system values of a room whose controller is the simulator on 127.0.0.1:port, over "lo".
std::map<QString, QVariant> LoopbackSettings(uint16_t port, const QString& password = QString());

// A tick count the test sets; restores the steady clock when it goes.
class TTestClock {
 public:
  TTestClock();
  ~TTestClock();
  void Advance(uint32_t ms) { FNow += ms; }
  uint32_t Now() const { return FNow; }

 private:
  uint32_t FNow = 100000;
};

// UDP on loopback that the test can make refuse to send or raise.
struct TLinkSwitch {
  bool Fail = false;
  bool Throw = false;
};

class TSwitchableSocket final : public TDatagramSocket {
 public:
  explicit TSwitchableSocket(const TLinkSwitch& link);
  bool Bind(const std::string& address) override;
  void Close() override;
  bool IsActive() const override;
  uint16_t LocalPort() const override;
  bool Send(const uint8_t* data, size_t size, const std::string& host, int port) override;

 private:
  const TLinkSwitch& FLink;
  std::unique_ptr<TUdpDatagramSocket> FInner;
};

// Gives the form a communicator on a switchable socket.
void UseSwitchableLink(TfmMainWhite& form, const TLinkSwitch& link);

// The simulator on 127.0.0.1 with a free port and no room model, so values stay put.
std::unique_ptr<vexelsim::Simulator> StartSimulator(const std::string& password = std::string());

// Runs ticks (moving the clock by stepMs before each) until the form is online; false after maxTicks.
bool TickUntilOnline(TfmMainWhite& form, TTestClock& clock, int maxTicks = 3, uint32_t stepMs = 4000);
