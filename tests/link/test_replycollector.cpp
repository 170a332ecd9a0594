// ReplyCollector on its own: where a frame starts, what is gathered across datagrams and
// when collecting starts over.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "link/replycollector.h"
#include "tests/link/linktestsupport.h"

namespace {

using Bytes = std::vector<uint8_t>;
using State = ReplyCollector::State;

// The data of the reference reply; makeReply from the test support builds the whole frame around
// it.
const Bytes kData = {0x12, 0x34};
const Bytes kGood = makeReply(kData);

// a is taken by value, so the caller's vector stays unchanged.
Bytes concat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Bytes from position from up to, but not including, position to.
Bytes part(const Bytes& b, size_t from, size_t to) {
  return Bytes(b.begin() + static_cast<long>(from), b.begin() + static_cast<long>(to));
}

// One scenario: the datagrams fed in order, the data the last one must complete if any, and the
// collector's state and held byte count afterwards.
struct CollectCase {
  const char* name;
  std::vector<Bytes> datagrams;
  std::optional<Bytes> data;  // of the frame the last datagram completes
  State state;                // after the last datagram
  size_t collected;           // bytes held after the last datagram
};

class ReplyCollectorTest : public testing::TestWithParam<CollectCase> {};

// Only the result of the last take is kept, so a frame completed by an earlier datagram would not
// satisfy a row.
TEST_P(ReplyCollectorTest, TakesTheFirstWholeFrame) {
  const CollectCase& c = GetParam();
  ReplyCollector collector;
  collector.start();
  std::optional<OvibusFrame> frame;
  for (const Bytes& datagram : c.datagrams) frame = collector.take(datagram);
  ASSERT_EQ(frame.has_value(), c.data.has_value());
  if (frame) {
    EXPECT_EQ(frame->data, *c.data);
  }
  EXPECT_EQ(collector.state(), c.state);
  EXPECT_EQ(collector.collectedBytes(), c.collected);
}

// The limit rows feed a broken 4-byte start with length field 0xFFFF, then filler. With 1036
// filler bytes, 4 + 1036 = 1040 held bytes stay collected. With 1037, 4 + 1037 = 1041 make the
// collector drop everything and wait for a new start. The start must also lie on whole bytes: 0x0A
// 0xA5 0x50 holds none.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReplyCollectorTest,
    testing::Values(CollectCase{"Whole", {kGood}, kData, State::Done, 0},
                    CollectCase{"Split", {part(kGood, 0, 7), part(kGood, 7, kGood.size())}, kData, State::Done, 0},
                    CollectCase{"FirstHalfWaits", {part(kGood, 0, 7)}, std::nullopt, State::Collecting, 7},
                    CollectCase{"LeadingBytesDropped", {concat({1, 2, 3}, kGood)}, kData, State::Done, 0},
                    CollectCase{
                        "MagicAcrossBytesIsNoStart", {{0x0A, 0xA5, 0x50}}, std::nullopt, State::WaitingForStart, 0},
                    CollectCase{"NoiseBeforeAStartIsDropped", {{0x11, 0x22}, kGood}, kData, State::Done, 0},
                    CollectCase{"BytesAfterTheFrameStay", {concat(kGood, {0xAA, 0x55})}, kData, State::Done, 2},
                    CollectCase{"ABrokenStartHoldsWhatFollows",
                                {{0xAA, 0x55, 0xFF, 0xFF}, kGood},
                                std::nullopt,
                                State::Collecting,
                                4 + kGood.size()},
                    CollectCase{"PastTheLimitCollectingStartsOver",
                                {{0xAA, 0x55, 0xFF, 0xFF}, Bytes(1037, 0x11)},
                                std::nullopt,
                                State::WaitingForStart,
                                0},
                    CollectCase{"AtTheLimitTheBytesStay",
                                {{0xAA, 0x55, 0xFF, 0xFF}, Bytes(1036, 0x11)},
                                std::nullopt,
                                State::Collecting,
                                1040}),
    [](const testing::TestParamInfo<CollectCase>& info) { return std::string(info.param.name); });

// Before start the collector is not waiting. finish ends a wait even mid-frame and keeps the
// partial frame, reported by heldBrokenFrame, until the next start clears it.
TEST(ReplyCollector, IsDoneUntilAWaitStartsAndKeepsABrokenStartPastItsEnd) {
  ReplyCollector collector;
  EXPECT_FALSE(collector.isWaiting());
  collector.start();
  EXPECT_TRUE(collector.isWaiting());
  collector.take(part(kGood, 0, 7));
  collector.finish();
  EXPECT_FALSE(collector.isWaiting());
  EXPECT_TRUE(collector.heldBrokenFrame());
  collector.start();
  EXPECT_FALSE(collector.heldBrokenFrame());
}

}  // namespace
