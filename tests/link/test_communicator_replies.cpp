// Communicator reply handling through a recording transport: which datagrams answer a
// request, how tries and ports are spent, and the limit on a broken frame start.
#include <gtest/gtest.h>

#include "tests/link/linktestsupport.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes concat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

const Bytes kData = {0x12, 0x34};
const Bytes kGood = makeReply(kData);

struct ReplyCase {
  const char* name;
  std::vector<ScriptedDatagram> datagrams;  // sent back for every request
  bool ok;
  Bytes data;    // of the reply taken
  size_t sends;  // of 2 tries
};

class ReplyHandlingTest : public CommunicatorTest, public testing::WithParamInterface<ReplyCase> {};

TEST_P(ReplyHandlingTest, DecidesTheTry) {
  const ReplyCase& c = GetParam();
  answerAlways(c.datagrams);
  const Result<ControllerReply> reply = pingWithTries(2);
  EXPECT_EQ(static_cast<bool>(reply), c.ok);
  EXPECT_EQ(reply ? reply->data : Bytes{}, c.data);
  EXPECT_EQ(m_fake->sent.size(), c.sends);
  EXPECT_FALSE(m_comm->isWaitingForReply());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReplyHandlingTest,
    testing::Values(
        ReplyCase{"Whole", {{kGood}}, true, kData, 1},
        ReplyCase{"SplitOverTwoDatagrams",
                  {{Bytes(kGood.begin(), kGood.begin() + 7)}, {Bytes(kGood.begin() + 7, kGood.end()), "127.0.0.1", 5}},
                  true,
                  kData,
                  1},
        ReplyCase{"LeadingBytesDiscarded", {{concat({0x01, 0x02, 0x03}, kGood)}}, true, kData, 1},
        ReplyCase{"MagicAcrossBytesIsNoFrameStart", {{concat({0x0A, 0xA5, 0x50}, kGood)}}, true, kData, 1},
        ReplyCase{"NoiseBeforeTheFrameIgnored", {{{0x11, 0x22}}, {kGood, "127.0.0.1", 5}}, true, kData, 1},
        ReplyCase{"Control1AnswersWithoutData", {{makeReply(kData, 1, 1)}}, true, {}, 1},
        ReplyCase{"OtherDestinationAnswersWithoutData", {{makeReply(kData, 1, 0, 2)}}, true, {}, 1},
        ReplyCase{"Kind0FailsTheTryAtOnce", {{makeReply(kData, 0)}}, false, {}, 2},
        ReplyCase{"DatagramOf2048BytesTaken", {{concat(kGood, Bytes(2048 - kGood.size(), 0))}}, true, kData, 1},
        ReplyCase{"DatagramOver2048BytesDropped", {{concat(kGood, Bytes(2049 - kGood.size(), 0))}}, false, {}, 2},
        ReplyCase{"OtherSenderThanTheControllerIgnored", {{kGood, "127.0.0.2"}}, false, {}, 2}),
    [](const testing::TestParamInfo<ReplyCase>& info) { return std::string(info.param.name); });

TEST_F(CommunicatorTest, ALateAnswerIsTakenByTheNextTryOfTheSameTransaction) {
  int requests = 0;
  m_fake->responder = [&](const SentDatagram&) {
    return ++requests == 1 ? std::vector<ScriptedDatagram>{{kGood, "127.0.0.1", 600}} : std::vector<ScriptedDatagram>{};
  };
  const Result<ControllerReply> reply = pingWithTries(3);
  ASSERT_TRUE(reply);
  EXPECT_EQ(m_fake->sent.size(), 2u);
  EXPECT_EQ(reply->data, kData);
}

TEST_F(CommunicatorTest, DatagramsOutsideAWaitAreDroppedAndDoNotEndTheNextWait) {
  m_fake->arrive({kGood});  // before any wait
  EXPECT_EQ(m_comm->counters().discarded, 1u);
  answerAlways({{kGood}});
  ASSERT_TRUE(pingWithTries(1));
  m_fake->arrive({Bytes(kGood.begin(), kGood.begin() + 7)});  // a frame start after the wait
  EXPECT_EQ(m_comm->counters().discarded, 2u);
  m_fake->responder = nullptr;
  EXPECT_FALSE(pingWithTries(1));
}

TEST_F(CommunicatorTest, TransactFailsAtOnceWhenTheSocketIsClosed) {
  answerAlways({{kGood}});
  m_comm->closeSocket();
  EXPECT_FALSE(m_comm->ping());
  EXPECT_TRUE(m_fake->sent.empty());
}

// Every transaction sends from a port that no earlier one used, whatever the one before met,
// and the port is bound when a transaction ends, not between a call and its send.
struct PortCase {
  const char* name;
  std::function<void(FakeTransport&, Communicator&)> previous;
};

class SourcePortTest : public CommunicatorTest, public testing::WithParamInterface<PortCase> {};

TEST_P(SourcePortTest, IsNewForEveryTransactionAndBoundBeforeItIsCalled) {
  answerAlways({{kGood}});
  ASSERT_TRUE(m_comm->ping());
  GetParam().previous(*m_fake, *m_comm);
  const int binds = m_fake->binds;
  const size_t earlier = m_fake->sent.size();
  answerAlways({{kGood}});
  ASSERT_TRUE(pingWithTries(1));
  const SentDatagram& last = m_fake->sent.back();
  EXPECT_EQ(last.bindsBefore, binds) << "no bind on the request's path";
  for (size_t i = 0; i < earlier; ++i) EXPECT_NE(m_fake->sent[i].fromPort, last.fromPort) << "request " << i;
  EXPECT_EQ(m_fake->binds, binds + 1) << "the next port is ready when the transaction ends";
}

void pingAnsweredBy(FakeTransport& fake, Communicator& comm, std::vector<std::vector<ScriptedDatagram>> answers,
                    int tries) {
  size_t request = 0;
  fake.responder = [answers, request](const SentDatagram&) mutable {
    return request < answers.size() ? answers[request++] : std::vector<ScriptedDatagram>{};
  };
  comm.transact(*encodeRequest(1, 10000, 16, 0, 0, {}, 0), tries);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SourcePortTest,
    testing::Values(
        PortCase{"AnsweredAtOnce", [](FakeTransport& f, Communicator& c) { pingAnsweredBy(f, c, {{{kGood}}}, 3); }},
        PortCase{"SplitReplyAnsweredAtOnce",
                 [](FakeTransport& f, Communicator& c) {
                   pingAnsweredBy(f, c,
                                  {{{Bytes(kGood.begin(), kGood.begin() + 7)},
                                    {Bytes(kGood.begin() + 7, kGood.end()), "127.0.0.1", 5}}},
                                  3);
                 }},
        PortCase{"Unanswered", [](FakeTransport& f, Communicator& c) { pingAnsweredBy(f, c, {}, 1); }},
        PortCase{"AnsweredOnTheSecondTry",
                 [](FakeTransport& f, Communicator& c) {
                   pingAnsweredBy(f, c, {{}, {{kGood}}}, 3);
                 }},
        PortCase{"AnswerWithoutData",
                 [](FakeTransport& f, Communicator& c) { pingAnsweredBy(f, c, {{{makeReply(kData, 1, 1)}}}, 1); }},
        PortCase{"Kind0Answer",
                 [](FakeTransport& f, Communicator& c) { pingAnsweredBy(f, c, {{{makeReply(kData, 0)}}}, 1); }},
        PortCase{"StrayDatagramDelivered", [](FakeTransport& f, Communicator&) { f.arrive({kGood}); }},
        PortCase{"StrayDatagramWaitingAtTheSend", [](FakeTransport& f, Communicator&) { f.pending = 1; }}),
    [](const testing::TestParamInfo<PortCase>& info) { return std::string(info.param.name); });

TEST_F(CommunicatorTest, TheTriesOfOneTransactionShareItsPort) {
  m_fake->responder = nullptr;
  EXPECT_FALSE(pingWithTries(3));
  ASSERT_EQ(m_fake->sent.size(), 3u);
  EXPECT_EQ(m_fake->sent[1].fromPort, m_fake->sent[0].fromPort);
  EXPECT_EQ(m_fake->sent[2].fromPort, m_fake->sent[0].fromPort);
}

// When the port cannot be renewed as a transaction ends, the next one binds before it sends,
// and sends nothing at all rather than from a used port.
TEST_F(CommunicatorTest, APortThatCouldNotBeRenewedIsNeverUsedAgain) {
  answerAlways({{kGood}});
  m_fake->refuseBinds = true;
  ASSERT_TRUE(pingWithTries(1));
  EXPECT_FALSE(pingWithTries(1));
  EXPECT_EQ(m_fake->sent.size(), 1u);
  m_fake->refuseBinds = false;
  ASSERT_TRUE(pingWithTries(1));
  ASSERT_EQ(m_fake->sent.size(), 2u);
  EXPECT_NE(m_fake->sent[1].fromPort, m_fake->sent[0].fromPort);
}

TEST_F(CommunicatorTest, OpenSocketFailsForAnUnknownAdapter) { EXPECT_FALSE(m_comm->openSocket("no-such-adapter")); }

// A frame start that never completes gathers what follows behind it; the receive buffer
// gives up once it holds more than 1040 bytes, and only then does a new frame start count
// again. The datagram that passes the limit is lost with the rest.
struct ReceiveLimitCase {
  const char* name;
  size_t fillerBytes;  // after a 6-byte start claiming 65535 bytes
  bool answered;
};

class ReceiveLimitTest : public CommunicatorTest, public testing::WithParamInterface<ReceiveLimitCase> {};

TEST_P(ReceiveLimitTest, ABrokenStartHoldsTheBufferUntilItPasses1040Bytes) {
  const Bytes brokenStart = {0xAA, 0x55, 0xFF, 0xFF, 0x10, 0x27};
  const Bytes filler(GetParam().fillerBytes, 0x11);
  answerAlways({{brokenStart}, {filler}, {makeReply({})}});
  EXPECT_EQ(static_cast<bool>(pingWithTries(1)), GetParam().answered);
}

INSTANTIATE_TEST_SUITE_P(
    Limits, ReceiveLimitTest,
    testing::Values(ReceiveLimitCase{"BufferOfExactly1040BytesSwallowsTheReply", 1040 - 6, false},
                    ReceiveLimitCase{"BufferOf1041BytesIsDroppedAndTheReplyTaken", 1041 - 6, true},
                    ReceiveLimitCase{"ShortNoiseKeepsTheBrokenStartAndSwallowsTheReply", 100, false}),
    [](const testing::TestParamInfo<ReceiveLimitCase>& info) { return std::string(info.param.name); });

}  // namespace
