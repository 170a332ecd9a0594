// The gadget's client of the Ovibus controller link: one UDP socket bound to the
// chosen adapter, request frames out, reply frames in, one transaction at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "uEthernetUtils.h"

class QEventLoop;
class TVexelVarList;
class TDatagramSocket;

class TCommunicator {
 public:
  TCommunicator();
  // Talks through the given transport instead of a UDP socket (tests).
  explicit TCommunicator(std::unique_ptr<TDatagramSocket> server);
  ~TCommunicator();
  TCommunicator(const TCommunicator&) = delete;
  TCommunicator& operator=(const TCommunicator&) = delete;

  // Link (transport and reply handling)
  bool OpenSocket(const std::string& adapterId);
  void CloseSocket();
  void SetTargetAddress(const std::string& text);
  bool Transact(const uint8_t* frame, uint16_t length, int tries);
  bool WaitForReply(unsigned timeoutMs);
  void DatagramReceived(const uint8_t* data, size_t size, const std::string& peer);

  // Controller commands
  bool SendCommand(uint8_t command);
  bool Ping();
  bool LocateController();
  bool ReadStatus(uint8_t& statusFlag, uint8_t& runState);
  bool IsRunning();
  bool ReadBlock(uint16_t block, uint16_t count, uint8_t* buffer /* 1040 bytes */);
  bool WriteBlock(uint16_t block, uint16_t count, const uint8_t* data);
  bool ReadMemory(int64_t address, int64_t size, std::vector<uint8_t>* stream);
  bool ReadProgramHeader(std::unique_ptr<uint8_t[]>& header /* 80 bytes */);
  bool HasProgram();
  bool IsSameProgram();
  bool ReadAllocationArchive(std::unique_ptr<std::vector<uint8_t>>& stream);

  // Variable transfer
  bool ReadValues(uint16_t nB, uint16_t nW, uint16_t nL, const uint16_t* addresses, uint8_t* buffer);
  bool WriteValues(uint16_t nB, uint16_t nW, uint16_t nL, const uint16_t* addresses, const uint8_t* values);
  bool ReadVarList(TVexelVarList* list);
  bool WriteVarList(TVexelVarList* list);

  // Fields the rest of the program reads or sets directly.
  TEthernetAdapterInfo FAdapter;
  uint8_t FReplyState = 0;
  std::string FRxText;
  std::string FReplyFrame;
  std::string FReplyPeer;
  std::string FReplyData;
  uint32_t FReplySource = 0;
  uint32_t FReplyDestination = 0;
  std::string FTargetHost;
  int FTargetPort = 8442;
  int32_t FNad = -1;
  uint32_t FProgramId = 0;
  uint16_t FPasswordHash = 0;
  uint8_t FReplyKind = 0;
  std::string FTargetSetting;

 private:
  // Builds a request to FNad around `length` data bytes and runs it with 3 tries.
  bool Request(uint8_t command, const uint8_t* data, uint16_t length);
  bool CheckProgramHeader(bool sameProgram);
  bool IsFromTarget(const std::string& peer) const;

  std::unique_ptr<TDatagramSocket> FServer;
  QEventLoop* FWaitLoop = nullptr;  // the open wait, ended by an accepted reply
};
