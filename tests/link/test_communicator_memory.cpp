// Communicator status and code memory commands through a recording transport: the status
// check, block reads and writes, the program header and the allocation archive.
#include <gtest/gtest.h>

#include "link/codememory.h"
#include "tests/link/linktestsupport.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct StatusCase {
  const char* name;
  Bytes reply;
  bool running;
  size_t requests;
};

class IsRunningTest : public CommunicatorTest, public testing::WithParamInterface<StatusCase> {};

// Every request gets the same reply, so a retry that re-asks cannot change the outcome. The
// request count shows whether the reply was accepted on the first try or rejected until the
// attempts ran out.
TEST_P(IsRunningTest, JudgesTheStatusBytes) {
  answerAlways({{makeReply(GetParam().reply)}});
  EXPECT_EQ(static_cast<bool>(m_comm->isRunning()), GetParam().running);
  EXPECT_EQ(m_fake->sent.size(), GetParam().requests);
  // Command 17 is the status request, and the first datagram sent must be one.
  EXPECT_EQ(m_fake->sent.at(0).command(), 17);
}

// A reply counts as running only when it starts with flag 1 and run state 2. Flag 0 or run state 3
// is a valid reply that means not running, so it costs one request. A reply that is too short or
// holds a flag above 1 or a run state of 5 is rejected and asked for five times in all. Bytes
// after the second are ignored.
INSTANTIATE_TEST_SUITE_P(Cases, IsRunningTest,
                         testing::Values(StatusCase{"Running", {0x01, 0x02}, true, 1},
                                         StatusCase{"RunState3", {0x01, 0x03}, false, 1},
                                         StatusCase{"Flag0", {0x00, 0x02}, false, 1},
                                         StatusCase{"ExtraBytesIgnored", {0x01, 0x02, 0x07}, true, 1},
                                         StatusCase{"SingleByte", {0x01}, false, 5},
                                         StatusCase{"FlagOutOfRange", {0x02, 0x02}, false, 5},
                                         StatusCase{"RunStateOutOfRange", {0x01, 0x05}, false, 5}),
                         [](const testing::TestParamInfo<StatusCase>& info) { return std::string(info.param.name); });

// Run state 4 is the highest value that passes, while 9 is out of range. Each failure returns its
// own reason text rather than a bare false.
TEST_F(CommunicatorTest, ReadStatusGivesBothBytesOrTheReasonWhyNot) {
  answerAlways({{makeReply({0x01, 0x04})}});
  const Result<ControllerStatus> status = m_comm->readStatus();
  ASSERT_TRUE(status);
  EXPECT_EQ(status->statusFlag, 1);
  EXPECT_EQ(status->runState, 4);
  answerAlways({{makeReply({0x01, 0x09})}});
  EXPECT_EQ(m_comm->readStatus().reason(), "the status reply holds values out of range");
  answerAlways({{makeReply({0x01})}});
  EXPECT_EQ(m_comm->readStatus().reason(), "the status reply was too short");
}

class CodeMemoryTest : public CommunicatorTest {
 protected:
  void SetUp() override {
    CommunicatorTest::SetUp();
    // Multiplying by 3, which is odd, maps each value mod 256 to a different byte, so within any
    // 256 consecutive bytes no value repeats. A slice taken from the wrong offset inside a block
    // therefore fails the comparison.
    for (size_t i = 0; i < 1024; ++i) m_memory.image[i] = static_cast<uint8_t>(i * 3 + 1);
    // Every datagram is answered by the fake code memory, so reads and writes act on
    // m_memory.image.
    m_fake->responder = [this](const SentDatagram& r) { return m_memory(r); };
  }
  // (block, count) of every command 33 sent.
  std::vector<std::pair<int, int>> blockReads() const {
    std::vector<std::pair<int, int>> reads;
    for (const SentDatagram& s : m_fake->sent) {
      const Bytes d = s.data();
      // The block and count are 16-bit little-endian values in the first four data bytes. For
      // example, block 0x0102 arrives as 0x02, 0x01.
      if (s.command() == 33) reads.emplace_back(d[0] | d[1] << 8, d[2] | d[3] << 8);
    }
    return reads;
  }
  // The header sits at 0x20000, which is block 512 (0x20000 / 256). All its fields end by offset
  // 70, inside the 80 bytes that hasProgram reads.
  void putHeader(uint16_t zero, uint16_t magic, uint32_t programId, uint32_t table, uint16_t entries) {
    m_memory.putLE(0x20000, zero, 2);
    m_memory.putLE(0x20002, magic, 2);
    m_memory.putLE(0x20000 + 12, programId, 4);
    m_memory.putLE(0x20000 + 64, table, 4);
    m_memory.putLE(0x20000 + 68, entries, 2);
  }
  void putEntry(uint32_t table, int index, const std::string& name, uint16_t nameLength, uint32_t start, int32_t size) {
    // Entries are 46 bytes apart: a 32-byte name field, then the name length at 32, the start
    // address at 34 and the size at 38.
    const uint32_t at = table + static_cast<uint32_t>(index) * 46;
    m_memory.put(at, Bytes(name.begin(), name.end()));
    m_memory.putLE(at + 32, nameLength, 2);
    m_memory.putLE(at + 34, start, 4);
    m_memory.putLE(at + 38, static_cast<uint32_t>(size), 4);
  }
  Bytes expected(size_t from, size_t count) const {
    return Bytes(m_memory.image.begin() + static_cast<long>(from),
                 m_memory.image.begin() + static_cast<long>(from + count));
  }

  FakeCodeMemory m_memory;
};

struct RangeCase {
  int64_t address, size;
  std::vector<std::pair<int, int>> reads;
};

class ReadMemoryTest : public CodeMemoryTest, public testing::WithParamInterface<RangeCase> {};

// A read asks for each block from its start up to the end of the range inside that block. For
// address 300 and size 10, block 1 covers 256 to 511 and the range ends at 310, so the count is
// 54. The result is still exactly the requested bytes, with the leading 44 dropped.
TEST_P(ReadMemoryTest, ReadsTheBlocksOfTheRange) {
  const RangeCase& c = GetParam();
  const Result<Bytes> stream = m_comm->readMemory(c.address, c.size);
  ASSERT_TRUE(stream);
  EXPECT_EQ(blockReads(), c.reads);
  EXPECT_EQ(*stream, expected(static_cast<size_t>(c.address), static_cast<size_t>(c.size)));
}

// Range 255 plus 258 ends at 513, which gives blocks 0 and 1 in full and a single byte of block 2.
// A zero size sends no request.
INSTANTIATE_TEST_SUITE_P(Cases, ReadMemoryTest,
                         testing::Values(RangeCase{300, 10, {{1, 54}}}, RangeCase{250, 20, {{0, 256}, {1, 14}}},
                                         RangeCase{0, 512, {{0, 256}, {1, 256}}}, RangeCase{256, 0, {}},
                                         RangeCase{0, 1, {{0, 1}}}, RangeCase{255, 258, {{0, 256}, {1, 256}, {2, 1}}}));

struct BadRange {
  int64_t address, size;
};

class ReadMemoryRefusesTest : public CodeMemoryTest, public testing::WithParamInterface<BadRange> {};

TEST_P(ReadMemoryRefusesTest, WithoutARequest) {
  EXPECT_FALSE(m_comm->readMemory(GetParam().address, GetParam().size));
  EXPECT_TRUE(m_fake->sent.empty());
}

// Negative values, sums that would overflow, and any end past 0x1000000 (65536 blocks of 256
// bytes) are refused before anything is sent.
INSTANTIATE_TEST_SUITE_P(Cases, ReadMemoryRefusesTest,
                         testing::Values(BadRange{-1, 10}, BadRange{0, -1}, BadRange{-256, 512},
                                         BadRange{0xFFFFFF00LL, 0x200}, BadRange{INT64_MAX, 1}, BadRange{1, INT64_MAX},
                                         BadRange{0x1000000LL - 10, 20}, BadRange{0x1000000LL, 1}));

TEST_F(CodeMemoryTest, ReadMemoryReachesTheLastBlock) {
  ASSERT_TRUE(m_comm->readMemory(0x1000000LL - 256, 256));
  // Block 65535 covers 0xFFFF00 to 0xFFFFFF, the highest block a range may touch.
  EXPECT_EQ(blockReads(), (std::vector<std::pair<int, int>>{{65535, 256}}));
}

TEST_F(CodeMemoryTest, AShortBlockReplyFailsTheRead) {
  // A 53-byte reply to a 54-byte block request fails the block read, and so the whole range read
  // that needs that block.
  m_fake->responder = [](const SentDatagram&) { return std::vector<ScriptedDatagram>{{makeReply(Bytes(53, 1))}}; };
  EXPECT_FALSE(m_comm->readBlock(1, 54));
  EXPECT_FALSE(m_comm->readMemory(300, 10));
}

TEST_F(CodeMemoryTest, WriteBlockSendsBlockCountAndData) {
  const uint8_t data[] = {7, 8, 9};
  ASSERT_TRUE(m_comm->writeBlock(0x0102, 3, data));
  // A zero-length write with no data still sends the 4-byte block and count prefix.
  ASSERT_TRUE(m_comm->writeBlock(0, 0, nullptr));
  EXPECT_EQ(m_fake->sent.at(0).command(), 50);
  EXPECT_EQ(m_fake->sent.at(0).data(), (Bytes{0x02, 0x01, 0x03, 0x00, 7, 8, 9}));
  EXPECT_EQ(m_fake->sent.at(1).data(), (Bytes{0, 0, 0, 0}));
}

struct HeaderCase {
  const char* name;
  uint16_t zero, magic;
  bool hasProgram;
};

class HasProgramTest : public CodeMemoryTest, public testing::WithParamInterface<HeaderCase> {};

TEST_P(HasProgramTest, ChecksZeroWordAndMagic) {
  putHeader(GetParam().zero, GetParam().magic, 0x1234, 0x21000, 1);
  EXPECT_EQ(static_cast<bool>(m_comm->hasProgram()), GetParam().hasProgram);
  EXPECT_EQ(blockReads(), (std::vector<std::pair<int, int>>{{512, 80}}));
}

// The check passes only when the first word is 0 and the magic is exactly 31415. The cases test
// the values one above and one below on both fields.
INSTANTIATE_TEST_SUITE_P(Cases, HasProgramTest,
                         testing::Values(HeaderCase{"Good", 0, 31415, true}, HeaderCase{"Word0Is1", 1, 31415, false},
                                         HeaderCase{"MagicOneLess", 0, 31414, false},
                                         HeaderCase{"MagicOneMore", 0, 31416, false}),
                         [](const testing::TestParamInfo<HeaderCase>& info) { return std::string(info.param.name); });

TEST_F(CodeMemoryTest, HasProgramTriesTheHeaderFiveTimes) {
  // Every header read gets the same reply, which hasProgram never accepts.
  m_fake->responder = [](const SentDatagram&) { return std::vector<ScriptedDatagram>{{makeReply({}, 0)}}; };
  EXPECT_FALSE(m_comm->hasProgram());
  EXPECT_EQ(m_fake->sent.size(), 15u);  // 5 header reads of 3 tries each
}

constexpr uint32_t kTable = 0x21000;

// The entries show the matching rules in order. Uppercase does not match, size 0 and a name length
// of 33 are skipped, and only the first 7 bytes of entry 3's name are compared. Entry 3 wins, so
// entry 4 is never used. Its data at 0x123 (291) plus 300 bytes lies inside the filled first 1024
// bytes.
TEST_F(CodeMemoryTest, ReadAllocationArchiveTakesTheFirstExactAlcZip) {
  putHeader(0, 31415, 0xCAFE0001, kTable, 5);
  putEntry(kTable, 0, "ALC.ZIP", 7, 0x100, 10);
  putEntry(kTable, 1, "alc.zip", 7, 0x100, 0);     // size 0
  putEntry(kTable, 2, "alc.zip", 33, 0x100, 10);   // name length 33
  putEntry(kTable, 3, "alc.zipX", 7, 0x123, 300);  // the name is the first 7 characters
  putEntry(kTable, 4, "alc.zip", 7, 0x300, 20);
  const Result<Bytes> stream = m_comm->readAllocationArchive();
  ASSERT_TRUE(stream) << stream.reason();
  EXPECT_EQ(*stream, expected(0x123, 300));
  EXPECT_EQ(m_comm->programId(), 0xCAFE0001u);
}

TEST_F(CodeMemoryTest, IsSameProgramComparesTheIdentity) {
  putHeader(0, 31415, 0xCAFE0001, kTable, 1);
  putEntry(kTable, 0, "alc.zip", 7, 0x100, 10);
  // No program id has been recorded yet, so no comparison can succeed.
  EXPECT_FALSE(m_comm->isSameProgram());
  ASSERT_TRUE(m_comm->readAllocationArchive());
  EXPECT_TRUE(m_comm->isSameProgram());
  // Changing only the id makes isSameProgram fail, while the zero word and magic still satisfy
  // hasProgram.
  m_memory.putLE(0x20000 + 12, 0xCAFE0002, 4);
  EXPECT_FALSE(m_comm->isSameProgram());
  EXPECT_TRUE(m_comm->hasProgram());
}

TEST_F(CodeMemoryTest, ReadAllocationArchiveWithoutAMatchFailsButKeepsTheProgramId) {
  putHeader(0, 31415, 0x77, kTable, 1);
  putEntry(kTable, 0, "other.bin", 9, 0x100, 10);
  EXPECT_EQ(m_comm->readAllocationArchive().reason(), "the program's file table holds no alc.zip");
  // The id is recorded once the header is valid, even when no entry matches.
  EXPECT_EQ(m_comm->programId(), 0x77u);
}

TEST_F(CodeMemoryTest, ReadAllocationArchiveNeedsAProgramWithFiles) {
  putHeader(0, 31415, 0x77, kTable, 0);
  EXPECT_EQ(m_comm->readAllocationArchive().reason(), "the program header lacks the program magic or lists no files");
  // A header that lists no files fails after the header read alone, and no id is stored.
  EXPECT_EQ(m_comm->programId(), 0u);
  EXPECT_EQ(m_fake->sent.size(), 1u);
}

TEST_F(CodeMemoryTest, ReadAllocationArchiveRefusesAHugeFileTableWithoutReadingIt) {
  putHeader(0, 31415, 0x77, kTable, 0xFFFF);
  // 0xFFFF entries of 46 bytes would come to 3014610 bytes, so the table is refused unread.
  EXPECT_EQ(m_comm->readAllocationArchive().reason(), "the program's file table is too large");
  EXPECT_EQ(m_fake->sent.size(), 1u);  // the header only
}

TEST_F(CodeMemoryTest, ReadAllocationArchiveRefusesAHugeArchiveWithoutReadingIt) {
  putHeader(0, 31415, 0x77, kTable, 1);
  putEntry(kTable, 0, "alc.zip", 7, 0x100, static_cast<int32_t>(kMaxAllocationArchiveSize + 1));
  // The message implies a limit of 4194304 bytes; one byte more is refused after only the header
  // and table reads.
  EXPECT_EQ(m_comm->readAllocationArchive().reason(), "alc.zip is too large (4194305 bytes)");
  EXPECT_EQ(blockReads().size(), 2u);  // header and table
}

TEST_F(CodeMemoryTest, ReadAllocationArchiveRefusesAnArchiveBeyondCodeMemory) {
  putHeader(0, 31415, 0x77, kTable, 1);
  // Start 0xFFFFFFF0 lies beyond the 16 MiB code memory, so the archive itself is never requested.
  putEntry(kTable, 0, "alc.zip", 7, 0xFFFFFFF0u, 100);
  EXPECT_FALSE(m_comm->readAllocationArchive());
  EXPECT_EQ(blockReads().size(), 2u);
}

}  // namespace
