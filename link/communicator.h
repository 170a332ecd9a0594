// The gadget's client of the Ovibus controller link: one UDP socket bound to the
// chosen adapter, request frames out, reply frames in, one transaction at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ethernet.h"
#include "linkcounters.h"

class AllocationTable;
class QEventLoop;
class DatagramSocket;

class Communicator {
 public:
  Communicator();
  // Talks through the given transport instead of a UDP socket (tests).
  explicit Communicator(std::unique_ptr<DatagramSocket> server);
  ~Communicator();
  Communicator(const Communicator&) = delete;
  Communicator& operator=(const Communicator&) = delete;

  // Link (transport and reply handling)
  bool openSocket(const std::string& adapterId);
  void closeSocket();
  void setTargetAddress(const std::string& text);
  bool transact(const uint8_t* frame, uint16_t length, int tries);
  bool waitForReply(unsigned timeoutMs);
  void datagramReceived(const uint8_t* data, size_t size, const std::string& peer);

  // Controller commands
  bool sendCommand(uint8_t command);
  bool ping();
  bool locateController();
  bool readStatus(uint8_t& statusFlag, uint8_t& runState);
  bool isRunning();
  bool readBlock(uint16_t block, uint16_t count, uint8_t* buffer /* 1040 bytes */);
  bool writeBlock(uint16_t block, uint16_t count, const uint8_t* data);
  bool readMemory(int64_t address, int64_t size, std::vector<uint8_t>* stream);
  bool readProgramHeader(std::unique_ptr<uint8_t[]>& header /* 80 bytes */);
  bool hasProgram();
  bool isSameProgram();
  bool readAllocationArchive(std::unique_ptr<std::vector<uint8_t>>& stream);

  // m_variable transfer
  bool readValues(uint16_t nB, uint16_t nW, uint16_t nL, const uint16_t* addresses, uint8_t* buffer);
  bool writeValues(uint16_t nB, uint16_t nW, uint16_t nL, const uint16_t* addresses, const uint8_t* values);
  bool readVariables(AllocationTable* list);
  bool writeVariables(AllocationTable* list);

  const LinkCounters& counters() const { return m_counters; }
  // Why the last operation that failed did, for the log: no answer, a broken frame, what
  // the controller reported. Never the password or its hash.
  const std::string& lastFailure() const { return m_lastFailure; }

  void setPasswordHash(uint16_t hash) { m_passwordHash = hash; }
  void setNad(int32_t nad) { m_nad = nad; }
  int32_t nad() const { return m_nad; }
  const EthernetAdapterInfo& adapter() const { return m_adapter; }
  const std::string& targetHost() const { return m_targetHost; }
  int targetPort() const { return m_targetPort; }
  uint32_t programId() const { return m_programId; }

  // Fields the rest of the program reads or sets directly.
  EthernetAdapterInfo m_adapter;
  uint8_t m_replyState = 0;
  std::string m_rxText;
  std::string m_replyFrame;
  std::string m_replyPeer;
  std::string m_replyData;
  uint32_t m_replySource = 0;
  uint32_t m_replyDestination = 0;
  std::string m_targetHost;
  int m_targetPort = 8442;
  int32_t m_nad = -1;
  uint32_t m_programId = 0;
  uint16_t m_passwordHash = 0;
  uint8_t m_replyKind = 0;
  std::string m_targetSetting;

 private:
  // Builds a request to m_nad around `length` data bytes and runs it with 3 tries.
  bool Request(uint8_t command, const uint8_t* data, uint16_t length);
  bool checkProgramHeader(bool sameProgram);
  bool isFromTarget(const std::string& peer) const;
  // Binds the socket anew on a port no earlier transaction used.
  bool renewPort();
  // Counts a request's tries and logs it (at debug level); for one that failed, records why.
  void noteRequest(uint8_t command, int tries, bool answered);
  std::string targetText() const;

  std::unique_ptr<DatagramSocket> m_server;
  bool m_portUsed = false;  // a transaction sent from the bound port: the next needs another
  QEventLoop* m_waitLoop = nullptr;  // the open wait, ended by a taken reply
  LinkCounters m_counters;
  std::string m_lastFailure;
  int m_waits = 0;                 // waits for a reply so far: a request's tries are the difference
  bool m_lastWaitTimedOut = false;
};
