// The whole allocation chain for real over loopback: the communicator finds the
// simulated controller, fetches and unpacks its "alc.zip", the gadget variables bind
// for a room, and values travel both ways by the bound addresses and types.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <memory>
#include <string>

#include "data/allocationloading.h"
#include "data/allocationtable.h"
#include "data/gadgetvariables.h"
#include "link/communicator.h"
#include "sim/vexelsim.h"
#include "tests/loopbackadapter.h"

namespace {

// kNad is the address the simulator answers as and the communicator asks for. kRoom picks the room
// whose per-room elements the gadget variables bind to.
constexpr int32_t kNad = 10000;
constexpr int32_t kRoom = 3;

// Each test gets a newly started simulator on a free port, and a communicator that has already
// found it and loaded its allocation data, so the tests begin with bound variables.
class AllocationChainTest : public testing::Test {
 protected:
  // The application is made once per suite, and only if none exists yet, because the
  // communicator's waits run through its event loop. argc and argv are static so they outlive this
  // call.
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "test_allocation_chain";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) app = new QCoreApplication(argc, argv);
  }

  void SetUp() override {
    vexelsim::Options options;
    // Port 0 leaves the choice of port to the simulator; the chosen one is read back through
    // m_sim->port() when the target address is built.
    options.port = 0;
    options.nad = kNad;
    options.roomModel = false;
    m_sim = std::make_unique<vexelsim::Simulator>(options);
    ASSERT_TRUE(m_sim->start());
    // The order matters. The socket must be open and the target set before locateController can
    // find the simulator, and hasProgram confirms a program header before the archive is read.
    ASSERT_TRUE(m_comm.openSocket(loopbackAdapterId()));
    m_comm.setNad(kNad);
    m_comm.setTargetAddress("127.0.0.1:" + std::to_string(m_sim->port()));
    ASSERT_TRUE(m_comm.locateController());
    ASSERT_TRUE(m_comm.hasProgram());
    // The gadget variables for kRoom are created before loadAllocationData receives them; the
    // archive itself is only fetched when loading calls the lambda.
    createGadgetVariables(m_gadgets, kRoom);
    ASSERT_TRUE(loadAllocationData([this] { return m_comm.readAllocationArchive(); }, m_table, m_gadgets, kNad));
  }

  void TearDown() override {
    // The communicator's socket is closed before the simulator it talks to is stopped.
    m_comm.closeSocket();
    m_sim->stop();
  }

  // Working copies of the bound variables, as the value cycle makes them.
  AllocationTable boundCopies() const {
    // Only bound gadget variables are copied, and null indices are skipped, so the table can hold
    // fewer entries than m_gadgets.count(). Transfers then change the copies and never the bound
    // originals.
    AllocationTable list;
    for (int i = 0; i < m_gadgets.count(); ++i)
      if (VexelVariable* bound = boundVariable(m_gadgets, i)) {
        auto copy = std::make_unique<VexelVariable>();
        copy->assign(bound);
        list.add(std::move(copy));
      }
    return list;
  }

  // Linear search that returns the first variable with that exact name, or nullptr when none
  // matches.
  static VexelVariable* find(const AllocationTable& list, const std::string& name) {
    for (int i = 0; i < list.count(); ++i)
      if (list.items(i)->name == name) return list.items(i);
    return nullptr;
  }

  inline static QCoreApplication* app = nullptr;
  std::unique_ptr<vexelsim::Simulator> m_sim;
  Communicator m_comm;
  AllocationTable m_table;
  GadgetVariables m_gadgets;
};

TEST_F(AllocationChainTest, AllTwentySevenNamesBindWithTheRoomsElement) {
  // The table holds more entries than the 27 names bound from it. Every one of the VarCount
  // definitions must find a variable, and each per-room one must carry kRoom as its element index.
  EXPECT_GT(m_table.count(), 27);
  for (int i = 0; i < VarCount; ++i) {
    const VexelVariable* v = boundVariable(m_gadgets, i);
    ASSERT_NE(v, nullptr) << kGadgetVariableDefs[i].name;
    if (kGadgetVariableDefs[i].perRoom) {
      EXPECT_EQ(v->index, kRoom) << kGadgetVariableDefs[i].name;
    }
  }
}

TEST_F(AllocationChainTest, ReadsTheSimulatorsValuesByType) {
  struct Case {
    const char* name;
    int index;
    double value;
  };
  // Index -1 marks a global value and kRoom a per-room element. The values mix whole numbers with
  // 47.5 so that a wrong type would show.
  const Case cases[] = {{"daymin", -1, 725},
                        {"outdoor_temperature", -1, -35},
                        {"outdoor_humidity", -1, 47.5},
                        {"room_temperature", kRoom, 215},
                        {"room_setpoint", kRoom, 220},
                        {"room_light_2", kRoom, 1},
                        {"fc_speed", kRoom, 3},
                        {"room_presence_timer.et", kRoom, 123}};
  for (const Case& c : cases) ASSERT_TRUE(m_sim->setValue(c.name, c.index, c.value)) << c.name;
  // A neighbouring room gets a different setpoint, so a read bound to the wrong element would
  // return 190 instead of 220.
  ASSERT_TRUE(m_sim->setValue("room_setpoint", kRoom - 1, 190));

  AllocationTable list = boundCopies();
  ASSERT_TRUE(m_comm.readVariables(&list));
  for (const Case& c : cases) {
    const VexelVariable* v = find(list, c.name);
    ASSERT_NE(v, nullptr) << c.name;
    EXPECT_DOUBLE_EQ(variantToDouble(v->value), c.value) << c.name;
    // Each value read must equal both the case's number and what the simulator itself holds for
    // that name and element.
    EXPECT_DOUBLE_EQ(variantToDouble(v->value), *m_sim->value(c.name, c.index)) << c.name;
  }
}

TEST_F(AllocationChainTest, WritesChangedValuesToTheRoomsElement) {
  // The rooms on either side of kRoom get their own setpoints (190 and 200). The checks after the
  // write show that only kRoom's element changed.
  ASSERT_TRUE(m_sim->setValue("room_setpoint", kRoom - 1, 190));
  ASSERT_TRUE(m_sim->setValue("room_setpoint", kRoom + 1, 200));
  AllocationTable list = boundCopies();
  // The changes mix int32 values and a double (55.25) so that each one is packed by its bound
  // type. changeValue leaves each variable modified until the write.
  find(list, "room_setpoint")->changeValue(int32_t{235});
  find(list, "room_light_0")->changeValue(int32_t{1});
  find(list, "fc_max_timer.pt")->changeValue(int32_t{3600});
  find(list, "outdoor_temperature")->changeValue(int32_t{-42});
  find(list, "outdoor_humidity")->changeValue(55.25);

  ASSERT_TRUE(m_comm.writeVariables(&list));
  // A successful write leaves no variable of the list marked modified.
  for (int i = 0; i < list.count(); ++i) EXPECT_FALSE(list.items(i)->modified) << list.items(i)->name;
  EXPECT_EQ(m_sim->value("room_setpoint", kRoom), 235);
  EXPECT_EQ(m_sim->value("room_setpoint", kRoom - 1), 190);
  EXPECT_EQ(m_sim->value("room_setpoint", kRoom + 1), 200);
  EXPECT_EQ(m_sim->value("room_light_0", kRoom), 1);
  EXPECT_EQ(m_sim->value("fc_max_timer.pt", kRoom), 3600);
  EXPECT_EQ(m_sim->value("outdoor_temperature", -1), -42);
  EXPECT_EQ(m_sim->value("outdoor_humidity", -1), 55.25);

  // A fresh read through new copies proves the written values really arrived, not just that the
  // copies kept them.
  AllocationTable back = boundCopies();
  ASSERT_TRUE(m_comm.readVariables(&back));
  EXPECT_EQ(variantToInt(find(back, "room_setpoint")->value), 235);
  EXPECT_DOUBLE_EQ(variantToDouble(find(back, "outdoor_humidity")->value), 55.25);
}

}  // namespace
