// The gadget's client of the Ovibus controller link: one UDP socket bound to the
// chosen adapter, request frames out, reply frames in, one transaction at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "base/result.h"
#include "link/ethernet.h"
#include "link/linkcounters.h"
#include "link/replycollector.h"

class AllocationTable;
class QEventLoop;
class DatagramSocket;

// The answer to a request: its data and its sender, both empty when the answer was not
// addressed to the gadget (another destination, or a control byte set).
struct ControllerReply {
  std::vector<uint8_t> data;
  std::string peer;
};

// A status reply: StatusFlag and RunState.
struct ControllerStatus {
  uint8_t statusFlag = 0;
  uint8_t runState = 0;
};

// Failures carry why the operation failed, for the log: no answer, a broken frame, what
// the controller reported. Never the password or its hash.
class Communicator {
 public:
  Communicator();
  // Talks through the given transport instead of a UDP socket (tests).
  explicit Communicator(std::unique_ptr<DatagramSocket> server);
  ~Communicator();
  Communicator(const Communicator&) = delete;
  Communicator& operator=(const Communicator&) = delete;

  // Link (transport and reply handling)
  Result<> openSocket(const std::string& adapterId);
  void closeSocket();
  void setTargetAddress(const std::string& text);
  // Sends the frame up to `tries` times until a reply answers it. Records no reason of its own:
  // a failure carries the one recorded last; the commands record theirs.
  Result<ControllerReply> transact(std::span<const uint8_t> frame, int tries);

  // Controller commands
  Result<ControllerReply> sendCommand(uint8_t command);
  Result<> ping();
  Result<> locateController();
  Result<ControllerStatus> readStatus();
  Result<> isRunning();
  // The reply data of a code block read: at least `count` bytes.
  Result<std::vector<uint8_t>> readBlock(uint16_t block, uint16_t count);
  Result<> writeBlock(uint16_t block, uint16_t count, const uint8_t* data);
  Result<std::vector<uint8_t>> readMemory(int64_t address, int64_t size);
  Result<std::vector<uint8_t>> readProgramHeader();
  Result<> hasProgram();
  Result<> isSameProgram();
  Result<std::vector<uint8_t>> readAllocationArchive();

  // Variable transfer
  // The values of byteCount bytes, wordCount words and longCount longs at the addresses, in that order.
  Result<std::vector<uint8_t>> readValues(uint16_t byteCount, uint16_t wordCount, uint16_t longCount,
                                          const uint16_t* addresses);
  Result<> writeValues(uint16_t byteCount, uint16_t wordCount, uint16_t longCount, const uint16_t* addresses,
                       const uint8_t* values);
  Result<> readVariables(AllocationTable* list);
  Result<> writeVariables(AllocationTable* list);

  const LinkCounters& counters() const { return m_counters; }
  // True while a request waits for its reply (tests watch what arrives then).
  bool isWaitingForReply() const { return m_collector.isWaiting(); }

  const EthernetAdapterInfo& adapter() const { return m_adapter; }
  // Empty while the controller is looked for by broadcast.
  const std::string& targetHost() const { return m_targetHost; }
  int targetPort() const { return m_targetPort; }
  int32_t nad() const { return m_nad; }
  void setNad(int32_t nad) { m_nad = nad; }
  void setPasswordHash(uint16_t hash) { m_passwordHash = hash; }
  // The identity of the program whose allocation archive was read last.
  uint32_t programId() const { return m_programId; }

 private:
  // Builds a request to the controller's NAD around `length` data bytes and runs it with 3 tries.
  Result<ControllerReply> request(uint8_t command, const uint8_t* data, uint16_t length);
  // Waits for a reply; true when one of kind "reply" came.
  bool waitForReply(unsigned timeoutMs);
  void datagramReceived(const uint8_t* data, size_t size, const std::string& peer);
  Result<> checkProgramHeader(bool sameProgram);
  bool isFromTarget(const std::string& peer) const;
  // Binds the socket anew on a port no earlier transaction used.
  bool renewPort();
  // Counts a request's tries and logs it (at debug level); for one that failed, records why.
  void noteRequest(uint8_t command, int tries, bool answered);
  std::string targetText() const;
  // The failure with the reason recorded last.
  Failure failure() const { return Failure{m_lastFailure}; }
  Failure failure(std::string reason);

  std::unique_ptr<DatagramSocket> m_server;
  EthernetAdapterInfo m_adapter;
  std::string m_targetHost;
  int m_targetPort = 8442;
  int32_t m_nad = -1;
  uint16_t m_passwordHash = 0;
  uint32_t m_programId = 0;

  ReplyCollector m_collector;
  ControllerReply m_reply;  // of the current wait
  uint8_t m_replyKind = 0;

  bool m_portUsed = false;           // a transaction sent from the bound port: the next needs another
  QEventLoop* m_waitLoop = nullptr;  // the open wait, ended by a taken reply
  LinkCounters m_counters;
  std::string m_lastFailure;
  int m_waits = 0;  // waits for a reply so far: a request's tries are the difference
  bool m_lastWaitTimedOut = false;
};
