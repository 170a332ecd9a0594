// The fixture of the connection's tests: the room connection on its own, without any
// window, on the in-process controller on 127.0.0.1, a settings store in memory, a
// clock the test moves, a resolver the test answers and a cursor the test places.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/roomconnection.h"
#include "data/gadgetvariables.h"
#include "link/communicator.h"
#include "sim/vexelsim.h"
#include "tests/core/memorysettings.h"
#include "tests/loopbackadapter.h"

// A lookup the test answers when it likes.
struct PendingLookup {
  QString name;
  std::function<void(const QString&)> done;
};

inline void ensureCoreApplication() {
  if (QCoreApplication::instance()) return;
  static int argc = 1;
  static char name[] = "test_roomconnection";
  static char* argv[] = {name, nullptr};
  new QCoreApplication(argc, argv);
}

inline std::unique_ptr<vexelsim::Simulator> quietController() {
  vexelsim::Options options;
  options.host = "127.0.0.1";
  options.port = 0;
  options.roomModel = false;
  auto sim = std::make_unique<vexelsim::Simulator>(options);
  if (!sim->start()) throw std::runtime_error("simulator did not start");
  return sim;
}

class RoomTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { ensureCoreApplication(); }

  // The system values of a room on the simulator, over the loopback adapter.
  void provision(const QString& staticAddress = QString()) {
    m_values = {{QStringLiteral("UserName"), QStringLiteral("Room 1.07 Jane Doe")},
                {QStringLiteral("RoomIndex"), 0},
                {QStringLiteral("VexelNad"), 10000},
                {QStringLiteral("Password"), QString()},
                {QStringLiteral("LightCount"), 4},
                {QStringLiteral("VexelStaticIP"),
                 staticAddress.isEmpty() ? QStringLiteral("127.0.0.1:%1").arg(m_sim->port()) : staticAddress},
                {QStringLiteral("EthernetAdapterID"), loopbackAdapterQid()}};
  }

  // Without a hold of the completed stage list unless asked for: the values are read
  // in the tick that connects.
  void create(uint32_t stageHoldMs = 0) {
    RoomEnvironment environment;
    environment.settings = std::make_unique<MemorySettings>(m_values, m_writes);
    environment.clock = [this] { return m_now; };
    environment.stageHoldMs = stageHoldMs;
    environment.resolver = [this](const QString& name, QObject*, std::function<void(const QString&)> done) {
      m_lookups.push_back({name, std::move(done)});
    };
    environment.cursor = [this] { return m_cursor; };
    environment.idleTime = std::move(m_idleTime);
    environment.sessionLock = std::move(m_sessionLock);
    m_room = std::make_unique<RoomConnection>(std::move(environment));
    QObject::connect(m_room.get(), &RoomConnection::stagesChanged, [this](const StageList& list) {
      m_stages.push_back(list);
      m_events.push_back(list.starting ? "stages starting" : "stages");
    });
    QObject::connect(m_room.get(), &RoomConnection::valuesRefreshed, [this] { m_events.push_back("values"); });
    m_stored = m_room->loadSettings();
  }

  void createOnline() {
    provision();
    create();
    m_room->beginConnecting();
    tick(4000);
    ASSERT_EQ(m_room->probe().state, ConnectionState::Online) << m_room->lastFailure().toStdString();
  }

  void tick(uint32_t ms = 1000) {
    m_now += ms;
    m_room->tick();
  }

  // Writes of variables the controller was sent.
  uint64_t controllerWrites() const { return m_sim->getStats().requestsByCommand[52]; }

  double localValue(int position) const {
    const VexelVariable* var = boundVariable(m_room->gadgetVariables(), position);
    return var ? variantToDouble(var->value) : -99999;
  }

  std::unique_ptr<vexelsim::Simulator> m_sim = quietController();
  QVariantMap m_values;
  QList<QPair<QString, QVariant>> m_writes;
  uint32_t m_now = 100000;
  QPoint m_cursor{0, 0};
  std::unique_ptr<InputIdleTime> m_idleTime;
  std::unique_ptr<SessionLock> m_sessionLock;
  std::vector<PendingLookup> m_lookups;
  std::vector<StageList> m_stages;
  std::vector<std::string> m_events;
  std::unique_ptr<RoomConnection> m_room;
  StoredUserSettings m_stored;
};

inline StageList listOf(std::initializer_list<StageColour> colours, bool starting = false) {
  StageList list;
  std::copy(colours.begin(), colours.end(), list.colours.begin());
  list.starting = starting;
  return list;
}

constexpr StageColour kG = StageColour::Grey, kGr = StageColour::Green, kY = StageColour::Yellow, kR = StageColour::Red;
