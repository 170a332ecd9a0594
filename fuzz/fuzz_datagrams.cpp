// A sequence of datagrams through TCommunicator::DatagramReceived while a reply is awaited.
// Input: a first byte of options (bit 0: a known controller at 127.0.0.1), then records of
// a peer byte (bit 0: 127.0.0.2 instead of 127.0.0.1), a 16-bit length and that many bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "hCommunication.h"
#include "uCommunication.h"
#include "uDatagramSocket.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  TCommunicator comm(std::unique_ptr<TDatagramSocket>{});
  if (data[0] & 1) comm.FTargetHost = "127.0.0.1";
  comm.FReplyState = kReplyWaitStart;

  size_t pos = 1;
  while (pos + 3 <= size) {
    const std::string peer = (data[pos] & 1) ? "127.0.0.2" : "127.0.0.1";
    size_t length = static_cast<size_t>(data[pos + 1]) | static_cast<size_t>(data[pos + 2]) << 8;
    pos += 3;
    if (length > size - pos) length = size - pos;
    comm.DatagramReceived(data + pos, length, peer);
    pos += length;

    // A first datagram is kept whole (up to 4096 characters); appending clears past 2080.
    if (comm.FRxText.size() > 2 * kMaxDatagramSize || comm.FReplyData.size() % 2 != 0) std::abort();
    if (comm.FReplyState == kReplyDone) {
      if (!comm.FReplyData.empty() && comm.FReplyKind != kKindReply) std::abort();
      if (!comm.FReplyPeer.empty() && !comm.FTargetHost.empty() && comm.FReplyPeer != comm.FTargetHost) std::abort();
      // The next wait starts afresh, as WaitForReply does.
      comm.FReplyState = kReplyWaitStart;
      comm.FRxText.clear();
      comm.FReplyData.clear();
      comm.FReplyPeer.clear();
    }
  }
  return 0;
}
