/*
 * Exercises the IPv4 text helpers and the adapter lookups of the link layer. Table-driven cases
 * check isValidIp, ipToInt, intToIp, calcBroadcast and parseHostPort on plain strings. The adapter
 * tests first run against the real machine's loopback interface. They then run against
 * FakeMachine, which swaps in a fixed adapter list and host address through setAdapterSource and
 * setLocalHostAddressSource. EthernetAdapterInfo and EthernetAdapterList read those same sources,
 * so the fake list decides what fillFromLocalHost, fillFromAdapterId and refresh pick.
 * FakeMachine's destructor passes empty functions to both setters, so the next test reads the
 * system again.
 */
#include <gtest/gtest.h>

#include "link/ethernet.h"
#include "tests/loopbackadapter.h"

namespace {

// One row of the isValidIp table: the input text and whether it must be accepted.
struct ValidCase {
  const char* text;
  bool valid;
};

class IsValidIPCases : public testing::TestWithParam<ValidCase> {};

// The text is streamed into the failure message so a failing row names its input.
TEST_P(IsValidIPCases, JudgesTheText) { EXPECT_EQ(isValidIp(GetParam().text), GetParam().valid) << GetParam().text; }

INSTANTIATE_TEST_SUITE_P(
    table, IsValidIPCases,
    testing::Values(ValidCase{"1.2.3.4", true}, ValidCase{"255.255.255.255", true}, ValidCase{"0.0.0.0", true},
                    ValidCase{"127.001.000.009", true}, ValidCase{"1.2.3.4.5", true}, ValidCase{"1.2.3", false},
                    ValidCase{"10.20.30", false}, ValidCase{"1..2.3.4", false}, ValidCase{"1.2.3.4.", false},
                    ValidCase{".1.2.3.4", false}, ValidCase{"256.1.1.1", false}, ValidCase{"1.2.3.1000", false},
                    ValidCase{"1.2.3 .4", false}, ValidCase{"1.2.3.-4", false}, ValidCase{"100.100.100.1000", false},
                    ValidCase{"", false}, ValidCase{"a.b.c.d", false}, ValidCase{"0001.2.3.4", false}));

// One row for ipToInt: the text and the 32-bit value expected, 0 for text that is not exactly four
// groups.
struct IntCase {
  const char* text;
  uint32_t value;
};

class IPToIntCases : public testing::TestWithParam<IntCase> {};

TEST_P(IPToIntCases, PutsTheFirstNumberInTheTopByte) { EXPECT_EQ(ipToInt(GetParam().text), GetParam().value); }

INSTANTIATE_TEST_SUITE_P(table, IPToIntCases,
                         testing::Values(IntCase{"1.2.3.4", 0x01020304u}, IntCase{"255.255.255.255", 0xFFFFFFFFu},
                                         IntCase{"127.001.000.009", 0x7F010009u}, IntCase{"1.2.3.4.5", 0u},
                                         IntCase{"1.2.3", 0u}, IntCase{"not an ip", 0u}));

// 0xC0A80114 splits into the bytes 0xC0, 0xA8, 0x01 and 0x14, that is 192, 168, 1 and 20. The loop
// then checks that intToIp undoes ipToInt for each listed address.
TEST(intToIp, WritesFourDecimalNumbersFromTheTopByte) {
  EXPECT_EQ(intToIp(0), "0.0.0.0");
  EXPECT_EQ(intToIp(0xC0A80114u), "192.168.1.20");
  for (const char* text : {"1.2.3.4", "192.168.1.20", "255.255.255.255", "10.0.0.5"})
    EXPECT_EQ(intToIp(ipToInt(text)), text);
}

TEST(CalcBroadcast, SetsTheHostBitsOfTheMask) {
  EXPECT_EQ(calcBroadcast("192.168.1.20", "255.255.255.0"), "192.168.1.255");
  EXPECT_EQ(calcBroadcast("192.168.1.20", "0.0.0.0"), "255.255.255.255");
  EXPECT_EQ(calcBroadcast("127.0.0.1", "255.0.0.0"), "127.255.255.255");
  EXPECT_EQ(calcBroadcast("10.1.2.3", "255.255.0.0"), "10.1.255.255");
}

// One row for parseHostPort: the text, the expected return value, and the host and port expected
// afterwards.
struct HostPortCase {
  const char* text;
  bool ok;
  const char* host;
  int port;
};

class ParseHostPortCases : public testing::TestWithParam<HostPortCase> {};

// Host and port start with sentinel values so the failing rows can show that a rejected text
// leaves both outputs untouched.
TEST_P(ParseHostPortCases, SplitsHostAndPort) {
  std::string host = "unchanged";
  int port = 12345;
  EXPECT_EQ(parseHostPort(GetParam().text, host, port), GetParam().ok);
  EXPECT_EQ(host, GetParam().host);
  EXPECT_EQ(port, GetParam().port);
}

// A missing port is reported as -1 and an empty host is allowed, so "" is accepted. A port that is
// empty, not a number or too large fails, and "localhost" comes back resolved to 127.0.0.1.
INSTANTIATE_TEST_SUITE_P(table, ParseHostPortCases,
                         testing::Values(HostPortCase{"10.0.0.5:9000", true, "10.0.0.5", 9000},
                                         HostPortCase{"10.0.0.5", true, "10.0.0.5", -1},
                                         HostPortCase{":9000", true, "", 9000}, HostPortCase{"", true, "", -1},
                                         HostPortCase{"10.0.0.5:x", false, "unchanged", 12345},
                                         HostPortCase{"10.0.0.5:", false, "unchanged", 12345},
                                         HostPortCase{"10.0.0.5:99999999999", false, "unchanged", 12345},
                                         HostPortCase{"localhost:9000", true, "127.0.0.1", 9000}));

TEST(ResolveHostName, GivesTheLoopbackAddressForLocalhostAndKeepsDottedText) {
  EXPECT_EQ(resolveHostName("localhost"), "127.0.0.1");
  EXPECT_EQ(resolveHostName("127.0.0.5"), "127.0.0.5");
}

// The loopback adapter by the id the system gives it: "lo" on Linux, a GUID on Windows.
TEST(Adapters, LoopbackIsFoundByIdAndByAddress) {
  // No FakeMachine is alive here, so these lookups read the real interfaces.
  const std::optional<AdapterRecord> byAddress = findAdapterByIp("127.0.0.1");
  ASSERT_TRUE(byAddress);
  const std::string id = byAddress->name;
#ifdef _WIN32
  // On Windows the id is checked only by its length of 38 and its enclosing braces.
  EXPECT_TRUE(id.size() == 38 && id.front() == '{' && id.back() == '}') << id;
#else
  EXPECT_EQ(id, "lo");
#endif
  const std::optional<AdapterRecord> byId = findAdapterById(id);
  ASSERT_TRUE(byId);
  EXPECT_EQ(byId->address, "127.0.0.1");
  EXPECT_EQ(byId->netmask, "255.0.0.0");
  // 127.0.0.2 lives on the loopback too, but it is not the adapter's first address.
  EXPECT_FALSE(findAdapterByIp("127.0.0.2"));
  // An unknown id yields no record at all rather than an empty one.
  EXPECT_FALSE(findAdapterById("no-such-adapter"));
}

TEST(EthernetAdapterInfo, FillFromAdapterIDComputesTheBroadcastAddress) {
  const std::string loopback = loopbackAdapterId();
  ASSERT_FALSE(loopback.empty());
  EthernetAdapterInfo info;
  ASSERT_TRUE(info.fillFromAdapterId(loopback));
  EXPECT_EQ(info.ipAddress, "127.0.0.1");
  EXPECT_EQ(info.subnetMask, "255.0.0.0");
  EXPECT_EQ(info.broadcastAddress, "127.255.255.255");
  EXPECT_EQ(info.adapterId, loopback);
  EXPECT_FALSE(info.description.empty());
}

TEST(EthernetAdapterInfo, FailedFillFromAdapterIDLeavesTheFields) {
  EthernetAdapterInfo info("id", "127.10.0.5", "255.255.255.0", "desc");
  EXPECT_EQ(info.broadcastAddress, "127.10.0.255");
  EXPECT_FALSE(info.fillFromAdapterId("no-such-adapter"));
  EXPECT_EQ(info.ipAddress, "127.10.0.5");
  EXPECT_EQ(info.adapterId, "id");
  info.clear();
  EXPECT_EQ(info.ipAddress, "");
  EXPECT_EQ(info.broadcastAddress, "");
  EXPECT_EQ(info.adapterId, "");
}

// refresh must replace the list, so the entry added by hand is gone afterwards. The entries must
// follow systemAdapters one to one, in the same order.
TEST(EthernetAdapterList, RefreshListsEveryInterfaceInSystemOrder) {
  EthernetAdapterList list;
  list.add("stale", "old", "1.2.3.4", "255.0.0.0");
  list.refresh();
  const std::vector<AdapterRecord> system = systemAdapters();
  ASSERT_EQ(list.count(), static_cast<int>(system.size()));
  for (int i = 0; i < list.count(); ++i) EXPECT_EQ(list.items(i)->adapterId, system[static_cast<size_t>(i)].name);
  // The loopback entry gets its broadcast derived as a single EthernetAdapterInfo does; an empty
  // id matches no entry.
  const int lo = list.indexOfId(loopbackAdapterId());
  ASSERT_GE(lo, 0);
  EXPECT_EQ(list.items(lo)->broadcastAddress, "127.255.255.255");
  EXPECT_EQ(list.indexOfId("stale"), -1);
  EXPECT_EQ(list.indexOfId(""), -1);
}

// items returns a pointer, null for any index outside 0 to count minus 1, negative indexes
// included.
TEST(EthernetAdapterList, ItemsOutOfBoundsIsNone) {
  EthernetAdapterList list;
  EXPECT_EQ(list.items(0), nullptr);
  list.add("a", "A", "127.10.0.1", "255.255.255.0");
  EXPECT_NE(list.items(0), nullptr);
  EXPECT_EQ(list.items(1), nullptr);
  EXPECT_EQ(list.items(-1), nullptr);
  list.clear();
  EXPECT_EQ(list.count(), 0);
}

// Each entry text is the description followed by the address in brackets, in the order the entries
// were added.
TEST(EthernetAdapterList, EntryTextsAreDescriptionAndAddressInListOrder) {
  EthernetAdapterList list;
  list.add("a", "First card", "127.10.0.1", "255.255.255.0");
  list.add("b", "Second card", "0.0.0.0", "0.0.0.0");
  EXPECT_EQ(list.entryTexts(), (std::vector<std::string>{"First card (127.10.0.1)", "Second card (0.0.0.0)"}));
}

// A made-up machine for the adapter functions, so no choice they make can touch a real interface.
class FakeMachine {
 public:
  // The lambdas return copies of the captured list and address on every call, so the adapter
  // functions see only this made-up machine while the object lives.
  FakeMachine(std::vector<AdapterRecord> adapters, std::string hostAddress) {
    setAdapterSource([adapters] { return adapters; });
    setLocalHostAddressSource([hostAddress] { return hostAddress; });
  }
  // Empty functions put both sources back to the system, so every FakeMachine must be a local
  // whose scope ends with its test.
  ~FakeMachine() {
    setAdapterSource({});
    setLocalHostAddressSource({});
  }
  // Copying is deleted so each installation of the sources is paired with exactly one reset.
  FakeMachine(const FakeMachine&) = delete;
  FakeMachine& operator=(const FakeMachine&) = delete;
};

// The description is "adapter " followed by the name, the form later tests compare descriptions
// against. By default an adapter is up and not loopback.
AdapterRecord adapter(const char* name, const char* address, const char* mask, bool up = true, bool loopback = false) {
  return {name, std::string("adapter ") + name, address, mask, up, loopback};
}

const std::vector<AdapterRecord> kOffice = {
    adapter("lo", "127.0.0.1", "255.0.0.0", true, true), adapter("{down}", "10.20.0.7", "255.255.0.0", false),
    adapter("{no-ipv4}", "0.0.0.0", "0.0.0.0"),          adapter("{office}", "192.168.7.20", "255.255.255.0"),
    adapter("{second}", "10.1.2.3", "255.0.0.0"),        adapter("{twin}", "192.168.7.20", "255.255.0.0"),
};

// One row for fillFromLocalHost: the host address the fake reports, the adapters, and the id,
// address and broadcast the info must end with, empty strings when nothing is found.
struct LocalHostCase {
  const char* hostAddress;
  std::vector<AdapterRecord> adapters;
  const char* adapterId;  // nullptr: no adapter
  const char* address;
  const char* broadcast;
};

class FillFromLocalHostCases : public testing::TestWithParam<LocalHostCase> {};

// The info starts with old values, so a row that finds nothing also checks that those values are
// cleared rather than kept.
TEST_P(FillFromLocalHostCases, ChoosesTheAdapterOfTheHostsAddress) {
  const LocalHostCase& c = GetParam();
  SCOPED_TRACE(std::string("host address ") + c.hostAddress);
  FakeMachine machine(c.adapters, c.hostAddress);
  EthernetAdapterInfo info("old", "1.2.3.4", "255.0.0.0", "old");
  const bool found = info.fillFromLocalHost();
  EXPECT_EQ(found, c.adapterId != nullptr);
  EXPECT_EQ(info.adapterId, c.adapterId ? c.adapterId : "");
  EXPECT_EQ(info.ipAddress, c.address);
  EXPECT_EQ(info.broadcastAddress, c.broadcast);
  if (found) {
    EXPECT_EQ(info.description, std::string("adapter ") + c.adapterId);
  }
}

INSTANTIATE_TEST_SUITE_P(
    table, FillFromLocalHostCases,
    testing::Values(
        // Debian and Ubuntu: the host name is 127.0.1.1, which no adapter carries.
        LocalHostCase{"127.0.1.1", kOffice, "{office}", "192.168.7.20", "192.168.7.255"},
        // A loopback host address that lo does carry still means the default route's adapter.
        LocalHostCase{"127.0.0.1", kOffice, "{office}", "192.168.7.20", "192.168.7.255"},
        // An address carried by two adapters: the last one wins, with its own mask.
        LocalHostCase{"192.168.7.20", kOffice, "{twin}", "192.168.7.20", "192.168.255.255"},
        LocalHostCase{"10.1.2.3", kOffice, "{second}", "10.1.2.3", "10.255.255.255"},
        // Down adapters, adapters without IPv4 and loopback adapters are no default route.
        LocalHostCase{
            "127.0.1.1",
            {adapter("lo", "127.0.0.1", "255.0.0.0", true, true), adapter("{down}", "10.20.0.7", "255.255.0.0", false),
             adapter("{no-ipv4}", "0.0.0.0", "0.0.0.0")},
            nullptr,
            "",
            ""},
        LocalHostCase{
            "127.0.0.1", {adapter("lo", "127.0.0.1", "255.0.0.0", true, true)}, "lo", "127.0.0.1", "127.255.255.255"},
        LocalHostCase{"10.9.9.9", kOffice, nullptr, "", ""}, LocalHostCase{"", kOffice, nullptr, "", ""}));

TEST(Adapters, TheLastMatchWinsByAddressAndByName) {
  FakeMachine machine({adapter("{a}", "127.10.0.1", "255.0.0.0"), adapter("{b}", "127.10.0.1", "255.255.0.0"),
                       adapter("{a}", "127.10.0.2", "255.255.255.0"), adapter("{c}", "127.10.0.3", "255.255.255.0")},
                      "127.10.0.1");
  const std::optional<AdapterRecord> byAddress = findAdapterByIp("127.10.0.1");
  ASSERT_TRUE(byAddress);
  EXPECT_EQ(byAddress->name, "{b}");
  EXPECT_EQ(byAddress->netmask, "255.255.0.0");
  EXPECT_EQ(byAddress->description, "adapter {b}");
  const std::optional<AdapterRecord> byId = findAdapterById("{a}");
  ASSERT_TRUE(byId);
  EXPECT_EQ(byId->address, "127.10.0.2");
  EXPECT_EQ(byId->netmask, "255.255.255.0");
  EXPECT_FALSE(findAdapterByIp("127.10.0.9"));
  EXPECT_FALSE(findAdapterById("{z}"));
  EthernetAdapterInfo info;
  ASSERT_TRUE(info.fillFromAdapterId("{a}"));
  EXPECT_EQ(info.broadcastAddress, "127.10.0.255");
}

// Under the fake, refresh must list all six kOffice records in their order, the down and
// address-less ones included.
TEST(EthernetAdapterList, RefreshTakesTheAdapterListInItsOrder) {
  FakeMachine machine(kOffice, "127.0.1.1");
  EthernetAdapterList list;
  list.refresh();
  ASSERT_EQ(list.count(), static_cast<int>(kOffice.size()));
  for (int i = 0; i < list.count(); ++i) EXPECT_EQ(list.items(i)->adapterId, kOffice[static_cast<size_t>(i)].name);
  EXPECT_EQ(list.items(2)->broadcastAddress, "255.255.255.255");
  EXPECT_EQ(list.indexOfId("{twin}"), 5);
}

TEST(SystemAdapters, MarkTheLoopbackAdapter) {
  int loopbacks = 0;
  for (const AdapterRecord& r : systemAdapters()) {
    if (r.address != "127.0.0.1") continue;
    EXPECT_TRUE(r.loopback) << r.name;
    EXPECT_TRUE(r.up) << r.name;
    ++loopbacks;
  }
  EXPECT_EQ(loopbacks, 1);
}

}  // namespace
