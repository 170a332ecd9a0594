// A sequence of datagrams through Communicator::DatagramReceived while a reply is awaited.
// Input: a first byte of options (bit 0: a known controller at 127.0.0.1), then records of
// a peer byte (bit 0: 127.0.0.2 instead of 127.0.0.1), a 16-bit length and that many bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "protocol.h"
#include "communicator.h"
#include "datagramsocket.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  Communicator comm(std::unique_ptr<DatagramSocket>{});
  if (data[0] & 1) comm.m_targetHost = "127.0.0.1";
  comm.m_replyState = kReplyWaitStart;

  size_t pos = 1;
  while (pos + 3 <= size) {
    const std::string peer = (data[pos] & 1) ? "127.0.0.2" : "127.0.0.1";
    size_t length = static_cast<size_t>(data[pos + 1]) | static_cast<size_t>(data[pos + 2]) << 8;
    pos += 3;
    if (length > size - pos) length = size - pos;
    comm.datagramReceived(data + pos, length, peer);
    pos += length;

    // A first datagram is kept whole (up to 4096 characters); appending clears past 2080.
    if (comm.m_rxText.size() > 2 * kMaxDatagramSize || comm.m_replyData.size() % 2 != 0) std::abort();
    if (comm.m_replyState == kReplyDone) {
      if (!comm.m_replyData.empty() && comm.m_replyKind != kKindReply) std::abort();
      if (!comm.m_replyPeer.empty() && !comm.m_targetHost.empty() && comm.m_replyPeer != comm.m_targetHost) std::abort();
      // The next wait starts afresh, as WaitForReply does.
      comm.m_replyState = kReplyWaitStart;
      comm.m_rxText.clear();
      comm.m_replyData.clear();
      comm.m_replyPeer.clear();
    }
  }
  return 0;
}
