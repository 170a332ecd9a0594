#include "link/communicator.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <cstring>
#include <exception>
#include <optional>

#include "link/codememory.h"
#include "link/datagramsocket.h"
#include "link/ovibus.h"
#include "link/protocol.h"
#include "log/logcategories.h"

namespace {

// A transport that raises (a broken platform layer, no memory left) counts as one that
// refused: the request fails with its reason and nothing above the link sees an exception.
template <typename Call>
bool transportDoes(Call&& call) {
  try {
    return call();
  } catch (const std::exception&) {
    return false;
  }
}

uint32_t getLE(const uint8_t* p, int byteCount) {
  uint32_t v = 0;
  for (int i = byteCount - 1; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

void putLE16(uint8_t* p, uint16_t value) {
  p[0] = static_cast<uint8_t>(value);
  p[1] = static_cast<uint8_t>(value >> 8);
}

// A static address may itself be a broadcast: the limited one, or the directed broadcast of
// the adapter's subnet (none for a /31 or /32 mask).
bool isBroadcastFor(const std::string& host, const EthernetAdapterInfo& adapter) {
  if (!isValidIp(host)) return false;
  const uint32_t address = ipToInt(host);
  if (address == 0xFFFFFFFFu) return true;
  if (!isValidIp(adapter.ipAddress) || !isValidIp(adapter.subnetMask)) return false;
  const uint32_t mask = ipToInt(adapter.subnetMask);
  if (~mask <= 1) return false;
  return address == ((ipToInt(adapter.ipAddress) & mask) | ~mask);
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

Failure Communicator::failure(std::string reason) {
  m_lastFailure = std::move(reason);
  return failure();
}

Result<> Communicator::openSocket(const std::string& adapterId) {
  if (!m_server) return failure();
  m_server->close();
  const bool chosen = adapterId.empty() ? m_adapter.fillFromLocalHost() : m_adapter.fillFromAdapterId(adapterId);
  if (!chosen)
    return failure(adapterId.empty() ? "no adapter carries the host's own address"
                                     : "no adapter \"" + adapterId + "\" with an IPv4 address");
  m_portUsed = false;
  if (transportDoes([this] { return m_server->bind(m_adapter.ipAddress); }) && m_server->isActive()) return {};
  return failure("cannot bind a UDP socket to " + m_adapter.ipAddress);
}

void Communicator::closeSocket() {
  if (m_server) m_server->close();
}

void Communicator::setTargetAddress(const std::string& text) {
  std::string host;
  int port = -1;
  if (!parseHostPort(text, host, port)) {
    host = text;
    port = kOvibusPort;
  }
  m_targetHost = host;
  m_targetPort = port < 0 ? kOvibusPort : port;
}

Result<ControllerReply> Communicator::transact(std::span<const uint8_t> frame, int tries) {
  if (!m_server || !m_server->isActive()) return failure();
  // Each transaction sends from a port that no earlier one used, so a late or doubled reply
  // to an earlier request reaches a closed port and can never pass for this one's answer.
  // The next port is bound as a transaction ends, off the request's path; only when that
  // failed is it bound here. Tries of one transaction share the port, so a late answer to
  // an earlier try still counts.
  if (m_portUsed && !renewPort()) return failure();
  // Nobody was asked from this port yet: whatever waits on it is no answer.
  m_counters.discarded += m_server->discardPending();
  m_portUsed = true;
  bool ok = false;
  for (int attempt = 0; attempt < tries && !ok; ++attempt) {
    const std::string host = m_targetHost.empty() ? broadcastTarget(m_adapter) : m_targetHost;
    if (!transportDoes([&] { return m_server->send(frame.data(), frame.size(), host, m_targetPort); })) break;
    ok = waitForReply(kReplyTimeoutMs);
  }
  renewPort();
  if (!ok) return failure();
  return m_reply;
}

bool Communicator::renewPort() {
  if (!transportDoes([this] { return m_server->bind(m_adapter.ipAddress); })) return false;
  m_portUsed = false;
  return true;
}

bool Communicator::waitForReply(unsigned timeoutMs) {
  ++m_waits;
  m_collector.start();
  m_reply = ControllerReply{};

  // On a local network the answer mostly comes within a millisecond: wait for it on the
  // socket alone first (the window stalls no longer than that), with nothing else set up.
  QElapsedTimer waited;
  waited.start();
  const qint64 timeout = timeoutMs;
  m_server->waitForDatagram(static_cast<int>(std::min(timeoutMs, kQuickReplyMs)));
  if (m_collector.isWaiting() && waited.elapsed() < timeout) {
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

  const bool timedOut = m_collector.isWaiting();
  m_collector.finish();
  m_lastWaitTimedOut = timedOut;
  if (timedOut) ++m_counters.timeouts;
  return !timedOut && m_replyKind == kKindReply;
}

bool Communicator::isFromTarget(const std::string& peer) const {
  // Discovery: a request sent by broadcast may be answered by any controller.
  if (m_targetHost.empty()) return true;
  const bool same =
      isValidIp(peer) && isValidIp(m_targetHost) ? ipToInt(peer) == ipToInt(m_targetHost) : peer == m_targetHost;
  return same || isBroadcastFor(m_targetHost, m_adapter);
}

void Communicator::datagramReceived(const uint8_t* data, size_t size, const std::string& peer) {
  if (!m_collector.isWaiting()) {
    ++m_counters.discarded;
    qCDebug(lcLink, "late or stray datagram of %zu bytes from %s dropped: no request waits", size, peer.c_str());
    return;
  }
  if (size > kMaxDatagramSize || !isFromTarget(peer)) {
    ++m_counters.discarded;
    qCDebug(lcLink, "datagram of %zu bytes from %s dropped: too long or not from the controller", size, peer.c_str());
    return;
  }

  std::optional<OvibusFrame> frame = m_collector.take({data, size});
  if (!frame) return;
  m_replyKind = frame->kind;
  if (frame->kind == kKindReply && frame->control == 0 && frame->destinationNad == kGadgetNad)
    m_reply = ControllerReply{std::move(frame->data), peer};
  if (m_waitLoop != nullptr) m_waitLoop->quit();
}

Result<ControllerReply> Communicator::request(uint8_t command, const uint8_t* data, uint16_t length) {
  const Result<std::vector<uint8_t>> frame =
      encodeRequest(kGadgetNad, static_cast<uint32_t>(m_nad), command, kKindRequest, 0, {data, length}, m_passwordHash);
  if (!frame) return failure();
  const int waitsBefore = m_waits;
  Result<ControllerReply> reply = transact(*frame, kTransactTries);
  noteRequest(command, m_waits - waitsBefore, static_cast<bool>(reply));
  if (!reply) return failure();
  return reply;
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
    m_lastFailure =
        std::string("the answer from ") + targetText() + " was no reply (kind " + std::to_string(m_replyKind) + ")";
  } else if (m_collector.heldBrokenFrame()) {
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

Result<ControllerReply> Communicator::sendCommand(uint8_t command) { return request(command, nullptr, 0); }

Result<> Communicator::ping() {
  if (!sendCommand(kCmdPing)) return failure();
  return {};
}

Result<> Communicator::locateController() {
  const Result<ControllerReply> reply = sendCommand(kCmdPing);
  if (!reply) return failure();
  // Empty when the answer's data was not taken; requests then stay broadcast.
  m_targetHost = reply->peer;
  return {};
}

Result<ControllerStatus> Communicator::readStatus() {
  const Result<ControllerReply> reply = sendCommand(kCmdReadStatus);
  if (!reply) return failure();
  const std::vector<uint8_t>& data = reply->data;
  if (data.size() < 2) return failure("the status reply was too short");
  if (data[0] > kMaxStatusFlag || data[1] > kMaxRunState) return failure("the status reply holds values out of range");
  return ControllerStatus{data[0], data[1]};
}

Result<> Communicator::isRunning() {
  Result<ControllerStatus> status = failure();
  for (int i = 0; i < kStatusReads && !status; ++i) status = readStatus();
  if (!status) return failure();
  if (status->statusFlag == kStatusFlagRunning && status->runState == kRunStateRunning) return {};
  return failure(std::string("the controller reports its program not running (status ") +
                 std::to_string(status->statusFlag) + ", run state " + std::to_string(status->runState) + ")");
}

Result<std::vector<uint8_t>> Communicator::readBlock(uint16_t block, uint16_t count) {
  uint8_t data[4];
  putLE16(data, block);
  putLE16(data + 2, count);
  Result<ControllerReply> reply = request(kCmdReadCodeBlock, data, sizeof data);
  if (!reply || reply->data.size() < count) return failure();
  return std::move(reply->data);
}

Result<> Communicator::writeBlock(uint16_t block, uint16_t count, const uint8_t* data) {
  if (count > kMaxRequestData - 4) return failure();
  uint8_t frameData[kMaxRequestData];
  putLE16(frameData, block);
  putLE16(frameData + 2, count);
  if (count > 0) std::memcpy(frameData + 4, data, count);
  if (!request(kCmdWriteCodeBlock, frameData, static_cast<uint16_t>(count + 4))) return failure();
  return {};
}

Result<std::vector<uint8_t>> Communicator::readMemory(int64_t address, int64_t size) {
  // Block numbers are 16 bits wide: a range past the last block would wrap to block 0.
  if (address < 0 || size < 0 || size > kCodeMemorySize || address > kCodeMemorySize - size) return failure();
  const int64_t first = address / kCodeBlockSize;
  const int64_t blocks = (address + size) / kCodeBlockSize - first + 1;
  const int64_t offset = address % kCodeBlockSize;
  std::vector<uint8_t> bytes;
  for (int64_t i = 0; i < blocks; ++i) {
    // A range ending on a block boundary leaves a last block of 0 bytes: no request.
    const int64_t n = i < blocks - 1 ? kCodeBlockSize : address + size - kCodeBlockSize * (first + blocks - 1);
    if (n == 0) continue;
    const Result<std::vector<uint8_t>> block = readBlock(static_cast<uint16_t>(first + i), static_cast<uint16_t>(n));
    if (!block) return failure();
    const int64_t from = i == 0 ? offset : 0;
    bytes.insert(bytes.end(), block->begin() + from, block->begin() + n);
  }
  return bytes;
}

Result<std::vector<uint8_t>> Communicator::readProgramHeader() {
  return readMemory(kProgramHeaderAddress, kProgramHeaderSize);
}

Result<> Communicator::checkProgramHeader(bool sameProgram) {
  Result<std::vector<uint8_t>> header = failure();
  for (int i = 0; i < kHeaderReads && !header; ++i) header = readProgramHeader();
  if (!header) return failure();
  const uint8_t* h = header->data();
  if (getLE(h + kHeaderZeroOffset, 2) != 0 || getLE(h + kHeaderMagicOffset, 2) != kProgramMagic)
    return failure("the program header lacks the program magic (no program loaded)");
  const uint32_t programId = getLE(h + kHeaderProgramIdOffset, 4);
  if (!sameProgram || programId == m_programId) return {};
  return failure(std::string("another program was loaded (identity ") + std::to_string(programId) + ", read was " +
                 std::to_string(m_programId) + ")");
}

Result<> Communicator::hasProgram() { return checkProgramHeader(false); }

Result<> Communicator::isSameProgram() { return checkProgramHeader(true); }

Result<std::vector<uint8_t>> Communicator::readAllocationArchive() {
  const Result<std::vector<uint8_t>> header = readProgramHeader();
  if (!header) return failure();
  const uint8_t* h = header->data();
  const int64_t entries = getLE(h + kHeaderFileCountOffset, 2);
  if (getLE(h + kHeaderZeroOffset, 2) != 0 || getLE(h + kHeaderMagicOffset, 2) != kProgramMagic || entries == 0)
    return failure("the program header lacks the program magic or lists no files");
  m_programId = getLE(h + kHeaderProgramIdOffset, 4);

  const int64_t tableSize = entries * kFileEntrySize;
  if (tableSize > kMaxFileTableSize) return failure("the program's file table is too large");
  const Result<std::vector<uint8_t>> table = readMemory(getLE(h + kHeaderFileTableOffset, 4), tableSize);
  if (!table) return failure();

  for (int64_t i = 0; i < entries; ++i) {
    const uint8_t* e = table->data() + i * kFileEntrySize;
    const uint32_t nameLength = getLE(e + kFileNameLengthOffset, 2);
    const int32_t size = static_cast<int32_t>(getLE(e + kFileSizeOffset, 4));
    if (nameLength < 1 || nameLength > kFileNameSize || size <= 0) continue;
    if (std::string(reinterpret_cast<const char*>(e), nameLength) != kAllocationFileName) continue;
    if (size > kMaxAllocationArchiveSize)
      return failure(std::string(kAllocationFileName) + " is too large (" + std::to_string(size) + " bytes)");
    return readMemory(getLE(e + kFileStartOffset, 4), size);
  }
  return failure(std::string("the program's file table holds no ") + kAllocationFileName);
}
