/*
 * Lists network adapters through QNetworkInterface, checks and converts dotted IPv4 text, derives
 * broadcast addresses, resolves host names and splits "host:port" text. EnumerateAdapters feeds
 * the adapter lookups, TEthernetAdapterInfo's fill methods and the list's Refresh. IsValidIP
 * guards IPToInt, and IPToInt feeds CalcBroadcast, which every adapter info uses for its broadcast
 * address. The list owns its entries, so pointers from Items stay valid only until the next Clear
 * or Refresh.
 */
#include "uEthernetUtils.h"

#include <QComboBox>
#include <QHostAddress>
#include <QHostInfo>
#include <QNetworkInterface>

#include <charconv>

namespace {

// One adapter as enumerated: system name, readable name, and first IPv4 address and mask.
struct TAdapterRecord {
  std::string Name;
  std::string Description;
  std::string Address;
  std::string Mask;
};

// Adapters in system order, each with its first IPv4 address and mask ("0.0.0.0" for both
// when it has none).
std::vector<TAdapterRecord> EnumerateAdapters() {
  std::vector<TAdapterRecord> adapters;
  for (const QNetworkInterface& iface : QNetworkInterface::allInterfaces()) {
    TAdapterRecord r{iface.name().toStdString(), iface.humanReadableName().toStdString(), "0.0.0.0",
                     "0.0.0.0"};
    for (const QNetworkAddressEntry& entry : iface.addressEntries()) {
      // IPv6 entries are skipped, and only the first IPv4 entry is kept.
      if (entry.ip().protocol() != QAbstractSocket::IPv4Protocol) continue;
      r.Address = entry.ip().toString().toStdString();
      r.Mask = entry.netmask().toString().toStdString();
      break;
    }
    adapters.push_back(std::move(r));
  }
  return adapters;
}

// Whole-text decimal integer with an optional sign.
bool ParseInt(const std::string& text, int& value) {
  const char* first = text.data();
  const char* last = text.data() + text.size();
  // from_chars rejects a leading '+' but takes '-', so only '+' is stripped here.
  if (first != last && *first == '+') ++first;
  int v = 0;
  const auto [end, ec] = std::from_chars(first, last, v);
  // This rejects overflow, trailing characters such as "12a", and an empty or "+"-only text.
  if (ec != std::errc() || end != last || first == last) return false;
  value = v;
  return true;
}

}  // namespace

bool IsValidIP(const std::string& text) {
  if (text.size() < 7 || text.size() > 15 || text[0] == '.') return false;
  int dots = 0;
  int runLength = 0;
  int runValue = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '.') {
      // A dot must be followed by a digit, which rules out "1..2.3" and a trailing dot.
      if (i + 1 >= text.size() || text[i + 1] < '0' || text[i + 1] > '9') return false;
      ++dots;
      runLength = 0;
      runValue = 0;
    } else if (c >= '0' && c <= '9') {
      runValue = runValue * 10 + (c - '0');
      // For example, "256" fails at its third digit and "0001" fails on length. "001" passes as 1.
      if (++runLength > 3 || runValue > 255) return false;
    } else {
      return false;
    }
  }
  return dots >= 3;
}

uint32_t IPToInt(const std::string& text) {
  if (!IsValidIP(text)) return 0;
  const size_t d1 = text.find('.');
  const size_t d2 = text.find('.', d1 + 1);
  const size_t d3 = text.find('.', d2 + 1);
  int a = 0, b = 0, c = 0, d = 0;
  // The last part takes everything after the third dot; with a fourth dot it is no number.
  if (!ParseInt(text.substr(0, d1), a) || !ParseInt(text.substr(d1 + 1, d2 - d1 - 1), b) ||
      !ParseInt(text.substr(d2 + 1, d3 - d2 - 1), c) || !ParseInt(text.substr(d3 + 1), d))
    return 0;
  return (static_cast<uint32_t>(a) << 24) | (static_cast<uint32_t>(b) << 16) |
         (static_cast<uint32_t>(c) << 8) | (static_cast<uint32_t>(d) & 255u);
}

std::string IntToIP(uint32_t value) {
  return std::to_string(value >> 24) + "." + std::to_string((value >> 16) & 255u) + "." +
         std::to_string((value >> 8) & 255u) + "." + std::to_string(value & 255u);
}

std::string CalcBroadcast(const std::string& address, const std::string& mask) {
  const uint32_t m = IPToInt(mask);
  return IntToIP((IPToInt(address) & m) | ~m);
}

// The lookup blocks until the resolver answers. The address stays empty when no IPv4 address comes
// back.
void ResolveHostName(const std::string& name, std::string& address) {
  address.clear();
  const QHostInfo info = QHostInfo::fromName(QString::fromStdString(name));
  for (const QHostAddress& a : info.addresses())
    if (a.protocol() == QAbstractSocket::IPv4Protocol) address = a.toString().toStdString();
}

void GetLocalHostAddress(std::string& address) { ResolveHostName(QHostInfo::localHostName().toStdString(), address); }

bool FindAdapterByIP(const std::string& address, std::string& mask, std::string& adapterId,
                     std::string& description) {
  bool found = false;
  // Each match overwrites the outputs. No match leaves them unchanged.
  for (const TAdapterRecord& r : EnumerateAdapters()) {
    if (r.Address != address) continue;
    mask = r.Mask;
    adapterId = r.Name;
    description = r.Description;
    found = true;
  }
  return found;
}

bool FindAdapterByID(const std::string& adapterId, std::string& address, std::string& mask,
                     std::string& description) {
  bool found = false;
  for (const TAdapterRecord& r : EnumerateAdapters()) {
    if (r.Name != adapterId) continue;
    address = r.Address;
    mask = r.Mask;
    description = r.Description;
    found = true;
  }
  return found;
}

bool ParseHostPort(const std::string& text, std::string& host, int& port) {
  std::string work = text;
  int p = -1;
  const size_t colon = text.find(':');
  if (colon != std::string::npos) {
    if (!ParseInt(text.substr(colon + 1), p)) return false;
    work = text.substr(0, colon);
  }
  // Resolves from a copy, because ResolveHostName clears its output first, and work is both name
  // and output. A failed lookup leaves the host empty.
  if (!work.empty() && !IsValidIP(work)) ResolveHostName(std::string(work), work);
  host = work;
  // The port is not range-checked; "h:-5" gives -5.
  port = p;
  return true;
}

TEthernetAdapterInfo::TEthernetAdapterInfo(const std::string& adapterId, const std::string& address,
                                           const std::string& mask, const std::string& description)
    : IPAddress(address),
      SubnetMask(mask),
      BroadcastAddress(CalcBroadcast(address, mask)),
      Description(description),
      AdapterID(adapterId) {}

void TEthernetAdapterInfo::Clear() { *this = TEthernetAdapterInfo(); }

// Succeeds only when the host name's address belongs to an adapter with a valid mask. Otherwise
// every field is cleared.
bool TEthernetAdapterInfo::FillFromLocalHost() {
  GetLocalHostAddress(IPAddress);
  if (IsValidIP(IPAddress) && FindAdapterByIP(IPAddress, SubnetMask, AdapterID, Description) &&
      IsValidIP(SubnetMask)) {
    BroadcastAddress = CalcBroadcast(IPAddress, SubnetMask);
    if (IsValidIP(BroadcastAddress)) return true;
  }
  Clear();
  return false;
}

bool TEthernetAdapterInfo::FillFromAdapterID(const std::string& id) {
  std::string address, mask, description;
  if (!FindAdapterByID(id, address, mask, description)) return false;
  IPAddress = address;
  SubnetMask = mask;
  Description = description;
  AdapterID = id;
  BroadcastAddress = CalcBroadcast(address, mask);
  return true;
}

void TEthernetAdapterInfoList::Clear() {
  while (!FItems.empty()) FItems.pop_back();
}

// Returns the new entry's index. Entries keep the order they were added in.
int TEthernetAdapterInfoList::Add(const std::string& adapterId, const std::string& description,
                                  const std::string& address, const std::string& mask) {
  FItems.push_back(std::make_unique<TEthernetAdapterInfo>(adapterId, address, mask, description));
  return static_cast<int>(FItems.size()) - 1;
}

int TEthernetAdapterInfoList::Count() const { return static_cast<int>(FItems.size()); }

// Returns null out of range. The list keeps ownership.
TEthernetAdapterInfo* TEthernetAdapterInfoList::Items(int index) const {
  if (index < 0 || index >= Count()) return nullptr;
  return FItems[static_cast<size_t>(index)].get();
}

void TEthernetAdapterInfoList::Refresh() {
  Clear();
  // Entries follow the system's adapter order, so indices match a combo box filled from an empty
  // state afterwards.
  for (const TAdapterRecord& r : EnumerateAdapters()) Add(r.Name, r.Description, r.Address, r.Mask);
}

void TEthernetAdapterInfoList::FillComboBox(QComboBox* box) const {
  if (box == nullptr) return;
  for (const auto& item : FItems)
    box->addItem(QString::fromStdString(item->Description + " (" + item->IPAddress + ")"));
}

// The first entry with that id wins, and -1 means none.
int TEthernetAdapterInfoList::IndexOfID(const std::string& id) const {
  for (int i = 0; i < Count(); ++i)
    if (FItems[static_cast<size_t>(i)]->AdapterID == id) return i;
  return -1;
}
