// Start-up to online: the main form made, shown and taken through the whole
// connection sequence (states 1 to 10, first read, first status check) against
// the in-process simulator on 127.0.0.1, without the "Ok, starting..." hold.
// Beside it the floor: the requests the sequence made times the round trip of a
// bare QUdpSocket ping to the same simulator, measured in the same run.
// Goal: the whole start-up at most 2 times that floor.
#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "app/gadgetwindow.h"
#include "bench/benchloopback.h"
#include "core/gadgetsettings.h"
#include "core/roomconnection.h"
#include "data/allocationloading.h"
#include "data/allocationtable.h"
#include "data/gadgetvariables.h"
#include "link/communicator.h"
#include "link/ovibus.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kStartups = 21;
constexpr int kPingsPerStartup = 200;

double ms(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

void provisionRoom(uint16_t port) {
  QSettings s(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Molvarine"),
              QStringLiteral("Meridyn Gadgets/Quillbox"));
  s.setValue(settingkeys::kUserName.text(), "Bench room");
  s.setValue(settingkeys::kRoomIndex.text(), 0);
  s.setValue(settingkeys::kVexelNad.text(), 10000);
  s.setValue(settingkeys::kPassword.text(), "");
  s.setValue(settingkeys::kLightCount.text(), 4);
  // Loopback adapter and a fixed address: nothing is ever broadcast.
  s.setValue(settingkeys::kVexelStaticIp.text(), QStringLiteral("127.0.0.1:%1").arg(port));
  s.setValue(settingkeys::kEthernetAdapterId.text(), "lo");
  s.sync();
}

struct StartupRun {
  double createMs = 0;   // constructor: components, pictures, settings, tray
  double showMs = 0;     // show and the first paint
  double connectMs = 0;  // the tick from state 1 to online
  uint64_t requests = 0;
  uint64_t byCommand[256] = {};
  bool online = false;
};

StartupRun startOnce(vexelsim::Simulator& sim) {
  StartupRun run;
  const vexelsim::Stats before = sim.getStats();
  const auto t0 = Clock::now();
  RoomEnvironment environment;
  environment.stageHoldMs = 0;
  auto form = std::make_unique<GadgetWindow>(std::make_unique<RoomConnection>(std::move(environment)));
  const auto t1 = Clock::now();
  form->show();
  QCoreApplication::processEvents();
  const auto t2 = Clock::now();
  // The start-up timer's work, then the first tick, without their 100 ms waits.
  form->room().startUp();
  form->room().tick();
  const auto t3 = Clock::now();
  run.online = form->room().probe().state == ConnectionState::Online;
  form.reset();
  const vexelsim::Stats after = sim.getStats();
  run.createMs = ms(t0, t1);
  run.showMs = ms(t1, t2);
  run.connectMs = ms(t2, t3);
  run.requests = after.requests - before.requests;
  for (int c = 0; c < 256; ++c) run.byCommand[c] = after.requestsByCommand[c] - before.requestsByCommand[c];
  return run;
}

// The same requests as the connecting tick, through the link and data layers alone:
// what the sequence costs without drawing the stages and the panel.
double linkOnlyMs(uint16_t port, bool& ok) {
  const auto start = Clock::now();
  Communicator comm;
  comm.setNad(10000);
  comm.setTargetAddress("127.0.0.1:" + std::to_string(port));
  AllocationTable table;
  GadgetVariables gadgets;
  createGadgetVariables(gadgets, 0);
  ok = comm.openSocket("lo") && comm.locateController() && comm.hasProgram() &&
       loadAllocationData([&] { return comm.readAllocationArchive(); }, table, gadgets, 10000) && comm.isRunning() &&
       comm.writeBlock(0, 0, nullptr);
  AllocationTable copies;
  for (int i = 0; i < gadgets.count(); ++i) {
    const GadgetVariable* gadget = gadgets.items(i);
    if (!gadget || !gadget->variable) continue;
    auto copy = std::make_unique<VexelVariable>();
    copy->assign(gadget->variable);
    copies.add(std::move(copy));
  }
  ok = ok && comm.readVariables(&copies) && comm.isRunning() && comm.isSameProgram();
  return ms(start, Clock::now());
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QTemporaryDir settingsDir;
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
  QApplication app(argc, argv);

  const auto simulator = startQuietSimulator();
  if (!simulator) return 1;
  vexelsim::Simulator& sim = *simulator;
  provisionRoom(sim.port());

  RawPinger raw(sim.port());
  auto pingRoundTrips = [&](int count) {
    const auto start = Clock::now();
    for (int i = 0; i < count; ++i) raw.roundTrip();
    return ms(start, Clock::now()) / count;
  };

  // One start-up and one batch of pings warm up caches, fonts and the simulator.
  startOnce(sim);
  pingRoundTrips(kPingsPerStartup);
  raw.failed = 0;

  // Start-ups and ping batches alternate so that load from elsewhere hits both alike.
  std::vector<StartupRun> runs;
  std::vector<double> create, show, connect, total, rtt, linkOnly;
  int offline = 0;
  int linkFailed = 0;
  for (int i = 0; i < kStartups; ++i) {
    runs.push_back(startOnce(sim));
    const StartupRun& r = runs.back();
    offline += r.online ? 0 : 1;
    create.push_back(r.createMs);
    show.push_back(r.showMs);
    connect.push_back(r.connectMs);
    total.push_back(r.createMs + r.showMs + r.connectMs);
    rtt.push_back(pingRoundTrips(kPingsPerStartup));
    bool ok = false;
    linkOnly.push_back(linkOnlyMs(sim.port(), ok));
    linkFailed += ok ? 0 : 1;
  }
  sim.stop();

  const StartupRun& last = runs.back();
  const double rttMs = median(rtt);
  const double floorMs = static_cast<double>(last.requests) * rttMs;
  const double totalMs = median(total);
  const double connectMs = median(connect);
  std::printf("start-up to online, %d runs (%d did not reach online), median:\n", kStartups, offline);
  std::printf("  form creation:               %8.2f ms\n", median(create));
  std::printf("  show and first paint:        %8.2f ms\n", median(show));
  std::printf("  connecting tick (1 -> 10):   %8.2f ms\n", connectMs);
  std::printf("  total:                       %8.2f ms\n", totalMs);
  std::printf(
      "requests per start-up:         %8llu (ping %llu, status %llu, read block %llu, write block %llu, "
      "read values %llu, write values %llu)\n",
      static_cast<unsigned long long>(last.requests), static_cast<unsigned long long>(last.byCommand[16]),
      static_cast<unsigned long long>(last.byCommand[17]), static_cast<unsigned long long>(last.byCommand[33]),
      static_cast<unsigned long long>(last.byCommand[50]), static_cast<unsigned long long>(last.byCommand[51]),
      static_cast<unsigned long long>(last.byCommand[52]));
  std::printf("raw QUdpSocket ping round trip: %7.1f us (%d failed)\n", rttMs * 1000, raw.failed);
  std::printf("floor (requests x round trip): %8.2f ms\n", floorMs);
  std::printf("ratio total / floor:           %8.2f (goal <= 2.00)\n", totalMs / floorMs);
  std::printf("ratio connecting tick / floor: %8.2f\n", connectMs / floorMs);
  std::printf("same requests, link and data layers only: %.2f ms, ratio to floor %.2f (%d failed)\n", median(linkOnly),
              median(linkOnly) / floorMs, linkFailed);
  std::printf("not included: the start-up timer (100 ms) and the first update tick (100 ms) of the real program\n");
  return offline == 0 && linkFailed == 0 ? 0 : 1;
}
