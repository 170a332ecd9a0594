/*
 * Checks the Ovibus frame functions: the ovibusHash checksum with passwordHash, encodeRequest for
 * outgoing requests, and decodeFrame for incoming replies. Helpers build reply frames with a
 * correct checksum and then truncate them or alter single bytes, so each decode case differs from
 * a good frame in one known way. decodeFrame yields either an OvibusFrame or a FrameDefect. The
 * tests separate Incomplete, where more bytes could still complete a frame, from Malformed, where
 * no later bytes can.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "link/ovibus.h"

namespace {

// Takes ints so the tables can be written as plain literals; each value is cut to its low byte.
std::vector<uint8_t> bytes(std::initializer_list<int> values) {
  std::vector<uint8_t> out;
  for (int v : values) out.push_back(static_cast<uint8_t>(v));
  return out;
}

// A reply frame with a correct checksum, for length field `length`.
std::vector<uint8_t> replyFrame(uint16_t length, const std::vector<uint8_t>& data, uint8_t kind = 1) {
  // Fourteen header bytes: the 0xAA 0x55 start, the length field low byte first, then fixed fields
  // with the kind at byte 12. The sum covers header and data from an initial 0 and is appended low
  // byte first, so a frame with n data bytes is 16 + n long.
  std::vector<uint8_t> f = {
      0xAA, 0x55, static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8), 0x10, 0x27, 0, 0, 1, 0, 0, 0,
      kind, 0};
  f.insert(f.end(), data.begin(), data.end());
  const uint16_t sum = ovibusHash(f.data(), static_cast<int>(f.size()), 0);
  f.push_back(static_cast<uint8_t>(sum));
  f.push_back(static_cast<uint8_t>(sum >> 8));
  return f;
}

// The first length bytes of a frame, imitating a reply that has not fully arrived.
std::vector<uint8_t> cut(const std::vector<uint8_t>& f, size_t length) {
  return {f.begin(), f.begin() + static_cast<long>(length)};
}

// A copy with one byte replaced; at throws when the position lies past the end.
std::vector<uint8_t> with(std::vector<uint8_t> f, size_t at, uint8_t value) {
  f.at(at) = value;
  return f;
}

const std::vector<uint8_t> kPingReply =
    bytes({0xAA, 0x55, 0x02, 0x00, 0x10, 0x27, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x9E, 0x41});

// nullopt means the buffer decoded into a frame, so each case can compare its outcome in one
// EXPECT_EQ.
std::optional<FrameDefect> defectOf(const std::vector<uint8_t>& buffer) {
  const auto decoded = decodeFrame(buffer);
  if (const auto* defect = std::get_if<FrameDefect>(&decoded)) return *defect;
  return std::nullopt;
}

}  // namespace

// passwordHash of a string equals ovibusHash over its bytes from 0, since both give 0x7F00 for
// "abc".
TEST(OvibusHash, OfAbcIs7F00) {
  const uint8_t abc[] = {'a', 'b', 'c'};
  EXPECT_EQ(ovibusHash(abc, 3, 0), 0x7F00);
  EXPECT_EQ(passwordHash("abc"), 0x7F00);
}

// A count of zero or below, or a null pointer, returns the initial value untouched, so the empty
// password hashes to 0.
TEST(OvibusHash, EmptyOrNonPositiveCountReturnsInitial) {
  const uint8_t abc[] = {'a', 'b', 'c'};
  EXPECT_EQ(ovibusHash(abc, 0, 0x1234), 0x1234);
  EXPECT_EQ(ovibusHash(abc, -5, 0x1234), 0x1234);
  EXPECT_EQ(ovibusHash(nullptr, 3, 0x4321), 0x4321);
  EXPECT_EQ(passwordHash(""), 0);
}

TEST(OvibusHash, WeightsPositionAndWrapsTheMultipliersAfterSixteen) {
  const uint8_t abc[] = {'a', 'b', 'c'};
  const uint8_t cba[] = {'c', 'b', 'a'};
  // Reversing the bytes changes the sum, so each byte's position counts and not only which bytes
  // are present.
  EXPECT_NE(ovibusHash(abc, 3, 0), ovibusHash(cba, 3, 0));
  // Byte 16 is weighted like byte 0: a 0x5B (0x5B xor 0x5A = 1) there adds M[0].
  std::vector<uint8_t> bytes(17, 0x5A);
  bytes[16] = 0x5B;
  EXPECT_EQ(ovibusHash(bytes.data(), 17, 0), kOvibusMultipliers[0]);
  // Continuing from an initial value is the same as hashing in one go only at a
  // multiplier boundary, so the initial value is simply added.
  EXPECT_EQ(ovibusHash(abc, 3, 100), static_cast<uint16_t>(0x7F00 + 100));
}

TEST(EncodeRequest, PingToNad10000MatchesThePublishedBytes) {
  // A request with no data is 19 bytes with length field 5, so the length field is the data size
  // plus 5 and the frame is the data size plus 19.
  const Result<std::vector<uint8_t>> frame = encodeRequest(1, 10000, 16, 0, 0, {}, 0);
  ASSERT_TRUE(frame);
  EXPECT_EQ(*frame, bytes({0xAA, 0x55, 0x05, 0x00, 0x01, 0x00, 0x00, 0x00, 0x10, 0x27, 0x00, 0x00, 0x00, 0x00, 0x10,
                           0x00, 0x00, 0x6A, 0x85}));
}

TEST(EncodeRequest, PutsDataAndPasswordHashBeforeTheChecksum) {
  const std::vector<uint8_t> data = {0x01, 0x02, 0x03};
  // The second argument lands at bytes 8 to 11 low byte first, so 0x01020304 puts 0x04 at byte 8
  // and 0x01 at byte 11. The third goes to byte 14, the data follows at 15, and the hash 0xBEEF
  // sits low byte first just before the checksum.
  const Result<std::vector<uint8_t>> frame = encodeRequest(1, 0x01020304, 33, 0, 0, data, 0xBEEF);
  ASSERT_TRUE(frame);
  const std::vector<uint8_t>& f = *frame;
  ASSERT_EQ(f.size(), 22u);
  EXPECT_EQ(f[2], 8);  // length field: data + 5
  EXPECT_EQ(f[8], 0x04);
  EXPECT_EQ(f[11], 0x01);
  EXPECT_EQ(f[14], 33);
  EXPECT_EQ(std::vector<uint8_t>(f.begin() + 15, f.begin() + 18), data);
  EXPECT_EQ(f[18], 0xEF);
  EXPECT_EQ(f[19], 0xBE);
}

TEST(EncodeRequest, Frames1023DataBytesAndRefuses1024) {
  // 1023 data bytes give 1023 + 19 = 1042 bytes and a length field of 1023 + 5 = 1028; one more
  // data byte is refused.
  const Result<std::vector<uint8_t>> frame = encodeRequest(1, 2, 52, 0, 0, std::vector<uint8_t>(1023, 0x77), 0);
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->size(), 1042u);
  EXPECT_EQ((*frame)[2], 0x04);  // 1028 = 0x0404
  EXPECT_EQ((*frame)[3], 0x04);
  EXPECT_FALSE(encodeRequest(1, 2, 52, 0, 0, std::vector<uint8_t>(1024, 0x77), 0));
}

TEST(DecodeFrame, TakesThePublishedPingReply) {
  // The reported length is the whole 16-byte buffer, checksum included.
  const auto decoded = decodeFrame(kPingReply);
  const auto* frame = std::get_if<OvibusFrame>(&decoded);
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->sourceNad, 10000u);
  EXPECT_EQ(frame->destinationNad, 1u);
  EXPECT_EQ(frame->kind, 1);
  EXPECT_EQ(frame->control, 0);
  EXPECT_TRUE(frame->data.empty());
  EXPECT_EQ(frame->length, kPingReply.size());
}

TEST(DecodeFrame, TakesOnlyTheFrontFrameAndReturnsItsData) {
  // The start of a second frame follows the first; decoding must stop at the first frame's end and
  // report only its length.
  std::vector<uint8_t> buffer = replyFrame(5, {0xDE, 0xAD, 0x01});
  const size_t frameLength = buffer.size();
  buffer.insert(buffer.end(), {0xAA, 0x55});
  const auto decoded = decodeFrame(buffer);
  const auto* frame = std::get_if<OvibusFrame>(&decoded);
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->data, bytes({0xDE, 0xAD, 0x01}));
  EXPECT_EQ(frame->length, frameLength);
}

TEST(DecodeFrame, RoundTripsTheLargestReply) {
  // A reply with length field 1024 and 1022 data bytes is the largest accepted; 1025 is refused in
  // the table below.
  std::vector<uint8_t> data(1022);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7);
  const auto decoded = decodeFrame(replyFrame(1024, data));
  const auto* frame = std::get_if<OvibusFrame>(&decoded);
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->data, data);
}

struct RejectCase {
  const char* name;
  std::vector<uint8_t> buffer;
  FrameDefect defect;
};

class DecodeFrameRejects : public testing::TestWithParam<RejectCase> {};

TEST_P(DecodeFrameRejects, TellingIncompleteFromMalformed) {
  EXPECT_EQ(defectOf(GetParam().buffer), GetParam().defect);
}

// Length 1 is below the 2 an empty reply carries, so it is malformed. The Incomplete row cuts a
// 20-byte frame of length 6 to 15 bytes, which pass the start and length checks, so only the rest
// is missing. Swapped magic bytes are malformed, not a start worth waiting for.
INSTANTIATE_TEST_SUITE_P(
    Cases, DecodeFrameRejects,
    testing::Values(RejectCase{"Empty", {}, FrameDefect::Incomplete},
                    RejectCase{"ShorterThan14", cut(kPingReply, 13), FrameDefect::Incomplete},
                    RejectCase{"WrongMagic", with(kPingReply, 1, 0x56), FrameDefect::Malformed},
                    RejectCase{"MagicReversed", with(with(kPingReply, 0, 0x55), 1, 0xAA), FrameDefect::Malformed},
                    RejectCase{"LengthOne", replyFrame(1, {}), FrameDefect::Malformed},
                    RejectCase{"Length1025", replyFrame(1025, std::vector<uint8_t>(1023, 0x11)),
                               FrameDefect::Malformed},
                    RejectCase{"Incomplete", cut(replyFrame(6, {1, 2, 3, 4}), 15), FrameDefect::Incomplete},
                    RejectCase{"BadChecksum", with(kPingReply, 15, 0x42), FrameDefect::Malformed}),
    [](const testing::TestParamInfo<RejectCase>& info) { return std::string(info.param.name); });

TEST(DecodeFrame, EveryTruncationIsIncompleteAndDecodesOnceTheRestArrives) {
  // Every prefix must be incomplete, and appending the missing tail must decode, so a reply split
  // across reads at any point is never rejected early.
  const std::vector<uint8_t> full = replyFrame(6, {1, 2, 3, 4});
  for (size_t length = 0; length < full.size(); ++length) {
    EXPECT_EQ(defectOf(cut(full, length)), FrameDefect::Incomplete) << length;
    std::vector<uint8_t> joined = cut(full, length);
    joined.insert(joined.end(), full.begin() + static_cast<long>(length), full.end());
    EXPECT_EQ(defectOf(joined), std::nullopt) << length;
  }
}

TEST(DecodeFrame, IsMalformedWhenAnyByteBetweenLengthAndChecksumChanges) {
  const std::vector<uint8_t> good = replyFrame(6, {1, 2, 3, 4});
  // Magic and length fail on their own (other cases); every later byte is covered by the sum.
  for (size_t i = 4; i < good.size() - 2; ++i)
    EXPECT_EQ(defectOf(with(good, i, static_cast<uint8_t>(good[i] ^ 0x80))), FrameDefect::Malformed) << "byte " << i;
}

TEST(DecodeFrame, ChecksumMustCoverMagicAndLength) {
  // The same frame with a sum taken from the source NAD on is refused.
  std::vector<uint8_t> f = {0xAA, 0x55, 0x02, 0x00, 0x10, 0x27, 0, 0, 1, 0, 0, 0, 1, 0};
  // This sum skips the first four bytes, and the frame must be refused, so the checksum check
  // starts at byte 0.
  const uint16_t partial = ovibusHash(f.data() + 4, static_cast<int>(f.size()) - 4, 0);
  f.push_back(static_cast<uint8_t>(partial));
  f.push_back(static_cast<uint8_t>(partial >> 8));
  EXPECT_EQ(defectOf(f), FrameDefect::Malformed);
}
