// The main form against the in-process controller on loopback: how long the
// whole connection sequence takes, one online tick (write, read, refresh),
// and the refresh alone. settings live in a temporary folder; the stage list
// is not held.
#include <QApplication>
#include <QElapsedTimer>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "app/gadgetwindow.h"
#include "core/gadgetsettings.h"
#include "core/roomconnection.h"
#include "link/tickcount.h"
#include "sim/vexelsim.h"

namespace {

// Replaces the real clock once installed, and main moves it forward by hand before each timed tick
// so the connection sees time pass without any waiting.
uint32_t fakeNow = 100000;

void report(const char* what, std::vector<double> microseconds) {
  std::sort(microseconds.begin(), microseconds.end());
  // In the sorted list, indices size/2 and size*9/10 pick the median and the 90th percentile: with
  // 200 samples, elements 100 and 180.
  std::printf("%-34s median %9.1f us   p90 %9.1f us   (n=%zu)\n", what, microseconds[microseconds.size() / 2],
              microseconds[microseconds.size() * 9 / 10], microseconds.size());
}

}  // namespace

int main(int argc, char** argv) {
  // Set before QApplication is constructed, because the platform plugin is chosen during
  // construction.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  QTemporaryDir dir;
  // Moves user-scope settings files into the temporary folder, so the values written below are not
  // the user's own.
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.path());

  vexelsim::Options options;
  options.port = 0;
  options.roomModel = false;
  vexelsim::Simulator sim(options);
  if (!sim.start()) return 1;
  {
    // The store is synced when it goes out of scope at the closing brace, before the window is
    // created and reads the settings.
    QSettings store(QSettings::NativeFormat, QSettings::UserScope, "Molvarine", "Meridyn Gadgets/Quillbox");
    store.setValue(settingkeys::kUserName.text(), "Bench");
    store.setValue(settingkeys::kRoomIndex.text(), 0);
    store.setValue(settingkeys::kVexelNad.text(), 10000);
    store.setValue(settingkeys::kPassword.text(), "");
    store.setValue(settingkeys::kLightCount.text(), 4);
    store.setValue(settingkeys::kVexelStaticIp.text(), QStringLiteral("127.0.0.1:%1").arg(sim.port()));
    store.setValue(settingkeys::kEthernetAdapterId.text(), "lo");
  }
  setTickSource([] { return fakeNow; });

  RoomEnvironment environment;
  // With no stage hold, a single tick can run the whole sequence up to online, which the loop
  // below checks after each attempt.
  environment.stageHoldMs = 0;
  GadgetWindow form(std::make_unique<RoomConnection>(std::move(environment)));
  RoomConnection& room = form.room();
  room.stop();

  std::vector<double> connect, tick, refresh;
  QElapsedTimer timer;
  for (int i = 0; i < 20; ++i) {
    room.beginConnecting();
    // The fake clock jumps forward before the one timed tick of each connection attempt.
    fakeNow += 4000;
    timer.start();
    room.tick();
    connect.push_back(timer.nsecsElapsed() / 1000.0);
    if (room.probe().state != ConnectionState::Online) {
      std::printf("not online: %s\n", qPrintable(room.lastFailure()));
      return 1;
    }
  }
  for (int i = 0; i < 200; ++i) {
    // Each timed tick has a pending setpoint change, so it writes as well as reads.
    room.perform(Command::RaiseSetpoint);
    fakeNow += 1000;
    timer.start();
    room.tick();
    tick.push_back(timer.nsecsElapsed() / 1000.0);
  }
  for (int i = 0; i < 200; ++i) {
    timer.start();
    // The window's part of a refresh: the panel composed from the values read last.
    emit room.valuesRefreshed();
    refresh.push_back(timer.nsecsElapsed() / 1000.0);
  }
  report("connect: state 1 to online", connect);
  report("online tick: write, read, refresh", tick);
  report("panel refresh", refresh);
  // Removes the fake tick source before the program exits.
  setTickSource({});
  return 0;
}
