// The whole allocation chain for real over loopback: the communicator finds the
// simulated controller, fetches and unpacks its "alc.zip", the gadget variables bind
// for a room, and values travel both ways by the bound addresses and types.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <memory>
#include <string>

#include "VexelSim.h"
#include "uAllocationLoading.h"
#include "uCommunication.h"
#include "uGadgetVars.h"
#include "uVexelVars.h"

namespace {

constexpr int32_t kNad = 10000;
constexpr int32_t kRoom = 3;

class AllocationChainTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "test_allocation_chain";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) app = new QCoreApplication(argc, argv);
  }

  void SetUp() override {
    vexelsim::Options options;
    options.port = 0;
    options.nad = kNad;
    options.roomModel = false;
    sim = std::make_unique<vexelsim::Simulator>(options);
    ASSERT_TRUE(sim->Start());
    ASSERT_TRUE(comm.OpenSocket("lo"));
    comm.FNad = kNad;
    comm.SetTargetAddress("127.0.0.1:" + std::to_string(sim->Port()));
    ASSERT_TRUE(comm.LocateController());
    ASSERT_TRUE(comm.HasProgram());
    CreateGadgetVars(gadgets, kRoom);
    ASSERT_TRUE(LoadAllocationData(
        [this](std::unique_ptr<std::vector<uint8_t>>& stream) { return comm.ReadAllocationArchive(stream); },
        table, gadgets, kNad));
  }

  void TearDown() override {
    comm.CloseSocket();
    sim->Stop();
  }

  // Working copies of the bound variables, as the value cycle makes them.
  TVexelVarList BoundCopies() const {
    TVexelVarList list;
    for (int i = 0; i < gadgets.Count(); ++i)
      if (TVexelVar* bound = BoundVar(gadgets, i)) {
        auto copy = std::make_unique<TVexelVar>();
        copy->Assign(bound);
        list.Add(std::move(copy));
      }
    return list;
  }

  static TVexelVar* Find(const TVexelVarList& list, const std::string& name) {
    for (int i = 0; i < list.Count(); ++i)
      if (list.Items(i)->Name == name) return list.Items(i);
    return nullptr;
  }

  inline static QCoreApplication* app = nullptr;
  std::unique_ptr<vexelsim::Simulator> sim;
  TCommunicator comm;
  TVexelVarList table;
  TGadgetVarList gadgets;
};

TEST_F(AllocationChainTest, AllTwentySevenNamesBindWithTheRoomsElement) {
  EXPECT_GT(table.Count(), 27);
  for (int i = 0; i < gvCount; ++i) {
    const TVexelVar* v = BoundVar(gadgets, i);
    ASSERT_NE(v, nullptr) << GadgetVarDefs[i].Name;
    if (GadgetVarDefs[i].PerRoom) {
      EXPECT_EQ(v->Index, kRoom) << GadgetVarDefs[i].Name;
    }
  }
}

TEST_F(AllocationChainTest, ReadsTheSimulatorsValuesByType) {
  struct Case {
    const char* name;
    int index;
    double value;
  };
  const Case cases[] = {{"daymin", -1, 725},         {"outdoor_temperature", -1, -35},
                        {"outdoor_humidity", -1, 47.5}, {"room_temperature", kRoom, 215},
                        {"room_setpoint", kRoom, 220},  {"room_light_2", kRoom, 1},
                        {"fc_speed", kRoom, 3},         {"room_presence_timer.et", kRoom, 123}};
  for (const Case& c : cases) ASSERT_TRUE(sim->SetValue(c.name, c.index, c.value)) << c.name;
  ASSERT_TRUE(sim->SetValue("room_setpoint", kRoom - 1, 190));

  TVexelVarList list = BoundCopies();
  ASSERT_TRUE(comm.ReadVarList(&list));
  for (const Case& c : cases) {
    const TVexelVar* v = Find(list, c.name);
    ASSERT_NE(v, nullptr) << c.name;
    EXPECT_DOUBLE_EQ(VariantToDouble(v->Value), c.value) << c.name;
    EXPECT_DOUBLE_EQ(VariantToDouble(v->Value), *sim->Value(c.name, c.index)) << c.name;
  }
}

TEST_F(AllocationChainTest, WritesChangedValuesToTheRoomsElement) {
  ASSERT_TRUE(sim->SetValue("room_setpoint", kRoom - 1, 190));
  ASSERT_TRUE(sim->SetValue("room_setpoint", kRoom + 1, 200));
  TVexelVarList list = BoundCopies();
  Find(list, "room_setpoint")->ChangeValue(int32_t{235});
  Find(list, "room_light_0")->ChangeValue(int32_t{1});
  Find(list, "fc_max_timer.pt")->ChangeValue(int32_t{3600});
  Find(list, "outdoor_temperature")->ChangeValue(int32_t{-42});
  Find(list, "outdoor_humidity")->ChangeValue(55.25);

  ASSERT_TRUE(comm.WriteVarList(&list));
  for (int i = 0; i < list.Count(); ++i) EXPECT_FALSE(list.Items(i)->Modified) << list.Items(i)->Name;
  EXPECT_EQ(sim->Value("room_setpoint", kRoom), 235);
  EXPECT_EQ(sim->Value("room_setpoint", kRoom - 1), 190);
  EXPECT_EQ(sim->Value("room_setpoint", kRoom + 1), 200);
  EXPECT_EQ(sim->Value("room_light_0", kRoom), 1);
  EXPECT_EQ(sim->Value("fc_max_timer.pt", kRoom), 3600);
  EXPECT_EQ(sim->Value("outdoor_temperature", -1), -42);
  EXPECT_EQ(sim->Value("outdoor_humidity", -1), 55.25);

  TVexelVarList back = BoundCopies();
  ASSERT_TRUE(comm.ReadVarList(&back));
  EXPECT_EQ(VariantToInt(Find(back, "room_setpoint")->Value), 235);
  EXPECT_DOUBLE_EQ(VariantToDouble(Find(back, "outdoor_humidity")->Value), 55.25);
}

}  // namespace
