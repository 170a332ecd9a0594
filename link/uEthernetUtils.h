// Network adapters and dotted IPv4 address helpers. The address functions are plain C++;
// adapters and name resolution come from QtNetwork inside the implementation.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QComboBox;

bool IsValidIP(const std::string& text);
// First number in the top byte; 0 for an invalid text.
uint32_t IPToInt(const std::string& text);
std::string IntToIP(uint32_t value);
std::string CalcBroadcast(const std::string& address, const std::string& mask);
// Last IPv4 address the resolver lists for name, or empty.
void ResolveHostName(const std::string& name, std::string& address);
// Address of the machine's own host name, resolved as above.
void GetLocalHostAddress(std::string& address);
// The last adapter whose first IPv4 address equals address wins.
bool FindAdapterByIP(const std::string& address, std::string& mask, std::string& adapterId,
                     std::string& description);
// The last adapter whose name equals adapterId wins.
bool FindAdapterByID(const std::string& adapterId, std::string& address, std::string& mask,
                     std::string& description);
// "host", "host:port" or ":port"; a host that is not a dotted address is resolved.
// Port is -1 without a colon. False, outputs unchanged, when the port is not a number.
bool ParseHostPort(const std::string& text, std::string& host, int& port);

class TEthernetAdapterInfo {
 public:
  std::string IPAddress;
  std::string SubnetMask;
  std::string BroadcastAddress;
  std::string Description;
  std::string AdapterID;

  TEthernetAdapterInfo() = default;
  TEthernetAdapterInfo(const std::string& adapterId, const std::string& address, const std::string& mask,
                       const std::string& description);

  void Clear();
  bool FillFromLocalHost();
  bool FillFromAdapterID(const std::string& id);
};

class TEthernetAdapterInfoList {
 public:
  void Clear();
  int Add(const std::string& adapterId, const std::string& description, const std::string& address,
          const std::string& mask);
  int Count() const;
  TEthernetAdapterInfo* Items(int index) const;
  void Refresh();
  // Appends "Description (IPAddress)" per entry; the box is not cleared.
  void FillComboBox(QComboBox* box) const;
  int IndexOfID(const std::string& id) const;

 private:
  std::vector<std::unique_ptr<TEthernetAdapterInfo>> FItems;
};
