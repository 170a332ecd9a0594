#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ovibus.h"

namespace {

std::vector<uint8_t> bytes(std::initializer_list<int> values) {
  std::vector<uint8_t> out;
  for (int v : values) out.push_back(static_cast<uint8_t>(v));
  return out;
}

struct ParsedReply {
  bool ok = false;
  std::string frame, data;
  uint32_t source = 0, destination = 0;
  uint8_t kind = 0, control = 0;
};

ParsedReply parse(std::string& text) {
  ParsedReply r;
  r.ok = parseFrame(text, r.frame, r.source, r.data, r.kind, r.control, r.destination);
  return r;
}

// A reply frame as hex text, with a correct checksum, for length field `length`.
std::string replyText(uint16_t length, const std::vector<uint8_t>& data, uint8_t kind = 1) {
  std::vector<uint8_t> f = {0xAA, 0x55, static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8),
                            0x10, 0x27, 0, 0, 1, 0, 0, 0, kind, 0};
  f.insert(f.end(), data.begin(), data.end());
  const uint16_t sum = ovibusHash(f.data(), static_cast<int>(f.size()), 0);
  f.push_back(static_cast<uint8_t>(sum));
  f.push_back(static_cast<uint8_t>(sum >> 8));
  return bytesToHex(f.data(), f.size());
}

const std::string kPingReply = "AA550200102700000100000001009E41";

}  // namespace

TEST(OvibusHash, OfAbcIs7F00) {
  const uint8_t abc[] = {'a', 'b', 'c'};
  EXPECT_EQ(ovibusHash(abc, 3, 0), 0x7F00);
  EXPECT_EQ(passwordHash("abc"), 0x7F00);
}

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
  EXPECT_NE(ovibusHash(abc, 3, 0), ovibusHash(cba, 3, 0));
  // Byte 16 is weighted like byte 0: a 0x5B (0x5B xor 0x5A = 1) there adds M[0].
  std::vector<uint8_t> bytes(17, 0x5A);
  bytes[16] = 0x5B;
  EXPECT_EQ(ovibusHash(bytes.data(), 17, 0), kOvibusMultipliers[0]);
  // Continuing from an initial value is the same as hashing in one go only at a
  // multiplier boundary, so the initial value is simply added.
  EXPECT_EQ(ovibusHash(abc, 3, 100), static_cast<uint16_t>(0x7F00 + 100));
}

TEST(BuildFrame, PingToNad10000MatchesThePublishedBytes) {
  uint8_t buffer[64] = {};
  uint16_t length = 0;
  ASSERT_TRUE(buildFrame(1, 10000, 16, 0, 0, buffer, length, 0));
  const auto expected = bytes({0xAA, 0x55, 0x05, 0x00, 0x01, 0x00, 0x00, 0x00, 0x10, 0x27, 0x00, 0x00, 0x00,
                               0x00, 0x10, 0x00, 0x00, 0x6A, 0x85});
  ASSERT_EQ(length, 19);
  EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + length), expected);
}

TEST(BuildFrame, PutsDataAndPasswordHashBeforeTheChecksum) {
  uint8_t buffer[64] = {0x01, 0x02, 0x03};
  uint16_t length = 3;
  ASSERT_TRUE(buildFrame(1, 0x01020304, 33, 0, 0, buffer, length, 0xBEEF));
  ASSERT_EQ(length, 22);
  EXPECT_EQ(buffer[2], 8);  // length field: data + 5
  EXPECT_EQ(buffer[8], 0x04);
  EXPECT_EQ(buffer[11], 0x01);
  EXPECT_EQ(buffer[14], 33);
  EXPECT_EQ(std::vector<uint8_t>(buffer + 15, buffer + 18), bytes({1, 2, 3}));
  EXPECT_EQ(buffer[18], 0xEF);
  EXPECT_EQ(buffer[19], 0xBE);
}

TEST(BuildFrame, Frames1023DataBytesAndRefuses1024Untouched) {
  std::vector<uint8_t> buffer(1100, 0x77);
  uint16_t length = 1023;
  ASSERT_TRUE(buildFrame(1, 2, 52, 0, 0, buffer.data(), length, 0));
  EXPECT_EQ(length, 1042);
  EXPECT_EQ(buffer[2], 0x04);  // 1028 = 0x0404
  EXPECT_EQ(buffer[3], 0x04);

  std::vector<uint8_t> refused(1100, 0x77);
  uint16_t tooLong = 1024;
  EXPECT_FALSE(buildFrame(1, 2, 52, 0, 0, refused.data(), tooLong, 0));
  EXPECT_EQ(tooLong, 1024);
  EXPECT_EQ(refused, std::vector<uint8_t>(1100, 0x77));
}

TEST(ParseFrame, TakesThePublishedPingReply) {
  std::string text = kPingReply;
  const ParsedReply r = parse(text);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.source, 10000u);
  EXPECT_EQ(r.destination, 1u);
  EXPECT_EQ(r.kind, 1);
  EXPECT_EQ(r.control, 0);
  EXPECT_EQ(r.data, "");
  EXPECT_EQ(r.frame, kPingReply);
  EXPECT_EQ(text, "");
}

TEST(ParseFrame, RemovesOnlyTheFrameAndReturnsItsData) {
  std::string text = replyText(5, {0xDE, 0xAD, 0x01}) + "AA55";
  const ParsedReply r = parse(text);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.data, "DEAD01");
  EXPECT_EQ(text, "AA55");
}

TEST(ParseFrame, RoundTripsTheLargestReply) {
  std::vector<uint8_t> data(1022);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7);
  std::string text = replyText(1024, data);
  const ParsedReply r = parse(text);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.data, bytesToHex(data.data(), data.size()));
}

struct RejectCase {
  const char* name;
  std::string text;
};

class ParseFrameRejects : public testing::TestWithParam<RejectCase> {};

TEST_P(ParseFrameRejects, AndLeavesTheTextIntact) {
  std::string text = GetParam().text;
  const std::string before = text;
  EXPECT_FALSE(parse(text).ok);
  EXPECT_EQ(text, before);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ParseFrameRejects,
    testing::Values(RejectCase{"Empty", ""}, RejectCase{"ShorterThan28", kPingReply.substr(0, 27)},
                    RejectCase{"LowerCaseMagic", "aa55" + kPingReply.substr(4)},
                    RejectCase{"WrongMagic", "AA56" + kPingReply.substr(4)},
                    RejectCase{"LengthOne", replyText(1, {})},
                    RejectCase{"Length1025", replyText(1025, std::vector<uint8_t>(1023, 0x11))},
                    RejectCase{"Incomplete", replyText(6, {1, 2, 3, 4}).substr(0, 30)},
                    RejectCase{"NotHexInAField", "AA550200G02700000100000001009E41"},
                    RejectCase{"BadChecksum", "AA550200102700000100000001009E42"}),
    [](const testing::TestParamInfo<RejectCase>& info) { return std::string(info.param.name); });

TEST(ParseFrame, RejectsEveryTruncationAndParsesOnceTheRestArrives) {
  const std::string full = replyText(6, {1, 2, 3, 4});
  for (size_t cut = 0; cut < full.size(); ++cut) {
    std::string text = full.substr(0, cut);
    EXPECT_FALSE(parse(text).ok) << cut;
    EXPECT_EQ(text, full.substr(0, cut));
    text += full.substr(cut);
    EXPECT_TRUE(parse(text).ok) << cut;
  }
}

TEST(ParseFrame, FailsWhenAnyByteBetweenLengthAndChecksumChanges) {
  const std::string good = replyText(6, {1, 2, 3, 4});
  const size_t checksumAt = good.size() - 4;
  // Magic and length fail on their own (other cases); every later byte is covered by the sum.
  for (size_t i = 8; i < checksumAt; i += 2) {
    std::string text = good;
    text[i] = text[i] == '0' ? '8' : '0';
    EXPECT_FALSE(parse(text).ok) << "byte " << i / 2;
  }
}

TEST(ParseFrame, ChecksumMustCoverMagicAndLength) {
  // The same frame with a sum taken from the source NAD on is refused.
  std::vector<uint8_t> f = {0xAA, 0x55, 0x02, 0x00, 0x10, 0x27, 0, 0, 1, 0, 0, 0, 1, 0};
  const uint16_t partial = ovibusHash(f.data() + 4, static_cast<int>(f.size()) - 4, 0);
  f.push_back(static_cast<uint8_t>(partial));
  f.push_back(static_cast<uint8_t>(partial >> 8));
  std::string text = bytesToHex(f.data(), f.size());
  EXPECT_FALSE(parse(text).ok);
}

TEST(HexToBytes, ConvertsPairsIgnoringSpacesAndCase) {
  uint8_t buffer[8];
  size_t count = 99;
  hexToBytes("0a ff 7B", buffer, sizeof buffer, false, count);
  ASSERT_EQ(count, 3u);
  EXPECT_EQ(buffer[0], 0x0A);
  EXPECT_EQ(buffer[1], 0xFF);
  EXPECT_EQ(buffer[2], 0x7B);
  EXPECT_EQ(buffer[3], 0);
}

TEST(HexToBytes, PadsAnOddTextOnlyWhenAsked) {
  uint8_t buffer[4];
  size_t count = 0;
  hexToBytes("ABC", buffer, sizeof buffer, true, count);
  ASSERT_EQ(count, 2u);
  EXPECT_EQ(buffer[0], 0xAB);
  EXPECT_EQ(buffer[1], 0x0C);
  hexToBytes("ABC", buffer, sizeof buffer, false, count);
  ASSERT_EQ(count, 1u);
  EXPECT_EQ(buffer[0], 0xAB);
  EXPECT_EQ(buffer[1], 0);
}

TEST(HexToBytes, ClearsTheWholeBufferAndNeverWritesPastCapacity) {
  uint8_t buffer[6];
  std::memset(buffer, 0xEE, sizeof buffer);
  size_t count = 0;
  hexToBytes("0102030405", buffer, 3, false, count);
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(buffer[2], 3);
  EXPECT_EQ(buffer[3], 0xEE);
  hexToBytes("", buffer, 3, false, count);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(buffer[0], 0);
}

TEST(BytesToHex, WritesTwoUpperCaseDigitsPerByte) {
  const uint8_t bytes[] = {0x00, 0xAB, 0x5F, 0xFF};
  EXPECT_EQ(bytesToHex(bytes, 4), "00AB5FFF");
  EXPECT_EQ(bytesToHex(bytes, 0), "");
}
