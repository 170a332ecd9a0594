/*
 * Sends request frames to the controller over a datagram socket and waits for each reply inside a
 * local Qt event loop. Command methods build a frame through Request, send it with Transact and
 * then decode the hex text that DatagramReceived left in FReplyData. DatagramReceived runs from
 * the socket's receive handler: it finds a frame start, gathers hex text across datagrams, parses
 * it and ends the wait. FReplyState, FRxText, the FReply fields and FWaitLoop are shared between
 * the waiting side and the receiving side, so only one transaction may run at a time. ReadMemory
 * turns byte ranges of code memory into block reads, and the header and file table are read
 * through it.
 */
#include "uCommunication.h"

#include <QEventLoop>
#include <QTimer>

#include <cstring>

#include "hCodeMemory.h"
#include "hCommunication.h"
#include "uDatagramSocket.h"
#include "uOvibus.h"

namespace {

// Least significant byte first; the loop starts at the highest byte and shifts it up. For example,
// {0x34, 0x12} with bytes 2 gives 0x1234. At most 4 bytes fit the result.
uint32_t GetLE(const uint8_t* p, int bytes) {
  uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

// Low byte first, matching GetLE. For example, 0x1234 is stored as {0x34, 0x12}.
void PutLE16(uint8_t* p, uint16_t value) {
  p[0] = static_cast<uint8_t>(value);
  p[1] = static_cast<uint8_t>(value >> 8);
}

// Where a request goes without a known controller: the adapter's broadcast address, or
// the limited broadcast when the adapter has none.
std::string BroadcastTarget(const TEthernetAdapterInfo& adapter) {
  const std::string& address = adapter.BroadcastAddress;
  if (!IsValidIP(address) || address == "0.0.0.0") return "255.255.255.255";
  return address;
}

}  // namespace

// Delegates with a real UDP transport.
TCommunicator::TCommunicator() : TCommunicator(std::make_unique<TUdpDatagramSocket>()) {}

TCommunicator::TCommunicator(std::unique_ptr<TDatagramSocket> server) : FServer(std::move(server)) {
  // The handler captures this. The destructor removes it before FServer is destroyed, so nothing
  // is delivered into this object after that point.
  if (FServer)
    FServer->SetReceiveHandler(
        [this](const uint8_t* data, size_t size, const std::string& peer) { DatagramReceived(data, size, peer); });
}

TCommunicator::~TCommunicator() {
  if (FServer) FServer->SetReceiveHandler(nullptr);
}

// Any earlier binding is closed first. An empty adapterId picks the adapter that owns the host
// name's address. On a failed lookup FillFromLocalHost clears FAdapter, while FillFromAdapterID
// leaves it as it was.
bool TCommunicator::OpenSocket(const std::string& adapterId) {
  if (!FServer) return false;
  FServer->Close();
  const bool chosen = adapterId.empty() ? FAdapter.FillFromLocalHost() : FAdapter.FillFromAdapterID(adapterId);
  if (!chosen) return false;
  return FServer->Bind(FAdapter.IPAddress) && FServer->IsActive();
}

void TCommunicator::CloseSocket() {
  if (FServer) FServer->Close();
}

// FTargetSetting keeps the raw text. An empty host, as with "" or ":9000", leaves FTargetHost
// empty, which means broadcast and accepting any peer.
void TCommunicator::SetTargetAddress(const std::string& text) {
  FTargetSetting = text;
  std::string host;
  int port = -1;
  if (!ParseHostPort(text, host, port)) {
    host = text;
    port = kOvibusPort;
  }
  FTargetHost = host;
  FTargetPort = port < 0 ? kOvibusPort : port;
}

bool TCommunicator::Transact(const uint8_t* frame, uint16_t length, int tries) {
  if (!FServer || !FServer->IsActive()) return false;
  // A fresh source port per transaction: a reply the controller sends late to an earlier
  // transaction goes to the old port and can never pass for this one's answer. Tries of
  // the same transaction share the port, so a late answer to an earlier try still counts.
  if (!FServer->Bind(FAdapter.IPAddress)) return false;
  bool ok = false;
  // The loop stops at the first accepted reply. A failed send ends the whole transaction without
  // trying again.
  for (int attempt = 0; attempt < tries && !ok; ++attempt) {
    const std::string host = FTargetHost.empty() ? BroadcastTarget(FAdapter) : FTargetHost;
    if (!FServer->Send(frame, length, host, FTargetPort)) return false;
    ok = WaitForReply(kReplyTimeoutMs);
  }
  return ok;
}

bool TCommunicator::WaitForReply(unsigned timeoutMs) {
  // Leaving kReplyDone opens the gate in DatagramReceived. The fields are emptied so that a reply
  // which is rejected later leaves them empty rather than stale.
  FReplyState = kReplyWaitStart;
  FRxText.clear();
  FReplyFrame.clear();
  FReplyData.clear();
  FReplyPeer.clear();

  // A local loop keeps timers, painting and input alive and ends the moment a reply is taken.
  QEventLoop loop;
  QTimer deadline;
  deadline.setSingleShot(true);
  deadline.setTimerType(Qt::PreciseTimer);
  QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
  deadline.start(static_cast<int>(timeoutMs));
  // Lets DatagramReceived quit the loop as soon as it takes a frame.
  FWaitLoop = &loop;
  loop.exec();
  FWaitLoop = nullptr;

  // Only DatagramReceived sets kReplyDone during the wait. Setting it again afterwards closes the
  // gate, so datagrams arriving between waits are ignored.
  const bool timedOut = FReplyState != kReplyDone;
  FReplyState = kReplyDone;
  // Any parsed frame ends the wait, but only a reply kind counts. Any other kind returns false,
  // and Transact then sends again.
  return !timedOut && FReplyKind == kKindReply;
}

bool TCommunicator::IsFromTarget(const std::string& peer) const {
  if (FTargetHost.empty()) return true;  // discovery: any controller may answer
  if (IsValidIP(peer) && IsValidIP(FTargetHost)) return IPToInt(peer) == IPToInt(FTargetHost);
  return peer == FTargetHost;
}

void TCommunicator::DatagramReceived(const uint8_t* data, size_t size, const std::string& peer) {
  // An oversized datagram is dropped whole, not truncated.
  if (size > kMaxDatagramSize) return;
  if (FReplyState != kReplyWaitStart && FReplyState != kReplyCollecting) return;
  if (!IsFromTarget(peer)) return;

  // The text has two characters per byte, which is what the even-step search below relies on.
  const std::string text = BytesToHex(data, size);
  // A frame start lies on a byte boundary; "AA55" across two bytes (0A A5 5x) is none.
  size_t start = std::string::npos;
  for (size_t i = 0; i + 4 <= text.size(); i += 2)
    if (text.compare(i, 4, "AA55") == 0) {
      start = i;
      break;
    }
  if (FReplyState != kReplyCollecting && start != std::string::npos) FReplyState = kReplyCollecting;
  // While waiting for a start, a datagram without one is thrown away.
  if (FReplyState != kReplyCollecting) {
    FRxText.clear();
    return;
  }
  if (FRxText.empty()) {
    FRxText = start == std::string::npos ? text : text.substr(start);
  } else {
    // Later datagrams are appended whole, even if they hold another frame start.
    FRxText += text;
    // The overflow drops everything collected, and a new frame start is needed before collecting
    // resumes.
    if (FRxText.size() > kMaxRxTextLength) {
      FRxText.clear();
      FReplyState = kReplyWaitStart;
    }
  }

  std::string frameText, dataText;
  uint32_t source = 0, destination = 0;
  uint8_t kind = 0, control = 0;
  // An incomplete or broken frame keeps the wait open for more datagrams.
  if (!ParseFrame(FRxText, frameText, source, dataText, kind, control, destination)) return;

  FReplyKind = kind;
  // The frame ends the wait either way, but its data is kept only for an uncontrolled reply
  // addressed to kGadgetNad.
  if (kind == kKindReply && control == 0 && destination == kGadgetNad) {
    FReplySource = source;
    FReplyDestination = destination;
    FReplyFrame = frameText;
    FReplyData = dataText;
    FReplyPeer = peer;
  }
  FReplyState = kReplyDone;
  if (FWaitLoop != nullptr) FWaitLoop->quit();
}

bool TCommunicator::Request(uint8_t command, const uint8_t* data, uint16_t length) {
  // The limit is checked before the data is copied into the fixed frame array. BuildFrame then
  // grows it in place and updates frameLength.
  if (length > kMaxRequestData) return false;
  uint8_t frame[kMaxRequestFrame] = {};
  if (length > 0) std::memcpy(frame, data, length);
  uint16_t frameLength = length;
  if (!BuildFrame(kGadgetNad, static_cast<uint32_t>(FNad), command, kKindRequest, 0, frame, frameLength,
                  FPasswordHash))
    return false;
  return Transact(frame, frameLength, kTransactTries);
}

bool TCommunicator::SendCommand(uint8_t command) { return Request(command, nullptr, 0); }

bool TCommunicator::Ping() { return SendCommand(kCmdPing); }

// Pins later requests to the peer that answered, so they go unicast and IsFromTarget drops
// datagrams from any other host.
bool TCommunicator::LocateController() {
  if (!Ping()) return false;
  // Empty when the answer's data was not taken; requests then stay broadcast.
  FTargetHost = FReplyPeer;
  return true;
}

bool TCommunicator::ReadStatus(uint8_t& statusFlag, uint8_t& runState) {
  if (!SendCommand(kCmdReadStatus)) return false;
  uint8_t buffer[kWorkBufferSize];
  size_t count = 0;
  HexToBytes(FReplyData, buffer, sizeof buffer, false, count);
  // Each byte is range-checked on its own. An out-of-range byte leaves that output unchanged and
  // makes the result false.
  if (count < 2) return false;
  bool ok = true;
  if (buffer[0] <= kMaxStatusFlag)
    statusFlag = buffer[0];
  else
    ok = false;
  if (buffer[1] <= kMaxRunState)
    runState = buffer[1];
  else
    ok = false;
  return ok;
}

bool TCommunicator::IsRunning() {
  uint8_t statusFlag = 0, runState = 0;
  bool ok = false;
  // Each status read already retries up to kTransactTries sends. A failed read is repeated, and a
  // read that succeeds but shows any other state is not.
  for (int i = 0; i < kStatusReads && !ok; ++i) ok = ReadStatus(statusFlag, runState);
  return ok && statusFlag == kStatusFlagRunning && runState == kRunStateRunning;
}

bool TCommunicator::ReadBlock(uint16_t block, uint16_t count, uint8_t* buffer) {
  // Block and count, little-endian. For example, block 3 with count 16 is sent as 03 00 10 00.
  uint8_t data[4];
  PutLE16(data, block);
  PutLE16(data + 2, count);
  if (!Request(kCmdReadCodeBlock, data, sizeof data)) return false;
  size_t received = 0;
  // The reply is cleared after decoding so it cannot be read a second time.
  HexToBytes(FReplyData, buffer, kWorkBufferSize, false, received);
  FReplyData.clear();
  FReplyFrame.clear();
  return received >= count;
}

bool TCommunicator::WriteBlock(uint16_t block, uint16_t count, const uint8_t* data) {
  // The 4-byte block and count prefix shares the request data limit with the payload.
  if (count > kMaxRequestData - 4) return false;
  uint8_t request[kMaxRequestData];
  PutLE16(request, block);
  PutLE16(request + 2, count);
  if (count > 0) std::memcpy(request + 4, data, count);
  return Request(kCmdWriteCodeBlock, request, static_cast<uint16_t>(count + 4));
}

bool TCommunicator::ReadMemory(int64_t address, int64_t size, std::vector<uint8_t>* stream) {
  if (stream == nullptr) return false;
  stream->clear();
  // Block numbers are 16 bits wide: a range past the last block would wrap to block 0.
  if (address < 0 || size < 0 || size > kCodeMemorySize || address > kCodeMemorySize - size) return false;
  // For example, with block size B, address 2B+10 and size B give first 2 and blocks 2. Block 2 is
  // read whole and bytes 10 onwards are kept, then 10 bytes of block 3 are read, B bytes in all.
  const int64_t first = address / kCodeBlockSize;
  const int64_t blocks = (address + size) / kCodeBlockSize - first + 1;
  const int64_t offset = address % kCodeBlockSize;
  uint8_t buffer[kWorkBufferSize];
  for (int64_t i = 0; i < blocks; ++i) {
    // A range ending on a block boundary leaves a last block of 0 bytes: no request.
    const int64_t n = i < blocks - 1 ? kCodeBlockSize : address + size - kCodeBlockSize * (first + blocks - 1);
    std::memset(buffer, 0, sizeof buffer);
    // Any failed block fails the read, and stream then holds only the blocks read before it.
    if (n > 0 && !ReadBlock(static_cast<uint16_t>(first + i), static_cast<uint16_t>(n), buffer)) return false;
    const int64_t from = i == 0 ? offset : 0;
    stream->insert(stream->end(), buffer + from, buffer + n);
  }
  return true;
}

bool TCommunicator::ReadProgramHeader(std::unique_ptr<uint8_t[]>& header) {
  std::vector<uint8_t> bytes;
  if (!ReadMemory(kProgramHeaderAddress, kProgramHeaderSize, &bytes)) return false;
  // A successful ReadMemory yields exactly kProgramHeaderSize bytes. On failure header is left
  // untouched.
  header = std::make_unique<uint8_t[]>(kProgramHeaderSize);
  std::memcpy(header.get(), bytes.data(), kProgramHeaderSize);
  return true;
}

bool TCommunicator::CheckProgramHeader(bool sameProgram) {
  std::unique_ptr<uint8_t[]> header;
  bool ok = false;
  for (int i = 0; i < kHeaderReads && !ok; ++i) ok = ReadProgramHeader(header);
  if (!ok) return false;
  const uint8_t* h = header.get();
  // A valid header has a zero 16-bit field and the program magic.
  if (GetLE(h + kHeaderZeroOffset, 2) != 0 || GetLE(h + kHeaderMagicOffset, 2) != kProgramMagic) return false;
  // FProgramId is the id that ReadAllocationArchive last stored, 0 before any such call.
  return !sameProgram || GetLE(h + kHeaderProgramIdOffset, 4) == FProgramId;
}

bool TCommunicator::HasProgram() { return CheckProgramHeader(false); }

bool TCommunicator::IsSameProgram() { return CheckProgramHeader(true); }

bool TCommunicator::ReadAllocationArchive(std::unique_ptr<std::vector<uint8_t>>& stream) {
  // Reset first, so every early false leaves stream null. Unlike CheckProgramHeader, the header is
  // read only once here.
  stream.reset();
  std::unique_ptr<uint8_t[]> header;
  if (!ReadProgramHeader(header)) return false;
  const uint8_t* h = header.get();
  const int64_t entries = GetLE(h + kHeaderFileCountOffset, 2);
  if (GetLE(h + kHeaderZeroOffset, 2) != 0 || GetLE(h + kHeaderMagicOffset, 2) != kProgramMagic || entries == 0)
    return false;
  // Stored once the header checks pass, even if the archive read that follows fails.
  FProgramId = GetLE(h + kHeaderProgramIdOffset, 4);

  const int64_t tableSize = entries * kFileEntrySize;
  if (tableSize > kMaxFileTableSize) return false;
  std::vector<uint8_t> table;
  if (!ReadMemory(GetLE(h + kHeaderFileTableOffset, 4), tableSize, &table)) return false;

  for (int64_t i = 0; i < entries; ++i) {
    const uint8_t* e = table.data() + i * kFileEntrySize;
    const uint32_t nameLength = GetLE(e + kFileNameLengthOffset, 2);
    const int32_t size = static_cast<int32_t>(GetLE(e + kFileSizeOffset, 4));
    // Entries with an impossible name length or size are skipped, not treated as errors. The name
    // is the entry's first nameLength bytes.
    if (nameLength < 1 || nameLength > kFileNameSize || size <= 0) continue;
    if (std::string(reinterpret_cast<const char*>(e), nameLength) != kAllocationFileName) continue;
    // The first entry with the matching name decides the result. One that is too large fails
    // without looking further.
    if (size > kMaxAllocationArchiveSize) return false;
    stream = std::make_unique<std::vector<uint8_t>>();
    return ReadMemory(GetLE(e + kFileStartOffset, 4), size, stream.get());
  }
  return false;
}
