// Communicator requests through a recording transport: the bytes sent, where they go and
// whom the link listens to afterwards.
#include <gtest/gtest.h>

#include "tests/link/linktestsupport.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A reply whose data is two bytes. The tests that use it check who answered, not what the answer
// held.
const Bytes kGood = makeReply({0x12, 0x34});

// The expected request is compared byte for byte as a whole, so any change to how a ping is
// encoded fails here. 8442 is the port used when the target text names none (see also the
// no-number-port case below).
TEST_F(CommunicatorTest, PingSendsThePublishedRequestToTheTarget) {
  answerAlways({{makeReply({})}});
  const Result<ControllerReply> reply = m_comm->sendCommand(16);
  ASSERT_TRUE(reply) << reply.reason();
  ASSERT_EQ(m_fake->sent.size(), 1u);
  EXPECT_EQ(m_fake->sent[0].bytes, (Bytes{0xAA, 0x55, 0x05, 0x00, 0x01, 0x00, 0x00, 0x00, 0x10, 0x27, 0x00, 0x00, 0x00,
                                          0x00, 0x10, 0x00, 0x00, 0x6A, 0x85}));
  EXPECT_EQ(m_fake->sent[0].host, "127.0.0.1");
  EXPECT_EQ(m_fake->sent[0].port, 8442);
  // The peer of a reply is the address it came from, which here is the configured target.
  EXPECT_EQ(reply->peer, "127.0.0.1");
}

// In the unhashed ping above, bytes 15 and 16 are both zero. Setting the hash of "abc" must show
// up at byte 16.
TEST_F(CommunicatorTest, RequestsCarryThePasswordHash) {
  answerAlways({{makeReply({})}});
  m_comm->setPasswordHash(passwordHash("abc"));
  ASSERT_TRUE(m_comm->ping());
  const Bytes& sent = m_fake->sent.at(0).bytes;
  EXPECT_EQ(sent[15], 0x00);
  EXPECT_EQ(sent[16], 0x7F);
}

// The text is handed to setTargetAddress as is. The host and port are where the single request
// must be sent.
struct TargetCase {
  const char* name;
  const char* text;
  const char* host;  // where the request goes
  int port;
};

class SetTargetAddressTest : public CommunicatorTest, public testing::WithParamInterface<TargetCase> {};

TEST_P(SetTargetAddressTest, SendsToHostAndPort) {
  const TargetCase& c = GetParam();
  // The reply comes from the expected host, because a reply from any other sender than the target
  // would be ignored and the ping would fail.
  answerAlways({{makeReply({}), c.host}});
  m_comm->setTargetAddress(c.text);
  ASSERT_TRUE(m_comm->ping());
  ASSERT_EQ(m_fake->sent.size(), 1u);
  EXPECT_EQ(m_fake->sent[0].host, c.host);
  EXPECT_EQ(m_fake->sent[0].port, c.port);
}

// A missing port falls back to 8442. An empty host, with or without a port, becomes the loopback
// adapter's broadcast address. A host name is resolved before sending.
INSTANTIATE_TEST_SUITE_P(Cases, SetTargetAddressTest,
                         testing::Values(TargetCase{"BareAddress", "127.0.0.9", "127.0.0.9", 8442},
                                         TargetCase{"AddressAndPort", "127.0.0.9:9000", "127.0.0.9", 9000},
                                         TargetCase{"EmptyIsBroadcast", "", "127.255.255.255", 8442},
                                         TargetCase{"PortOnlyIsBroadcast", ":9000", "127.255.255.255", 9000},
                                         TargetCase{"HostName", "localhost:9001", "127.0.0.1", 9001}),
                         [](const testing::TestParamInfo<TargetCase>& info) { return std::string(info.param.name); });

// The text is split at the colon only when what follows is a number. Otherwise the whole text is
// kept as the host.
TEST_F(CommunicatorTest, APortThatIsNoNumberMakesTheWholeTextTheHost) {
  m_comm->setTargetAddress("127.0.0.9:x");
  EXPECT_EQ(m_comm->targetHost(), "127.0.0.9:x");
  EXPECT_EQ(m_comm->targetPort(), 8442);
  // Nothing can be sent to that host; the transaction fails without waiting.
  EXPECT_FALSE(m_comm->ping());
  // The send fails before any wait begins, so nothing is recorded.
  EXPECT_TRUE(m_fake->sent.empty());
}

struct BroadcastCase {
  const char* name;
  const char* adapterBroadcast;
  const char* target;
};

// Uses the plain parameterised fixture, because broadcastTarget needs only an adapter description
// and no communicator.
class BroadcastTargetTest : public testing::TestWithParam<BroadcastCase> {};

TEST_P(BroadcastTargetTest, IsTheAdaptersOrElseTheLimitedBroadcast) {
  EthernetAdapterInfo adapter;
  adapter.broadcastAddress = GetParam().adapterBroadcast;
  EXPECT_EQ(broadcastTarget(adapter), GetParam().target);
}

// A zero, malformed or empty adapter broadcast falls back to the limited broadcast
// 255.255.255.255.
INSTANTIATE_TEST_SUITE_P(Cases, BroadcastTargetTest,
                         testing::Values(BroadcastCase{"Directed", "192.168.1.255", "192.168.1.255"},
                                         BroadcastCase{"Zero", "0.0.0.0", "255.255.255.255"},
                                         BroadcastCase{"Invalid", "300.1.1.1", "255.255.255.255"},
                                         BroadcastCase{"Empty", "", "255.255.255.255"}),
                         [](const testing::TestParamInfo<BroadcastCase>& info) {
                           return std::string(info.param.name);
                         });

// With an empty target the first answer is taken from any sender, and its address becomes the
// target host.
TEST_F(CommunicatorTest, DuringDiscoveryAnySenderMayAnswer) {
  m_comm->setTargetAddress("");
  answerAlways({{kGood, "127.0.0.2"}});
  ASSERT_TRUE(m_comm->locateController());
  EXPECT_EQ(m_comm->targetHost(), "127.0.0.2");
  // From now on only that controller is listened to.
  answerAlways({{kGood, "127.0.0.1"}});
  // A reply from the old loopback address is now from the wrong sender, so the one try times out.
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
  m_comm->setTargetAddress(c.target);
  answerAlways({{kGood, "127.0.0.7"}});
  ASSERT_EQ(static_cast<bool>(m_comm->locateController()), c.located);
  // The discovery request goes to the configured target itself, whether or not it is located.
  EXPECT_EQ(m_fake->sent.at(0).host, c.target);
  if (!c.located) return;
  EXPECT_EQ(m_comm->targetHost(), "127.0.0.7");
  answerAlways({{kGood, "127.0.0.1"}});
  EXPECT_FALSE(pingWithTries(1));
  EXPECT_EQ(m_fake->sent.back().host, "127.0.0.7");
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
  m_comm->setTargetAddress("");
  // A control-1 answer carries no data, so it ends the transaction successfully but names no
  // controller.
  answerAlways({{makeReply({}, 1, 1)}});
  ASSERT_TRUE(m_comm->locateController());
  // The target stays empty, which keeps the link in broadcast mode.
  EXPECT_EQ(m_comm->targetHost(), "");
  // Still broadcast: any sender may answer the next request.
  answerAlways({{kGood, "127.0.0.2"}});
  EXPECT_TRUE(pingWithTries(1));
}

}  // namespace
