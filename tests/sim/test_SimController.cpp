/*
 * Drives HandleCommand directly with hand-made requests against a state whose code image and
 * variable memory come from the same two-room allocation text. Block commands carry a 16-bit block
 * number and a 16-bit length, and value commands start with three 16-bit counts. The tests check
 * three things: counts larger than the data are refused and nothing is reported in writes; block
 * writes stop at 256 bytes but may reach block 0xFFFF; and random input never yields an oversize
 * reply.
 */
#include "SimController.h"

#include <gtest/gtest.h>

#include <random>

#include "SimImage.h"

using namespace vexelsim;

namespace {

ControllerState State() {
  ControllerState s;
  s.code = BuildProgramImage(5, DefaultAllocText(2)).code;
  s.vars = VariableMemory(ParseAllocText(DefaultAllocText(2)));
  return s;
}

Request Make(uint8_t command, std::vector<uint8_t> data) {
  Request r;
  r.command = command;
  r.data = std::move(data);
  return r;
}

}  // namespace

TEST(SimController, HeaderCountsBeyondTheDataAreRefusedWithoutAllocating) {
  ControllerState s = State();
  std::vector<ValueWrite> writes;
  for (uint8_t command : {kReadValues, kWriteValues}) {
    // The first request gives three counts of 0xFFFF with only two bytes after them; the second is
    // one byte short of the six-byte header.
    EXPECT_FALSE(HandleCommand(s, Make(command, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 1, 2}), writes));
    EXPECT_FALSE(HandleCommand(s, Make(command, {1, 0, 0}), writes));
  }
  // Block 0x0300 with a length of 0xFFFF but only three data bytes.
  EXPECT_FALSE(HandleCommand(s, Make(kWriteBlock, {0, 3, 0xFF, 0xFF, 1, 2, 3}), writes));
  EXPECT_TRUE(writes.empty());
}

TEST(SimController, WriteBlockBeyondTheBlockIsRefusedAndTheLastBlockIsWritable) {
  ControllerState s = State();
  std::vector<ValueWrite> writes;
  std::vector<uint8_t> tooLong = {0, 3, 0x01, 0x01};
  // The length bytes give 0x0101 = 257, one byte more than a block.
  tooLong.resize(4 + 257, 0x77);
  EXPECT_FALSE(HandleCommand(s, Make(kWriteBlock, tooLong), writes));
  EXPECT_TRUE(HandleCommand(s, Make(kWriteBlock, {0xFF, 0xFF, 2, 0, 9, 8}), writes));
  EXPECT_EQ(ReadCodeMemory(s.code, 0xFFFF00, 2), (std::vector<uint8_t>{9, 8}));
  // Block 0xFFFF starts at 0xFFFF00, and code memory grows to end at the last written byte.
  EXPECT_EQ(s.code.size(), 0xFFFF02u);
}

TEST(SimController, ReadBeyondTheImageGivesZeros) {
  ControllerState s = State();
  std::vector<ValueWrite> writes;
  const auto reply = HandleCommand(s, Make(kReadBlock, {0xFF, 0xFF, 0x00, 0x01}), writes);
  ASSERT_TRUE(reply);
  EXPECT_EQ(*reply, std::vector<uint8_t>(256, 0));
}

TEST(SimController, RandomRequestsNeverCrashOrOverflowAReply) {
  std::mt19937 random(7);
  ControllerState s = State();
  const uint8_t commands[] = {kPing, kReadStatus, kReadBlock, kWriteBlock, kReadValues, kWriteValues, 99};
  for (int i = 0; i < 20000; ++i) {
    std::vector<uint8_t> data(random() % 40);
    // One byte in four is 0xFF, so counts and lengths are often huge; the shared state keeps every
    // accepted write between iterations.
    for (auto& b : data) b = static_cast<uint8_t>(random() % 4 == 0 ? 0xFF : random() % 8);
    std::vector<ValueWrite> writes;
    const auto reply = HandleCommand(s, Make(commands[random() % std::size(commands)], data), writes);
    if (reply) {
      EXPECT_LE(reply->size(), kMaxReplyData);
    }
  }
}
