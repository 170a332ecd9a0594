// Communicator against the in-process simulator on loopback.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "tests/link/linktestsupport.h"
#include "sim/vexelsim.h"
#include "link/communicator.h"
#include "data/allocationtable.h"
#include "tests/loopbackadapter.h"

namespace {

using bytes = std::vector<uint8_t>;

class SimLinkTest : public testing::Test {
 protected:
  void SetUp() override {
    ensureCoreApp();
    vexelsim::Options options;
    options.port = 0;
    options.roomModel = false;
    options.listenBroadcast = true;
    sim = std::make_unique<vexelsim::Simulator>(options);
    ASSERT_TRUE(sim->start());
    ASSERT_TRUE(comm.openSocket(loopbackAdapterId()));
    comm.setNad(10000);
    comm.setTargetAddress("127.0.0.1:" + std::to_string(sim->port()));
  }
  void TearDown() override { sim->stop(); }

  void setFaults(void (*change)(vexelsim::Faults&)) {
    vexelsim::Faults faults;
    change(faults);
    sim->setFaults(faults);
  }
  uint64_t requests(uint8_t command) const { return sim->getStats().requestsByCommand[command]; }
  // One transaction of a single try, so a case that must not be answered costs 500 ms.
  Result<ControllerReply> transactOnce(uint8_t command, const bytes& data = {}) {
    return comm.transact(*encodeRequest(1, 10000, command, 0, 0, data, 0), 1);
  }

  std::unique_ptr<vexelsim::Simulator> sim;
  Communicator comm;
};

TEST_F(SimLinkTest, PingsAndSeesTheProgramRunning) {
  const Result<ControllerReply> reply = comm.sendCommand(16);
  ASSERT_TRUE(reply) << reply.reason();
  EXPECT_EQ(reply->peer, "127.0.0.1");
  EXPECT_TRUE(comm.isRunning());
  sim->setRunning(false);
  EXPECT_FALSE(comm.isRunning());
  EXPECT_EQ(requests(17), 2u);
}

TEST_F(SimLinkTest, SplitRepliesAreAssembled) {
  setFaults([](vexelsim::Faults& f) { f.split = true; });
  const Result<ControllerStatus> status = comm.readStatus();
  ASSERT_TRUE(status) << status.reason();
  EXPECT_EQ(status->statusFlag, 1);
  EXPECT_EQ(status->runState, 2);
  EXPECT_EQ(requests(17), 1u);
}

TEST_F(SimLinkTest, GarbageBeforeTheFrameIsDiscarded) {
  setFaults([](vexelsim::Faults& f) { f.garbagePrefix = 7; });
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(comm.isRunning()) << i;
  EXPECT_EQ(requests(17), 20u);
}

TEST_F(SimLinkTest, Kind0FailsEveryTryAtOnce) {
  setFaults([](vexelsim::Faults& f) { f.kind0 = true; });
  EXPECT_FALSE(comm.ping());
  EXPECT_EQ(requests(16), 3u);
}

TEST_F(SimLinkTest, Control1OrAnotherDestinationAnswersWithoutData) {
  setFaults([](vexelsim::Faults& f) { f.control1 = true; });
  EXPECT_TRUE(comm.ping());
  EXPECT_FALSE(comm.readStatus());
  setFaults([](vexelsim::Faults& f) { f.destinationNad = 2; });
  const Result<ControllerReply> reply = comm.sendCommand(16);
  ASSERT_TRUE(reply);
  EXPECT_TRUE(reply->data.empty());
  EXPECT_EQ(reply->peer, "");
  EXPECT_EQ(requests(16), 2u);
}

TEST_F(SimLinkTest, ALateAnswerIsTakenByTheSecondTry) {
  setFaults([](vexelsim::Faults& f) { f.delayMs = 600; });
  EXPECT_TRUE(comm.ping());
  EXPECT_EQ(requests(16), 2u);
}

TEST_F(SimLinkTest, NoAnswerCostsThreeWaitsAndFails) {
  setFaults([](vexelsim::Faults& f) { f.dropNextRequests = 3; });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(comm.ping());
  // Three full waits of 500 ms were spent; no upper bound, a loaded machine may take longer.
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  EXPECT_GE(ms.count(), 1450);
  EXPECT_EQ(requests(16), 3u);
  EXPECT_TRUE(comm.ping());  // the controller answers again
}

TEST_F(SimLinkTest, DuplicateRepliesOutsideAWaitDoNotAnswerTheNextRequest) {
  setFaults([](vexelsim::Faults& f) { f.duplicate = true; });
  for (int i = 0; i < 10; ++i) {
    ASSERT_TRUE(comm.isRunning());
    const Result<bytes> data = comm.readMemory(0x20000, 4);
    ASSERT_TRUE(data);
    EXPECT_EQ(*data, (bytes{0x00, 0x00, 0xB7, 0x7A}));
  }
}

// The twin of an answered status read comes 30 ms later, while the next request (a write the
// controller ignores) waits; it must not pass for that request's answer.
TEST_F(SimLinkTest, ADoubledReplyArrivingDuringTheNextRequestsWaitIsNeverItsAnswer) {
  sim->setPassword("secret");
  setFaults([](vexelsim::Faults& f) {
    f.duplicate = true;
    f.duplicateAfterMs = 30;
  });
  ASSERT_TRUE(comm.readStatus());
  EXPECT_FALSE(transactOnce(50, {0, 0, 0, 0}));
  EXPECT_EQ(requests(50), 1u);
}

TEST_F(SimLinkTest, RepliesFromAnotherAddressThanTheControllerAreIgnored) {
  setFaults([](vexelsim::Faults& f) { f.fromAddress = "127.0.0.2"; });
  EXPECT_FALSE(transactOnce(16));
  EXPECT_EQ(requests(16), 1u);
  EXPECT_EQ(sim->getStats().replies, 1u);
}

TEST_F(SimLinkTest, BroadcastOnLoopbackFindsTheControllerAndTargetsIt) {
  comm.setTargetAddress(":" + std::to_string(sim->port()));
  ASSERT_EQ(comm.targetHost(), "");
  ASSERT_TRUE(comm.locateController());
  EXPECT_EQ(comm.targetHost(), "127.0.0.1");
  EXPECT_EQ(comm.targetPort(), sim->port());
  EXPECT_TRUE(comm.isRunning());
}

// A static address that is the subnet's broadcast: the controller answers from its own
// address, which then becomes the only one listened to.
TEST_F(SimLinkTest, AStaticBroadcastAddressLocatesTheControllerThatAnswers) {
  comm.setTargetAddress("127.255.255.255:" + std::to_string(sim->port()));
  ASSERT_TRUE(comm.locateController());
  EXPECT_EQ(comm.targetHost(), "127.0.0.1");
  EXPECT_TRUE(comm.isRunning());
  setFaults([](vexelsim::Faults& f) { f.fromAddress = "127.0.0.2"; });
  EXPECT_FALSE(transactOnce(16));
}

TEST_F(SimLinkTest, LocateControllerTargetsTheAddressThatAnswered) {
  setFaults([](vexelsim::Faults& f) { f.fromAddress = "127.0.0.2"; });
  comm.setTargetAddress(":" + std::to_string(sim->port()));
  ASSERT_TRUE(comm.locateController());
  EXPECT_EQ(comm.targetHost(), "127.0.0.2");
}

// A reply that comes after its transaction gave up must not pass for the answer of the
// next one. The first request (a code block holding 00 00 B7 7A) gets no answer within its
// one try; its late reply arrives 100 ms into the next transaction, a status read whose own
// answer arrives at 600 ms. Taken as the status, the block would read as flag 0, state 0.
TEST_F(SimLinkTest, ALateReplyToAnEarlierTransactionIsNeverTheNextOnesAnswer) {
  setFaults([](vexelsim::Faults& f) { f.delayMs = 600; });
  EXPECT_FALSE(transactOnce(33, {0x00, 0x02, 0x04, 0x00}));
  const Result<ControllerStatus> status = comm.readStatus();
  ASSERT_TRUE(status) << status.reason();
  EXPECT_EQ(status->statusFlag, 1);
  EXPECT_EQ(status->runState, 2);
}

struct BlockCase {
  int64_t address, size;
  uint64_t blockReads;
};

class SimReadMemoryTest : public SimLinkTest, public testing::WithParamInterface<BlockCase> {};

TEST_P(SimReadMemoryTest, ReadsTheRangeWithTheFewestBlocks) {
  const BlockCase& c = GetParam();
  bytes image(1024);
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 7 + 3);
  sim->writeCode(0, image);
  const Result<bytes> stream = comm.readMemory(c.address, c.size);
  ASSERT_TRUE(stream);
  EXPECT_EQ(requests(33), c.blockReads);
  EXPECT_EQ(*stream, bytes(image.begin() + c.address, image.begin() + c.address + c.size));
}

INSTANTIATE_TEST_SUITE_P(Cases, SimReadMemoryTest,
                         testing::Values(BlockCase{300, 10, 1}, BlockCase{250, 20, 2}, BlockCase{0, 512, 2},
                                         BlockCase{1, 766, 3}));

TEST_F(SimLinkTest, ReadsTheAllocationArchiveAndTracksTheProgram) {
  EXPECT_TRUE(comm.hasProgram());
  const Result<bytes> stream = comm.readAllocationArchive();
  ASSERT_TRUE(stream) << stream.reason();
  EXPECT_EQ(*stream, sim->readCode(sim->archiveAddress(), sim->archiveSize()));
  EXPECT_EQ(comm.programId(), sim->programId());
  EXPECT_TRUE(comm.isSameProgram());
  sim->loadProgram(sim->programId() + 1, vexelsim::Simulator::defaultAllocText(2));
  EXPECT_TRUE(comm.hasProgram());
  EXPECT_FALSE(comm.isSameProgram());
  sim->setHeaderMagic(31416);
  EXPECT_FALSE(comm.hasProgram());
}

TEST_F(SimLinkTest, AHostileFileTableCountIsRefusedWithoutReadingTheTable) {
  sim->writeCode(0x20000 + 68, {0xFF, 0xFF});
  EXPECT_FALSE(comm.readAllocationArchive());
  EXPECT_EQ(requests(33), 1u);
}

TEST_F(SimLinkTest, AWrongPasswordGetsNoAnswerUntilTheHashMatches) {
  sim->setPassword("secret");
  EXPECT_FALSE(transactOnce(50, {0, 0, 0, 0}));
  comm.setPasswordHash(passwordHash("secret"));
  EXPECT_TRUE(comm.writeBlock(0, 0, nullptr));
}

TEST_F(SimLinkTest, VariablesRoundTripByTheirTypes) {
  AllocationTable table;
  table.loadFromLines(splitAllocationLines(sim->allocText()), -1);
  AllocationTable list;
  for (const char* name : {"pump_runtime", "outdoor_humidity", "boiler_alarm", "outdoor_temperature", "daymin"})
    for (int i = 0; i < table.count(); ++i)
      if (table.items(i)->name == name) {
        auto copy = std::make_unique<VexelVariable>();
        copy->assign(table.items(i));
        list.add(std::move(copy));
      }
  ASSERT_EQ(list.count(), 5);
  list.items(0)->value = int32_t{-70000};
  list.items(1)->value = 21.5;
  list.items(2)->value = int32_t{1};
  list.items(3)->value = int32_t{-55};
  list.items(4)->value = int32_t{65535};
  ASSERT_TRUE(comm.writeVariables(&list));
  EXPECT_EQ(sim->value("pump_runtime", -1), -70000);
  EXPECT_EQ(sim->value("outdoor_humidity", -1), 21.5);
  EXPECT_EQ(sim->value("boiler_alarm", -1), 1);
  EXPECT_EQ(sim->value("outdoor_temperature", -1), -55);
  EXPECT_EQ(sim->value("daymin", -1), 65535);

  ASSERT_TRUE(sim->setValue("outdoor_temperature", -1, 123));
  ASSERT_TRUE(sim->setValue("outdoor_humidity", -1, 47.25));
  ASSERT_TRUE(comm.readVariables(&list));
  EXPECT_EQ(variantToInt(list.items(0)->value), -70000);
  EXPECT_DOUBLE_EQ(variantToDouble(list.items(1)->value), 47.25);
  EXPECT_EQ(variantToInt(list.items(3)->value), 123);
  EXPECT_EQ(variantToInt(list.items(4)->value), 65535);
}

void withFaults(vexelsim::Simulator& sim, void (*change)(vexelsim::Faults&)) {
  vexelsim::Faults faults;
  change(faults);
  sim.setFaults(faults);
}

// What the log reports of the link: each case's counter changes and the cause it records.
TEST_F(SimLinkTest, CountersAndFailureCausesTellWhatTheLinkDid) {
  struct Case {
    const char* name;
    void (*setup)(vexelsim::Simulator&);
    Result<> (*operation)(Communicator&);
    bool succeeds;
    LinkCounters expected;  // the change of each counter
    const char* cause;      // part of the failure's reason; empty when the operation succeeds
  };
  const auto ping = [](Communicator& c) { return c.ping(); };
  const auto writeTest = [](Communicator& c) { return c.writeBlock(0, 0, nullptr); };
  const Case cases[] = {
      {"answered at once", [](vexelsim::Simulator&) {}, ping, true, {1, 1, 0, 0, 0, 0}, ""},
      {"answered on the second try",
       [](vexelsim::Simulator& s) { withFaults(s, [](vexelsim::Faults& f) { f.dropNextRequests = 1; }); }, ping,
       true, {1, 0, 1, 1, 0, 0}, ""},
      {"a write refused for the password", [](vexelsim::Simulator& s) { s.setPassword("secret"); }, writeTest, false,
       {1, 0, 2, 3, 0, 1}, "no answer to a write from 127.0.0.1:"},
      {"broken frames only",
       [](vexelsim::Simulator& s) { withFaults(s, [](vexelsim::Faults& f) { f.corruptChecksum = true; }); }, ping,
       false, {1, 0, 2, 3, 0, 0}, "only broken frames"},
      {"an answer that is no reply",
       [](vexelsim::Simulator& s) { withFaults(s, [](vexelsim::Faults& f) { f.kind0 = true; }); }, ping, false,
       {1, 0, 2, 0, 0, 0}, "was no reply (kind 0)"},
      {"a stopped program", [](vexelsim::Simulator& s) { s.setRunning(false); },
       [](Communicator& c) { return c.isRunning(); }, false, {1, 1, 0, 0, 0, 0},
       "reports its program not running (status 1, run state 0)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim->setFaults({});
    sim->setPassword("");
    sim->setRunning(true);
    c.setup(*sim);
    const LinkCounters before = comm.counters();
    const Result<> result = c.operation(comm);
    EXPECT_EQ(static_cast<bool>(result), c.succeeds);
    const LinkCounters& after = comm.counters();
    EXPECT_EQ(after.requests - before.requests, c.expected.requests);
    EXPECT_EQ(after.answeredFirstTry - before.answeredFirstTry, c.expected.answeredFirstTry);
    EXPECT_EQ(after.retries - before.retries, c.expected.retries);
    EXPECT_EQ(after.timeouts - before.timeouts, c.expected.timeouts);
    EXPECT_EQ(after.discarded - before.discarded, c.expected.discarded);
    EXPECT_EQ(after.refusedWrites - before.refusedWrites, c.expected.refusedWrites);
    if (!c.succeeds) {
      EXPECT_NE(result.reason().find(c.cause), std::string::npos) << result.reason();
    }
  }
}

TEST_F(SimLinkTest, DatagramsTooLongForAControllerAreCountedAsDiscarded) {
  setFaults([](vexelsim::Faults& f) { f.garbagePrefix = 2100; });
  const LinkCounters before = comm.counters();
  const Result<> pinged = comm.ping();
  EXPECT_FALSE(pinged);
  EXPECT_EQ(comm.counters().discarded - before.discarded, 3u);
  EXPECT_EQ(comm.counters().timeouts - before.timeouts, 3u);
  EXPECT_NE(pinged.reason().find("no answer from 127.0.0.1:"), std::string::npos) << pinged.reason();
}

}  // namespace
