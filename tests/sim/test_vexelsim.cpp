/*
 * Runs a Simulator on a loopback port and talks to it through SimClient. It checks each command
 * over the wire: 16 (ping), 17 (status), 33 (read block), 50 (write block), 51 (read values) and
 * 52 (write values). Block requests carry a block number and a length. Value requests carry three
 * 16-bit counts for 1-, 2- and 4-byte groups, then the addresses and, for writes, the values. The
 * fixture starts a fresh simulator for each test, and begin may replace it with other options.
 * Later tests inject reply and request faults, set a password, load another program and run the
 * room model.
 */
#include "sim/vexelsim.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QThread>

#include <chrono>
#include <thread>

#include "sim/simframe.h"
#include "sim/simvariables.h"
#include "tests/sim/simclient.h"

using namespace vexelsim;
using simtest::le16;
using simtest::le32;
using simtest::SimClient;

namespace {

Options quietOptions() {
  Options o;
  // Port 0 asks for any free port; begin then checks that port() is not 0.
  o.port = 0;
  // The room model is off so that values change only through requests and setValue.
  o.roomModel = false;
  o.rooms = 4;
  return o;
}

// Each value keeps its low 16 bits, low byte first, so {0x300, 4} gives 00 03 04 00.
std::vector<uint8_t> u16s(std::initializer_list<uint32_t> values) {
  std::vector<uint8_t> out;
  for (uint32_t v : values) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
  }
  return out;
}

uint16_t addressOf(const Simulator& sim, const std::string& name, int index) {
  // The layout is parsed from the simulator's current allocation text on every call, so it follows
  // loadProgram; the name must exist because find's result is dereferenced.
  const VariableMemory vars(parseAllocText(sim.allocText()));
  return vars.find(name)->elementAddress(index);
}

// Reads a byte range of code memory over the wire, one block request at a time.
std::vector<uint8_t> readMemory(SimClient& client, uint32_t address, uint32_t size) {
  std::vector<uint8_t> out;
  // Each block is 256 bytes, and the loop runs from the block holding address to the one holding
  // the last byte. 0x20000 with 80 bytes is block 512 alone. Block numbers must fit in 16 bits,
  // since u16s keeps only those.
  for (uint32_t block = address / 256; block <= (address + size - 1) / 256; ++block) {
    const auto reply = client.transact(33, u16s({block, 256}));
    // Any missing or short reply makes the whole read empty.
    if (!reply || reply->data.size() < 256) return {};
    for (uint32_t i = 0; i < 256; ++i) {
      const uint32_t a = block * 256 + i;
      if (a >= address && a < address + size) out.push_back(reply->data[i]);
    }
  }
  return out;
}

// The request gets no answer: a status request sent right after it is the
// first thing that comes back (the server handles datagrams in order).
void expectIgnored(SimClient& client, const std::vector<uint8_t>& request, uint16_t passwordHash = 0) {
  client.sendRaw(request);
  client.send(17, {}, passwordHash);
  // The next datagram must be the status answer, whose data is {1, 2} while the simulator runs;
  // anything else means the sent request was answered.
  const auto first = client.next();
  ASSERT_TRUE(first);
  const auto reply = simtest::parseReply(first->bytes);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->data, (std::vector<uint8_t>{1, 2})) << "an answer to the ignored request came first";
}

// Polls until the predicate holds or a generous deadline passes.
template <typename P>
bool eventually(P predicate) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    if (predicate()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // One last check after the deadline, so a condition met during the final sleep still counts.
  return predicate();
}

class VexelSimTest : public testing::Test {
 protected:
  void SetUp() override { begin(quietOptions()); }
  // Called again from a test, it replaces the simulator and client; the old simulator is destroyed
  // when m_sim is reassigned.
  void begin(const Options& options) {
    // Called before every Simulator is created.
    simtest::ensureCoreApplication();
    m_sim = std::make_unique<Simulator>(options);
    ASSERT_TRUE(m_sim->start());
    ASSERT_NE(m_sim->port(), 0);
    // The client addresses the NAD from the options, so its requests reach the simulator
    // configured with that NAD.
    m_client = std::make_unique<SimClient>(m_sim->port(), options.nad);
  }
  std::unique_ptr<Simulator> m_sim;
  std::unique_ptr<SimClient> m_client;
};

}  // namespace

TEST_F(VexelSimTest, PingIsAnsweredWithTheReplyHeaderTheGadgetTakes) {
  const auto reply = m_client->transact(16);
  ASSERT_TRUE(reply);
  // 10000 is the NAD the client sent to; the reply goes back to NAD 1 with kind 1 and control 0.
  EXPECT_EQ(reply->sourceNad, 10000u);
  EXPECT_EQ(reply->destinationNad, 1u);
  EXPECT_EQ(reply->kind, 1);
  EXPECT_EQ(reply->control, 0);
  EXPECT_TRUE(reply->data.empty());
}

TEST_F(VexelSimTest, StatusFollowsTheRunState) {
  auto reply = m_client->transact(17);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->data, (std::vector<uint8_t>{1, 2}));
  m_sim->setRunning(false);
  reply = m_client->transact(17);
  ASSERT_TRUE(reply);
  // Stopping the run state turns the second status byte from 2 to 0; setStatusBytes then sets both
  // bytes.
  EXPECT_EQ(reply->data, (std::vector<uint8_t>{1, 0}));
  m_sim->setStatusBytes(2, 2);
  reply = m_client->transact(17);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->data, (std::vector<uint8_t>{2, 2}));
}

TEST_F(VexelSimTest, ReadBlockReturnsTheProgramHeader) {
  // Block 512 starts at 512 × 256 = 0x20000, the same header that readMemory fetches in later
  // tests.
  const auto reply = m_client->transact(33, u16s({512, 80}));
  ASSERT_TRUE(reply);
  ASSERT_EQ(reply->data.size(), 80u);
  EXPECT_EQ(le16(reply->data, 0), 0);
  EXPECT_EQ(le16(reply->data, 2), 31415);
  EXPECT_EQ(le32(reply->data, 12), Options{}.programId);
  EXPECT_EQ(le32(reply->data, 64), m_sim->fileTableAddress());
  // Four file entries, as in the image tests.
  EXPECT_EQ(le16(reply->data, 68), 4);
}

TEST_F(VexelSimTest, ReadBlockNeverReturnsMoreThanOneBlock) {
  const auto reply = m_client->transact(33, u16s({512, 300}));
  ASSERT_TRUE(reply);
  // A 300-byte request is cut to one 256-byte block.
  EXPECT_EQ(reply->data.size(), 256u);
}

TEST_F(VexelSimTest, WrittenBlockReadsBackAndEmptyWriteIsAnswered) {
  // Block 0x300 is address 0x30000 in code memory, as readCode below shows.
  std::vector<uint8_t> write = u16s({0x300, 4});
  write.insert(write.end(), {0xDE, 0xAD, 0xBE, 0xEF});
  const auto written = m_client->transact(50, write);
  ASSERT_TRUE(written);
  EXPECT_TRUE(written->data.empty());
  const auto reply = m_client->transact(33, u16s({0x300, 6}));
  ASSERT_TRUE(reply);
  // The two bytes after the four written ones are still zero.
  EXPECT_EQ(reply->data, (std::vector<uint8_t>{0xDE, 0xAD, 0xBE, 0xEF, 0, 0}));
  EXPECT_EQ(m_sim->readCode(0x30000, 4), (std::vector<uint8_t>{0xDE, 0xAD, 0xBE, 0xEF}));
  // A block write of length 0 still gets an answer.
  EXPECT_TRUE(m_client->transact(50, u16s({0, 0})));
}

TEST_F(VexelSimTest, AllocationArchiveIsFoundAndExtractedOverTheWire) {
  const auto header = readMemory(*m_client, 0x20000, 80);
  ASSERT_EQ(header.size(), 80u);
  const uint32_t table = le32(header, 64);
  const uint16_t count = le16(header, 68);
  const auto entries = readMemory(*m_client, table, count * 46u);
  ASSERT_EQ(entries.size(), count * 46u);
  std::optional<std::pair<uint32_t, uint32_t>> archive;
  // Takes the first entry named alc.zip whose name length is 1 to 32 and whose size is positive,
  // which passes over the entries with other names and the zero-size one.
  for (uint16_t i = 0; i < count && !archive; ++i) {
    const std::vector<uint8_t> e(entries.begin() + i * 46, entries.begin() + (i + 1) * 46);
    const uint16_t nameLength = le16(e, 32);
    const int32_t size = static_cast<int32_t>(le32(e, 38));
    if (nameLength >= 1 && nameLength <= 32 && size > 0 && std::string(e.begin(), e.begin() + nameLength) == "alc.zip")
      archive = {le32(e, 34), static_cast<uint32_t>(size)};
  }
  ASSERT_TRUE(archive);
  EXPECT_EQ(archive->first, m_sim->archiveAddress());
  const auto entry = simtest::extractFirstEntry(readMemory(*m_client, archive->first, archive->second));
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->content, m_sim->allocText());
}

TEST_F(VexelSimTest, ReadValuesPacksBytesWordsAndLongsInGroupOrder) {
  ASSERT_TRUE(m_sim->setValue("room_light_1", 2, 1));
  ASSERT_TRUE(m_sim->setValue("room_setpoint", 2, -35));
  ASSERT_TRUE(m_sim->setValue("daymin", -1, 1439));
  ASSERT_TRUE(m_sim->setValue("room_presence_timer.pt", 2, 70000));
  ASSERT_TRUE(m_sim->setValue("outdoor_humidity", -1, 21.5));
  // Counts of 1 byte, 2 words and 2 longs; the addresses follow in that group order.
  std::vector<uint8_t> request = u16s({1, 2, 2});
  const auto addresses = u16s({addressOf(*m_sim, "room_light_1", 2), addressOf(*m_sim, "room_setpoint", 2),
                               addressOf(*m_sim, "daymin", -1), addressOf(*m_sim, "room_presence_timer.pt", 2),
                               addressOf(*m_sim, "outdoor_humidity", -1)});
  request.insert(request.end(), addresses.begin(), addresses.end());
  const auto reply = m_client->transact(51, request);
  ASSERT_TRUE(reply);
  // 01 is the light, DD FF is -35, 9F 05 is 1439, 70 11 01 00 is 70000 and 00 00 AC 41 is 21.5 as
  // a 4-byte real, 13 bytes in all.
  EXPECT_EQ(reply->data,
            (std::vector<uint8_t>{0x01, 0xDD, 0xFF, 0x9F, 0x05, 0x70, 0x11, 0x01, 0x00, 0x00, 0x00, 0xAC, 0x41}));
}

TEST_F(VexelSimTest, ReadValuesWithNoAddressesAnswersWithNoData) {
  // All three counts are zero, so there are no addresses and the answer is empty.
  const auto reply = m_client->transact(51, u16s({0, 0, 0}));
  ASSERT_TRUE(reply);
  EXPECT_TRUE(reply->data.empty());
}

TEST_F(VexelSimTest, WriteValuesStoresEachGroupAndReportsWritesByName) {
  std::vector<VariableWrite> seen;
  std::mutex seenMutex;
  m_sim->setWriteObserver([&](const VariableWrite& w) {
    // seen is touched only under the mutex, both in the observer and in the checks below.
    std::lock_guard lock(seenMutex);
    seen.push_back(w);
  });
  std::vector<uint8_t> request = u16s({1, 1, 1});
  const auto addresses = u16s({addressOf(*m_sim, "room_light_3", 1), addressOf(*m_sim, "room_setpoint", 1),
                               addressOf(*m_sim, "fc_max_timer.pt", 1)});
  request.insert(request.end(), addresses.begin(), addresses.end());
  // The values follow the addresses in group order: 00 for the light, DC 00 for 220, and 58 02 00
  // 00 for 600.
  request.insert(request.end(), {0x00, 0xDC, 0x00, 0x58, 0x02, 0x00, 0x00});
  const auto reply = m_client->transact(52, request);
  ASSERT_TRUE(reply);
  EXPECT_EQ(m_sim->value("room_light_3", 1), 0);
  EXPECT_EQ(m_sim->value("room_setpoint", 1), 220);
  EXPECT_EQ(m_sim->value("fc_max_timer.pt", 1), 600);
  EXPECT_EQ(m_sim->value("room_setpoint", 0), 215) << "other rooms keep their values";
  std::lock_guard lock(seenMutex);
  ASSERT_EQ(seen.size(), 3u);
  // The observer sees the writes in request order, so index 1 is the word.
  EXPECT_EQ(seen[1].name, "room_setpoint");
  EXPECT_EQ(seen[1].index, 1);
  EXPECT_EQ(seen[1].value, 220);
  EXPECT_EQ(seen[2].name, "fc_max_timer.pt");
}

TEST_F(VexelSimTest, MalformedRequestsAreIgnored) {
  const uint32_t nad = 10000;
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  // Rewrites kind and control and recomputes the checksum over every byte except its own two, so
  // only those two fields are wrong.
  auto withKind = [&](uint8_t kind, uint8_t control) {
    auto f = buildRequest(1, nad, 16, {}, 0);
    f[12] = kind;
    f[13] = control;
    const uint16_t sum = simHash(f.data(), f.size() - 2);
    f[f.size() - 2] = static_cast<uint8_t>(sum);
    f[f.size() - 1] = static_cast<uint8_t>(sum >> 8);
    return f;
  };
  auto badSum = buildRequest(1, nad, 16, {}, 0);
  // Flips the low bit of the last checksum byte.
  badSum.back() ^= 1;
  auto trailing = buildRequest(1, nad, 16, {}, 0);
  trailing.push_back(0);
  auto lowerMagic = buildRequest(1, nad, 16, {}, 0);
  lowerMagic[0] = 0xAB;
  // Each case breaks one thing. The short block write announces 4 bytes but gives two. The address
  // list holds one of two addresses. The value write has an address but no value. 300 longs would
  // need 1200 bytes, more than kMaxReplyData.
  const std::vector<Case> cases = {
      {"another NAD", buildRequest(1, nad + 1, 16, {}, 0)},
      {"kind 1", withKind(1, 0)},
      {"control 1", withKind(0, 1)},
      {"bad checksum", badSum},
      {"trailing byte", trailing},
      {"bad magic", lowerMagic},
      {"truncated", std::vector<uint8_t>(badSum.begin(), badSum.end() - 1)},
      {"unknown command", buildRequest(1, nad, 99, {}, 0)},
      {"short block read", buildRequest(1, nad, 33, {0, 2, 80}, 0)},
      {"short block write", buildRequest(1, nad, 50, u16s({0x300, 4, 0xFFFF}), 0)},
      {"address list shorter than its counts", buildRequest(1, nad, 51, u16s({2, 0, 0, 0x10}), 0)},
      {"values missing from a write", buildRequest(1, nad, 52, u16s({0, 1, 0, 0x10}), 0)},
      {"reply would not fit a frame", buildRequest(1, nad, 51, u16s({0, 0, 300}), 0)},
      {"empty datagram", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // SCOPED_TRACE names the case in any failure raised inside expectIgnored.
    expectIgnored(*m_client, c.bytes);
  }
}

TEST_F(VexelSimTest, StatsCountValidRequestsByCommand) {
  m_client->transact(16);
  m_client->transact(17);
  m_client->transact(17);
  // The request to NAD 4 is not counted, but the status request expectIgnored sends is, giving
  // four requests and a third 17.
  expectIgnored(*m_client, buildRequest(1, 4, 16, {}, 0));
  const Stats stats = m_sim->getStats();
  EXPECT_EQ(stats.requests, 4u);
  EXPECT_EQ(stats.replies, 4u);
  EXPECT_EQ(stats.requestsByCommand[16], 1u);
  EXPECT_EQ(stats.requestsByCommand[17], 3u);
}

TEST_F(VexelSimTest, WritesNeedTheRightPasswordHashReadsDoNot) {
  m_sim->setPassword("secret");
  const uint16_t hash = passwordHash("secret");
  expectIgnored(*m_client, buildRequest(1, 10000, 50, {0, 0, 0, 0}, 0), hash);
  // The hash of "Secret" differs from that of "secret", so a wrong case is refused.
  expectIgnored(*m_client, buildRequest(1, 10000, 52, {0, 0, 0, 0, 0, 0}, passwordHash("Secret")), hash);
  EXPECT_TRUE(m_client->transact(16, {}, 0)) << "a ping answers whatever the hash";
  EXPECT_TRUE(m_client->transact(50, {0, 0, 0, 0}, hash));
  // An empty password lets writes through with hash 0.
  m_sim->setPassword("");
  EXPECT_TRUE(m_client->transact(50, {0, 0, 0, 0}, 0));
}

TEST_F(VexelSimTest, ConfiguredPasswordAppliesFromTheStart) {
  Options o = quietOptions();
  o.password = "abc";
  o.nad = 42;
  begin(o);
  // 0x7F00 is passwordHash("abc"), as the frame tests show.
  expectIgnored(*m_client, buildRequest(1, 42, 50, {0, 0, 0, 0}, 0), 0x7F00);
  EXPECT_TRUE(m_client->transact(50, {0, 0, 0, 0}, 0x7F00));
}

TEST_F(VexelSimTest, LoadedProgramBringsNewIdentityArchiveAndLayout) {
  const std::string text = ";CPU Vexel-2 other\r\n0040 M 1 0 2 global word daymin\r\n";
  // The new text defines only daymin, at 0x40.
  m_sim->loadProgram(0x00C0FFEE, text);
  EXPECT_EQ(m_sim->programId(), 0x00C0FFEEu);
  const auto header = readMemory(*m_client, 0x20000, 80);
  ASSERT_EQ(header.size(), 80u);
  EXPECT_EQ(le32(header, 12), 0x00C0FFEEu);
  const auto entry = simtest::extractFirstEntry(readMemory(*m_client, m_sim->archiveAddress(), m_sim->archiveSize()));
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->content, text);
  // room_setpoint is gone with the old layout.
  EXPECT_FALSE(m_sim->value("room_setpoint", 0));
  ASSERT_TRUE(m_sim->setValue("daymin", -1, 615));
  const auto reply = m_client->transact(51, u16s({0, 1, 0, 0x40}));
  ASSERT_TRUE(reply);
  // 615 = 0x0267, read back as one word from 0x40.
  EXPECT_EQ(reply->data, (std::vector<uint8_t>{0x67, 0x02}));
}

TEST_F(VexelSimTest, HeaderMagicCanBeBroken) {
  // setHeaderMagic changes the 16-bit field at header offset 2.
  m_sim->setHeaderMagic(31416);
  const auto reply = m_client->transact(33, u16s({512, 4}));
  ASSERT_TRUE(reply);
  EXPECT_EQ(le16(reply->data, 2), 31416);
}

struct ShapeCase {
  const char* what;
  Faults faults;
};

class VexelSimShapeTest : public VexelSimTest, public testing::WithParamInterface<ShapeCase> {};

TEST_P(VexelSimShapeTest, ReplyHeaderFaultsShowInTheFrame) {
  m_sim->setFaults(GetParam().faults);
  const auto reply = m_client->transact(17);
  ASSERT_TRUE(reply);
  const Faults& f = GetParam().faults;
  // The expected destination is f.destinationNad even in cases that leave it unset, so the default
  // Faults value must be the client's NAD 1.
  EXPECT_EQ(reply->kind, f.kind0 ? 0 : 1);
  EXPECT_EQ(reply->control, f.control1 ? 1 : 0);
  EXPECT_EQ(reply->destinationNad, f.destinationNad);
  // Whatever the header fault, the data stays the same, and with a 30 ms delay the reply still
  // arrives.
  EXPECT_EQ(reply->data, (std::vector<uint8_t>{1, 2}));
}

INSTANTIATE_TEST_SUITE_P(Faults, VexelSimShapeTest,
                         testing::Values(ShapeCase{"kind0",
                                                   [] {
                                                     Faults f;
                                                     f.kind0 = true;
                                                     return f;
                                                   }()},
                                         ShapeCase{"control1",
                                                   [] {
                                                     Faults f;
                                                     f.control1 = true;
                                                     return f;
                                                   }()},
                                         ShapeCase{"nad2",
                                                   [] {
                                                     Faults f;
                                                     f.destinationNad = 2;
                                                     return f;
                                                   }()},
                                         ShapeCase{"delay",
                                                   [] {
                                                     Faults f;
                                                     f.delayMs = 30;
                                                     return f;
                                                   }()}),
                         [](const auto& info) { return std::string(info.param.what); });

TEST_F(VexelSimTest, CorruptChecksumBreaksOnlyTheChecksum) {
  Faults f;
  f.corruptChecksum = true;
  m_sim->setFaults(f);
  m_client->send(17);
  auto got = m_client->next();
  ASSERT_TRUE(got);
  EXPECT_FALSE(simtest::parseReply(got->bytes));
  // Flipping the low bit of the last byte back makes the frame valid, so the fault changes only
  // that bit.
  got->bytes.back() ^= 1;
  EXPECT_TRUE(simtest::parseReply(got->bytes));
}

TEST_F(VexelSimTest, GarbageBeforeTheFrameNeverSpellsAFrameStart) {
  Faults f;
  f.garbagePrefix = 40;
  m_sim->setFaults(f);
  m_client->send(17);
  const auto got = m_client->next();
  ASSERT_TRUE(got);
  // 40 garbage bytes plus an 18-byte status reply: 16 bytes of frame and 2 of data.
  ASSERT_EQ(got->bytes.size(), 40u + 18u);
  QByteArray hex = QByteArray(reinterpret_cast<const char*>(got->bytes.data()), 40 + 2).toHex().toUpper();
  // Each byte is two hex digits, so index 80 is byte 40; searching the hex text also catches an
  // AA55 at an odd digit position.
  EXPECT_EQ(hex.indexOf("AA55"), 80);
  EXPECT_TRUE(simtest::parseReply({got->bytes.begin() + 40, got->bytes.end()}));
}

TEST_F(VexelSimTest, SplitReplyComesAsTwoDatagramsTheFirstHoldingTheStart) {
  Faults f;
  f.split = true;
  m_sim->setFaults(f);
  m_client->send(17);
  auto first = m_client->next();
  auto second = m_client->next();
  ASSERT_TRUE(first && second);
  EXPECT_GE(first->bytes.size(), 2u);
  EXPECT_EQ(first->bytes[0], 0xAA);
  EXPECT_EQ(first->bytes[1], 0x55);
  EXPECT_FALSE(simtest::parseReply(first->bytes));
  // Joining the two datagrams in order gives a frame that parses.
  first->bytes.insert(first->bytes.end(), second->bytes.begin(), second->bytes.end());
  EXPECT_TRUE(simtest::parseReply(first->bytes));
}

TEST_F(VexelSimTest, DuplicateSendsTheSameReplyTwice) {
  Faults f;
  f.duplicate = true;
  m_sim->setFaults(f);
  m_client->send(17);
  const auto first = m_client->next();
  const auto second = m_client->next();
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->bytes, second->bytes);
  EXPECT_TRUE(simtest::parseReply(first->bytes));

  f.duplicateAfterMs = 150;
  m_sim->setFaults(f);
  m_client->send(17);
  ASSERT_TRUE(m_client->next());
  QElapsedTimer sinceFirst;
  sinceFirst.start();
  const auto late = m_client->next();
  ASSERT_TRUE(late);
  // A 150 ms delay, checked with 30 ms of slack for timing.
  EXPECT_GE(sinceFirst.elapsed(), 120) << "the second copy follows the first by the given time";
  // Status replies are identical, so the late copy equals the first reply of the earlier request.
  EXPECT_EQ(late->bytes, first->bytes);
}

TEST_F(VexelSimTest, RepliesCanComeFromAnotherLoopbackAddress) {
  Faults f;
  f.fromAddress = "127.0.0.2";
  m_sim->setFaults(f);
  m_client->send(16);
  const auto got = m_client->next();
  ASSERT_TRUE(got);
  EXPECT_EQ(got->from, QHostAddress("127.0.0.2"));
  m_sim->setFaults({});
  m_client->send(16);
  const auto normal = m_client->next();
  ASSERT_TRUE(normal);
  EXPECT_EQ(normal->from, QHostAddress("127.0.0.1"));
}

TEST_F(VexelSimTest, DropNextRequestsIgnoresThatManyThenAnswers) {
  Faults f;
  f.dropNextRequests = 2;
  m_sim->setFaults(f);
  m_client->send(16);
  m_client->send(16);
  const auto reply = m_client->transact(17);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->data, (std::vector<uint8_t>{1, 2}));
  // The two dropped requests are still counted, making three.
  EXPECT_EQ(m_sim->getStats().requests, 3u);
}

TEST_F(VexelSimTest, DroppedReplyStillCarriesOutTheWrite) {
  Faults f;
  f.dropReplyRate = 1.0;
  m_sim->setFaults(f);
  m_client->send(52, u16s({0, 1, 0, addressOf(*m_sim, "room_setpoint", 0), 230}));
  m_client->send(52, u16s({0, 1, 0, addressOf(*m_sim, "room_setpoint", 1), 240}));
  // Requests are handled in order, so once the second write shows, the first must be done too.
  EXPECT_TRUE(eventually([&] { return m_sim->value("room_setpoint", 1) == 240; }));
  EXPECT_EQ(m_sim->value("room_setpoint", 0), 230);
  m_sim->setFaults({});
  // With faults cleared, the first datagram back must be the status answer, so no reply to either
  // write is still on its way.
  expectIgnored(*m_client, {});
}

TEST_F(VexelSimTest, DropRateOneIgnoresEveryRequest) {
  Faults f;
  f.dropRequestRate = 1.0;
  m_sim->setFaults(f);
  m_client->send(16);
  m_client->send(16);
  // Ignored requests are still counted.
  EXPECT_TRUE(eventually([&] { return m_sim->getStats().requests == 2; }));
  m_sim->setFaults({});
  expectIgnored(*m_client, {});
}

TEST_F(VexelSimTest, BroadcastOnLoopbackIsAnsweredFromTheUnicastAddress) {
  Options o = quietOptions();
  o.listenBroadcast = true;
  begin(o);
  // The client sends to the loopback broadcast address.
  m_client->setTarget("127.255.255.255");
  m_client->send(16);
  const auto got = m_client->next();
  ASSERT_TRUE(got);
  EXPECT_TRUE(simtest::parseReply(got->bytes));
  EXPECT_EQ(got->from, QHostAddress("127.0.0.1"));
}

TEST(VexelSimStartTest, RefusesHostsOutsideLoopbackAndTheWildcard) {
  // Each of these makes start() fail: the wildcard, a non-loopback address, text that is no
  // address, and an empty host.
  for (const char* host : {"0.0.0.0", "192.0.2.10", "not an address", ""}) {
    Options o = quietOptions();
    o.host = host;
    Simulator sim(o);
    EXPECT_FALSE(sim.start()) << host;
  }
}

TEST(VexelSimStartTest, StartsAndStopsRepeatedly) {
  Simulator sim(quietOptions());
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(sim.start());
    // A new client reads the port again after each start.
    SimClient client(sim.port());
    EXPECT_TRUE(client.transact(16));
    sim.stop();
  }
}

TEST_F(VexelSimTest, WrittenPresenceAndFanMaximumRunTheirTimersToTheEnd) {
  Options o = quietOptions();
  o.roomModel = true;
  o.speedUp = 40;
  begin(o);
  // Counts of 2 bytes, no words and 2 longs: the preset and fc_max are set to 1, then the timer
  // presets to 20 and 30.
  std::vector<uint8_t> request =
      u16s({2, 0, 2, addressOf(*m_sim, "room_presence_preset", 1), addressOf(*m_sim, "fc_max", 1),
            addressOf(*m_sim, "room_presence_timer.pt", 1), addressOf(*m_sim, "fc_max_timer.pt", 1)});
  request.insert(request.end(), {1, 1, 20, 0, 0, 0, 30, 0, 0, 0});
  ASSERT_TRUE(m_client->transact(52, request));
  EXPECT_EQ(m_sim->value("room_presence", 1), 1);
  // The write itself starts the timers, so they are checked right after the reply; at speed 40, 20
  // model seconds take half a real second.
  EXPECT_LT(*m_sim->value("room_presence_timer.et", 1), 20) << "restarted from 0";
  EXPECT_EQ(m_sim->value("room_presence_preset", 1), 0);
  EXPECT_TRUE(eventually([&] { return m_sim->value("room_presence", 1) == 0; }));
  // et stops at pt when the timer runs out.
  EXPECT_EQ(m_sim->value("room_presence_timer.et", 1), 20);
  EXPECT_TRUE(eventually([&] { return m_sim->value("fc_max", 1) == 0; }));
  EXPECT_EQ(m_sim->value("fc_max_timer.et", 1), 30);
}
