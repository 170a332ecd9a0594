/*
 * Feeds requests straight to handleCommand, without the network, against a state built from one
 * two-room allocation text for both the code image and variable memory. Requests whose header
 * counts or lengths exceed their data bytes must be refused and add nothing to writes. A 257-byte
 * block write is refused while block 0xFFFF stays writable, and reads past the image answer zeros.
 * A seeded random run checks that no reply exceeds kMaxReplyData.
 */
#include "sim/simcontroller.h"

#include <gtest/gtest.h>

#include <random>

#include "sim/simimage.h"

using namespace vexelsim;

namespace {

ControllerState state() {
  ControllerState s;
  s.code = buildProgramImage(5, defaultAllocText(2)).code;
  s.vars = VariableMemory(parseAllocText(defaultAllocText(2)));
  return s;
}

Request make(uint8_t command, std::vector<uint8_t> data) {
  Request r;
  r.command = command;
  r.data = std::move(data);
  return r;
}

}  // namespace

TEST(SimControllerTest, HeaderCountsBeyondTheDataAreRefusedWithoutAllocating) {
  ControllerState s = state();
  std::vector<ValueWrite> writes;
  for (uint8_t command : {ReadValues, WriteValues}) {
    // Little-endian counts of 0xFFFF, 0xFFFF and 0xFFFF leave two bytes for addresses; the second
    // request lacks even its third count.
    EXPECT_FALSE(handleCommand(s, make(command, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 1, 2}), writes));
    EXPECT_FALSE(handleCommand(s, make(command, {1, 0, 0}), writes));
  }
  // Block number 0x0300 and length 0xFFFF, with only three bytes present.
  EXPECT_FALSE(handleCommand(s, make(WriteBlock, {0, 3, 0xFF, 0xFF, 1, 2, 3}), writes));
  EXPECT_TRUE(writes.empty());
}

TEST(SimControllerTest, WriteBlockBeyondTheBlockIsRefusedAndTheLastBlockIsWritable) {
  ControllerState s = state();
  std::vector<ValueWrite> writes;
  std::vector<uint8_t> tooLong = {0, 3, 0x01, 0x01};
  // The length bytes 0x01 0x01 ask for 257 bytes, and all 257 are supplied.
  tooLong.resize(4 + 257, 0x77);
  EXPECT_FALSE(handleCommand(s, make(WriteBlock, tooLong), writes));
  EXPECT_TRUE(handleCommand(s, make(WriteBlock, {0xFF, 0xFF, 2, 0, 9, 8}), writes));
  EXPECT_EQ(readCodeMemory(s.code, 0xFFFF00, 2), (std::vector<uint8_t>{9, 8}));
  // 0xFFFF × 256 = 0xFFFF00, so the two written bytes end the image at 0xFFFF02.
  EXPECT_EQ(s.code.size(), 0xFFFF02u);
}

TEST(SimControllerTest, ReadBeyondTheImageGivesZeros) {
  ControllerState s = state();
  std::vector<ValueWrite> writes;
  // Length 0x0100 asks for a full block at the highest block number.
  const auto reply = handleCommand(s, make(ReadBlock, {0xFF, 0xFF, 0x00, 0x01}), writes);
  ASSERT_TRUE(reply);
  EXPECT_EQ(*reply, std::vector<uint8_t>(256, 0));
}

TEST(SimControllerTest, RandomRequestsNeverCrashOrOverflowAReply) {
  // The fixed seed makes the 20000 requests the same on every run; command 99 lies outside the
  // known set.
  std::mt19937 random(7);
  ControllerState s = state();
  const uint8_t commands[] = {Ping, ReadStatus, ReadBlock, WriteBlock, ReadValues, WriteValues, 99};
  for (int i = 0; i < 20000; ++i) {
    std::vector<uint8_t> data(random() % 40);
    for (auto& b : data) b = static_cast<uint8_t>(random() % 4 == 0 ? 0xFF : random() % 8);
    std::vector<ValueWrite> writes;
    const auto reply = handleCommand(s, make(commands[random() % std::size(commands)], data), writes);
    if (reply) {
      EXPECT_LE(reply->size(), kMaxReplyData);
    }
  }
}
