/*
 * Tests the provisioning checks that judge settings text before it is stored, and the mask that
 * stands for a password in output. Each check returns a value that tests true when the text is
 * refused and false when it is accepted. The numeric checks take an output integer, which the
 * room-index cases show is written only when the text is accepted.
 */
#include <gtest/gtest.h>

#include "tools/config/provisioning.h"

namespace {

struct NumberCase {
  const char* text;
  bool ok;
  int value;
};

class RoomIndexCases : public ::testing::TestWithParam<NumberCase> {};

TEST_P(RoomIndexCases, AcceptsOnlyWholeNumbersInRange) {
  const auto& c = GetParam();
  // -7 is a value that no case expects, so finding it unchanged proves that a refused text wrote
  // nothing.
  int v = -7;
  auto err = checkRoomIndex(c.text, v);
  EXPECT_EQ(!err.has_value(), c.ok) << c.text;
  if (c.ok) {
    EXPECT_EQ(v, c.value);
  } else
    EXPECT_EQ(v, -7) << "a refused value leaves the output alone";
}

// The accepted range is 0 to 65535. An empty text, a leading space, a trailing letter, a sign and
// a 20-digit number that overflows any integer are all refused.
INSTANTIATE_TEST_SUITE_P(Provisioning, RoomIndexCases,
                         ::testing::Values(NumberCase{"0", true, 0}, NumberCase{"7", true, 7},
                                           NumberCase{"65535", true, 65535}, NumberCase{"65536", false, 0},
                                           NumberCase{"-1", false, 0}, NumberCase{"", false, 0},
                                           NumberCase{"3x", false, 0}, NumberCase{" 3", false, 0},
                                           NumberCase{"99999999999999999999", false, 0}));

TEST(Provisioning, LightCountIsZeroToFour) {
  int v = 0;
  EXPECT_FALSE(checkLightCount("4", v));
  EXPECT_EQ(v, 4);
  EXPECT_TRUE(checkLightCount("5", v));
  EXPECT_TRUE(checkLightCount("-1", v));
}

TEST(Provisioning, NadIsANonNegative32BitNumber) {
  int v = 0;
  EXPECT_FALSE(checkVexelNad("10000", v));
  EXPECT_EQ(v, 10000);
  EXPECT_FALSE(checkVexelNad("2147483647", v));
  // 2147483648 is one above the largest 32-bit signed value, so it is refused while 2147483647
  // passes.
  EXPECT_TRUE(checkVexelNad("2147483648", v));
  EXPECT_TRUE(checkVexelNad("-1", v));
}

TEST(Provisioning, StaticAddressIsHostWithOptionalPort) {
  EXPECT_FALSE(checkStaticAddress(""));
  EXPECT_FALSE(checkStaticAddress("127.0.0.1"));
  EXPECT_FALSE(checkStaticAddress("127.0.0.1:9000"));
  EXPECT_FALSE(checkStaticAddress("vexel-3.building.local:8442"));
  // The port is refused when it is empty, above 65535 or not a number. A host with a space or
  // shell characters is refused too.
  EXPECT_TRUE(checkStaticAddress("127.0.0.1:"));
  EXPECT_TRUE(checkStaticAddress("127.0.0.1:70000"));
  EXPECT_TRUE(checkStaticAddress("127.0.0.1:port"));
  EXPECT_TRUE(checkStaticAddress("host name"));
  EXPECT_TRUE(checkStaticAddress("a;rm -rf"));
}

TEST(Provisioning, PasswordIsShortPrintableAscii) {
  EXPECT_FALSE(checkPassword(""));
  EXPECT_FALSE(checkPassword("s3cret pass"));
  // 65 characters are over the limit. A tab and bytes above ASCII are refused as not printable.
  EXPECT_TRUE(checkPassword(std::string(65, 'a')));
  EXPECT_TRUE(checkPassword("tab\there"));
  EXPECT_TRUE(checkPassword("\xC3\xA9t\xC3\xA9"));
}

TEST(Provisioning, UserNameMustBePrintableAndPresent) {
  // Unlike the password, the user name accepts bytes above ASCII.
  EXPECT_FALSE(checkUserName("Jana Nov\xC3\xA1kov\xC3\xA1"));
  EXPECT_TRUE(checkUserName(""));
  EXPECT_TRUE(checkUserName("line\nbreak"));
}

TEST(Provisioning, MaskTellsNothingOfThePassword) {
  EXPECT_EQ(maskPassword(""), "(not set)");
  // Every non-empty password gives the same mask, so the mask reveals neither the length nor the
  // content.
  EXPECT_EQ(maskPassword("a"), maskPassword("a much longer password"));
  EXPECT_EQ(maskPassword("secret").find("secret"), std::string::npos);
}

}  // namespace
