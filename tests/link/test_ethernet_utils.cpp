#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QNetworkInterface>

#include "uEthernetUtils.h"

namespace {

struct ValidCase {
  const char* text;
  bool valid;
};

class IsValidIPCases : public testing::TestWithParam<ValidCase> {};

TEST_P(IsValidIPCases, JudgesTheText) { EXPECT_EQ(IsValidIP(GetParam().text), GetParam().valid) << GetParam().text; }

INSTANTIATE_TEST_SUITE_P(Table, IsValidIPCases,
                         testing::Values(ValidCase{"1.2.3.4", true}, ValidCase{"255.255.255.255", true},
                                         ValidCase{"0.0.0.0", true}, ValidCase{"010.001.000.009", true},
                                         ValidCase{"1.2.3.4.5", true}, ValidCase{"1.2.3", false},
                                         ValidCase{"10.20.30", false}, ValidCase{"1..2.3.4", false},
                                         ValidCase{"1.2.3.4.", false}, ValidCase{".1.2.3.4", false},
                                         ValidCase{"256.1.1.1", false}, ValidCase{"1.2.3.1000", false},
                                         ValidCase{"1.2.3 .4", false}, ValidCase{"1.2.3.-4", false},
                                         ValidCase{"100.100.100.1000", false}, ValidCase{"", false},
                                         ValidCase{"a.b.c.d", false}, ValidCase{"0001.2.3.4", false}));

struct IntCase {
  const char* text;
  uint32_t value;
};

class IPToIntCases : public testing::TestWithParam<IntCase> {};

TEST_P(IPToIntCases, PutsTheFirstNumberInTheTopByte) { EXPECT_EQ(IPToInt(GetParam().text), GetParam().value); }

INSTANTIATE_TEST_SUITE_P(Table, IPToIntCases,
                         testing::Values(IntCase{"1.2.3.4", 0x01020304u}, IntCase{"255.255.255.255", 0xFFFFFFFFu},
                                         IntCase{"010.001.000.009", 0x0A010009u}, IntCase{"1.2.3.4.5", 0u},
                                         IntCase{"1.2.3", 0u}, IntCase{"not an ip", 0u}));

TEST(IntToIP, WritesFourDecimalNumbersFromTheTopByte) {
  EXPECT_EQ(IntToIP(0), "0.0.0.0");
  EXPECT_EQ(IntToIP(0xC0A80114u), "192.168.1.20");
  for (const char* text : {"1.2.3.4", "192.168.1.20", "255.255.255.255", "10.0.0.5"})
    EXPECT_EQ(IntToIP(IPToInt(text)), text);
}

TEST(CalcBroadcast, SetsTheHostBitsOfTheMask) {
  EXPECT_EQ(CalcBroadcast("192.168.1.20", "255.255.255.0"), "192.168.1.255");
  EXPECT_EQ(CalcBroadcast("192.168.1.20", "0.0.0.0"), "255.255.255.255");
  EXPECT_EQ(CalcBroadcast("127.0.0.1", "255.0.0.0"), "127.255.255.255");
  EXPECT_EQ(CalcBroadcast("10.1.2.3", "255.255.0.0"), "10.1.255.255");
}

struct HostPortCase {
  const char* text;
  bool ok;
  const char* host;
  int port;
};

class ParseHostPortCases : public testing::TestWithParam<HostPortCase> {};

TEST_P(ParseHostPortCases, SplitsHostAndPort) {
  std::string host = "unchanged";
  int port = 12345;
  EXPECT_EQ(ParseHostPort(GetParam().text, host, port), GetParam().ok);
  EXPECT_EQ(host, GetParam().host);
  EXPECT_EQ(port, GetParam().port);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ParseHostPortCases,
    testing::Values(HostPortCase{"10.0.0.5:9000", true, "10.0.0.5", 9000}, HostPortCase{"10.0.0.5", true, "10.0.0.5", -1},
                    HostPortCase{":9000", true, "", 9000}, HostPortCase{"", true, "", -1},
                    HostPortCase{"10.0.0.5:x", false, "unchanged", 12345},
                    HostPortCase{"10.0.0.5:", false, "unchanged", 12345},
                    HostPortCase{"10.0.0.5:99999999999", false, "unchanged", 12345},
                    HostPortCase{"localhost:9000", true, "127.0.0.1", 9000}));

TEST(ResolveHostName, GivesTheLoopbackAddressForLocalhostAndKeepsDottedText) {
  std::string address = "old";
  ResolveHostName("localhost", address);
  EXPECT_EQ(address, "127.0.0.1");
  ResolveHostName("127.0.0.5", address);
  EXPECT_EQ(address, "127.0.0.5");
}

TEST(Adapters, LoopbackIsFoundByNameAndByAddress) {
  std::string address, mask, description, id;
  ASSERT_TRUE(FindAdapterByID("lo", address, mask, description));
  EXPECT_EQ(address, "127.0.0.1");
  EXPECT_EQ(mask, "255.0.0.0");
  ASSERT_TRUE(FindAdapterByIP("127.0.0.1", mask, id, description));
  EXPECT_EQ(id, "lo");
  // 127.0.0.2 lives on lo, but it is not the adapter's first address.
  EXPECT_FALSE(FindAdapterByIP("127.0.0.2", mask, id, description));
  EXPECT_FALSE(FindAdapterByID("no-such-adapter", address, mask, description));
}

TEST(TEthernetAdapterInfo, FillFromAdapterIDComputesTheBroadcastAddress) {
  TEthernetAdapterInfo info;
  ASSERT_TRUE(info.FillFromAdapterID("lo"));
  EXPECT_EQ(info.IPAddress, "127.0.0.1");
  EXPECT_EQ(info.SubnetMask, "255.0.0.0");
  EXPECT_EQ(info.BroadcastAddress, "127.255.255.255");
  EXPECT_EQ(info.AdapterID, "lo");
  EXPECT_FALSE(info.Description.empty());
}

TEST(TEthernetAdapterInfo, FailedFillFromAdapterIDLeavesTheFields) {
  TEthernetAdapterInfo info("id", "10.0.0.5", "255.255.255.0", "desc");
  EXPECT_EQ(info.BroadcastAddress, "10.0.0.255");
  EXPECT_FALSE(info.FillFromAdapterID("no-such-adapter"));
  EXPECT_EQ(info.IPAddress, "10.0.0.5");
  EXPECT_EQ(info.AdapterID, "id");
  info.Clear();
  EXPECT_EQ(info.IPAddress, "");
  EXPECT_EQ(info.BroadcastAddress, "");
  EXPECT_EQ(info.AdapterID, "");
}

TEST(TEthernetAdapterInfoList, RefreshListsEveryInterfaceInSystemOrder) {
  TEthernetAdapterInfoList list;
  list.Add("stale", "old", "1.2.3.4", "255.0.0.0");
  list.Refresh();
  const auto interfaces = QNetworkInterface::allInterfaces();
  ASSERT_EQ(list.Count(), interfaces.size());
  for (int i = 0; i < list.Count(); ++i) EXPECT_EQ(list.Items(i)->AdapterID, interfaces[i].name().toStdString());
  const int lo = list.IndexOfID("lo");
  ASSERT_GE(lo, 0);
  EXPECT_EQ(list.Items(lo)->BroadcastAddress, "127.255.255.255");
  EXPECT_EQ(list.IndexOfID("stale"), -1);
  EXPECT_EQ(list.IndexOfID(""), -1);
}

TEST(TEthernetAdapterInfoList, ItemsOutOfBoundsIsNone) {
  TEthernetAdapterInfoList list;
  EXPECT_EQ(list.Items(0), nullptr);
  list.Add("a", "A", "10.0.0.1", "255.255.255.0");
  EXPECT_NE(list.Items(0), nullptr);
  EXPECT_EQ(list.Items(1), nullptr);
  EXPECT_EQ(list.Items(-1), nullptr);
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
}

TEST(TEthernetAdapterInfoList, FillComboBoxAppendsDescriptionAndAddress) {
  static int argc = 1;
  static char name[] = "test_ethernet_utils";
  static char* argv[] = {name, nullptr};
  static QApplication app(argc, argv);
  QComboBox box;
  box.addItem("kept");
  TEthernetAdapterInfoList list;
  list.Add("a", "First card", "10.0.0.1", "255.255.255.0");
  list.Add("b", "Second card", "0.0.0.0", "0.0.0.0");
  list.FillComboBox(&box);
  ASSERT_EQ(box.count(), 3);
  EXPECT_EQ(box.itemText(0), "kept");
  EXPECT_EQ(box.itemText(1), "First card (10.0.0.1)");
  EXPECT_EQ(box.itemText(2), "Second card (0.0.0.0)");
}

}  // namespace
