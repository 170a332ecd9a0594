/*
 * Parses and formats dotted IPv4 text, lists the machine's network adapters and picks one of them
 * for the link. Every lookup goes through enumerateAdapters, which reads the function stored by
 * setAdapterSource when one is set and the system's list otherwise. localHostAddress can be
 * replaced the same way. EthernetAdapterInfo is filled either from the host name's address or from
 * a stored adapter name, and its broadcast address is derived from address and mask.
 * EthernetAdapterList owns one EthernetAdapterInfo per adapter, in the order the adapter source
 * gives them.
 */
#include "link/ethernet.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QNetworkInterface>

#include <algorithm>
#include <charconv>

#ifdef Q_OS_WIN
#include <winsock2.h>
#include <iphlpapi.h>
#include <ws2tcpip.h>
#endif

namespace {

// Empty until setAdapterSource stores a function; while empty, enumerateAdapters asks the system.
std::function<std::vector<AdapterRecord>()>& adapterSource() {
  static std::function<std::vector<AdapterRecord>()> source;
  return source;
}

std::function<std::string()>& localHostAddressSource() {
  static std::function<std::string()> source;
  return source;
}

std::vector<AdapterRecord> enumerateAdapters() { return adapterSource() ? adapterSource()() : systemAdapters(); }

bool isLoopbackIp(const std::string& address) { return isValidIp(address) && ipToInt(address) >> 24 == 127; }

// The adapter the default route leaves by, as far as the list tells: the first one that is
// up, not loopback and has an IPv4 address.
std::optional<AdapterRecord> findDefaultRouteAdapter(const std::vector<AdapterRecord>& adapters) {
  for (const AdapterRecord& r : adapters)
    if (r.up && !r.loopback && isValidIp(r.address) && ipToInt(r.address) != 0) return r;
  return std::nullopt;
}

// Whole-text decimal integer with an optional sign.
bool parseInt(const std::string& text, int& value) {
  const char* first = text.data();
  const char* last = text.data() + text.size();
  // from_chars takes no leading '+', so it is skipped here; a lone "+" then leaves nothing and
  // fails. A '-' sign is left to from_chars.
  if (first != last && *first == '+') ++first;
  int v = 0;
  const auto [end, ec] = std::from_chars(first, last, v);
  if (ec != std::errc() || end != last || first == last) return false;
  value = v;
  return true;
}

}  // namespace

bool isValidIp(const std::string& text) {
  if (text.size() < 7 || text.size() > 15 || text[0] == '.') return false;
  int dots = 0;
  int runLength = 0;
  int runValue = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '.') {
      // A dot must be followed by a digit, which rejects "1..2.3.4" and a trailing dot.
      if (i + 1 >= text.size() || text[i + 1] < '0' || text[i + 1] > '9') return false;
      ++dots;
      runLength = 0;
      runValue = 0;
    } else if (c >= '0' && c <= '9') {
      runValue = runValue * 10 + (c - '0');
      // Leading zeros count as decimal digits: "010" gives 10, and "0255" fails as a fourth digit.
      if (++runLength > 3 || runValue > 255) return false;
    } else {
      return false;
    }
  }
  // A text with more than three dots, as "1.2.3.4.5", passes here, and ipToInt then gives 0 for
  // it.
  return dots >= 3;
}

uint32_t ipToInt(const std::string& text) {
  if (!isValidIp(text)) return 0;
  const size_t d1 = text.find('.');
  const size_t d2 = text.find('.', d1 + 1);
  const size_t d3 = text.find('.', d2 + 1);
  int a = 0, b = 0, c = 0, d = 0;
  // The last part takes everything after the third dot; with a fourth dot it is no number.
  if (!parseInt(text.substr(0, d1), a) || !parseInt(text.substr(d1 + 1, d2 - d1 - 1), b) ||
      !parseInt(text.substr(d2 + 1, d3 - d2 - 1), c) || !parseInt(text.substr(d3 + 1), d))
    return 0;
  return (static_cast<uint32_t>(a) << 24) | (static_cast<uint32_t>(b) << 16) | (static_cast<uint32_t>(c) << 8) |
         (static_cast<uint32_t>(d) & 255u);
}

std::string intToIp(uint32_t value) {
  return std::to_string(value >> 24) + "." + std::to_string((value >> 16) & 255u) + "." +
         std::to_string((value >> 8) & 255u) + "." + std::to_string(value & 255u);
}

std::string calcBroadcast(const std::string& address, const std::string& mask) {
  const uint32_t m = ipToInt(mask);
  return intToIp((ipToInt(address) & m) | ~m);
}

// Each IPv4 entry overwrites the one before, so the last one listed is returned. The lookup blocks
// until the resolver answers.
std::string resolveHostName(const std::string& name) {
  std::string address;
  const QHostInfo info = QHostInfo::fromName(QString::fromStdString(name));
  for (const QHostAddress& a : info.addresses())
    if (a.protocol() == QAbstractSocket::IPv4Protocol) address = a.toString().toStdString();
  return address;
}

std::string localHostAddress() {
  if (localHostAddressSource()) return localHostAddressSource()();
  return resolveHostName(QHostInfo::localHostName().toStdString());
}

void setAdapterSource(std::function<std::vector<AdapterRecord>()> source) { adapterSource() = std::move(source); }

void setLocalHostAddressSource(std::function<std::string()> source) { localHostAddressSource() = std::move(source); }

#ifdef Q_OS_WIN
// IP Helper's list: the adapter's GUID name and its own description, as stored settings name them.
std::vector<AdapterRecord> systemAdapters() {
  // Only AF_INET addresses are asked for, so every address read below is IPv4.
  std::vector<AdapterRecord> adapters;
  const ULONG flags = GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER;
  ULONG size = 16 * 1024;
  std::vector<unsigned char> buffer;
  ULONG rc = ERROR_BUFFER_OVERFLOW;
  // The list can grow between the two calls; a few tries settle it.
  for (int attempt = 0; attempt < 3 && rc == ERROR_BUFFER_OVERFLOW; ++attempt) {
    buffer.resize(size);
    // On ERROR_BUFFER_OVERFLOW the call stores the size it needs in size, and the next attempt
    // resizes to that.
    rc = GetAdaptersAddresses(AF_INET, flags, nullptr, reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()), &size);
  }
  // Any other error, or a list still growing after three attempts, gives an empty list.
  if (rc != NO_ERROR) return adapters;
  for (auto* a = reinterpret_cast<const IP_ADAPTER_ADDRESSES*>(buffer.data()); a != nullptr; a = a->Next) {
    AdapterRecord r;
    r.name = a->AdapterName ? a->AdapterName : "";
    r.description = a->Description ? QString::fromWCharArray(a->Description).toStdString() : "";
    r.up = a->OperStatus == IfOperStatusUp;
    r.loopback = a->IfType == IF_TYPE_SOFTWARE_LOOPBACK;
    for (auto* u = a->FirstUnicastAddress; u != nullptr; u = u->Next) {
      const SOCKADDR* sa = u->Address.lpSockaddr;
      if (sa == nullptr || sa->sa_family != AF_INET) continue;
      const uint32_t ip = ntohl(reinterpret_cast<const sockaddr_in*>(sa)->sin_addr.s_addr);
      const unsigned prefix = std::min<unsigned>(u->OnLinkPrefixLength, 32);
      r.address = intToIp(ip);
      // Example: prefix 24 is ~0 << 8, which is 255.255.255.0. Prefix 0 is handled apart, because
      // shifting a 32-bit value by 32 is undefined.
      r.netmask = intToIp(prefix == 0 ? 0 : ~uint32_t{0} << (32 - prefix));
      break;
    }
    adapters.push_back(std::move(r));
  }
  return adapters;
}
#else
std::vector<AdapterRecord> systemAdapters() {
  std::vector<AdapterRecord> adapters;
  for (const QNetworkInterface& iface : QNetworkInterface::allInterfaces()) {
    AdapterRecord r;
    r.name = iface.name().toStdString();
    r.description = iface.humanReadableName().toStdString();
    // Up needs both flags together; an interface that is up but not running does not count.
    r.up = iface.flags().testFlags(QNetworkInterface::IsUp | QNetworkInterface::IsRunning);
    r.loopback = iface.flags().testFlag(QNetworkInterface::IsLoopBack);
    for (const QNetworkAddressEntry& entry : iface.addressEntries()) {
      if (entry.ip().protocol() != QAbstractSocket::IPv4Protocol) continue;
      r.address = entry.ip().toString().toStdString();
      r.netmask = entry.netmask().toString().toStdString();
      break;
    }
    adapters.push_back(std::move(r));
  }
  return adapters;
}
#endif

std::optional<AdapterRecord> findAdapterByIp(const std::string& address) {
  std::optional<AdapterRecord> found;
  for (const AdapterRecord& r : enumerateAdapters())
    if (r.address == address) found = r;
  return found;
}

std::optional<AdapterRecord> findAdapterById(const std::string& adapterId) {
  std::optional<AdapterRecord> found;
  for (const AdapterRecord& r : enumerateAdapters())
    if (r.name == adapterId) found = r;
  return found;
}

bool parseHostPort(const std::string& text, std::string& host, int& port) {
  std::string work = text;
  int p = -1;
  const size_t colon = text.find(':');
  if (colon != std::string::npos) {
    if (!parseInt(text.substr(colon + 1), p)) return false;
    work = text.substr(0, colon);
  }
  if (!work.empty() && !isValidIp(work)) work = resolveHostName(work);
  host = work;
  port = p;
  return true;
}

EthernetAdapterInfo::EthernetAdapterInfo(const std::string& id, const std::string& address, const std::string& mask,
                                         const std::string& text)
    : ipAddress(address),
      subnetMask(mask),
      broadcastAddress(calcBroadcast(address, mask)),
      description(text),
      adapterId(id) {}

void EthernetAdapterInfo::clear() { *this = EthernetAdapterInfo(); }

// On every failure path the object is cleared, so a false return leaves all five fields empty.
bool EthernetAdapterInfo::fillFromLocalHost() {
  ipAddress = localHostAddress();
  // A host name's loopback address (Debian's 127.0.1.1) is carried by no adapter that reaches
  // the controller; the adapter of the default route does.
  std::optional<AdapterRecord> adapter;
  if (isLoopbackIp(ipAddress)) adapter = findDefaultRouteAdapter(enumerateAdapters());
  // Also runs when a loopback address found no default-route adapter; the loopback address is then
  // looked up by itself.
  if (!adapter && isValidIp(ipAddress)) adapter = findAdapterByIp(ipAddress);
  if (adapter) {
    ipAddress = adapter->address;
    subnetMask = adapter->netmask;
    adapterId = adapter->name;
    description = adapter->description;
  }
  if (adapter && isValidIp(ipAddress) && isValidIp(subnetMask)) {
    broadcastAddress = calcBroadcast(ipAddress, subnetMask);
    if (isValidIp(broadcastAddress)) return true;
  }
  clear();
  return false;
}

bool EthernetAdapterInfo::fillFromAdapterId(const std::string& id) {
  const std::optional<AdapterRecord> adapter = findAdapterById(id);
  if (!adapter) return false;
  ipAddress = adapter->address;
  subnetMask = adapter->netmask;
  description = adapter->description;
  adapterId = id;
  broadcastAddress = calcBroadcast(adapter->address, adapter->netmask);
  return true;
}

std::string broadcastTarget(const EthernetAdapterInfo& adapter) {
  const std::string& address = adapter.broadcastAddress;
  if (!isValidIp(address) || address == "0.0.0.0") return "255.255.255.255";
  return address;
}

// Destroys the owned items, so pointers earlier returned by items() no longer point to live
// objects.
void EthernetAdapterList::clear() {
  while (!m_items.empty()) m_items.pop_back();
}

int EthernetAdapterList::add(const std::string& adapterId, const std::string& description, const std::string& address,
                             const std::string& mask) {
  // The constructor takes id, address, mask and then description, so the arguments are reordered
  // here.
  m_items.push_back(std::make_unique<EthernetAdapterInfo>(adapterId, address, mask, description));
  return static_cast<int>(m_items.size()) - 1;
}

int EthernetAdapterList::count() const { return static_cast<int>(m_items.size()); }

// The list keeps ownership; the pointer stays usable until clear or refresh.
EthernetAdapterInfo* EthernetAdapterList::items(int index) const {
  if (index < 0 || index >= count()) return nullptr;
  return m_items[static_cast<size_t>(index)].get();
}

// Earlier indices and pointers no longer hold after this, because the list is rebuilt in the
// adapter source's order.
void EthernetAdapterList::refresh() {
  clear();
  for (const AdapterRecord& r : enumerateAdapters()) add(r.name, r.description, r.address, r.netmask);
}

std::vector<std::string> EthernetAdapterList::entryTexts() const {
  std::vector<std::string> texts;
  for (const auto& item : m_items) texts.push_back(item->description + " (" + item->ipAddress + ")");
  return texts;
}

// The first match wins here, while findAdapterById keeps the last one.
int EthernetAdapterList::indexOfId(const std::string& id) const {
  for (int i = 0; i < count(); ++i)
    if (m_items[static_cast<size_t>(i)]->adapterId == id) return i;
  return -1;
}
