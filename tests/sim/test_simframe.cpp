/*
 * Checks how frames are built and parsed: simHash with an initial value, the password hash of a
 * string, requests whose length and checksum must match exactly, and replies built from a
 * ReplyHeader. A request is 19 bytes plus its data, and a reply is 16 bytes plus its data. The
 * tests pin the exact bytes of a ping in both directions. They also show that any truncation,
 * extra byte, flipped bit or length field below five is rejected.
 */
#include "sim/simframe.h"

#include <gtest/gtest.h>

#include <string>

using namespace vexelsim;

namespace {

// The expected bytes of a ping from NAD 1 to NAD 10000 with no data and a password hash of 0.
const std::vector<uint8_t> kPingRequest = {0xAA, 0x55, 0x05, 0x00, 0x01, 0x00, 0x00, 0x00, 0x10, 0x27,
                                           0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x6A, 0x85};
// The expected bytes of a reply with sourceNad 10000 and every other header field at its default.
const std::vector<uint8_t> kPingReply = {0xAA, 0x55, 0x02, 0x00, 0x10, 0x27, 0x00, 0x00,
                                         0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x9E, 0x41};

}  // namespace

TEST(SimFrameTest, HashOfAbcIsThePublishedValue) {
  const std::string abc = "abc";
  EXPECT_EQ(simHash(reinterpret_cast<const uint8_t*>(abc.data()), 3), 0x7F00);
  EXPECT_EQ(passwordHash("abc"), 0x7F00);
}

TEST(SimFrameTest, EmptyPasswordHashesToZeroAndNoBytesKeepTheInitialValue) {
  EXPECT_EQ(passwordHash(""), 0);
  // With no bytes, the hash returns its third argument unchanged.
  EXPECT_EQ(simHash(nullptr, 0, 0x1234), 0x1234);
}

TEST(SimFrameTest, HashWeightsPosition) { EXPECT_NE(passwordHash("abc"), passwordHash("cba")); }

TEST(SimFrameTest, PingRequestToNad10000MatchesThePublishedBytes) {
  EXPECT_EQ(buildRequest(1, 10000, 16, {}, 0), kPingRequest);
}

TEST(SimFrameTest, PingReplyMatchesThePublishedBytes) {
  ReplyHeader header;
  header.sourceNad = 10000;
  EXPECT_EQ(buildReply(header, {}), kPingReply);
}

TEST(SimFrameTest, PublishedPingRequestParses) {
  const auto r = parseRequest(kPingRequest.data(), kPingRequest.size());
  ASSERT_TRUE(r);
  EXPECT_EQ(r->sourceNad, 1u);
  EXPECT_EQ(r->destinationNad, 10000u);
  EXPECT_EQ(r->command, 16);
  EXPECT_EQ(r->kind, 0);
  EXPECT_EQ(r->control, 0);
  EXPECT_TRUE(r->data.empty());
  EXPECT_EQ(r->passwordHash, 0);
}

TEST(SimFrameTest, RequestWithDataAndPasswordRoundTrips) {
  const std::vector<uint8_t> data = {0x00, 0x02, 0x50, 0x00};
  const auto frame = buildRequest(1, 77, 33, data, passwordHash("secret"));
  ASSERT_EQ(frame.size(), data.size() + 19);
  const auto r = parseRequest(frame.data(), frame.size());
  ASSERT_TRUE(r);
  EXPECT_EQ(r->data, data);
  EXPECT_EQ(r->command, 33);
  EXPECT_EQ(r->destinationNad, 77u);
  EXPECT_EQ(r->passwordHash, passwordHash("secret"));
}

TEST(SimFrameTest, EveryTruncationAndEveryExtraByteIsRejected) {
  auto frame = buildRequest(1, 10000, 51, {1, 0, 0, 0, 0, 0, 5, 0}, 0);
  // Every prefix from 0 bytes up to one byte short must fail, and so must the full frame plus one
  // byte.
  for (size_t n = 0; n < frame.size(); ++n) EXPECT_FALSE(parseRequest(frame.data(), n)) << n;
  frame.push_back(0);
  EXPECT_FALSE(parseRequest(frame.data(), frame.size()));
}

TEST(SimFrameTest, ChangingAnyByteBreaksTheFrame) {
  const auto frame = buildRequest(1, 10000, 17, {9, 8, 7}, 0x4242);
  for (size_t i = 0; i < frame.size(); ++i) {
    auto bad = frame;
    // Flipping bit 4 of any byte, the checksum included, must fail, so the checksum covers every
    // byte before it.
    bad[i] ^= 0x10;
    EXPECT_FALSE(parseRequest(bad.data(), bad.size())) << "byte " << i;
  }
}

TEST(SimFrameTest, LengthBelowFiveIsRejectedEvenWithAGoodChecksum) {
  // Length 4 would leave no room for the command byte.
  std::vector<uint8_t> frame = {0xAA, 0x55, 0x04, 0x00, 1, 0, 0, 0, 0x10, 0x27, 0, 0, 0, 0, 0, 0};
  // The checksum is computed over all 16 bytes, so only the length rule can reject this frame.
  const uint16_t sum = simHash(frame.data(), frame.size());
  frame.push_back(static_cast<uint8_t>(sum));
  frame.push_back(static_cast<uint8_t>(sum >> 8));
  EXPECT_FALSE(parseRequest(frame.data(), frame.size()));
}

TEST(SimFrameTest, LargestRequestParsesAndReplyLengthFieldCoversData) {
  const std::vector<uint8_t> data(1023, 0x11);
  const auto frame = buildRequest(1, 10000, 52, data, 0);
  // 1023 data bytes + 19 = 1042.
  ASSERT_EQ(frame.size(), 1042u);
  EXPECT_TRUE(parseRequest(frame.data(), frame.size()));

  const auto reply = buildReply({}, std::vector<uint8_t>(kMaxReplyData, 0x22));
  EXPECT_EQ(reply.size(), kMaxReplyData + 16);
  // A reply length counts the kind and control bytes plus the data, so 1024 here means
  // kMaxReplyData is 1022.
  EXPECT_EQ(reply[2] | (reply[3] << 8), 1024);
}
