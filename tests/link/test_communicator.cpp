// TCommunicator through a recording transport: request bytes, reply handling and the
// command and transfer logic, without a network.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "LinkTestSupport.h"
#include "hCodeMemory.h"
#include "uCommunication.h"
#include "uVexelVars.h"

namespace {

using Bytes = std::vector<uint8_t>;

class CommunicatorTest : public testing::Test {
 protected:
  void SetUp() override {
    EnsureCoreApp();
    auto transport = std::make_unique<TFakeTransport>();
    fake = transport.get();
    comm = std::make_unique<TCommunicator>(std::move(transport));
    ASSERT_TRUE(comm->OpenSocket("lo"));
    comm->FNad = 10000;
    comm->SetTargetAddress("127.0.0.1");
  }

  void AnswerAlways(std::vector<TScriptedDatagram> datagrams) {
    fake->Responder = [datagrams](const TSentDatagram&) { return datagrams; };
  }

  bool PingWithTries(int tries) {
    uint8_t frame[32] = {};
    uint16_t length = 0;
    BuildFrame(1, 10000, 16, 0, 0, frame, length, 0);
    return comm->Transact(frame, length, tries);
  }

  TFakeTransport* fake = nullptr;
  std::unique_ptr<TCommunicator> comm;
};

std::unique_ptr<TVexelVar> Var(TAllocType type, int32_t address, TVariantValue value = int32_t{0}) {
  return std::make_unique<TVexelVar>("v" + std::to_string(address), address, 2, 1, 0, asGlobal, type, "", value);
}

TEST_F(CommunicatorTest, PingSendsThePublishedRequestToTheTarget) {
  AnswerAlways({{MakeReply({})}});
  ASSERT_TRUE(comm->Ping());
  ASSERT_EQ(fake->Sent.size(), 1u);
  EXPECT_EQ(fake->Sent[0].Bytes, (Bytes{0xAA, 0x55, 0x05, 0x00, 0x01, 0x00, 0x00, 0x00, 0x10, 0x27, 0x00, 0x00, 0x00,
                                        0x00, 0x10, 0x00, 0x00, 0x6A, 0x85}));
  EXPECT_EQ(fake->Sent[0].Host, "127.0.0.1");
  EXPECT_EQ(fake->Sent[0].Port, 8442);
  EXPECT_EQ(comm->FReplyPeer, "127.0.0.1");
  EXPECT_EQ(comm->FReplySource, 10000u);
}

TEST_F(CommunicatorTest, RequestsCarryThePasswordHash) {
  AnswerAlways({{MakeReply({})}});
  comm->FPasswordHash = PasswordHash("abc");
  ASSERT_TRUE(comm->Ping());
  const Bytes& sent = fake->Sent.at(0).Bytes;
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
  AnswerAlways({{MakeReply({}), c.host}});
  comm->SetTargetAddress(c.text);
  EXPECT_EQ(comm->FTargetSetting, c.text);
  ASSERT_TRUE(comm->Ping());
  ASSERT_EQ(fake->Sent.size(), 1u);
  EXPECT_EQ(fake->Sent[0].Host, c.host);
  EXPECT_EQ(fake->Sent[0].Port, c.port);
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
  comm->SetTargetAddress("127.0.0.9:x");
  EXPECT_EQ(comm->FTargetHost, "127.0.0.9:x");
  EXPECT_EQ(comm->FTargetPort, 8442);
  // Nothing can be sent to that host; the transaction fails without waiting.
  EXPECT_FALSE(comm->Ping());
  EXPECT_TRUE(fake->Sent.empty());
}

class BroadcastFallbackTest : public CommunicatorTest, public testing::WithParamInterface<const char*> {};

TEST_P(BroadcastFallbackTest, GoesToTheLimitedBroadcast) {
  AnswerAlways({{MakeReply({})}});
  comm->SetTargetAddress("");
  comm->FAdapter.BroadcastAddress = GetParam();
  ASSERT_TRUE(comm->Ping());
  EXPECT_EQ(fake->Sent.at(0).Host, "255.255.255.255");
  EXPECT_EQ(fake->Sent.at(0).Port, 8442);
}

INSTANTIATE_TEST_SUITE_P(Cases, BroadcastFallbackTest, testing::Values("0.0.0.0", "300.1.1.1", ""));

Bytes Concat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

const Bytes kData = {0x12, 0x34};
const Bytes kGood = MakeReply(kData);

struct ReplyCase {
  const char* name;
  std::vector<TScriptedDatagram> datagrams;  // sent back for every request
  bool ok;
  std::string data;
  size_t sends;  // of 2 tries
};

class ReplyHandlingTest : public CommunicatorTest, public testing::WithParamInterface<ReplyCase> {};

TEST_P(ReplyHandlingTest, DecidesTheTry) {
  const ReplyCase& c = GetParam();
  AnswerAlways(c.datagrams);
  EXPECT_EQ(PingWithTries(2), c.ok);
  EXPECT_EQ(comm->FReplyData, c.data);
  EXPECT_EQ(fake->Sent.size(), c.sends);
  EXPECT_EQ(comm->FReplyState, 2);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReplyHandlingTest,
    testing::Values(
        ReplyCase{"Whole", {{kGood}}, true, "1234", 1},
        ReplyCase{"SplitOverTwoDatagrams",
                  {{Bytes(kGood.begin(), kGood.begin() + 7)}, {Bytes(kGood.begin() + 7, kGood.end()), "127.0.0.1", 5}},
                  true, "1234", 1},
        ReplyCase{"LeadingBytesDiscarded", {{Concat({0x01, 0x02, 0x03}, kGood)}}, true, "1234", 1},
        ReplyCase{"MagicAcrossBytesIsNoFrameStart", {{Concat({0x0A, 0xA5, 0x50}, kGood)}}, true, "1234", 1},
        ReplyCase{"NoiseBeforeTheFrameIgnored", {{{0x11, 0x22}}, {kGood, "127.0.0.1", 5}}, true, "1234", 1},
        ReplyCase{"Control1AnswersWithoutData", {{MakeReply(kData, 1, 1)}}, true, "", 1},
        ReplyCase{"OtherDestinationAnswersWithoutData", {{MakeReply(kData, 1, 0, 2)}}, true, "", 1},
        ReplyCase{"Kind0FailsTheTryAtOnce", {{MakeReply(kData, 0)}}, false, "", 2},
        ReplyCase{"DatagramOf2048BytesTaken", {{Concat(kGood, Bytes(2048 - kGood.size(), 0))}}, true, "1234", 1},
        ReplyCase{"DatagramOver2048BytesDropped", {{Concat(kGood, Bytes(2049 - kGood.size(), 0))}}, false, "", 2},
        ReplyCase{"OtherSenderThanTheControllerIgnored", {{kGood, "127.0.0.2"}}, false, "", 2}),
    [](const testing::TestParamInfo<ReplyCase>& info) { return std::string(info.param.name); });

TEST_F(CommunicatorTest, DuringDiscoveryAnySenderMayAnswer) {
  comm->SetTargetAddress("");
  AnswerAlways({{kGood, "127.0.0.2"}});
  ASSERT_TRUE(comm->LocateController());
  EXPECT_EQ(comm->FTargetHost, "127.0.0.2");
  // From now on only that controller is listened to.
  AnswerAlways({{kGood, "127.0.0.1"}});
  EXPECT_FALSE(PingWithTries(1));
}

TEST_F(CommunicatorTest, LocateControllerKeepsBroadcastWhenTheAnswersDataWasNotTaken) {
  comm->SetTargetAddress("");
  AnswerAlways({{MakeReply({}, 1, 1)}});
  ASSERT_TRUE(comm->LocateController());
  EXPECT_EQ(comm->FTargetHost, "");
  EXPECT_EQ(comm->FReplyPeer, "");
}

TEST_F(CommunicatorTest, ALateAnswerIsTakenByTheNextTryOfTheSameTransaction) {
  int requests = 0;
  fake->Responder = [&](const TSentDatagram&) {
    return ++requests == 1 ? std::vector<TScriptedDatagram>{{kGood, "127.0.0.1", 600}} : std::vector<TScriptedDatagram>{};
  };
  EXPECT_TRUE(PingWithTries(3));
  EXPECT_EQ(fake->Sent.size(), 2u);
  EXPECT_EQ(comm->FReplyData, "1234");
}

TEST_F(CommunicatorTest, DatagramsOutsideAWaitAreDroppedAndDoNotEndTheNextWait) {
  comm->DatagramReceived(kGood.data(), kGood.size(), "127.0.0.1");  // before any wait
  EXPECT_EQ(comm->FReplyData, "");
  AnswerAlways({{kGood}});
  ASSERT_TRUE(PingWithTries(1));
  comm->DatagramReceived(kGood.data(), 7, "127.0.0.1");  // a frame start after the wait
  EXPECT_EQ(comm->FRxText, "");
  fake->Responder = nullptr;
  EXPECT_FALSE(PingWithTries(1));
}

TEST_F(CommunicatorTest, TransactFailsAtOnceWhenTheSocketIsClosed) {
  AnswerAlways({{kGood}});
  comm->CloseSocket();
  EXPECT_FALSE(comm->Ping());
  EXPECT_TRUE(fake->Sent.empty());
}

TEST_F(CommunicatorTest, EachTransactionGetsAFreshBinding) {
  AnswerAlways({{kGood}});
  const int before = fake->Binds;
  ASSERT_TRUE(comm->Ping());
  ASSERT_TRUE(comm->Ping());
  EXPECT_EQ(fake->Binds, before + 2);
}

TEST_F(CommunicatorTest, OpenSocketFailsForAnUnknownAdapter) { EXPECT_FALSE(comm->OpenSocket("no-such-adapter")); }

// ---- Status ----

struct StatusCase {
  const char* name;
  Bytes reply;
  bool running;
  size_t requests;
};

class IsRunningTest : public CommunicatorTest, public testing::WithParamInterface<StatusCase> {};

TEST_P(IsRunningTest, JudgesTheStatusBytes) {
  AnswerAlways({{MakeReply(GetParam().reply)}});
  EXPECT_EQ(comm->IsRunning(), GetParam().running);
  EXPECT_EQ(fake->Sent.size(), GetParam().requests);
  EXPECT_EQ(fake->Sent.at(0).Command(), 17);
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
  AnswerAlways({{MakeReply({0x01, 0x09})}});
  uint8_t flag = 7, state = 7;
  EXPECT_FALSE(comm->ReadStatus(flag, state));
  EXPECT_EQ(flag, 1);
  EXPECT_EQ(state, 7);
}

// ---- Code memory ----

class CodeMemoryTest : public CommunicatorTest {
 protected:
  void SetUp() override {
    CommunicatorTest::SetUp();
    for (size_t i = 0; i < 1024; ++i) memory.Image[i] = static_cast<uint8_t>(i * 3 + 1);
    fake->Responder = [this](const TSentDatagram& r) { return memory(r); };
  }
  // (block, count) of every command 33 sent.
  std::vector<std::pair<int, int>> BlockReads() const {
    std::vector<std::pair<int, int>> reads;
    for (const TSentDatagram& s : fake->Sent) {
      const Bytes d = s.Data();
      if (s.Command() == 33) reads.emplace_back(d[0] | d[1] << 8, d[2] | d[3] << 8);
    }
    return reads;
  }
  void PutHeader(uint16_t zero, uint16_t magic, uint32_t programId, uint32_t table, uint16_t entries) {
    memory.PutLE(0x20000, zero, 2);
    memory.PutLE(0x20002, magic, 2);
    memory.PutLE(0x20000 + 12, programId, 4);
    memory.PutLE(0x20000 + 64, table, 4);
    memory.PutLE(0x20000 + 68, entries, 2);
  }
  void PutEntry(uint32_t table, int index, const std::string& name, uint16_t nameLength, uint32_t start, int32_t size) {
    const uint32_t at = table + static_cast<uint32_t>(index) * 46;
    memory.Put(at, Bytes(name.begin(), name.end()));
    memory.PutLE(at + 32, nameLength, 2);
    memory.PutLE(at + 34, start, 4);
    memory.PutLE(at + 38, static_cast<uint32_t>(size), 4);
  }
  Bytes Expected(size_t from, size_t count) const {
    return Bytes(memory.Image.begin() + static_cast<long>(from), memory.Image.begin() + static_cast<long>(from + count));
  }

  TFakeCodeMemory memory;
};

struct RangeCase {
  int64_t address, size;
  std::vector<std::pair<int, int>> reads;
};

class ReadMemoryTest : public CodeMemoryTest, public testing::WithParamInterface<RangeCase> {};

TEST_P(ReadMemoryTest, ReadsTheBlocksOfTheRange) {
  const RangeCase& c = GetParam();
  std::vector<uint8_t> stream = {9, 9, 9};
  ASSERT_TRUE(comm->ReadMemory(c.address, c.size, &stream));
  EXPECT_EQ(BlockReads(), c.reads);
  EXPECT_EQ(stream, Expected(static_cast<size_t>(c.address), static_cast<size_t>(c.size)));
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
  EXPECT_FALSE(comm->ReadMemory(GetParam().address, GetParam().size, &stream));
  EXPECT_TRUE(stream.empty());
  EXPECT_TRUE(fake->Sent.empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, ReadMemoryRefusesTest,
                         testing::Values(BadRange{-1, 10}, BadRange{0, -1}, BadRange{-256, 512},
                                         BadRange{0xFFFFFF00LL, 0x200}, BadRange{INT64_MAX, 1},
                                         BadRange{1, INT64_MAX}, BadRange{0x1000000LL - 10, 20},
                                         BadRange{0x1000000LL, 1}));

TEST_F(CodeMemoryTest, ReadMemoryWithoutAStreamFails) {
  EXPECT_FALSE(comm->ReadMemory(0, 10, nullptr));
  EXPECT_TRUE(fake->Sent.empty());
}

TEST_F(CodeMemoryTest, ReadMemoryReachesTheLastBlock) {
  std::vector<uint8_t> stream;
  ASSERT_TRUE(comm->ReadMemory(0x1000000LL - 256, 256, &stream));
  EXPECT_EQ(BlockReads(), (std::vector<std::pair<int, int>>{{65535, 256}}));
}

TEST_F(CodeMemoryTest, AShortBlockReplyFailsTheRead) {
  fake->Responder = [](const TSentDatagram&) { return std::vector<TScriptedDatagram>{{MakeReply(Bytes(53, 1))}}; };
  uint8_t buffer[1040];
  EXPECT_FALSE(comm->ReadBlock(1, 54, buffer));
  std::vector<uint8_t> stream;
  EXPECT_FALSE(comm->ReadMemory(300, 10, &stream));
}

TEST_F(CodeMemoryTest, WriteBlockSendsBlockCountAndData) {
  const uint8_t data[] = {7, 8, 9};
  ASSERT_TRUE(comm->WriteBlock(0x0102, 3, data));
  ASSERT_TRUE(comm->WriteBlock(0, 0, nullptr));
  EXPECT_EQ(fake->Sent.at(0).Command(), 50);
  EXPECT_EQ(fake->Sent.at(0).Data(), (Bytes{0x02, 0x01, 0x03, 0x00, 7, 8, 9}));
  EXPECT_EQ(fake->Sent.at(1).Data(), (Bytes{0, 0, 0, 0}));
}

struct HeaderCase {
  const char* name;
  uint16_t zero, magic;
  bool hasProgram;
};

class HasProgramTest : public CodeMemoryTest, public testing::WithParamInterface<HeaderCase> {};

TEST_P(HasProgramTest, ChecksZeroWordAndMagic) {
  PutHeader(GetParam().zero, GetParam().magic, 0x1234, 0x21000, 1);
  EXPECT_EQ(comm->HasProgram(), GetParam().hasProgram);
  EXPECT_EQ(BlockReads(), (std::vector<std::pair<int, int>>{{512, 80}}));
}

INSTANTIATE_TEST_SUITE_P(Cases, HasProgramTest,
                         testing::Values(HeaderCase{"Good", 0, 31415, true}, HeaderCase{"Word0Is1", 1, 31415, false},
                                         HeaderCase{"MagicOneLess", 0, 31414, false},
                                         HeaderCase{"MagicOneMore", 0, 31416, false}),
                         [](const testing::TestParamInfo<HeaderCase>& info) { return std::string(info.param.name); });

TEST_F(CodeMemoryTest, HasProgramTriesTheHeaderFiveTimes) {
  fake->Responder = [](const TSentDatagram&) { return std::vector<TScriptedDatagram>{{MakeReply({}, 0)}}; };
  EXPECT_FALSE(comm->HasProgram());
  EXPECT_EQ(fake->Sent.size(), 15u);  // 5 header reads of 3 tries each
}

constexpr uint32_t kTable = 0x21000;

TEST_F(CodeMemoryTest, ReadAllocationArchiveTakesTheFirstExactAlcZip) {
  PutHeader(0, 31415, 0xCAFE0001, kTable, 5);
  PutEntry(kTable, 0, "ALC.ZIP", 7, 0x100, 10);
  PutEntry(kTable, 1, "alc.zip", 7, 0x100, 0);     // size 0
  PutEntry(kTable, 2, "alc.zip", 33, 0x100, 10);   // name length 33
  PutEntry(kTable, 3, "alc.zipX", 7, 0x123, 300);  // the name is the first 7 characters
  PutEntry(kTable, 4, "alc.zip", 7, 0x300, 20);
  std::unique_ptr<std::vector<uint8_t>> stream;
  ASSERT_TRUE(comm->ReadAllocationArchive(stream));
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(*stream, Expected(0x123, 300));
  EXPECT_EQ(comm->FProgramId, 0xCAFE0001u);
}

TEST_F(CodeMemoryTest, IsSameProgramComparesTheIdentity) {
  PutHeader(0, 31415, 0xCAFE0001, kTable, 1);
  PutEntry(kTable, 0, "alc.zip", 7, 0x100, 10);
  EXPECT_FALSE(comm->IsSameProgram());
  std::unique_ptr<std::vector<uint8_t>> stream;
  ASSERT_TRUE(comm->ReadAllocationArchive(stream));
  EXPECT_TRUE(comm->IsSameProgram());
  memory.PutLE(0x20000 + 12, 0xCAFE0002, 4);
  EXPECT_FALSE(comm->IsSameProgram());
  EXPECT_TRUE(comm->HasProgram());
}

TEST_F(CodeMemoryTest, ReadAllocationArchiveWithoutAMatchFailsButKeepsTheProgramId) {
  PutHeader(0, 31415, 0x77, kTable, 1);
  PutEntry(kTable, 0, "other.bin", 9, 0x100, 10);
  auto stream = std::make_unique<std::vector<uint8_t>>(3, 1);
  EXPECT_FALSE(comm->ReadAllocationArchive(stream));
  EXPECT_EQ(stream, nullptr);
  EXPECT_EQ(comm->FProgramId, 0x77u);
}

TEST_F(CodeMemoryTest, ReadAllocationArchiveNeedsAProgramWithFiles) {
  PutHeader(0, 31415, 0x77, kTable, 0);
  std::unique_ptr<std::vector<uint8_t>> stream;
  EXPECT_FALSE(comm->ReadAllocationArchive(stream));
  EXPECT_EQ(comm->FProgramId, 0u);
  EXPECT_EQ(fake->Sent.size(), 1u);
}

TEST_F(CodeMemoryTest, ReadAllocationArchiveRefusesAHugeFileTableWithoutReadingIt) {
  PutHeader(0, 31415, 0x77, kTable, 0xFFFF);
  std::unique_ptr<std::vector<uint8_t>> stream;
  EXPECT_FALSE(comm->ReadAllocationArchive(stream));
  EXPECT_EQ(fake->Sent.size(), 1u);  // the header only
}

TEST_F(CodeMemoryTest, ReadAllocationArchiveRefusesAHugeArchiveWithoutReadingIt) {
  PutHeader(0, 31415, 0x77, kTable, 1);
  PutEntry(kTable, 0, "alc.zip", 7, 0x100, static_cast<int32_t>(kMaxAllocationArchiveSize + 1));
  std::unique_ptr<std::vector<uint8_t>> stream;
  EXPECT_FALSE(comm->ReadAllocationArchive(stream));
  EXPECT_EQ(stream, nullptr);
  EXPECT_EQ(BlockReads().size(), 2u);  // header and table
}

TEST_F(CodeMemoryTest, ReadAllocationArchiveRefusesAnArchiveBeyondCodeMemory) {
  PutHeader(0, 31415, 0x77, kTable, 1);
  PutEntry(kTable, 0, "alc.zip", 7, 0xFFFFFFF0u, 100);
  std::unique_ptr<std::vector<uint8_t>> stream;
  EXPECT_FALSE(comm->ReadAllocationArchive(stream));
  EXPECT_EQ(BlockReads().size(), 2u);
}

// ---- Variable transfer ----

class TransferTest : public CommunicatorTest {
 protected:
  void ReplyWithData(const Bytes& data) {
    fake->Responder = [data](const TSentDatagram&) { return std::vector<TScriptedDatagram>{{MakeReply(data)}}; };
  }
  TVexelVarList list;
};

TEST_F(TransferTest, ReadVarListGroupsTheAddressesAndFillsEachType) {
  list.Add(Var(atBit, 5, 42));
  list.Add(Var(atInt, 100, 42));
  list.Add(Var(atReal, 200, 42));
  ReplyWithData({0x01, 0xFF, 0xFF, 0x00, 0x00, 0xAC, 0x41});
  ASSERT_TRUE(comm->ReadVarList(&list));
  ASSERT_EQ(fake->Sent.size(), 1u);
  EXPECT_EQ(fake->Sent[0].Command(), 51);
  EXPECT_EQ(fake->Sent[0].Data(), (Bytes{0x01, 0x00, 0x01, 0x00, 0x01, 0x00, 0x05, 0x00, 0x64, 0x00, 0xC8, 0x00}));
  EXPECT_EQ(VariantToInt(list.Items(0)->Value), 1);
  EXPECT_EQ(VariantToInt(list.Items(1)->Value), -1);
  EXPECT_DOUBLE_EQ(VariantToDouble(list.Items(2)->Value), 21.5);
}

TEST_F(TransferTest, AShortReplyFailsAndChangesNoVariable) {
  list.Add(Var(atBit, 5, 42));
  list.Add(Var(atInt, 100, 42));
  list.Add(Var(atReal, 200, 42));
  ReplyWithData({0x01, 0xFF, 0xFF, 0x00, 0x00, 0xAC});
  EXPECT_FALSE(comm->ReadVarList(&list));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(VariantToInt(list.Items(i)->Value), 42);
}

TEST_F(TransferTest, WordAndIntOfFFFFDiffer) {
  list.Add(Var(atWord, 10));
  list.Add(Var(atInt, 12));
  list.Add(Var(atLong, 14));
  ReplyWithData({0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF, 0xFF});
  ASSERT_TRUE(comm->ReadVarList(&list));
  EXPECT_EQ(VariantToInt(list.Items(0)->Value), 65535);
  EXPECT_EQ(VariantToInt(list.Items(1)->Value), -1);
  EXPECT_EQ(VariantToInt(list.Items(2)->Value), -2);
}

TEST_F(TransferTest, TheByteGroupGoesFirstWhateverTheListOrder) {
  list.Add(Var(atLong, 300));
  list.Add(Var(atWord, 0x1234));
  list.Add(Var(atBit, 7));
  ReplyWithData({1, 2, 0, 3, 0, 0, 0});
  ASSERT_TRUE(comm->ReadVarList(&list));
  EXPECT_EQ(fake->Sent.at(0).Data(), (Bytes{1, 0, 1, 0, 1, 0, 0x07, 0x00, 0x34, 0x12, 0x2C, 0x01}));
  EXPECT_EQ(VariantToInt(list.Items(2)->Value), 1);
  EXPECT_EQ(VariantToInt(list.Items(1)->Value), 2);
  EXPECT_EQ(VariantToInt(list.Items(0)->Value), 3);
}

TEST_F(TransferTest, UntransferableTypesSendAnEmptyReadAndKeepTheirValues) {
  list.Add(Var(atTimer, 5, 7));
  list.Add(Var(atConst, 6, 8));
  list.Add(Var(atCounterLong, 9, 9));
  ReplyWithData({});
  ASSERT_TRUE(comm->ReadVarList(&list));
  EXPECT_EQ(fake->Sent.at(0).Data(), (Bytes{0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(VariantToInt(list.Items(0)->Value), 7);
}

TEST_F(TransferTest, ReadVarListWithoutAListFails) { EXPECT_FALSE(comm->ReadVarList(nullptr)); }

TEST_F(TransferTest, WriteVarListPacksEachGroupLittleEndian) {
  list.Add(Var(atReal, 200, 21.5));
  list.Add(Var(atInt, 100, -2));
  list.Add(Var(atBit, 5, 0x103));
  list.Add(Var(atWord, 102, 70000));
  for (int i = 0; i < list.Count(); ++i) list.Items(i)->Modified = true;
  ReplyWithData({});
  ASSERT_TRUE(comm->WriteVarList(&list));
  EXPECT_EQ(fake->Sent.at(0).Command(), 52);
  EXPECT_EQ(fake->Sent.at(0).Data(), (Bytes{1, 0, 2, 0, 1, 0, 0x05, 0x00, 0x64, 0x00, 0x66, 0x00, 0xC8, 0x00,  //
                                            0x03, 0xFE, 0xFF, 0x70, 0x11, 0x00, 0x00, 0xAC, 0x41}));
  for (int i = 0; i < list.Count(); ++i) EXPECT_FALSE(list.Items(i)->Modified);
}

TEST_F(TransferTest, AFailedWriteStillClearsEveryModifiedFlag) {
  list.Add(Var(atInt, 100, 5));
  list.Add(Var(atTimer, 101, 5));
  for (int i = 0; i < list.Count(); ++i) list.Items(i)->Modified = true;
  fake->Responder = [](const TSentDatagram&) { return std::vector<TScriptedDatagram>{{MakeReply({}, 0)}}; };
  EXPECT_FALSE(comm->WriteVarList(&list));
  EXPECT_EQ(fake->Sent.size(), 3u);
  for (int i = 0; i < list.Count(); ++i) EXPECT_FALSE(list.Items(i)->Modified);
}

TEST_F(TransferTest, ListsOfMoreThan101VariablesAreRefusedUnsent) {
  for (int i = 0; i < 102; ++i) list.Add(Var(atLong, i * 4, i));
  list.Add(Var(atTimer, 1000));  // untransferable ones do not count
  ReplyWithData(Bytes(1022, 0));
  EXPECT_FALSE(comm->ReadVarList(&list));
  EXPECT_FALSE(comm->WriteVarList(&list));
  EXPECT_TRUE(fake->Sent.empty());
}

TEST_F(TransferTest, The101LongsWrittenMake612DataBytes) {
  for (int i = 0; i < 101; ++i) list.Add(Var(atLong, i * 4, -i));
  ReplyWithData({});
  ASSERT_TRUE(comm->WriteVarList(&list));
  const Bytes data = fake->Sent.at(0).Data();
  ASSERT_EQ(data.size(), 612u);
  EXPECT_EQ(Bytes(data.begin() + 212, data.begin() + 216), (Bytes{0xFF, 0xFF, 0xFF, 0xFF}));  // -1, the second long
}

}  // namespace
