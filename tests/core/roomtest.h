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

#include "tests/loopbackadapter.h"
#include "sim/vexelsim.h"
#include "link/communicator.h"
#include "data/gadgetvariables.h"
#include "core/roomconnection.h"

// Settings held in memory; every write is kept in order.
class MemorySettings final : public SettingsStore {
 public:
  explicit MemorySettings(QVariantMap& values, QList<QPair<QString, QVariant>>& writes)
      : m_values(values), m_writes(writes) {}
  QVariantMap read(const QStringList& names) const override {
    QVariantMap found;
    for (const QString& name : names)
      if (m_values.contains(name)) found.insert(name, m_values.value(name));
    return found;
  }
  void write(const QList<QPair<QString, QVariant>>& values) override {
    for (const auto& [name, value] : values) {
      m_values.insert(name, value);
      m_writes.append({name, value});
    }
  }

 private:
  QVariantMap& m_values;
  QList<QPair<QString, QVariant>>& m_writes;
};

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
    values = {{QStringLiteral("UserName"), QStringLiteral("Room 1.07 Jane Doe")},
              {QStringLiteral("RoomIndex"), 0},
              {QStringLiteral("VexelNad"), 10000},
              {QStringLiteral("Password"), QString()},
              {QStringLiteral("LightCount"), 4},
              {QStringLiteral("VexelStaticIP"),
               staticAddress.isEmpty() ? QStringLiteral("127.0.0.1:%1").arg(sim->port()) : staticAddress},
              {QStringLiteral("EthernetAdapterID"), loopbackAdapterQid()}};
  }

  // Without a hold of the completed stage list unless asked for: the values are read
  // in the tick that connects.
  void create(uint32_t stageHoldMs = 0) {
    RoomEnvironment environment;
    environment.settings = std::make_unique<MemorySettings>(values, writes);
    environment.clock = [this] { return now; };
    environment.stageHoldMs = stageHoldMs;
    environment.resolver = [this](const QString& name, QObject*, std::function<void(const QString&)> done) {
      lookups.push_back({name, std::move(done)});
    };
    environment.cursor = [this] { return cursor; };
    environment.idleTime = std::move(idleTime);
    environment.sessionLock = std::move(sessionLock);
    room = std::make_unique<RoomConnection>(std::move(environment));
    QObject::connect(room.get(), &RoomConnection::stagesChanged, [this](const StageList& list) {
      stages.push_back(list);
      events.push_back(list.starting ? "stages starting" : "stages");
    });
    QObject::connect(room.get(), &RoomConnection::valuesRefreshed, [this] { events.push_back("values"); });
    stored = room->loadSettings();
  }

  void createOnline() {
    provision();
    create();
    room->beginConnecting();
    tick(4000);
    ASSERT_EQ(room->probe().state, ConnectionState::Online) << room->lastFailure().toStdString();
  }

  void tick(uint32_t ms = 1000) {
    now += ms;
    room->tick();
  }

  // Writes of variables the controller was sent.
  uint64_t controllerWrites() const { return sim->getStats().requestsByCommand[52]; }

  double localValue(int position) const {
    const VexelVariable* var = boundVariable(room->gadgetVariables(), position);
    return var ? variantToDouble(var->value) : -99999;
  }

  std::unique_ptr<vexelsim::Simulator> sim = quietController();
  QVariantMap values;
  QList<QPair<QString, QVariant>> writes;
  uint32_t now = 100000;
  QPoint cursor{0, 0};
  std::unique_ptr<InputIdleTime> idleTime;
  std::unique_ptr<SessionLock> sessionLock;
  std::vector<PendingLookup> lookups;
  std::vector<StageList> stages;
  std::vector<std::string> events;
  std::unique_ptr<RoomConnection> room;
  StoredUserSettings stored;
};

inline StageList listOf(std::initializer_list<StageColour> colours, bool starting = false) {
  StageList list;
  std::copy(colours.begin(), colours.end(), list.colours.begin());
  list.starting = starting;
  return list;
}

constexpr StageColour G = StageColour::Grey, Gr = StageColour::Green, Y = StageColour::Yellow,
                      R = StageColour::Red;
