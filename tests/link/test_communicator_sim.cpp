// Communicator against the in-process simulator on loopback.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "data/allocationtable.h"
#include "link/communicator.h"
#include "sim/vexelsim.h"
#include "tests/link/linktestsupport.h"
#include "tests/loopbackadapter.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Each test gets a fresh simulator and a communicator that sends to it over the loopback adapter.
// The simulator is stopped again in TearDown.
class SimLinkTest : public testing::Test {
 protected:
  void SetUp() override {
    ensureCoreApp();
    vexelsim::Options options;
    // Port 0 lets the simulator take a free port. It is read back through port() once start has
    // run.
    options.port = 0;
    options.roomModel = false;
    // Needed by the tests that locate the controller by broadcast.
    options.listenBroadcast = true;
    m_sim = std::make_unique<vexelsim::Simulator>(options);
    ASSERT_TRUE(m_sim->start());
    ASSERT_TRUE(m_comm.openSocket(loopbackAdapterId()));
    // Matches the second argument that transactOnce passes to encodeRequest.
    m_comm.setNad(10000);
    m_comm.setTargetAddress("127.0.0.1:" + std::to_string(m_sim->port()));
  }
  void TearDown() override { m_sim->stop(); }

  // Starts from a default Faults each time, so only what change sets reaches the simulator. Faults
  // set by an earlier call are not carried over.
  void setFaults(void (*change)(vexelsim::Faults&)) {
    vexelsim::Faults faults;
    change(faults);
    m_sim->setFaults(faults);
  }
  // Counts every request of that command the simulator received, so each try of a transaction
  // counts once.
  uint64_t requests(uint8_t command) const { return m_sim->getStats().requestsByCommand[command]; }
  // One transaction of a single try, so a case that must not be answered costs 500 ms.
  Result<ControllerReply> transactOnce(uint8_t command, const Bytes& data = {}) {
    return m_comm.transact(*encodeRequest(1, 10000, command, 0, 0, data, 0), 1);
  }

  std::unique_ptr<vexelsim::Simulator> m_sim;
  Communicator m_comm;
};

// sendCommand(16) is the ping. isRunning sends command 17 on each call, so the two calls make the
// count of 17 equal 2 while the ping is not included.
TEST_F(SimLinkTest, PingsAndSeesTheProgramRunning) {
  const Result<ControllerReply> reply = m_comm.sendCommand(16);
  ASSERT_TRUE(reply) << reply.reason();
  EXPECT_EQ(reply->peer, "127.0.0.1");
  EXPECT_TRUE(m_comm.isRunning());
  m_sim->setRunning(false);
  EXPECT_FALSE(m_comm.isRunning());
  EXPECT_EQ(requests(17), 2u);
}

// A reply split over datagrams is assembled within the first try, so only one status request is
// sent.
TEST_F(SimLinkTest, SplitRepliesAreAssembled) {
  setFaults([](vexelsim::Faults& f) { f.split = true; });
  const Result<ControllerStatus> status = m_comm.readStatus();
  ASSERT_TRUE(status) << status.reason();
  EXPECT_EQ(status->statusFlag, 1);
  EXPECT_EQ(status->runState, 2);
  EXPECT_EQ(requests(17), 1u);
}

// Twenty round trips with seven garbage bytes before each frame. The count of exactly 20 shows
// that no round needed a second try.
TEST_F(SimLinkTest, GarbageBeforeTheFrameIsDiscarded) {
  setFaults([](vexelsim::Faults& f) { f.garbagePrefix = 7; });
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(m_comm.isRunning()) << i;
  EXPECT_EQ(requests(17), 20u);
}

// A kind-0 answer ends each try at once. The ping still spends its three tries, so three requests
// are made.
TEST_F(SimLinkTest, Kind0FailsEveryTryAtOnce) {
  setFaults([](vexelsim::Faults& f) { f.kind0 = true; });
  EXPECT_FALSE(m_comm.ping());
  EXPECT_EQ(requests(16), 3u);
}

// A control-1 answer satisfies a ping, which needs no data, but not a status read, which does.
TEST_F(SimLinkTest, Control1OrAnotherDestinationAnswersWithoutData) {
  setFaults([](vexelsim::Faults& f) { f.control1 = true; });
  EXPECT_TRUE(m_comm.ping());
  EXPECT_FALSE(m_comm.readStatus());
  setFaults([](vexelsim::Faults& f) { f.destinationNad = 2; });
  const Result<ControllerReply> reply = m_comm.sendCommand(16);
  ASSERT_TRUE(reply);
  EXPECT_TRUE(reply->data.empty());
  // An answer addressed to another destination leaves the peer empty.
  EXPECT_EQ(reply->peer, "");
  // Only the two pings use command 16. The status read in between uses 17.
  EXPECT_EQ(requests(16), 2u);
}

// The answer comes at 600 ms, after the first try's 500 ms wait. The second try takes it, so two
// requests are made.
TEST_F(SimLinkTest, ALateAnswerIsTakenByTheSecondTry) {
  setFaults([](vexelsim::Faults& f) { f.delayMs = 600; });
  EXPECT_TRUE(m_comm.ping());
  EXPECT_EQ(requests(16), 2u);
}

// The simulator drops exactly three requests, so the ping fails after its three tries and the next
// ping is answered.
TEST_F(SimLinkTest, NoAnswerCostsThreeWaitsAndFails) {
  setFaults([](vexelsim::Faults& f) { f.dropNextRequests = 3; });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(m_comm.ping());
  // Three full waits of 500 ms were spent; no upper bound, a loaded machine may take longer.
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  // 1450 rather than 1500 leaves room for timer granularity.
  EXPECT_GE(ms.count(), 1450);
  EXPECT_EQ(requests(16), 3u);
  EXPECT_TRUE(m_comm.ping());  // the controller answers again
}

// Every reply is sent twice. Each read in the loop must still get its own data, not the twin of
// the running check before it.
TEST_F(SimLinkTest, DuplicateRepliesOutsideAWaitDoNotAnswerTheNextRequest) {
  setFaults([](vexelsim::Faults& f) { f.duplicate = true; });
  for (int i = 0; i < 10; ++i) {
    ASSERT_TRUE(m_comm.isRunning());
    const Result<Bytes> data = m_comm.readMemory(0x20000, 4);
    ASSERT_TRUE(data);
    EXPECT_EQ(*data, (Bytes{0x00, 0x00, 0xB7, 0x7A}));
  }
}

// The twin of an answered status read comes 30 ms later, while the next request (a write the
// controller ignores) waits; it must not pass for that request's answer.
TEST_F(SimLinkTest, ADoubledReplyArrivingDuringTheNextRequestsWaitIsNeverItsAnswer) {
  // With a password set and no hash on the link, the write (command 50) gets no answer. The status
  // read before it is still answered.
  m_sim->setPassword("secret");
  setFaults([](vexelsim::Faults& f) {
    f.duplicate = true;
    f.duplicateAfterMs = 30;
  });
  ASSERT_TRUE(m_comm.readStatus());
  EXPECT_FALSE(transactOnce(50, {0, 0, 0, 0}));
  // The write was sent once, so its single try failed by timeout and not by taking the twin.
  EXPECT_EQ(requests(50), 1u);
}

TEST_F(SimLinkTest, RepliesFromAnotherAddressThanTheControllerAreIgnored) {
  setFaults([](vexelsim::Faults& f) { f.fromAddress = "127.0.0.2"; });
  EXPECT_FALSE(transactOnce(16));
  // The simulator did answer (one reply in its stats), but from the wrong address, so the
  // communicator ignored it.
  EXPECT_EQ(requests(16), 1u);
  EXPECT_EQ(m_sim->getStats().replies, 1u);
}

TEST_F(SimLinkTest, BroadcastOnLoopbackFindsTheControllerAndTargetsIt) {
  // A port-only text clears the host, so the first transaction is a broadcast.
  m_comm.setTargetAddress(":" + std::to_string(m_sim->port()));
  ASSERT_EQ(m_comm.targetHost(), "");
  ASSERT_TRUE(m_comm.locateController());
  EXPECT_EQ(m_comm.targetHost(), "127.0.0.1");
  // Locating the controller replaces only the host and keeps the port given in the text.
  EXPECT_EQ(m_comm.targetPort(), m_sim->port());
  EXPECT_TRUE(m_comm.isRunning());
}

// A static address that is the subnet's broadcast: the controller answers from its own
// address, which then becomes the only one listened to.
TEST_F(SimLinkTest, AStaticBroadcastAddressLocatesTheControllerThatAnswers) {
  m_comm.setTargetAddress("127.255.255.255:" + std::to_string(m_sim->port()));
  ASSERT_TRUE(m_comm.locateController());
  EXPECT_EQ(m_comm.targetHost(), "127.0.0.1");
  EXPECT_TRUE(m_comm.isRunning());
  setFaults([](vexelsim::Faults& f) { f.fromAddress = "127.0.0.2"; });
  EXPECT_FALSE(transactOnce(16));
}

TEST_F(SimLinkTest, LocateControllerTargetsTheAddressThatAnswered) {
  // During discovery the address the reply came from wins, even though the request went out as a
  // broadcast.
  setFaults([](vexelsim::Faults& f) { f.fromAddress = "127.0.0.2"; });
  m_comm.setTargetAddress(":" + std::to_string(m_sim->port()));
  ASSERT_TRUE(m_comm.locateController());
  EXPECT_EQ(m_comm.targetHost(), "127.0.0.2");
}

// A reply that comes after its transaction gave up must not pass for the answer of the
// next one. The first request (a code block holding 00 00 B7 7A) gets no answer within its
// one try; its late reply arrives 100 ms into the next transaction, a status read whose own
// answer arrives at 600 ms. Taken as the status, the block would read as flag 0, state 0.
TEST_F(SimLinkTest, ALateReplyToAnEarlierTransactionIsNeverTheNextOnesAnswer) {
  setFaults([](vexelsim::Faults& f) { f.delayMs = 600; });
  EXPECT_FALSE(transactOnce(33, {0x00, 0x02, 0x04, 0x00}));
  // The status's own answer at 600 ms falls into its second try, after the stale block reply at
  // 100 ms has been rejected.
  const Result<ControllerStatus> status = m_comm.readStatus();
  ASSERT_TRUE(status) << status.reason();
  EXPECT_EQ(status->statusFlag, 1);
  EXPECT_EQ(status->runState, 2);
}

// blockReads is the expected number of command 33 requests for reading the range.
struct BlockCase {
  int64_t address, size;
  uint64_t blockReads;
};

class SimReadMemoryTest : public SimLinkTest, public testing::WithParamInterface<BlockCase> {};

TEST_P(SimReadMemoryTest, ReadsTheRangeWithTheFewestBlocks) {
  const BlockCase& c = GetParam();
  Bytes image(1024);
  // i * 7 + 3 gives distinct values within any 256 consecutive bytes, so an offset slip in the
  // assembled stream shows up.
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 7 + 3);
  m_sim->writeCode(0, image);
  const Result<Bytes> stream = m_comm.readMemory(c.address, c.size);
  ASSERT_TRUE(stream);
  EXPECT_EQ(requests(33), c.blockReads);
  EXPECT_EQ(*stream, Bytes(image.begin() + c.address, image.begin() + c.address + c.size));
}

// The counts match blocks of 256 bytes on 256-byte boundaries. For example, 250 to 269 crosses 256
// and needs two, and 1 to 766 touches three.
INSTANTIATE_TEST_SUITE_P(Cases, SimReadMemoryTest,
                         testing::Values(BlockCase{300, 10, 1}, BlockCase{250, 20, 2}, BlockCase{0, 512, 2},
                                         BlockCase{1, 766, 3}));

TEST_F(SimLinkTest, ReadsTheAllocationArchiveAndTracksTheProgram) {
  // The first call works against the simulator's default program.
  EXPECT_TRUE(m_comm.hasProgram());
  const Result<Bytes> stream = m_comm.readAllocationArchive();
  ASSERT_TRUE(stream) << stream.reason();
  EXPECT_EQ(*stream, m_sim->readCode(m_sim->archiveAddress(), m_sim->archiveSize()));
  EXPECT_EQ(m_comm.programId(), m_sim->programId());
  EXPECT_TRUE(m_comm.isSameProgram());
  // A program with a new id is still a program, but no longer the one whose archive was read.
  m_sim->loadProgram(m_sim->programId() + 1, vexelsim::Simulator::defaultAllocText(2));
  EXPECT_TRUE(m_comm.hasProgram());
  EXPECT_FALSE(m_comm.isSameProgram());
  // A different header magic makes the link see no program at all.
  m_sim->setHeaderMagic(31416);
  EXPECT_FALSE(m_comm.hasProgram());
}

TEST_F(SimLinkTest, AHostileFileTableCountIsRefusedWithoutReadingTheTable) {
  // Writes 0xFFFF into the count field that readAllocationArchive reads first. A single command 33
  // request proves the table itself was never fetched.
  m_sim->writeCode(0x20000 + 68, {0xFF, 0xFF});
  EXPECT_FALSE(m_comm.readAllocationArchive());
  EXPECT_EQ(requests(33), 1u);
}

TEST_F(SimLinkTest, AWrongPasswordGetsNoAnswerUntilTheHashMatches) {
  m_sim->setPassword("secret");
  EXPECT_FALSE(transactOnce(50, {0, 0, 0, 0}));
  m_comm.setPasswordHash(passwordHash("secret"));
  // writeBlock with no data is the smallest write. It succeeds only because the hash now matches.
  EXPECT_TRUE(m_comm.writeBlock(0, 0, nullptr));
}

TEST_F(SimLinkTest, VariablesRoundTripByTheirTypes) {
  AllocationTable table;
  // The table is built from the simulator's own allocation text, so names, addresses and types
  // agree with the simulator.
  table.loadFromLines(splitAllocationLines(m_sim->allocText()), -1);
  AllocationTable list;
  for (const char* name : {"pump_runtime", "outdoor_humidity", "boiler_alarm", "outdoor_temperature", "daymin"})
    for (int i = 0; i < table.count(); ++i)
      if (table.items(i)->name == name) {
        auto copy = std::make_unique<VexelVariable>();
        copy->assign(table.items(i));
        // Copies are added so that writing and reading change only this list, not the table they
        // came from.
        list.add(std::move(copy));
      }
  ASSERT_EQ(list.count(), 5);
  // The int32_t wrappers make each variant hold an integer and not some other alternative.
  list.items(0)->value = int32_t{-70000};
  list.items(1)->value = 21.5;
  list.items(2)->value = int32_t{1};
  list.items(3)->value = int32_t{-55};
  list.items(4)->value = int32_t{65535};
  ASSERT_TRUE(m_comm.writeVariables(&list));
  EXPECT_EQ(m_sim->value("pump_runtime", -1), -70000);
  EXPECT_EQ(m_sim->value("outdoor_humidity", -1), 21.5);
  EXPECT_EQ(m_sim->value("boiler_alarm", -1), 1);
  EXPECT_EQ(m_sim->value("outdoor_temperature", -1), -55);
  EXPECT_EQ(m_sim->value("daymin", -1), 65535);

  // Changes made on the simulator side must come back through readVariables.
  ASSERT_TRUE(m_sim->setValue("outdoor_temperature", -1, 123));
  ASSERT_TRUE(m_sim->setValue("outdoor_humidity", -1, 47.25));
  ASSERT_TRUE(m_comm.readVariables(&list));
  EXPECT_EQ(variantToInt(list.items(0)->value), -70000);
  EXPECT_DOUBLE_EQ(variantToDouble(list.items(1)->value), 47.25);
  EXPECT_EQ(variantToInt(list.items(3)->value), 123);
  // boiler_alarm is not checked after the read.
  EXPECT_EQ(variantToInt(list.items(4)->value), 65535);
}

// A free function, because the cases below hold plain function pointers, which cannot reach the
// fixture's setFaults.
void withFaults(vexelsim::Simulator& sim, void (*change)(vexelsim::Faults&)) {
  vexelsim::Faults faults;
  change(faults);
  sim.setFaults(faults);
}

// What the log reports of the link: each case's counter changes and the cause it records.
TEST_F(SimLinkTest, CountersAndFailureCausesTellWhatTheLinkDid) {
  // Each case runs against the counters left by the cases before it, so only the change in each
  // counter is compared.
  struct Case {
    const char* name;
    void (*setup)(vexelsim::Simulator&);
    Result<> (*operation)(Communicator&);
    bool succeeds;
    LinkCounters expected;  // the change of each counter
    const char* cause;      // part of the failure's reason; empty when the operation succeeds
  };
  // Captureless lambdas, so they convert to the function pointer type in Case.
  const auto ping = [](Communicator& c) { return c.ping(); };
  const auto writeTest = [](Communicator& c) { return c.writeBlock(0, 0, nullptr); };
  const Case cases[] = {
      {"answered at once", [](vexelsim::Simulator&) {}, ping, true, {1, 1, 0, 0, 0, 0}, ""},
      {"answered on the second try",
       [](vexelsim::Simulator& s) { withFaults(s, [](vexelsim::Faults& f) { f.dropNextRequests = 1; }); },
       ping,
       true,
       {1, 0, 1, 1, 0, 0},
       ""},
      {"a write refused for the password",
       [](vexelsim::Simulator& s) { s.setPassword("secret"); },
       writeTest,
       false,
       {1, 0, 2, 3, 0, 1},
       "no answer to a write from 127.0.0.1:"},
      {"broken frames only",
       [](vexelsim::Simulator& s) { withFaults(s, [](vexelsim::Faults& f) { f.corruptChecksum = true; }); },
       ping,
       false,
       {1, 0, 2, 3, 0, 0},
       "only broken frames"},
      {"an answer that is no reply",
       [](vexelsim::Simulator& s) { withFaults(s, [](vexelsim::Faults& f) { f.kind0 = true; }); },
       ping,
       false,
       {1, 0, 2, 0, 0, 0},
       "was no reply (kind 0)"},
      {"a stopped program",
       [](vexelsim::Simulator& s) { s.setRunning(false); },
       [](Communicator& c) { return c.isRunning(); },
       false,
       {1, 1, 0, 0, 0, 0},
       "reports its program not running (status 1, run state 0)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Faults, password and run state are reset before every case, so a case never inherits
    // another's setup.
    m_sim->setFaults({});
    m_sim->setPassword("");
    m_sim->setRunning(true);
    c.setup(*m_sim);
    // A copy, because the counters keep changing while the operation runs.
    const LinkCounters before = m_comm.counters();
    const Result<> result = c.operation(m_comm);
    EXPECT_EQ(static_cast<bool>(result), c.succeeds);
    const LinkCounters& after = m_comm.counters();
    EXPECT_EQ(after.requests - before.requests, c.expected.requests);
    EXPECT_EQ(after.answeredFirstTry - before.answeredFirstTry, c.expected.answeredFirstTry);
    EXPECT_EQ(after.retries - before.retries, c.expected.retries);
    EXPECT_EQ(after.timeouts - before.timeouts, c.expected.timeouts);
    EXPECT_EQ(after.discarded - before.discarded, c.expected.discarded);
    EXPECT_EQ(after.refusedWrites - before.refusedWrites, c.expected.refusedWrites);
    if (!c.succeeds) {
      // Checked only on failure. The empty cause of a successful case would match any reason.
      EXPECT_NE(result.reason().find(c.cause), std::string::npos) << result.reason();
    }
  }
}

TEST_F(SimLinkTest, DatagramsTooLongForAControllerAreCountedAsDiscarded) {
  // A 2100-byte prefix makes every reply datagram too long to be taken.
  setFaults([](vexelsim::Faults& f) { f.garbagePrefix = 2100; });
  const LinkCounters before = m_comm.counters();
  const Result<> pinged = m_comm.ping();
  EXPECT_FALSE(pinged);
  // Each of the ping's three tries drops one oversized datagram and then times out, so the reason
  // reads as no answer and not as a broken frame.
  EXPECT_EQ(m_comm.counters().discarded - before.discarded, 3u);
  EXPECT_EQ(m_comm.counters().timeouts - before.timeouts, 3u);
  EXPECT_NE(pinged.reason().find("no answer from 127.0.0.1:"), std::string::npos) << pinged.reason();
}

}  // namespace
