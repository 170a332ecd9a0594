// Communicator through a recording transport: request bytes, reply handling and the
// command and transfer logic, without a network.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

#include "LinkTestSupport.h"
#include "codememory.h"
#include "communicator.h"
#include "allocationtable.h"
#include "LoopbackAdapter.h"

namespace {

using bytes = std::vector<uint8_t>;

// The communicator owns the FakeTransport. The fixture keeps a raw pointer to it, which stays
// valid as long as comm lives, so that tests can inspect sends and script answers.
class CommunicatorTest : public testing::Test {
 protected:
  void SetUp() override {
    ensureCoreApp();
    auto transport = std::make_unique<FakeTransport>();
    fake = transport.get();
    comm = std::make_unique<Communicator>(std::move(transport));
    ASSERT_TRUE(comm->openSocket(loopbackAdapterId()));
    // The controller address 10000 is set straight on the field. Replies built by makeReply carry
    // the same number as their source by default.
    comm->m_nad = 10000;
    comm->setTargetAddress("127.0.0.1");
  }

  // The same list of datagrams answers every request, including every retry.
  void answerAlways(std::vector<ScriptedDatagram> datagrams) {
    fake->Responder = [datagrams](const SentDatagram&) { return datagrams; };
  }

  // Builds a command-16 request for address 10000 into a 32-byte buffer and hands it to transact
  // with the given number of tries. The result tells whether any try got an answer.
  bool pingWithTries(int tries) {
    uint8_t frame[32] = {};
    uint16_t length = 0;
    buildFrame(1, 10000, 16, 0, 0, frame, length, 0);
    return comm->transact(frame, length, tries);
  }

  FakeTransport* fake = nullptr;
  std::unique_ptr<Communicator> comm;
};

// Makes a global variable named after its address (address 100 gives "v100") with the given type
// and starting value, so tests can find and check it by position.
std::unique_ptr<VexelVariable> var(AllocType type, int32_t address, VariantValue value = int32_t{0}) {
  return std::make_unique<VexelVariable>("v" + std::to_string(address), address, 2, 1, 0, ScopeGlobal, type, "", value);
}

TEST_F(CommunicatorTest, PingSendsThePublishedRequestToTheTarget) {
  answerAlways({{makeReply({})}});
  ASSERT_TRUE(comm->ping());
  ASSERT_EQ(fake->sent.size(), 1u);
  // The request is 19 bytes. Byte 14 holds 0x10, the command 16 given to buildFrame, and 10000
  // appears little-endian as 0x10 0x27. It goes to port 8442 when the target names no port.
  EXPECT_EQ(fake->sent[0].bytes, (bytes{0xAA, 0x55, 0x05, 0x00, 0x01, 0x00, 0x00, 0x00, 0x10, 0x27, 0x00, 0x00, 0x00,
                                        0x00, 0x10, 0x00, 0x00, 0x6A, 0x85}));
  EXPECT_EQ(fake->sent[0].host, "127.0.0.1");
  EXPECT_EQ(fake->sent[0].port, 8442);
  // After the answer, the reply's sender address and source number are recorded. makeReply's
  // default source is 10000.
  EXPECT_EQ(comm->m_replyPeer, "127.0.0.1");
  EXPECT_EQ(comm->m_replySource, 10000u);
}

TEST_F(CommunicatorTest, RequestsCarryThePasswordHash) {
  answerAlways({{makeReply({})}});
  // The hash fills bytes 15 and 16. data() stops four bytes before the end, so the last four bytes
  // are always the password hash and the checksum.
  comm->m_passwordHash = passwordHash("abc");
  ASSERT_TRUE(comm->ping());
  const bytes& sent = fake->sent.at(0).bytes;
  EXPECT_EQ(sent[15], 0x00);
  EXPECT_EQ(sent[16], 0x7F);
}

struct TargetCase {
  const char* name;
  const char* text;
  const char* host;  // where the request goes
  int port;
};

class SetTargetAddressTest : public CommunicatorTest, public testing::WithParamInterface<TargetCase> {};

TEST_P(SetTargetAddressTest, SendsToHostAndPort) {
  const TargetCase& c = GetParam();
  // The answer comes from the expected host so that the communicator accepts it.
  answerAlways({{makeReply({}), c.host}});
  comm->setTargetAddress(c.text);
  EXPECT_EQ(comm->m_targetSetting, c.text);
  ASSERT_TRUE(comm->ping());
  ASSERT_EQ(fake->sent.size(), 1u);
  EXPECT_EQ(fake->sent[0].host, c.host);
  EXPECT_EQ(fake->sent[0].port, c.port);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SetTargetAddressTest,
    testing::Values(TargetCase{"BareAddress", "127.0.0.9", "127.0.0.9", 8442},
                    TargetCase{"AddressAndPort", "127.0.0.9:9000", "127.0.0.9", 9000},
                    TargetCase{"EmptyIsBroadcast", "", "127.255.255.255", 8442},
                    TargetCase{"PortOnlyIsBroadcast", ":9000", "127.255.255.255", 9000},
                    TargetCase{"HostName", "localhost:9001", "127.0.0.1", 9001}),
    [](const testing::TestParamInfo<TargetCase>& info) { return std::string(info.param.name); });

TEST_F(CommunicatorTest, APortThatIsNoNumberMakesTheWholeTextTheHost) {
  // When the part after the colon is not a number, the whole text is kept as the host and the port
  // stays 8442. FakeTransport::send rejects a host that is not a valid IP, so the ping fails
  // before anything goes out.
  comm->setTargetAddress("127.0.0.9:x");
  EXPECT_EQ(comm->m_targetHost, "127.0.0.9:x");
  EXPECT_EQ(comm->m_targetPort, 8442);
  // Nothing can be sent to that host; the transaction fails without waiting.
  EXPECT_FALSE(comm->ping());
  EXPECT_TRUE(fake->sent.empty());
}

class BroadcastFallbackTest : public CommunicatorTest, public testing::WithParamInterface<const char*> {};

TEST_P(BroadcastFallbackTest, GoesToTheLimitedBroadcast) {
  answerAlways({{makeReply({})}});
  comm->setTargetAddress("");
  comm->m_adapter.m_broadcastAddress = GetParam();
  ASSERT_TRUE(comm->ping());
  EXPECT_EQ(fake->sent.at(0).host, "255.255.255.255");
  EXPECT_EQ(fake->sent.at(0).port, 8442);
}

// Each value is written over the adapter's broadcast address, and the ping must still go to the
// limited broadcast.
INSTANTIATE_TEST_SUITE_P(Cases, BroadcastFallbackTest, testing::Values("0.0.0.0", "300.1.1.1", ""));

// Takes a by value so the copy can be extended and returned.
bytes concat(bytes a, const bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// kGood is a whole reply carrying 0x12 0x34, which m_replyData shows as the hex text "1234".
const bytes kData = {0x12, 0x34};
const bytes kGood = makeReply(kData);

struct ReplyCase {
  const char* name;
  // sends counts the requests made with 2 tries: 1 means the first try decided, 2 means both were
  // used.
  std::vector<ScriptedDatagram> datagrams;  // sent back for every request
  bool ok;
  std::string data;
  size_t sends;  // of 2 tries
};

class ReplyHandlingTest : public CommunicatorTest, public testing::WithParamInterface<ReplyCase> {};

// Whatever the outcome, the reply state ends at 2 after the transaction.
TEST_P(ReplyHandlingTest, DecidesTheTry) {
  const ReplyCase& c = GetParam();
  answerAlways(c.datagrams);
  EXPECT_EQ(pingWithTries(2), c.ok);
  EXPECT_EQ(comm->m_replyData, c.data);
  EXPECT_EQ(fake->sent.size(), c.sends);
  EXPECT_EQ(comm->m_replyState, 2);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReplyHandlingTest,
    testing::Values(
        ReplyCase{"Whole", {{kGood}}, true, "1234", 1},
        ReplyCase{"SplitOverTwoDatagrams",
                  {{bytes(kGood.begin(), kGood.begin() + 7)}, {bytes(kGood.begin() + 7, kGood.end()), "127.0.0.1", 5}},
                  true, "1234", 1},
        ReplyCase{"LeadingBytesDiscarded", {{concat({0x01, 0x02, 0x03}, kGood)}}, true, "1234", 1},
        ReplyCase{"MagicAcrossBytesIsNoFrameStart", {{concat({0x0A, 0xA5, 0x50}, kGood)}}, true, "1234", 1},
        ReplyCase{"NoiseBeforeTheFrameIgnored", {{{0x11, 0x22}}, {kGood, "127.0.0.1", 5}}, true, "1234", 1},
        ReplyCase{"Control1AnswersWithoutData", {{makeReply(kData, 1, 1)}}, true, "", 1},
        ReplyCase{"OtherDestinationAnswersWithoutData", {{makeReply(kData, 1, 0, 2)}}, true, "", 1},
        ReplyCase{"Kind0FailsTheTryAtOnce", {{makeReply(kData, 0)}}, false, "", 2},
        ReplyCase{"DatagramOf2048BytesTaken", {{concat(kGood, bytes(2048 - kGood.size(), 0))}}, true, "1234", 1},
        ReplyCase{"DatagramOver2048BytesDropped", {{concat(kGood, bytes(2049 - kGood.size(), 0))}}, false, "", 2},
        ReplyCase{"OtherSenderThanTheControllerIgnored", {{kGood, "127.0.0.2"}}, false, "", 2}),
    [](const testing::TestParamInfo<ReplyCase>& info) { return std::string(info.param.name); });

TEST_F(CommunicatorTest, DuringDiscoveryAnySenderMayAnswer) {
  comm->setTargetAddress("");
  answerAlways({{kGood, "127.0.0.2"}});
  ASSERT_TRUE(comm->locateController());
  EXPECT_EQ(comm->m_targetHost, "127.0.0.2");
  // From now on only that controller is listened to.
  answerAlways({{kGood, "127.0.0.1"}});
  EXPECT_FALSE(pingWithTries(1));
}

struct StaticTargetCase {
  const char* name;
  const char* target;
  bool located;
};

class StaticTargetTest : public CommunicatorTest, public testing::WithParamInterface<StaticTargetCase> {};

// The adapter is "lo", 127.0.0.1 with mask 255.0.0.0.
TEST_P(StaticTargetTest, ABroadcastTakesTheFirstAnswerAndThenOnlyItsSender) {
  const StaticTargetCase& c = GetParam();
  comm->setTargetAddress(c.target);
  answerAlways({{kGood, "127.0.0.7"}});
  ASSERT_EQ(comm->locateController(), c.located);
  EXPECT_EQ(fake->sent.at(0).host, c.target);
  if (!c.located) return;
  EXPECT_EQ(comm->m_targetHost, "127.0.0.7");
  answerAlways({{kGood, "127.0.0.1"}});
  EXPECT_FALSE(pingWithTries(1));
  EXPECT_EQ(fake->sent.back().host, "127.0.0.7");
}

INSTANTIATE_TEST_SUITE_P(Cases, StaticTargetTest,
                         testing::Values(StaticTargetCase{"DirectedBroadcast", "127.255.255.255", true},
                                         StaticTargetCase{"LimitedBroadcast", "255.255.255.255", true},
                                         StaticTargetCase{"HostEndingIn255", "127.0.0.255", false},
                                         StaticTargetCase{"Unicast", "127.0.0.9", false}),
                         [](const testing::TestParamInfo<StaticTargetCase>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(CommunicatorTest, LocateControllerKeepsBroadcastWhenTheAnswersDataWasNotTaken) {
  comm->setTargetAddress("");
  // An answer with control 1 lets locating succeed, but because its data was not taken, the target
  // stays empty (still broadcast) and no reply peer is recorded.
  answerAlways({{makeReply({}, 1, 1)}});
  ASSERT_TRUE(comm->locateController());
  EXPECT_EQ(comm->m_targetHost, "");
  EXPECT_EQ(comm->m_replyPeer, "");
}

TEST_F(CommunicatorTest, ALateAnswerIsTakenByTheNextTryOfTheSameTransaction) {
  int requests = 0;
  // Only the first request is answered, and only after 600 ms. Exactly two sends show that the
  // first try's wait ended before that, and the second try took the late reply instead of sending
  // a third request.
  fake->Responder = [&](const SentDatagram&) {
    return ++requests == 1 ? std::vector<ScriptedDatagram>{{kGood, "127.0.0.1", 600}} : std::vector<ScriptedDatagram>{};
  };
  EXPECT_TRUE(pingWithTries(3));
  EXPECT_EQ(fake->sent.size(), 2u);
  EXPECT_EQ(comm->m_replyData, "1234");
}

TEST_F(CommunicatorTest, DatagramsOutsideAWaitAreDroppedAndDoNotEndTheNextWait) {
  // A frame arriving when no transaction waits leaves no data behind.
  comm->datagramReceived(kGood.data(), kGood.size(), "127.0.0.1");  // before any wait
  EXPECT_EQ(comm->m_replyData, "");
  answerAlways({{kGood}});
  ASSERT_TRUE(pingWithTries(1));
  // After a finished transaction, a frame start is not kept in the receive text either. Otherwise
  // the unanswered ping after it could be completed by stale bytes.
  comm->datagramReceived(kGood.data(), 7, "127.0.0.1");  // a frame start after the wait
  EXPECT_EQ(comm->m_rxText, "");
  fake->Responder = nullptr;
  EXPECT_FALSE(pingWithTries(1));
}

TEST_F(CommunicatorTest, TransactFailsAtOnceWhenTheSocketIsClosed) {
  answerAlways({{kGood}});
  // With the socket closed, the ping fails without any send reaching the transport.
  comm->closeSocket();
  EXPECT_FALSE(comm->ping());
  EXPECT_TRUE(fake->sent.empty());
}

// Every transaction sends from a port that no earlier one used, whatever the one before met,
// and the port is bound when a transaction ends, not between a call and its send.
struct PortCase {
  const char* name;
  // Runs whatever the transaction before the one under test met, using the fixture's transport and
  // communicator.
  std::function<void(FakeTransport&, Communicator&)> previous;
};

class SourcePortTest : public CommunicatorTest, public testing::WithParamInterface<PortCase> {};

TEST_P(SourcePortTest, IsNewForEveryTransactionAndBoundBeforeItIsCalled) {
  answerAlways({{kGood}});
  // Sequence: an ordinary ping, then the case's earlier transaction, then a measured ping.
  // FakeTransport's port is 40000 plus the bind count, so a new port means a new bind.
  ASSERT_TRUE(comm->ping());
  GetParam().previous(*fake, *comm);
  const int binds = fake->binds;
  const size_t earlier = fake->sent.size();
  answerAlways({{kGood}});
  ASSERT_TRUE(pingWithTries(1));
  const SentDatagram& last = fake->sent.back();
  // bindsBefore equal to the count taken before the call proves the request was sent from a port
  // bound earlier, not bound on the way to the send.
  EXPECT_EQ(last.bindsBefore, binds) << "no bind on the request's path";
  for (size_t i = 0; i < earlier; ++i) EXPECT_NE(fake->sent[i].fromPort, last.fromPort) << "request " << i;
  EXPECT_EQ(fake->binds, binds + 1) << "the next port is ready when the transaction ends";
}

// answers[n] is the reply list for the n-th request; later requests get nothing. The transaction's
// result is ignored, since only its effect on ports matters.
void pingAnsweredBy(FakeTransport& fake, Communicator& comm, std::vector<std::vector<ScriptedDatagram>> answers,
                    int tries) {
  size_t request = 0;
  // The lambda is mutable because it advances its own copy of the request counter.
  fake.Responder = [answers, request](const SentDatagram&) mutable {
    return request < answers.size() ? answers[request++] : std::vector<ScriptedDatagram>{};
  };
  uint8_t frame[32] = {};
  uint16_t length = 0;
  buildFrame(1, 10000, 16, 0, 0, frame, length, 0);
  comm.transact(frame, length, tries);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SourcePortTest,
    testing::Values(
        PortCase{"AnsweredAtOnce", [](FakeTransport& f, Communicator& c) { pingAnsweredBy(f, c, {{{kGood}}}, 3); }},
        PortCase{"SplitReplyAnsweredAtOnce",
                 [](FakeTransport& f, Communicator& c) {
                   pingAnsweredBy(f, c,
                                  {{{bytes(kGood.begin(), kGood.begin() + 7)},
                                    {bytes(kGood.begin() + 7, kGood.end()), "127.0.0.1", 5}}},
                                  3);
                 }},
        PortCase{"Unanswered", [](FakeTransport& f, Communicator& c) { pingAnsweredBy(f, c, {}, 1); }},
        PortCase{"AnsweredOnTheSecondTry",
                 [](FakeTransport& f, Communicator& c) { pingAnsweredBy(f, c, {{}, {{kGood}}}, 3); }},
        PortCase{"AnswerWithoutData",
                 [](FakeTransport& f, Communicator& c) { pingAnsweredBy(f, c, {{{makeReply(kData, 1, 1)}}}, 1); }},
        PortCase{"Kind0Answer",
                 [](FakeTransport& f, Communicator& c) { pingAnsweredBy(f, c, {{{makeReply(kData, 0)}}}, 1); }},
        PortCase{"StrayDatagramDelivered",
                 [](FakeTransport&, Communicator& c) { c.datagramReceived(kGood.data(), kGood.size(), "127.0.0.1"); }},
        PortCase{"StrayDatagramWaitingAtTheSend", [](FakeTransport& f, Communicator&) { f.Pending = 1; }}),
    [](const testing::TestParamInfo<PortCase>& info) { return std::string(info.param.name); });

TEST_F(CommunicatorTest, TheTriesOfOneTransactionShareItsPort) {
  fake->Responder = nullptr;
  // No responder, so all three tries are sent and fail. Retries of one transaction must not
  // rebind.
  EXPECT_FALSE(pingWithTries(3));
  ASSERT_EQ(fake->sent.size(), 3u);
  EXPECT_EQ(fake->sent[1].fromPort, fake->sent[0].fromPort);
  EXPECT_EQ(fake->sent[2].fromPort, fake->sent[0].fromPort);
}

// When the port cannot be renewed as a transaction ends, the next one binds before it sends,
// and sends nothing at all rather than from a used port.
TEST_F(CommunicatorTest, APortThatCouldNotBeRenewedIsNeverUsedAgain) {
  // The first ping uses the port already bound. Its renewal is refused, so the second ping cannot
  // bind and sends nothing. Once binds are allowed again, the third sends from a new port.
  answerAlways({{kGood}});
  fake->refuseBinds = true;
  ASSERT_TRUE(pingWithTries(1));
  EXPECT_FALSE(pingWithTries(1));
  EXPECT_EQ(fake->sent.size(), 1u);
  fake->refuseBinds = false;
  ASSERT_TRUE(pingWithTries(1));
  ASSERT_EQ(fake->sent.size(), 2u);
  EXPECT_NE(fake->sent[1].fromPort, fake->sent[0].fromPort);
}

// An adapter name that does not exist leaves the socket unopened.
TEST_F(CommunicatorTest, OpenSocketFailsForAnUnknownAdapter) { EXPECT_FALSE(comm->openSocket("no-such-adapter")); }

// A frame start that never completes gathers what follows behind it; the receive text
// gives up once it holds more than 2080 hex characters (1040 bytes), and only then does a
// new frame start count again. The datagram that passes the limit is lost with the rest.
struct ReceiveLimitCase {
  const char* name;
  size_t fillerBytes;  // after a 6-byte start claiming 65535 bytes
  bool answered;
};

class ReceiveLimitTest : public CommunicatorTest, public testing::WithParamInterface<ReceiveLimitCase> {};

TEST_P(ReceiveLimitTest, ABrokenStartHoldsTheTextUntilItPasses2080Characters) {
  // Magic, then a length of 0xFFFF, so the frame can never complete. Its 6 bytes give 12 hex
  // characters.
  const bytes brokenStart = {0xAA, 0x55, 0xFF, 0xFF, 0x10, 0x27};
  const bytes filler(GetParam().fillerBytes, 0x11);
  // Filler of 1034 bytes brings the text to 1040 bytes, which is 2080 characters, still held, so
  // the reply behind it is swallowed. 1035 bytes make 2082 characters, the text is dropped, and
  // the reply then starts a fresh frame.
  answerAlways({{brokenStart}, {filler}, {makeReply({})}});
  EXPECT_EQ(pingWithTries(1), GetParam().answered);
}

INSTANTIATE_TEST_SUITE_P(
    Limits, ReceiveLimitTest,
    testing::Values(ReceiveLimitCase{"TextOfExactly2080CharactersSwallowsTheReply", 1040 - 6, false},
                    ReceiveLimitCase{"TextOf2082CharactersIsDroppedAndTheReplyTaken", 1041 - 6, true},
                    ReceiveLimitCase{"ShortNoiseKeepsTheBrokenStartAndSwallowsTheReply", 100, false}),
    [](const testing::TestParamInfo<ReceiveLimitCase>& info) { return std::string(info.param.name); });

// ---- Status ----

struct StatusCase {
  const char* name;
  bytes reply;
  bool running;
  size_t requests;
};

class IsRunningTest : public CommunicatorTest, public testing::WithParamInterface<StatusCase> {};

// Status uses command 17. Only flag 1 with run state 2 counts as running; other in-range values
// simply mean not running.
TEST_P(IsRunningTest, JudgesTheStatusBytes) {
  answerAlways({{makeReply(GetParam().reply)}});
  EXPECT_EQ(comm->isRunning(), GetParam().running);
  EXPECT_EQ(fake->sent.size(), GetParam().requests);
  EXPECT_EQ(fake->sent.at(0).Command(), 17);
}

INSTANTIATE_TEST_SUITE_P(Cases, IsRunningTest,
                         testing::Values(StatusCase{"Running", {0x01, 0x02}, true, 1},
                                         StatusCase{"RunState3", {0x01, 0x03}, false, 1},
                                         StatusCase{"Flag0", {0x00, 0x02}, false, 1},
                                         StatusCase{"ExtraBytesIgnored", {0x01, 0x02, 0x07}, true, 1},
                                         StatusCase{"SingleByte", {0x01}, false, 5},
                                         StatusCase{"FlagOutOfRange", {0x02, 0x02}, false, 5},
                                         StatusCase{"RunStateOutOfRange", {0x01, 0x05}, false, 5}),
                         [](const testing::TestParamInfo<StatusCase>& info) { return std::string(info.param.name); });

TEST_F(CommunicatorTest, ReadStatusStoresOnlyTheBytesInRange) {
  // State 9 is out of range. The flag byte is stored, the state is left at its old 7, and the call
  // returns false.
  answerAlways({{makeReply({0x01, 0x09})}});
  uint8_t flag = 7, state = 7;
  EXPECT_FALSE(comm->readStatus(flag, state));
  EXPECT_EQ(flag, 1);
  EXPECT_EQ(state, 7);
}

// ---- Code memory ----

class CodeMemoryTest : public CommunicatorTest {
 protected:
  void SetUp() override {
    CommunicatorTest::SetUp();
    // Each of the first 1024 bytes gets its own pattern value, i*3+1 cut to a byte (byte 300 holds
    // 901 mod 256 = 133). The responder answers block reads from this memory.
    for (size_t i = 0; i < 1024; ++i) memory.image[i] = static_cast<uint8_t>(i * 3 + 1);
    fake->Responder = [this](const SentDatagram& r) { return memory(r); };
  }
  // (block, count) of every command 33 sent.
  std::vector<std::pair<int, int>> blockReads() const {
    // Block and count are read little-endian from the first four data bytes of each command-33
    // request.
    std::vector<std::pair<int, int>> reads;
    for (const SentDatagram& s : fake->sent) {
      const bytes d = s.data();
      if (s.Command() == 33) reads.emplace_back(d[0] | d[1] << 8, d[2] | d[3] << 8);
    }
    return reads;
  }
  // The header lies at 0x20000 (block 512): zero word at +0, magic at +2, program id at +12, file
  // table address at +64, entry count at +68.
  void putHeader(uint16_t zero, uint16_t magic, uint32_t programId, uint32_t table, uint16_t entries) {
    memory.putLE(0x20000, zero, 2);
    memory.putLE(0x20002, magic, 2);
    memory.putLE(0x20000 + 12, programId, 4);
    memory.putLE(0x20000 + 64, table, 4);
    memory.putLE(0x20000 + 68, entries, 2);
  }
  void putEntry(uint32_t table, int index, const std::string& name, uint16_t nameLength, uint32_t start, int32_t size) {
    // Table entries are 46 bytes apart. Each holds the name at +0, the name length at +32, the
    // start at +34 and the size at +38.
    const uint32_t at = table + static_cast<uint32_t>(index) * 46;
    memory.put(at, bytes(name.begin(), name.end()));
    memory.putLE(at + 32, nameLength, 2);
    memory.putLE(at + 34, start, 4);
    memory.putLE(at + 38, static_cast<uint32_t>(size), 4);
  }
  bytes expected(size_t from, size_t count) const {
    return bytes(memory.image.begin() + static_cast<long>(from), memory.image.begin() + static_cast<long>(from + count));
  }

  FakeCodeMemory memory;
};

struct RangeCase {
  // reads lists the (block, count) pairs expected for the range.
  int64_t address, size;
  std::vector<std::pair<int, int>> reads;
};

class ReadMemoryTest : public CodeMemoryTest, public testing::WithParamInterface<RangeCase> {};

TEST_P(ReadMemoryTest, ReadsTheBlocksOfTheRange) {
  const RangeCase& c = GetParam();
  // The stream starts with junk, and equality with the range shows it is replaced, not appended
  // to.
  std::vector<uint8_t> stream = {9, 9, 9};
  ASSERT_TRUE(comm->readMemory(c.address, c.size, &stream));
  EXPECT_EQ(blockReads(), c.reads);
  EXPECT_EQ(stream, expected(static_cast<size_t>(c.address), static_cast<size_t>(c.size)));
}

INSTANTIATE_TEST_SUITE_P(Cases, ReadMemoryTest,
                         testing::Values(RangeCase{300, 10, {{1, 54}}}, RangeCase{250, 20, {{0, 256}, {1, 14}}},
                                         RangeCase{0, 512, {{0, 256}, {1, 256}}}, RangeCase{256, 0, {}},
                                         RangeCase{0, 1, {{0, 1}}}, RangeCase{255, 258, {{0, 256}, {1, 256}, {2, 1}}}));

struct BadRange {
  int64_t address, size;
};

class ReadMemoryRefusesTest : public CodeMemoryTest, public testing::WithParamInterface<BadRange> {};

TEST_P(ReadMemoryRefusesTest, WithoutARequest) {
  std::vector<uint8_t> stream = {9};
  // A negative value, an overflowing sum or a range past 0x1000000 fails with an emptied stream
  // and no request.
  EXPECT_FALSE(comm->readMemory(GetParam().address, GetParam().size, &stream));
  EXPECT_TRUE(stream.empty());
  EXPECT_TRUE(fake->sent.empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, ReadMemoryRefusesTest,
                         testing::Values(BadRange{-1, 10}, BadRange{0, -1}, BadRange{-256, 512},
                                         BadRange{0xFFFFFF00LL, 0x200}, BadRange{INT64_MAX, 1},
                                         BadRange{1, INT64_MAX}, BadRange{0x1000000LL - 10, 20},
                                         BadRange{0x1000000LL, 1}));

TEST_F(CodeMemoryTest, ReadMemoryWithoutAStreamFails) {
  EXPECT_FALSE(comm->readMemory(0, 10, nullptr));
  EXPECT_TRUE(fake->sent.empty());
}

TEST_F(CodeMemoryTest, ReadMemoryReachesTheLastBlock) {
  std::vector<uint8_t> stream;
  // The last 256 bytes below 0x1000000 are block 65535, read whole.
  ASSERT_TRUE(comm->readMemory(0x1000000LL - 256, 256, &stream));
  EXPECT_EQ(blockReads(), (std::vector<std::pair<int, int>>{{65535, 256}}));
}

TEST_F(CodeMemoryTest, AShortBlockReplyFailsTheRead) {
  // A 53-byte reply to a 54-byte request fails readBlock. readMemory(300, 10) needs the same 54
  // bytes of block 1, so it fails too.
  fake->Responder = [](const SentDatagram&) { return std::vector<ScriptedDatagram>{{makeReply(bytes(53, 1))}}; };
  uint8_t buffer[1040];
  EXPECT_FALSE(comm->readBlock(1, 54, buffer));
  std::vector<uint8_t> stream;
  EXPECT_FALSE(comm->readMemory(300, 10, &stream));
}

TEST_F(CodeMemoryTest, WriteBlockSendsBlockCountAndData) {
  const uint8_t data[] = {7, 8, 9};
  // Command 50 carries the block and count little-endian, then the bytes, so 0x0102 is sent as 02
  // 01. A zero count with null data sends only the four zero bytes.
  ASSERT_TRUE(comm->writeBlock(0x0102, 3, data));
  ASSERT_TRUE(comm->writeBlock(0, 0, nullptr));
  EXPECT_EQ(fake->sent.at(0).Command(), 50);
  EXPECT_EQ(fake->sent.at(0).data(), (bytes{0x02, 0x01, 0x03, 0x00, 7, 8, 9}));
  EXPECT_EQ(fake->sent.at(1).data(), (bytes{0, 0, 0, 0}));
}

struct HeaderCase {
  const char* name;
  uint16_t zero, magic;
  bool hasProgram;
};

class HasProgramTest : public CodeMemoryTest, public testing::WithParamInterface<HeaderCase> {};

TEST_P(HasProgramTest, ChecksZeroWordAndMagic) {
  // hasProgram needs the zero word to be exactly 0 and the magic to be exactly 31415. It reads 80
  // bytes of block 512, enough to reach the entry count at +68.
  putHeader(GetParam().zero, GetParam().magic, 0x1234, 0x21000, 1);
  EXPECT_EQ(comm->hasProgram(), GetParam().hasProgram);
  EXPECT_EQ(blockReads(), (std::vector<std::pair<int, int>>{{512, 80}}));
}

INSTANTIATE_TEST_SUITE_P(Cases, HasProgramTest,
                         testing::Values(HeaderCase{"Good", 0, 31415, true}, HeaderCase{"Word0Is1", 1, 31415, false},
                                         HeaderCase{"MagicOneLess", 0, 31414, false},
                                         HeaderCase{"MagicOneMore", 0, 31416, false}),
                         [](const testing::TestParamInfo<HeaderCase>& info) { return std::string(info.param.name); });

TEST_F(CodeMemoryTest, HasProgramTriesTheHeaderFiveTimes) {
  fake->Responder = [](const SentDatagram&) { return std::vector<ScriptedDatagram>{{makeReply({}, 0)}}; };
  EXPECT_FALSE(comm->hasProgram());
  EXPECT_EQ(fake->sent.size(), 15u);  // 5 header reads of 3 tries each
}

constexpr uint32_t kTable = 0x21000;

TEST_F(CodeMemoryTest, ReadAllocationArchiveTakesTheFirstExactAlcZip) {
  // Entry 0's uppercase name does not match, entry 1 has size 0, and entry 2 has name length 33.
  // Entry 3 is compared only over its 7-character length, so "alc.zipX" matches. As the first
  // match it wins over entry 4, and its 300 bytes at 0x123 are returned.
  putHeader(0, 31415, 0xCAFE0001, kTable, 5);
  putEntry(kTable, 0, "ALC.ZIP", 7, 0x100, 10);
  putEntry(kTable, 1, "alc.zip", 7, 0x100, 0);     // size 0
  putEntry(kTable, 2, "alc.zip", 33, 0x100, 10);   // name length 33
  putEntry(kTable, 3, "alc.zipX", 7, 0x123, 300);  // the name is the first 7 characters
  putEntry(kTable, 4, "alc.zip", 7, 0x300, 20);
  std::unique_ptr<std::vector<uint8_t>> stream;
  ASSERT_TRUE(comm->readAllocationArchive(stream));
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(*stream, expected(0x123, 300));
  EXPECT_EQ(comm->m_programId, 0xCAFE0001u);
}

TEST_F(CodeMemoryTest, IsSameProgramComparesTheIdentity) {
  putHeader(0, 31415, 0xCAFE0001, kTable, 1);
  putEntry(kTable, 0, "alc.zip", 7, 0x100, 10);
  // Before any archive has been read, no program is taken as the same. After the read the stored
  // id matches. Changing the id in memory breaks the match, while the header itself stays valid.
  EXPECT_FALSE(comm->isSameProgram());
  std::unique_ptr<std::vector<uint8_t>> stream;
  ASSERT_TRUE(comm->readAllocationArchive(stream));
  EXPECT_TRUE(comm->isSameProgram());
  memory.putLE(0x20000 + 12, 0xCAFE0002, 4);
  EXPECT_FALSE(comm->isSameProgram());
  EXPECT_TRUE(comm->hasProgram());
}

TEST_F(CodeMemoryTest, ReadAllocationArchiveWithoutAMatchFailsButKeepsTheProgramId) {
  putHeader(0, 31415, 0x77, kTable, 1);
  putEntry(kTable, 0, "other.bin", 9, 0x100, 10);
  // Without a match the stream is reset to null, but the program id from the header is still kept.
  auto stream = std::make_unique<std::vector<uint8_t>>(3, 1);
  EXPECT_FALSE(comm->readAllocationArchive(stream));
  EXPECT_EQ(stream, nullptr);
  EXPECT_EQ(comm->m_programId, 0x77u);
}

TEST_F(CodeMemoryTest, ReadAllocationArchiveNeedsAProgramWithFiles) {
  // With zero entries only the header is read, and the program id stays 0.
  putHeader(0, 31415, 0x77, kTable, 0);
  std::unique_ptr<std::vector<uint8_t>> stream;
  EXPECT_FALSE(comm->readAllocationArchive(stream));
  EXPECT_EQ(comm->m_programId, 0u);
  EXPECT_EQ(fake->sent.size(), 1u);
}

TEST_F(CodeMemoryTest, ReadAllocationArchiveRefusesAHugeFileTableWithoutReadingIt) {
  // An entry count of 0xFFFF is refused after the header read, before any table read.
  putHeader(0, 31415, 0x77, kTable, 0xFFFF);
  std::unique_ptr<std::vector<uint8_t>> stream;
  EXPECT_FALSE(comm->readAllocationArchive(stream));
  EXPECT_EQ(fake->sent.size(), 1u);  // the header only
}

TEST_F(CodeMemoryTest, ReadAllocationArchiveRefusesAHugeArchiveWithoutReadingIt) {
  putHeader(0, 31415, 0x77, kTable, 1);
  // A size one above kMaxAllocationArchiveSize is refused once the entry is known, before any
  // archive block is read.
  putEntry(kTable, 0, "alc.zip", 7, 0x100, static_cast<int32_t>(kMaxAllocationArchiveSize + 1));
  std::unique_ptr<std::vector<uint8_t>> stream;
  EXPECT_FALSE(comm->readAllocationArchive(stream));
  EXPECT_EQ(stream, nullptr);
  EXPECT_EQ(blockReads().size(), 2u);  // header and table
}

TEST_F(CodeMemoryTest, ReadAllocationArchiveRefusesAnArchiveBeyondCodeMemory) {
  putHeader(0, 31415, 0x77, kTable, 1);
  // A start of 0xFFFFFFF0 lies past the end of code memory, so the entry is refused after the
  // header and table reads.
  putEntry(kTable, 0, "alc.zip", 7, 0xFFFFFFF0u, 100);
  std::unique_ptr<std::vector<uint8_t>> stream;
  EXPECT_FALSE(comm->readAllocationArchive(stream));
  EXPECT_EQ(blockReads().size(), 2u);
}

// ---- m_variable transfer ----

class TransferTest : public CommunicatorTest {
 protected:
  // Every request gets one reply carrying the given data.
  void replyWithData(const bytes& data) {
    fake->Responder = [data](const SentDatagram&) { return std::vector<ScriptedDatagram>{{makeReply(data)}}; };
  }
  AllocationTable list;
};

TEST_F(TransferTest, ReadVarListGroupsTheAddressesAndFillsEachType) {
  list.add(var(TypeBit, 5, 42));
  list.add(var(TypeInt, 100, 42));
  list.add(var(TypeReal, 200, 42));
  // The reply holds 1 byte for the bit, FF FF read as the int -1, and four bytes read as the real
  // 21.5, in the order the groups were requested.
  replyWithData({0x01, 0xFF, 0xFF, 0x00, 0x00, 0xAC, 0x41});
  ASSERT_TRUE(comm->readVariables(&list));
  ASSERT_EQ(fake->sent.size(), 1u);
  EXPECT_EQ(fake->sent[0].Command(), 51);
  // Command 51 sends three little-endian counts, one for each group of 1-, 2- and 4-byte values,
  // then the addresses in group order: 5, 100 (0x64) and 200 (0xC8).
  EXPECT_EQ(fake->sent[0].data(), (bytes{0x01, 0x00, 0x01, 0x00, 0x01, 0x00, 0x05, 0x00, 0x64, 0x00, 0xC8, 0x00}));
  EXPECT_EQ(variantToInt(list.items(0)->m_value), 1);
  EXPECT_EQ(variantToInt(list.items(1)->m_value), -1);
  EXPECT_DOUBLE_EQ(variantToDouble(list.items(2)->m_value), 21.5);
}

TEST_F(TransferTest, AShortReplyFailsAndChangesNoVariable) {
  list.add(var(TypeBit, 5, 42));
  list.add(var(TypeInt, 100, 42));
  list.add(var(TypeReal, 200, 42));
  // The reply is one byte short (6 of 7), so the read fails and every value stays 42.
  replyWithData({0x01, 0xFF, 0xFF, 0x00, 0x00, 0xAC});
  EXPECT_FALSE(comm->readVariables(&list));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(variantToInt(list.items(i)->m_value), 42);
}

TEST_F(TransferTest, WordAndIntOfFFFFDiffer) {
  list.add(var(TypeWord, 10));
  list.add(var(TypeInt, 12));
  list.add(var(TypeLong, 14));
  // The same bits give different values by type: a word FF FF is 65535, an int FF FF is -1, and a
  // long FE FF FF FF is -2.
  replyWithData({0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF, 0xFF});
  ASSERT_TRUE(comm->readVariables(&list));
  EXPECT_EQ(variantToInt(list.items(0)->m_value), 65535);
  EXPECT_EQ(variantToInt(list.items(1)->m_value), -1);
  EXPECT_EQ(variantToInt(list.items(2)->m_value), -2);
}

TEST_F(TransferTest, TheByteGroupGoesFirstWhateverTheListOrder) {
  list.add(var(TypeLong, 300));
  list.add(var(TypeWord, 0x1234));
  list.add(var(TypeBit, 7));
  // The list is Long, Word, Bit, but the request lists 7, then 0x1234, then 300, and each reply
  // value goes back to its own variable.
  replyWithData({1, 2, 0, 3, 0, 0, 0});
  ASSERT_TRUE(comm->readVariables(&list));
  EXPECT_EQ(fake->sent.at(0).data(), (bytes{1, 0, 1, 0, 1, 0, 0x07, 0x00, 0x34, 0x12, 0x2C, 0x01}));
  EXPECT_EQ(variantToInt(list.items(2)->m_value), 1);
  EXPECT_EQ(variantToInt(list.items(1)->m_value), 2);
  EXPECT_EQ(variantToInt(list.items(0)->m_value), 3);
}

TEST_F(TransferTest, UntransferableTypesSendAnEmptyReadAndKeepTheirValues) {
  list.add(var(TypeTimer, 5, 7));
  list.add(var(TypeConst, 6, 8));
  list.add(var(TypeCounterLong, 9, 9));
  // Timer, const and counter-long are not transferred. All three counts are zero, giving six zero
  // data bytes, and the values are kept.
  replyWithData({});
  ASSERT_TRUE(comm->readVariables(&list));
  EXPECT_EQ(fake->sent.at(0).data(), (bytes{0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(variantToInt(list.items(0)->m_value), 7);
}

TEST_F(TransferTest, ReadVarListWithoutAListFails) { EXPECT_FALSE(comm->readVariables(nullptr)); }

TEST_F(TransferTest, WriteVarListPacksEachGroupLittleEndian) {
  list.add(var(TypeReal, 200, 21.5));
  list.add(var(TypeInt, 100, -2));
  list.add(var(TypeBit, 5, 0x103));
  list.add(var(TypeWord, 102, 70000));
  for (int i = 0; i < list.count(); ++i) list.items(i)->m_modified = true;
  replyWithData({});
  ASSERT_TRUE(comm->writeVariables(&list));
  EXPECT_EQ(fake->sent.at(0).Command(), 52);
  // Counts 1, 2, 1 are followed by addresses 5, 100, 102 and 200. The values follow: 0x103 keeps
  // only its low byte 03, -2 is FE FF, 70000 keeps its low word 0x1170, and 21.5 fills four bytes.
  EXPECT_EQ(fake->sent.at(0).data(), (bytes{1, 0, 2, 0, 1, 0, 0x05, 0x00, 0x64, 0x00, 0x66, 0x00, 0xC8, 0x00,  //
                                            0x03, 0xFE, 0xFF, 0x70, 0x11, 0x00, 0x00, 0xAC, 0x41}));
  for (int i = 0; i < list.count(); ++i) EXPECT_FALSE(list.items(i)->m_modified);
}

TEST_F(TransferTest, AFailedWriteStillClearsEveryModifiedFlag) {
  list.add(var(TypeInt, 100, 5));
  list.add(var(TypeTimer, 101, 5));
  for (int i = 0; i < list.count(); ++i) list.items(i)->m_modified = true;
  // Every reply has kind 0, so all 3 tries fail. The modified flags are still cleared on the way
  // out.
  fake->Responder = [](const SentDatagram&) { return std::vector<ScriptedDatagram>{{makeReply({}, 0)}}; };
  EXPECT_FALSE(comm->writeVariables(&list));
  EXPECT_EQ(fake->sent.size(), 3u);
  for (int i = 0; i < list.count(); ++i) EXPECT_FALSE(list.items(i)->m_modified);
}

TEST_F(TransferTest, ListsOfMoreThan101VariablesAreRefusedUnsent) {
  // 102 longs pass the limit of 101, and the untransferable timer does not count toward it.
  // Reading and writing are both refused before anything is sent.
  for (int i = 0; i < 102; ++i) list.add(var(TypeLong, i * 4, i));
  list.add(var(TypeTimer, 1000));  // untransferable ones do not count
  replyWithData(bytes(1022, 0));
  EXPECT_FALSE(comm->readVariables(&list));
  EXPECT_FALSE(comm->writeVariables(&list));
  EXPECT_TRUE(fake->sent.empty());
}

TEST_F(TransferTest, The101LongsWrittenMake612DataBytes) {
  for (int i = 0; i < 101; ++i) list.add(var(TypeLong, i * 4, -i));
  replyWithData({});
  ASSERT_TRUE(comm->writeVariables(&list));
  const bytes data = fake->sent.at(0).data();
  // Six count bytes, 101 two-byte addresses and 101 four-byte values make 6 + 202 + 404 = 612 data
  // bytes. The second long's value therefore starts at 6 + 202 + 4 = 212.
  ASSERT_EQ(data.size(), 612u);
  EXPECT_EQ(bytes(data.begin() + 212, data.begin() + 216), (bytes{0xFF, 0xFF, 0xFF, 0xFF}));  // -1, the second long
}

}  // namespace
