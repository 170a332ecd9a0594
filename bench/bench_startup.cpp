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

#include "BenchLoopback.h"
#include "fMainWhite.h"
#include "uAllocationLoading.h"
#include "uCommunication.h"
#include "uGadgetVars.h"
#include "uOvibus.h"
#include "uVexelVars.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kStartups = 21;
constexpr int kPingsPerStartup = 200;

double Ms(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

void ProvisionRoom(uint16_t port) {
  QSettings s(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Molvarine"),
              QStringLiteral("Meridyn Gadgets/Quillbox"));
  s.setValue("UserName", "Bench room");
  s.setValue("RoomIndex", 0);
  s.setValue("VexelNad", 10000);
  s.setValue("Password", "");
  s.setValue("LightCount", 4);
  // Loopback adapter and a fixed address: nothing is ever broadcast.
  s.setValue("VexelStaticIP", QStringLiteral("127.0.0.1:%1").arg(port));
  s.setValue("EthernetAdapterID", "lo");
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

StartupRun StartOnce(vexelsim::Simulator& sim) {
  StartupRun run;
  const vexelsim::Stats before = sim.GetStats();
  const auto t0 = Clock::now();
  auto form = std::make_unique<TfmMainWhite>();
  const auto t1 = Clock::now();
  form->FStageHoldMs = 0;
  form->show();
  QCoreApplication::processEvents();
  const auto t2 = Clock::now();
  // The start-up timer's work, then the first tick, without their 100 ms waits.
  form->timStartupTimer();
  form->timUpdateTimer();
  const auto t3 = Clock::now();
  run.online = form->FState == csOnline;
  form.reset();
  const vexelsim::Stats after = sim.GetStats();
  run.createMs = Ms(t0, t1);
  run.showMs = Ms(t1, t2);
  run.connectMs = Ms(t2, t3);
  run.requests = after.requests - before.requests;
  for (int c = 0; c < 256; ++c) run.byCommand[c] = after.requestsByCommand[c] - before.requestsByCommand[c];
  return run;
}

// The same requests as the connecting tick, through the link and data layers alone:
// what the sequence costs without drawing the stages and the panel.
double LinkOnlyMs(uint16_t port, bool& ok) {
  const auto start = Clock::now();
  TCommunicator comm;
  comm.FNad = 10000;
  comm.SetTargetAddress("127.0.0.1:" + std::to_string(port));
  TVexelVarList table;
  TGadgetVarList gadgets;
  CreateGadgetVars(gadgets, 0);
  ok = comm.OpenSocket("lo") && comm.LocateController() && comm.HasProgram() &&
       LoadAllocationData([&](std::unique_ptr<std::vector<uint8_t>>& s) { return comm.ReadAllocationArchive(s); },
                          table, gadgets, 10000) &&
       comm.IsRunning() && comm.WriteBlock(0, 0, nullptr);
  TVexelVarList copies;
  for (int i = 0; i < gadgets.Count(); ++i) {
    const TGadgetVar* gadget = gadgets.Items(i);
    if (!gadget || !gadget->Variable) continue;
    auto copy = std::make_unique<TVexelVar>();
    copy->Assign(gadget->Variable);
    copies.Add(std::move(copy));
  }
  ok = ok && comm.ReadVarList(&copies) && comm.IsRunning() && comm.IsSameProgram();
  return Ms(start, Clock::now());
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QTemporaryDir settingsDir;
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
  QApplication app(argc, argv);

  const auto simulator = StartQuietSimulator();
  if (!simulator) return 1;
  vexelsim::Simulator& sim = *simulator;
  ProvisionRoom(sim.Port());

  TRawPinger raw(sim.Port());
  auto pingRoundTrips = [&](int count) {
    const auto start = Clock::now();
    for (int i = 0; i < count; ++i) raw.RoundTrip();
    return Ms(start, Clock::now()) / count;
  };

  // One start-up and one batch of pings warm up caches, fonts and the simulator.
  StartOnce(sim);
  pingRoundTrips(kPingsPerStartup);
  raw.Failed = 0;

  // Start-ups and ping batches alternate so that load from elsewhere hits both alike.
  std::vector<StartupRun> runs;
  std::vector<double> create, show, connect, total, rtt, linkOnly;
  int offline = 0;
  int linkFailed = 0;
  for (int i = 0; i < kStartups; ++i) {
    runs.push_back(StartOnce(sim));
    const StartupRun& r = runs.back();
    offline += r.online ? 0 : 1;
    create.push_back(r.createMs);
    show.push_back(r.showMs);
    connect.push_back(r.connectMs);
    total.push_back(r.createMs + r.showMs + r.connectMs);
    rtt.push_back(pingRoundTrips(kPingsPerStartup));
    bool ok = false;
    linkOnly.push_back(LinkOnlyMs(sim.Port(), ok));
    linkFailed += ok ? 0 : 1;
  }
  sim.Stop();

  const StartupRun& last = runs.back();
  const double rttMs = Median(rtt);
  const double floorMs = static_cast<double>(last.requests) * rttMs;
  const double totalMs = Median(total);
  const double connectMs = Median(connect);
  std::printf("start-up to online, %d runs (%d did not reach online), median:\n", kStartups, offline);
  std::printf("  form creation:               %8.2f ms\n", Median(create));
  std::printf("  show and first paint:        %8.2f ms\n", Median(show));
  std::printf("  connecting tick (1 -> 10):   %8.2f ms\n", connectMs);
  std::printf("  total:                       %8.2f ms\n", totalMs);
  std::printf("requests per start-up:         %8llu (ping %llu, status %llu, read block %llu, write block %llu, "
              "read values %llu, write values %llu)\n",
              static_cast<unsigned long long>(last.requests), static_cast<unsigned long long>(last.byCommand[16]),
              static_cast<unsigned long long>(last.byCommand[17]), static_cast<unsigned long long>(last.byCommand[33]),
              static_cast<unsigned long long>(last.byCommand[50]), static_cast<unsigned long long>(last.byCommand[51]),
              static_cast<unsigned long long>(last.byCommand[52]));
  std::printf("raw QUdpSocket ping round trip: %7.1f us (%d failed)\n", rttMs * 1000, raw.Failed);
  std::printf("floor (requests x round trip): %8.2f ms\n", floorMs);
  std::printf("ratio total / floor:           %8.2f (goal <= 2.00)\n", totalMs / floorMs);
  std::printf("ratio connecting tick / floor: %8.2f\n", connectMs / floorMs);
  std::printf("same requests, link and data layers only: %.2f ms, ratio to floor %.2f (%d failed)\n",
              Median(linkOnly), Median(linkOnly) / floorMs, linkFailed);
  std::printf("not included: the start-up timer (100 ms) and the first update tick (100 ms) of the real program\n");
  return offline == 0 && linkFailed == 0 ? 0 : 1;
}
