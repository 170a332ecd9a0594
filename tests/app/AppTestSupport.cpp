/*
 * Sets up what the form tests share: one offscreen QApplication, user-scope native settings
 * redirected into a temporary folder owned by TTestSettings, a tick source the test advances by
 * hand, a socket whose Bind and Send obey a TLinkSwitch the test flips, and a simulator on a free
 * loopback port. The settings helpers open a fresh store on each call, so they always use the
 * folder set by the live TTestSettings. TickUntilOnline and StageColour read the form's own state
 * directly: its connection state and its stage overlay image.
 */
#include "AppTestSupport.h"

#include <QApplication>
#include <QLoggingCategory>
#include <QSettings>

#include <stdexcept>

#include "fMainWhite.h"
#include "uCommunication.h"
#include "uTickCount.h"

namespace {

// Each call builds a new QSettings with the same format, scope and names. QSettings applies a path
// set by setPath only to objects made after it, so opening one per call keeps every helper on the
// current test folder.
QSettings Store() {
  return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Molvarine"),
                   QStringLiteral("Meridyn Gadgets/Quillbox"));
}

}  // namespace

void EnsureApplication() {
  if (QApplication::instance()) return;
  qputenv("QT_QPA_PLATFORM", "offscreen");
  // argc and argv are static because QApplication keeps referring to them for its whole life, and
  // locals would dangle once this returns.
  static int argc = 1;
  static char name[] = "test_app";
  static char* argv[] = {name, nullptr};
  new QApplication(argc, argv);
  // The offscreen platform has no tray and says so for every tray icon made.
  QLoggingCategory::setFilterRules(QStringLiteral("qt.core.qobject.connect.warning=false"));
}

TTestSettings::TTestSettings() {
  // Redirects native user-scope settings into FDir, and QTemporaryDir removes the folder with its
  // files when the object goes.
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, FDir.path());
}

TTestSettings::~TTestSettings() = default;

void TTestSettings::Write(const std::map<QString, QVariant>& values) {
  QSettings store = Store();
  for (const auto& [name, value] : values) store.setValue(name, value);
  // sync writes the values out at once, so a form created next sees them through its own
  // QSettings.
  store.sync();
}

void TTestSettings::Remove(const QString& name) {
  QSettings store = Store();
  store.remove(name);
  store.sync();
}

QVariant TTestSettings::Read(const QString& name) const { return Store().value(name); }

bool TTestSettings::Contains(const QString& name) const { return Store().contains(name); }

std::map<QString, QVariant> LoopbackSettings(uint16_t port, const QString& password) {
  return {
      {QStringLiteral("UserName"), QStringLiteral("Room 1.07 Jane Doe")},
      {QStringLiteral("RoomIndex"), 0},
      {QStringLiteral("VexelNad"), 10000},
      {QStringLiteral("Password"), password},
      {QStringLiteral("LightCount"), 4},
      {QStringLiteral("VexelStaticIP"), QStringLiteral("127.0.0.1:%1").arg(port)},
      {QStringLiteral("EthernetAdapterID"), QStringLiteral("lo")},
  };
}

TTestClock::TTestClock() {
  // The lambda captures this, so the source reads FNow live: Advance(4000) from the initial 100000
  // makes the next tick read 104000.
  SetTickSource([this] { return FNow; });
}

// Resets to an empty function, which the header describes as handing ticks back to the steady
// clock.
TTestClock::~TTestClock() { SetTickSource({}); }

TSwitchableSocket::TSwitchableSocket(const TLinkSwitch& link)
    : FLink(link), FInner(std::make_unique<TUdpDatagramSocket>()) {
  // Datagrams the inner socket receives go on through this socket's Deliver, so the switch never
  // affects receiving.
  FInner->SetReceiveHandler(
      [this](const uint8_t* data, size_t size, const std::string& peer) { Deliver(data, size, peer); });
}

// FLink is a reference read on each call, so the test can flip Throw or Fail between calls, and
// the switch must outlive the socket. Only Bind and Send consult it.
bool TSwitchableSocket::Bind(const std::string& address) {
  if (FLink.Throw) throw std::runtime_error("link broke");
  return FInner->Bind(address);
}

void TSwitchableSocket::Close() { FInner->Close(); }

bool TSwitchableSocket::IsActive() const { return FInner->IsActive(); }

uint16_t TSwitchableSocket::LocalPort() const { return FInner->LocalPort(); }

bool TSwitchableSocket::Send(const uint8_t* data, size_t size, const std::string& host, int port) {
  if (FLink.Throw) throw std::runtime_error("link broke");
  // Throw is checked first: with both flags set, Send raises rather than returning false.
  if (FLink.Fail) return false;
  return FInner->Send(data, size, host, port);
}

void UseSwitchableLink(TfmMainWhite& form, const TLinkSwitch& link) {
  form.FCommunicator = std::make_unique<TCommunicator>(std::make_unique<TSwitchableSocket>(link));
}

std::unique_ptr<vexelsim::Simulator> StartSimulator(const std::string& password) {
  vexelsim::Options options;
  options.host = "127.0.0.1";
  options.port = 0;
  options.password = password;
  options.roomModel = false;
  auto sim = std::make_unique<vexelsim::Simulator>(options);
  // Port 0 lets the system choose the port, and tests read the bound one back from the simulator.
  if (!sim->Start()) throw std::runtime_error("simulator did not start");
  return sim;
}

// The state is checked before each step, so a form that is already online returns true without
// ticking. With the defaults, the clock moves at most 3 × 4000 = 12000 ms.
bool TickUntilOnline(TfmMainWhite& form, TTestClock& clock, int maxTicks, uint32_t stepMs) {
  for (int i = 0; i < maxTicks && form.FState != csOnline; ++i) {
    clock.Advance(stepMs);
    form.timUpdateTimer();
  }
  return form.FState == csOnline;
}

QColor StageColour(const TfmMainWhite& form, int stage) {
  const QImage& image = form.FStageOverlay;
  if (image.isNull()) return QColor();
  // Rows start at 70 and advance 25 per stage, and the bullet is sampled as a 4 by 4 block. For
  // stage 2, y = 120, giving rows 127 to 130 and columns 108 to 111, shifted by the panel's
  // top-left corner into image coordinates. The first pixel matching one of the four bullet
  // colours is returned, and other colours are passed over.
  const int y = 70 + 25 * stage;
  for (int py = y + 7; py <= y + 10; ++py)
    for (int px = 108; px <= 111; ++px) {
      const QColor c = image.pixelColor(px - TfmMainWhite::PanelLeft, py - TfmMainWhite::PanelTop);
      if (c == QColor(128, 128, 128) || c == QColor(0, 255, 0) || c == QColor(255, 255, 0) || c == QColor(255, 0, 0)) return c;
    }
  return QColor();
}
