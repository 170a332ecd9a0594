// Communicator variable transfer through a recording transport: how an allocation table is
// grouped, packed and filled by commands 51 and 52.
#include <gtest/gtest.h>

#include "data/allocationtable.h"
#include "tests/link/linktestsupport.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Builds a variable named after its address, with the given type and value (integer 0 unless
// another is given).
std::unique_ptr<VexelVariable> var(AllocType type, int32_t address, VariantValue value = int32_t{0}) {
  return std::make_unique<VexelVariable>("v" + std::to_string(address), address, 2, 1, 0, ScopeGlobal, type, "", value);
}

class TransferTest : public CommunicatorTest {
 protected:
  void replyWithData(const Bytes& data) {
    // Every request, including each retry, is answered by one reply carrying the given data.
    m_fake->responder = [data](const SentDatagram&) { return std::vector<ScriptedDatagram>{{makeReply(data)}}; };
  }
  AllocationTable m_list;
};

// The request data starts with three 16-bit counts, one per group (one, two and four bytes). The
// addresses follow little-endian: 5, then 100 as 64 00, then 200 as C8 00. The reply carries 1
// byte, then FF FF as the int -1, then 00 00 AC 41, which is the float 21.5.
TEST_F(TransferTest, ReadVarListGroupsTheAddressesAndFillsEachType) {
  m_list.add(var(TypeBit, 5, 42));
  m_list.add(var(TypeInt, 100, 42));
  m_list.add(var(TypeReal, 200, 42));
  replyWithData({0x01, 0xFF, 0xFF, 0x00, 0x00, 0xAC, 0x41});
  ASSERT_TRUE(m_comm->readVariables(&m_list));
  ASSERT_EQ(m_fake->sent.size(), 1u);
  EXPECT_EQ(m_fake->sent[0].command(), 51);
  EXPECT_EQ(m_fake->sent[0].data(), (Bytes{0x01, 0x00, 0x01, 0x00, 0x01, 0x00, 0x05, 0x00, 0x64, 0x00, 0xC8, 0x00}));
  EXPECT_EQ(variantToInt(m_list.items(0)->value), 1);
  EXPECT_EQ(variantToInt(m_list.items(1)->value), -1);
  EXPECT_DOUBLE_EQ(variantToDouble(m_list.items(2)->value), 21.5);
}

// Six of the seven bytes needed. All three values stay at 42, so nothing is filled from a partial
// reply.
TEST_F(TransferTest, AShortReplyFailsAndChangesNoVariable) {
  m_list.add(var(TypeBit, 5, 42));
  m_list.add(var(TypeInt, 100, 42));
  m_list.add(var(TypeReal, 200, 42));
  replyWithData({0x01, 0xFF, 0xFF, 0x00, 0x00, 0xAC});
  EXPECT_FALSE(m_comm->readVariables(&m_list));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(variantToInt(m_list.items(i)->value), 42);
}

// The same FF FF reads as 65535 for a word and -1 for an int. FE FF FF FF gives the long -2.
TEST_F(TransferTest, WordAndIntOfFFFFDiffer) {
  m_list.add(var(TypeWord, 10));
  m_list.add(var(TypeInt, 12));
  m_list.add(var(TypeLong, 14));
  replyWithData({0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF, 0xFF});
  ASSERT_TRUE(m_comm->readVariables(&m_list));
  EXPECT_EQ(variantToInt(m_list.items(0)->value), 65535);
  EXPECT_EQ(variantToInt(m_list.items(1)->value), -1);
  EXPECT_EQ(variantToInt(m_list.items(2)->value), -2);
}

// The request order is bit 7, word 0x1234 (34 12), long 300 (2C 01), whatever the list order. The
// reply 1 | 2 0 | 3 0 0 0 is mapped back to the matching variables.
TEST_F(TransferTest, TheByteGroupGoesFirstWhateverTheListOrder) {
  m_list.add(var(TypeLong, 300));
  m_list.add(var(TypeWord, 0x1234));
  m_list.add(var(TypeBit, 7));
  replyWithData({1, 2, 0, 3, 0, 0, 0});
  ASSERT_TRUE(m_comm->readVariables(&m_list));
  EXPECT_EQ(m_fake->sent.at(0).data(), (Bytes{1, 0, 1, 0, 1, 0, 0x07, 0x00, 0x34, 0x12, 0x2C, 0x01}));
  EXPECT_EQ(variantToInt(m_list.items(2)->value), 1);
  EXPECT_EQ(variantToInt(m_list.items(1)->value), 2);
  EXPECT_EQ(variantToInt(m_list.items(0)->value), 3);
}

// Timers, constants and long counters are left out of the request, which sends three zero counts.
// An empty reply is then enough.
TEST_F(TransferTest, UntransferableTypesSendAnEmptyReadAndKeepTheirValues) {
  m_list.add(var(TypeTimer, 5, 7));
  m_list.add(var(TypeConst, 6, 8));
  m_list.add(var(TypeCounterLong, 9, 9));
  replyWithData({});
  ASSERT_TRUE(m_comm->readVariables(&m_list));
  EXPECT_EQ(m_fake->sent.at(0).data(), (Bytes{0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(variantToInt(m_list.items(0)->value), 7);
}

TEST_F(TransferTest, ReadVarListWithoutAListFails) { EXPECT_FALSE(m_comm->readVariables(nullptr)); }

// Each value is cut to its group's width. 0x103 sends 03, -2 sends FE FF, and 70000 (0x11170)
// sends 70 11. 21.5 is sent as 00 00 AC 41.
TEST_F(TransferTest, WriteVarListPacksEachGroupLittleEndian) {
  m_list.add(var(TypeReal, 200, 21.5));
  m_list.add(var(TypeInt, 100, -2));
  m_list.add(var(TypeBit, 5, 0x103));
  m_list.add(var(TypeWord, 102, 70000));
  for (int i = 0; i < m_list.count(); ++i) m_list.items(i)->modified = true;
  replyWithData({});
  ASSERT_TRUE(m_comm->writeVariables(&m_list));
  EXPECT_EQ(m_fake->sent.at(0).command(), 52);
  EXPECT_EQ(m_fake->sent.at(0).data(),
            (Bytes{1,    0,    2,    0,    1,    0,    0x05, 0x00, 0x64, 0x00, 0x66, 0x00, 0xC8, 0x00,  //
                   0x03, 0xFE, 0xFF, 0x70, 0x11, 0x00, 0x00, 0xAC, 0x41}));
  for (int i = 0; i < m_list.count(); ++i) EXPECT_FALSE(m_list.items(i)->modified);
}

TEST_F(TransferTest, AFailedWriteStillClearsEveryModifiedFlag) {
  m_list.add(var(TypeInt, 100, 5));
  m_list.add(var(TypeTimer, 101, 5));
  for (int i = 0; i < m_list.count(); ++i) m_list.items(i)->modified = true;
  // Every try gets a kind-0 answer, so all three tries fail.
  m_fake->responder = [](const SentDatagram&) { return std::vector<ScriptedDatagram>{{makeReply({}, 0)}}; };
  EXPECT_FALSE(m_comm->writeVariables(&m_list));
  EXPECT_EQ(m_fake->sent.size(), 3u);
  // The timer was never sent, yet its flag is cleared too.
  for (int i = 0; i < m_list.count(); ++i) EXPECT_FALSE(m_list.items(i)->modified);
}

TEST_F(TransferTest, ListsOfMoreThan101VariablesAreRefusedUnsent) {
  // 102 transferable variables are over the limit. The timer added after them does not count
  // toward it.
  for (int i = 0; i < 102; ++i) m_list.add(var(TypeLong, i * 4, i));
  m_list.add(var(TypeTimer, 1000));  // untransferable ones do not count
  replyWithData(Bytes(1022, 0));
  EXPECT_FALSE(m_comm->readVariables(&m_list));
  EXPECT_FALSE(m_comm->writeVariables(&m_list));
  // Both calls are refused before anything is sent.
  EXPECT_TRUE(m_fake->sent.empty());
}

TEST_F(TransferTest, The101LongsWrittenMake612DataBytes) {
  for (int i = 0; i < 101; ++i) m_list.add(var(TypeLong, i * 4, -i));
  replyWithData({});
  ASSERT_TRUE(m_comm->writeVariables(&m_list));
  const Bytes data = m_fake->sent.at(0).data();
  // 612 is 6 count bytes plus 101 × 2 address bytes plus 101 × 4 value bytes. The values therefore
  // start at byte 208.
  ASSERT_EQ(data.size(), 612u);
  EXPECT_EQ(Bytes(data.begin() + 212, data.begin() + 216), (Bytes{0xFF, 0xFF, 0xFF, 0xFF}));  // -1, the second long
}

}  // namespace
