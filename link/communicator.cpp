#include "communicator.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <cstring>

#include "codememory.h"
#include "protocol.h"
#include "datagramsocket.h"
#include "logcategories.h"
#include "ovibus.h"

namespace {

uint32_t getLE(const uint8_t* p, int bytes) {
  uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

void putLE16(uint8_t* p, uint16_t value) {
  p[0] = static_cast<uint8_t>(value);
  p[1] = static_cast<uint8_t>(value >> 8);
}

// Where a request goes without a known controller: the adapter's broadcast address, or
// the limited broadcast when the adapter has none.
std::string broadcastTarget(const EthernetAdapterInfo& adapter) {
  const std::string& address = adapter.m_broadcastAddress;
  if (!isValidIp(address) || address == "0.0.0.0") return "255.255.255.255";
  return address;
}

// A static address may itself be a broadcast: the limited one, or the directed broadcast of
// the adapter's subnet (none for a /31 or /32 mask).
bool IsBroadcastFor(const std::string& host, const EthernetAdapterInfo& adapter) {
  if (!isValidIp(host)) return false;
  const uint32_t address = ipToInt(host);
  if (address == 0xFFFFFFFFu) return true;
  if (!isValidIp(adapter.m_ipAddress) || !isValidIp(adapter.m_subnetMask)) return false;
  const uint32_t mask = ipToInt(adapter.m_subnetMask);
  if (~mask <= 1) return false;
  return address == ((ipToInt(adapter.m_ipAddress) & mask) | ~mask);
}

const char* commandName(uint8_t command) {
  switch (command) {
    case kCmdPing: return "ping";
    case kCmdReadStatus: return "status";
    case kCmdReadCodeBlock: return "read code block";
    case kCmdWriteCodeBlock: return "write code block";
    case kCmdReadValues: return "read values";
    case kCmdWriteValues: return "write values";
    default: return "command";
  }
}

}  // namespace

Communicator::Communicator() : Communicator(std::make_unique<UdpDatagramSocket>()) {}

Communicator::Communicator(std::unique_ptr<DatagramSocket> server) : m_server(std::move(server)) {
  if (m_server)
    m_server->setReceiveHandler(
        [this](const uint8_t* data, size_t size, const std::string& peer) { datagramReceived(data, size, peer); });
}

Communicator::~Communicator() {
  if (m_server) m_server->setReceiveHandler(nullptr);
}

bool Communicator::openSocket(const std::string& adapterId) {
  if (!m_server) return false;
  m_server->close();
  const bool chosen = adapterId.empty() ? m_adapter.fillFromLocalHost() : m_adapter.fillFromAdapterId(adapterId);
  if (!chosen) {
    m_lastFailure = adapterId.empty() ? "no adapter carries the host's own address"
                                      : "no adapter \"" + adapterId + "\" with an IPv4 address";
    return false;
  }
  m_portUsed = false;
  if (m_server->bind(m_adapter.m_ipAddress) && m_server->isActive()) return true;
  m_lastFailure = "cannot bind a UDP socket to " + m_adapter.m_ipAddress;
  return false;
}

void Communicator::closeSocket() {
  if (m_server) m_server->close();
}

void Communicator::setTargetAddress(const std::string& text) {
  m_targetSetting = text;
  std::string host;
  int port = -1;
  if (!parseHostPort(text, host, port)) {
    host = text;
    port = kOvibusPort;
  }
  m_targetHost = host;
  m_targetPort = port < 0 ? kOvibusPort : port;
}

bool Communicator::transact(const uint8_t* frame, uint16_t length, int tries) {
  if (!m_server || !m_server->isActive()) return false;
  // Each transaction sends from a port that no earlier one used, so a late or doubled reply
  // to an earlier request reaches a closed port and can never pass for this one's answer.
  // The next port is bound as a transaction ends, off the request's path; only when that
  // failed is it bound here. Tries of one transaction share the port, so a late answer to
  // an earlier try still counts.
  if (m_portUsed && !renewPort()) return false;
  // Nobody was asked from this port yet: whatever waits on it is no answer.
  m_counters.discarded += m_server->discardPending();
  m_portUsed = true;
  bool ok = false;
  for (int attempt = 0; attempt < tries && !ok; ++attempt) {
    const std::string host = m_targetHost.empty() ? broadcastTarget(m_adapter) : m_targetHost;
    if (!m_server->send(frame, length, host, m_targetPort)) break;
    ok = waitForReply(kReplyTimeoutMs);
  }
  renewPort();
  return ok;
}

bool Communicator::renewPort() {
  if (!m_server->bind(m_adapter.m_ipAddress)) return false;
  m_portUsed = false;
  return true;
}

bool Communicator::waitForReply(unsigned timeoutMs) {
  ++m_waits;
  m_replyState = kReplyWaitStart;
  m_rxText.clear();
  m_replyFrame.clear();
  m_replyData.clear();
  m_replyPeer.clear();

  // On a local network the answer mostly comes within a millisecond: wait for it on the
  // socket alone first (the window stalls no longer than that), with nothing else set up.
  QElapsedTimer waited;
  waited.start();
  const qint64 timeout = timeoutMs;
  m_server->waitForDatagram(static_cast<int>(std::min(timeoutMs, kQuickReplyMs)));
  if (m_replyState != kReplyDone && waited.elapsed() < timeout) {
    // Then events are processed until a reply is taken or the deadline passes, so timers,
    // painting and input stay alive during the wait. A loop of its own rather than bare
    // processEvents calls: on Windows those do not return for the deadline's timer.
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    deadline.setTimerType(Qt::PreciseTimer);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    deadline.start(static_cast<int>(timeout - waited.elapsed()));
    m_waitLoop = &loop;
    loop.exec();
    m_waitLoop = nullptr;
  }

  const bool timedOut = m_replyState != kReplyDone;
  m_replyState = kReplyDone;
  m_lastWaitTimedOut = timedOut;
  if (timedOut) ++m_counters.timeouts;
  return !timedOut && m_replyKind == kKindReply;
}

bool Communicator::isFromTarget(const std::string& peer) const {
  // Discovery: a request sent by broadcast may be answered by any controller.
  if (m_targetHost.empty()) return true;
  const bool same = isValidIp(peer) && isValidIp(m_targetHost) ? ipToInt(peer) == ipToInt(m_targetHost)
                                                               : peer == m_targetHost;
  return same || IsBroadcastFor(m_targetHost, m_adapter);
}

void Communicator::datagramReceived(const uint8_t* data, size_t size, const std::string& peer) {
  if (m_replyState != kReplyWaitStart && m_replyState != kReplyCollecting) {
    ++m_counters.discarded;
    qCDebug(lcLink, "late or stray datagram of %zu bytes from %s dropped: no request waits", size, peer.c_str());
    return;
  }
  if (size > kMaxDatagramSize || !isFromTarget(peer)) {
    ++m_counters.discarded;
    qCDebug(lcLink, "datagram of %zu bytes from %s dropped: too long or not from the controller", size, peer.c_str());
    return;
  }

  const std::string text = bytesToHex(data, size);
  // A frame start lies on a byte boundary; "AA55" across two bytes (0A A5 5x) is none.
  size_t start = std::string::npos;
  for (size_t i = 0; i + 4 <= text.size(); i += 2)
    if (text.compare(i, 4, "AA55") == 0) {
      start = i;
      break;
    }
  if (m_replyState != kReplyCollecting && start != std::string::npos) m_replyState = kReplyCollecting;
  if (m_replyState != kReplyCollecting) {
    m_rxText.clear();
    return;
  }
  if (m_rxText.empty()) {
    m_rxText = start == std::string::npos ? text : text.substr(start);
  } else {
    m_rxText += text;
    if (m_rxText.size() > kMaxRxTextLength) {
      m_rxText.clear();
      m_replyState = kReplyWaitStart;
    }
  }

  std::string frameText, dataText;
  uint32_t source = 0, destination = 0;
  uint8_t kind = 0, control = 0;
  if (!parseFrame(m_rxText, frameText, source, dataText, kind, control, destination)) return;

  m_replyKind = kind;
  if (kind == kKindReply && control == 0 && destination == kGadgetNad) {
    m_replySource = source;
    m_replyDestination = destination;
    m_replyFrame = frameText;
    m_replyData = dataText;
    m_replyPeer = peer;
  }
  m_replyState = kReplyDone;
  if (m_waitLoop != nullptr) m_waitLoop->quit();
}

bool Communicator::Request(uint8_t command, const uint8_t* data, uint16_t length) {
  if (length > kMaxRequestData) return false;
  uint8_t frame[kMaxRequestFrame] = {};
  if (length > 0) std::memcpy(frame, data, length);
  uint16_t frameLength = length;
  if (!buildFrame(kGadgetNad, static_cast<uint32_t>(m_nad), command, kKindRequest, 0, frame, frameLength,
                  m_passwordHash))
    return false;
  const int waitsBefore = m_waits;
  const bool answered = transact(frame, frameLength, kTransactTries);
  noteRequest(command, m_waits - waitsBefore, answered);
  return answered;
}

std::string Communicator::targetText() const {
  std::string text = m_targetHost.empty() ? "broadcast " : "";
  text += m_targetHost.empty() ? broadcastTarget(m_adapter) : m_targetHost;
  text += ':';
  text += std::to_string(m_targetPort);
  return text;
}

void Communicator::noteRequest(uint8_t command, int tries, bool answered) {
  ++m_counters.requests;
  if (tries > 1) m_counters.retries += static_cast<uint64_t>(tries - 1);
  if (answered) {
    if (tries == 1) ++m_counters.answeredFirstTry;
    qCDebug(lcLink, "%s (%d) to %s: answered on try %d", commandName(command), command, targetText().c_str(), tries);
    return;
  }
  const bool write = command == kCmdWriteCodeBlock || command == kCmdWriteValues;
  if (tries == 0) {
    m_lastFailure = std::string("the request could not be sent to ") + targetText();
  } else if (!m_lastWaitTimedOut) {
    m_lastFailure = std::string("the answer from ") + targetText() + " was no reply (kind " + std::to_string(m_replyKind) + ")";
  } else if (!m_rxText.empty()) {
    // A frame start came but never a frame whose length and checksum held.
    m_lastFailure = std::string("only broken frames (bad length or checksum) from ") + targetText();
  } else {
    if (write) ++m_counters.refusedWrites;
    m_lastFailure = std::string("no answer") + (write ? " to a write" : "") + " from " + targetText() + " in " +
                    std::to_string(tries) + " tries of " + std::to_string(kReplyTimeoutMs) + " ms" +
                    (write ? " (the controller refuses a wrong password so)" : "");
  }
  qCDebug(lcLink, "%s (%d) to %s failed: %s", commandName(command), command, targetText().c_str(),
          m_lastFailure.c_str());
}

bool Communicator::sendCommand(uint8_t command) { return Request(command, nullptr, 0); }

bool Communicator::ping() { return sendCommand(kCmdPing); }

bool Communicator::locateController() {
  if (!ping()) return false;
  // Empty when the answer's data was not taken; requests then stay broadcast.
  m_targetHost = m_replyPeer;
  return true;
}

bool Communicator::readStatus(uint8_t& statusFlag, uint8_t& runState) {
  if (!sendCommand(kCmdReadStatus)) return false;
  uint8_t buffer[kWorkBufferSize];
  size_t count = 0;
  hexToBytes(m_replyData, buffer, sizeof buffer, false, count);
  if (count < 2) {
    m_lastFailure = "the status reply was too short";
    return false;
  }
  bool ok = true;
  if (buffer[0] <= kMaxStatusFlag)
    statusFlag = buffer[0];
  else
    ok = false;
  if (buffer[1] <= kMaxRunState)
    runState = buffer[1];
  else
    ok = false;
  if (!ok) m_lastFailure = "the status reply holds values out of range";
  return ok;
}

bool Communicator::isRunning() {
  uint8_t statusFlag = 0, runState = 0;
  bool ok = false;
  for (int i = 0; i < kStatusReads && !ok; ++i) ok = readStatus(statusFlag, runState);
  if (!ok) return false;
  if (statusFlag == kStatusFlagRunning && runState == kRunStateRunning) return true;
  m_lastFailure = std::string("the controller reports its program not running (status ") + std::to_string(statusFlag) +
                  ", run state " + std::to_string(runState) + ")";
  return false;
}

bool Communicator::readBlock(uint16_t block, uint16_t count, uint8_t* buffer) {
  uint8_t data[4];
  putLE16(data, block);
  putLE16(data + 2, count);
  if (!Request(kCmdReadCodeBlock, data, sizeof data)) return false;
  size_t received = 0;
  hexToBytes(m_replyData, buffer, kWorkBufferSize, false, received);
  m_replyData.clear();
  m_replyFrame.clear();
  return received >= count;
}

bool Communicator::writeBlock(uint16_t block, uint16_t count, const uint8_t* data) {
  if (count > kMaxRequestData - 4) return false;
  uint8_t request[kMaxRequestData];
  putLE16(request, block);
  putLE16(request + 2, count);
  if (count > 0) std::memcpy(request + 4, data, count);
  return Request(kCmdWriteCodeBlock, request, static_cast<uint16_t>(count + 4));
}

bool Communicator::readMemory(int64_t address, int64_t size, std::vector<uint8_t>* stream) {
  if (stream == nullptr) return false;
  stream->clear();
  // Block numbers are 16 bits wide: a range past the last block would wrap to block 0.
  if (address < 0 || size < 0 || size > kCodeMemorySize || address > kCodeMemorySize - size) return false;
  const int64_t first = address / kCodeBlockSize;
  const int64_t blocks = (address + size) / kCodeBlockSize - first + 1;
  const int64_t offset = address % kCodeBlockSize;
  uint8_t buffer[kWorkBufferSize];
  for (int64_t i = 0; i < blocks; ++i) {
    // A range ending on a block boundary leaves a last block of 0 bytes: no request.
    const int64_t n = i < blocks - 1 ? kCodeBlockSize : address + size - kCodeBlockSize * (first + blocks - 1);
    std::memset(buffer, 0, sizeof buffer);
    if (n > 0 && !readBlock(static_cast<uint16_t>(first + i), static_cast<uint16_t>(n), buffer)) return false;
    const int64_t from = i == 0 ? offset : 0;
    stream->insert(stream->end(), buffer + from, buffer + n);
  }
  return true;
}

bool Communicator::readProgramHeader(std::unique_ptr<uint8_t[]>& header) {
  std::vector<uint8_t> bytes;
  if (!readMemory(kProgramHeaderAddress, kProgramHeaderSize, &bytes)) return false;
  header = std::make_unique<uint8_t[]>(kProgramHeaderSize);
  std::memcpy(header.get(), bytes.data(), kProgramHeaderSize);
  return true;
}

bool Communicator::checkProgramHeader(bool sameProgram) {
  std::unique_ptr<uint8_t[]> header;
  bool ok = false;
  for (int i = 0; i < kHeaderReads && !ok; ++i) ok = readProgramHeader(header);
  if (!ok) return false;
  const uint8_t* h = header.get();
  if (getLE(h + kHeaderZeroOffset, 2) != 0 || getLE(h + kHeaderMagicOffset, 2) != kProgramMagic) {
    m_lastFailure = "the program header lacks the program magic (no program loaded)";
    return false;
  }
  const uint32_t programId = getLE(h + kHeaderProgramIdOffset, 4);
  if (!sameProgram || programId == m_programId) return true;
  m_lastFailure = std::string("another program was loaded (identity ") + std::to_string(programId) + ", read was " +
                  std::to_string(m_programId) + ")";
  return false;
}

bool Communicator::hasProgram() { return checkProgramHeader(false); }

bool Communicator::isSameProgram() { return checkProgramHeader(true); }

bool Communicator::readAllocationArchive(std::unique_ptr<std::vector<uint8_t>>& stream) {
  stream.reset();
  std::unique_ptr<uint8_t[]> header;
  if (!readProgramHeader(header)) return false;
  const uint8_t* h = header.get();
  const int64_t entries = getLE(h + kHeaderFileCountOffset, 2);
  if (getLE(h + kHeaderZeroOffset, 2) != 0 || getLE(h + kHeaderMagicOffset, 2) != kProgramMagic || entries == 0) {
    m_lastFailure = "the program header lacks the program magic or lists no files";
    return false;
  }
  m_programId = getLE(h + kHeaderProgramIdOffset, 4);

  const int64_t tableSize = entries * kFileEntrySize;
  if (tableSize > kMaxFileTableSize) {
    m_lastFailure = "the program's file table is too large";
    return false;
  }
  std::vector<uint8_t> table;
  if (!readMemory(getLE(h + kHeaderFileTableOffset, 4), tableSize, &table)) return false;

  for (int64_t i = 0; i < entries; ++i) {
    const uint8_t* e = table.data() + i * kFileEntrySize;
    const uint32_t nameLength = getLE(e + kFileNameLengthOffset, 2);
    const int32_t size = static_cast<int32_t>(getLE(e + kFileSizeOffset, 4));
    if (nameLength < 1 || nameLength > kFileNameSize || size <= 0) continue;
    if (std::string(reinterpret_cast<const char*>(e), nameLength) != kAllocationFileName) continue;
    if (size > kMaxAllocationArchiveSize) {
      m_lastFailure = std::string(kAllocationFileName) + " is too large (" + std::to_string(size) + " bytes)";
      return false;
    }
    stream = std::make_unique<std::vector<uint8_t>>();
    return readMemory(getLE(e + kFileStartOffset, 4), size, stream.get());
  }
  m_lastFailure = std::string("the program's file table holds no ") + kAllocationFileName;
  return false;
}
