// Network adapters and dotted IPv4 address helpers. The address functions are plain C++;
// adapters and name resolution come from QtNetwork inside the implementation.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// One adapter as the system lists it: its name (the stored identifier), its description, its
// first IPv4 address and that address's mask ("0.0.0.0" for both without one).
struct AdapterRecord {
  std::string name;
  std::string description;
  std::string address = "0.0.0.0";
  std::string netmask = "0.0.0.0";
  bool up = false;
  bool loopback = false;
};

// The system's adapters in system order.
std::vector<AdapterRecord> systemAdapters();
// Replaces the adapter list every function here reads; an empty function restores the
// system's. Tests use it so that no choice made here can pick a real interface.
void setAdapterSource(std::function<std::vector<AdapterRecord>()> source);
// Replaces the address GetLocalHostAddress gives; an empty function restores the resolver.
void setLocalHostAddressSource(std::function<std::string()> source);

bool isValidIp(const std::string& text);
// First number in the top byte; 0 for an invalid text.
uint32_t ipToInt(const std::string& text);
std::string intToIp(uint32_t value);
std::string calcBroadcast(const std::string& address, const std::string& mask);
// Last IPv4 address the resolver lists for name, or empty.
std::string resolveHostName(const std::string& name);
// Address of the machine's own host name, resolved as above.
std::string localHostAddress();
// The last adapter whose first IPv4 address equals address wins.
std::optional<AdapterRecord> findAdapterByIp(const std::string& address);
// The last adapter whose name equals adapterId wins.
std::optional<AdapterRecord> findAdapterById(const std::string& adapterId);
// "host", "host:port" or ":port"; a host that is not a dotted address is resolved.
// port is -1 without a colon. False, outputs unchanged, when the port is not a number.
bool parseHostPort(const std::string& text, std::string& host, int& port);

struct EthernetAdapterInfo {
  std::string ipAddress;
  std::string subnetMask;
  std::string broadcastAddress;
  std::string description;
  std::string adapterId;

  EthernetAdapterInfo() = default;
  EthernetAdapterInfo(const std::string& id, const std::string& address, const std::string& mask,
                      const std::string& text);

  void clear();
  // The adapter carrying the host name's address; when that address is a loopback one (as
  // Debian's 127.0.1.1), the adapter of the default route instead.
  bool fillFromLocalHost();
  bool fillFromAdapterId(const std::string& id);
};

// Where a request goes without a known controller: the adapter's broadcast address, or
// the limited broadcast when the adapter has none.
std::string broadcastTarget(const EthernetAdapterInfo& adapter);

class EthernetAdapterList {
 public:
  void clear();
  int add(const std::string& adapterId, const std::string& description, const std::string& address,
          const std::string& mask);
  int count() const;
  EthernetAdapterInfo* items(int index) const;
  void refresh();
  // "Description (IPAddress)" per entry, in list order.
  std::vector<std::string> entryTexts() const;
  int indexOfId(const std::string& id) const;

 private:
  std::vector<std::unique_ptr<EthernetAdapterInfo>> m_items;
};
