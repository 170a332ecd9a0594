// TCommunicator against the in-process simulator on loopback.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "LinkTestSupport.h"
#include "VexelSim.h"
#include "uCommunication.h"
#include "uVexelVars.h"

namespace {

using Bytes = std::vector<uint8_t>;

class SimLinkTest : public testing::Test {
 protected:
  void SetUp() override {
    EnsureCoreApp();
    vexelsim::Options options;
    options.port = 0;
    options.roomModel = false;
    options.listenBroadcast = true;
    sim = std::make_unique<vexelsim::Simulator>(options);
    ASSERT_TRUE(sim->Start());
    ASSERT_TRUE(comm.OpenSocket("lo"));
    comm.FNad = 10000;
    comm.SetTargetAddress("127.0.0.1:" + std::to_string(sim->Port()));
  }
  void TearDown() override { sim->Stop(); }

  void SetFaults(void (*change)(vexelsim::Faults&)) {
    vexelsim::Faults faults;
    change(faults);
    sim->SetFaults(faults);
  }
  uint64_t Requests(uint8_t command) const { return sim->GetStats().requestsByCommand[command]; }
  // One transaction of a single try, so a case that must not be answered costs 500 ms.
  bool TransactOnce(uint8_t command, const Bytes& data = {}) {
    uint8_t frame[64] = {};
    std::copy(data.begin(), data.end(), frame);
    uint16_t length = static_cast<uint16_t>(data.size());
    BuildFrame(1, 10000, command, 0, 0, frame, length, comm.FPasswordHash);
    return comm.Transact(frame, length, 1);
  }

  std::unique_ptr<vexelsim::Simulator> sim;
  TCommunicator comm;
};

TEST_F(SimLinkTest, PingsAndSeesTheProgramRunning) {
  EXPECT_TRUE(comm.Ping());
  EXPECT_EQ(comm.FReplySource, 10000u);
  EXPECT_TRUE(comm.IsRunning());
  sim->SetRunning(false);
  EXPECT_FALSE(comm.IsRunning());
  EXPECT_EQ(Requests(17), 2u);
}

TEST_F(SimLinkTest, SplitRepliesAreAssembled) {
  SetFaults([](vexelsim::Faults& f) { f.split = true; });
  uint8_t flag = 9, state = 9;
  ASSERT_TRUE(comm.ReadStatus(flag, state));
  EXPECT_EQ(flag, 1);
  EXPECT_EQ(state, 2);
  EXPECT_EQ(Requests(17), 1u);
}

TEST_F(SimLinkTest, GarbageBeforeTheFrameIsDiscarded) {
  SetFaults([](vexelsim::Faults& f) { f.garbagePrefix = 7; });
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(comm.IsRunning()) << i;
  EXPECT_EQ(Requests(17), 20u);
}

TEST_F(SimLinkTest, Kind0FailsEveryTryAtOnce) {
  SetFaults([](vexelsim::Faults& f) { f.kind0 = true; });
  EXPECT_FALSE(comm.Ping());
  EXPECT_EQ(Requests(16), 3u);
}

TEST_F(SimLinkTest, Control1OrAnotherDestinationAnswersWithoutData) {
  SetFaults([](vexelsim::Faults& f) { f.control1 = true; });
  EXPECT_TRUE(comm.Ping());
  uint8_t flag = 0, state = 0;
  EXPECT_FALSE(comm.ReadStatus(flag, state));
  SetFaults([](vexelsim::Faults& f) { f.destinationNad = 2; });
  EXPECT_TRUE(comm.Ping());
  EXPECT_EQ(comm.FReplyData, "");
  EXPECT_EQ(Requests(16), 2u);
}

TEST_F(SimLinkTest, ALateAnswerIsTakenByTheSecondTry) {
  SetFaults([](vexelsim::Faults& f) { f.delayMs = 600; });
  EXPECT_TRUE(comm.Ping());
  EXPECT_EQ(Requests(16), 2u);
}

TEST_F(SimLinkTest, NoAnswerCostsThreeWaitsAndFails) {
  SetFaults([](vexelsim::Faults& f) { f.dropNextRequests = 3; });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(comm.Ping());
  // Three full waits of 500 ms were spent; no upper bound, a loaded machine may take longer.
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  EXPECT_GE(ms.count(), 1450);
  EXPECT_EQ(Requests(16), 3u);
  EXPECT_TRUE(comm.Ping());  // the controller answers again
}

TEST_F(SimLinkTest, DuplicateRepliesOutsideAWaitDoNotAnswerTheNextRequest) {
  SetFaults([](vexelsim::Faults& f) { f.duplicate = true; });
  Bytes data;
  for (int i = 0; i < 10; ++i) {
    ASSERT_TRUE(comm.IsRunning());
    ASSERT_TRUE(comm.ReadMemory(0x20000, 4, &data));
    EXPECT_EQ(data, (Bytes{0x00, 0x00, 0xB7, 0x7A}));
  }
}

TEST_F(SimLinkTest, RepliesFromAnotherAddressThanTheControllerAreIgnored) {
  SetFaults([](vexelsim::Faults& f) { f.fromAddress = "127.0.0.2"; });
  EXPECT_FALSE(TransactOnce(16));
  EXPECT_EQ(Requests(16), 1u);
  EXPECT_EQ(sim->GetStats().replies, 1u);
}

TEST_F(SimLinkTest, BroadcastOnLoopbackFindsTheControllerAndTargetsIt) {
  comm.SetTargetAddress(":" + std::to_string(sim->Port()));
  ASSERT_EQ(comm.FTargetHost, "");
  ASSERT_TRUE(comm.LocateController());
  EXPECT_EQ(comm.FTargetHost, "127.0.0.1");
  EXPECT_EQ(comm.FTargetPort, sim->Port());
  EXPECT_TRUE(comm.IsRunning());
}

TEST_F(SimLinkTest, LocateControllerTargetsTheAddressThatAnswered) {
  SetFaults([](vexelsim::Faults& f) { f.fromAddress = "127.0.0.2"; });
  comm.SetTargetAddress(":" + std::to_string(sim->Port()));
  ASSERT_TRUE(comm.LocateController());
  EXPECT_EQ(comm.FTargetHost, "127.0.0.2");
}

// A reply that comes after its transaction gave up must not pass for the answer of the
// next one. The first request (a code block holding 00 00 B7 7A) gets no answer within its
// one try; its late reply arrives 100 ms into the next transaction, a status read whose own
// answer arrives at 600 ms. Taken as the status, the block would read as flag 0, state 0.
TEST_F(SimLinkTest, ALateReplyToAnEarlierTransactionIsNeverTheNextOnesAnswer) {
  SetFaults([](vexelsim::Faults& f) { f.delayMs = 600; });
  EXPECT_FALSE(TransactOnce(33, {0x00, 0x02, 0x04, 0x00}));
  uint8_t flag = 9, state = 9;
  ASSERT_TRUE(comm.ReadStatus(flag, state));
  EXPECT_EQ(flag, 1);
  EXPECT_EQ(state, 2);
}

struct BlockCase {
  int64_t address, size;
  uint64_t blockReads;
};

class SimReadMemoryTest : public SimLinkTest, public testing::WithParamInterface<BlockCase> {};

TEST_P(SimReadMemoryTest, ReadsTheRangeWithTheFewestBlocks) {
  const BlockCase& c = GetParam();
  Bytes image(1024);
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 7 + 3);
  sim->WriteCode(0, image);
  Bytes stream;
  ASSERT_TRUE(comm.ReadMemory(c.address, c.size, &stream));
  EXPECT_EQ(Requests(33), c.blockReads);
  EXPECT_EQ(stream, Bytes(image.begin() + c.address, image.begin() + c.address + c.size));
}

INSTANTIATE_TEST_SUITE_P(Cases, SimReadMemoryTest,
                         testing::Values(BlockCase{300, 10, 1}, BlockCase{250, 20, 2}, BlockCase{0, 512, 2},
                                         BlockCase{1, 766, 3}));

TEST_F(SimLinkTest, ReadsTheAllocationArchiveAndTracksTheProgram) {
  EXPECT_TRUE(comm.HasProgram());
  std::unique_ptr<std::vector<uint8_t>> stream;
  ASSERT_TRUE(comm.ReadAllocationArchive(stream));
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(*stream, sim->ReadCode(sim->ArchiveAddress(), sim->ArchiveSize()));
  EXPECT_EQ(comm.FProgramId, sim->ProgramId());
  EXPECT_TRUE(comm.IsSameProgram());
  sim->LoadProgram(sim->ProgramId() + 1, vexelsim::Simulator::DefaultAllocText(2));
  EXPECT_TRUE(comm.HasProgram());
  EXPECT_FALSE(comm.IsSameProgram());
  sim->SetHeaderMagic(31416);
  EXPECT_FALSE(comm.HasProgram());
}

TEST_F(SimLinkTest, AHostileFileTableCountIsRefusedWithoutReadingTheTable) {
  sim->WriteCode(0x20000 + 68, {0xFF, 0xFF});
  std::unique_ptr<std::vector<uint8_t>> stream;
  EXPECT_FALSE(comm.ReadAllocationArchive(stream));
  EXPECT_EQ(Requests(33), 1u);
}

TEST_F(SimLinkTest, AWrongPasswordGetsNoAnswerUntilTheHashMatches) {
  sim->SetPassword("secret");
  EXPECT_FALSE(TransactOnce(50, {0, 0, 0, 0}));
  comm.FPasswordHash = PasswordHash("secret");
  EXPECT_TRUE(comm.WriteBlock(0, 0, nullptr));
}

TEST_F(SimLinkTest, VariablesRoundTripByTheirTypes) {
  TVexelVarList table;
  table.LoadFromLines(SplitAllocationLines(sim->AllocText()), -1);
  TVexelVarList list;
  for (const char* name : {"pump_runtime", "outdoor_humidity", "boiler_alarm", "outdoor_temperature", "daymin"})
    for (int i = 0; i < table.Count(); ++i)
      if (table.Items(i)->Name == name) {
        auto copy = std::make_unique<TVexelVar>();
        copy->Assign(table.Items(i));
        list.Add(std::move(copy));
      }
  ASSERT_EQ(list.Count(), 5);
  list.Items(0)->Value = int32_t{-70000};
  list.Items(1)->Value = 21.5;
  list.Items(2)->Value = int32_t{1};
  list.Items(3)->Value = int32_t{-55};
  list.Items(4)->Value = int32_t{65535};
  ASSERT_TRUE(comm.WriteVarList(&list));
  EXPECT_EQ(sim->Value("pump_runtime", -1), -70000);
  EXPECT_EQ(sim->Value("outdoor_humidity", -1), 21.5);
  EXPECT_EQ(sim->Value("boiler_alarm", -1), 1);
  EXPECT_EQ(sim->Value("outdoor_temperature", -1), -55);
  EXPECT_EQ(sim->Value("daymin", -1), 65535);

  ASSERT_TRUE(sim->SetValue("outdoor_temperature", -1, 123));
  ASSERT_TRUE(sim->SetValue("outdoor_humidity", -1, 47.25));
  ASSERT_TRUE(comm.ReadVarList(&list));
  EXPECT_EQ(VariantToInt(list.Items(0)->Value), -70000);
  EXPECT_DOUBLE_EQ(VariantToDouble(list.Items(1)->Value), 47.25);
  EXPECT_EQ(VariantToInt(list.Items(3)->Value), 123);
  EXPECT_EQ(VariantToInt(list.Items(4)->Value), 65535);
}

}  // namespace
