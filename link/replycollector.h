// Gathers the reply to one request from the datagrams that arrive while it waits: finds a
// frame start, collects the bytes behind it across datagrams and takes the first whole frame.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "link/ovibus.h"

class ReplyCollector {
 public:
  // In run order: a wait looks for a frame start, collects once one came, and is done when a
  // frame was taken or the wait ended.
  enum class State { WaitingForStart, Collecting, Done };

  // Begins a wait with nothing collected.
  void start();
  // Ends the wait, whether a frame came or not; what was collected stays for heldBrokenFrame().
  void finish() { m_state = State::Done; }
  State state() const { return m_state; }
  bool isWaiting() const { return m_state != State::Done; }
  // Takes one datagram of the wait; the frame once the bytes collected hold a whole, valid one,
  // which ends the wait. A frame start lies on a byte boundary; collecting starts over when
  // more than kMaxReplyBuffer bytes gathered behind a start without a frame.
  std::optional<OvibusFrame> take(std::span<const uint8_t> datagram);
  // A frame start came in the wait but never a frame whose length and checksum held.
  bool heldBrokenFrame() const { return !m_buffer.empty(); }
  size_t collectedBytes() const { return m_buffer.size(); }

 private:
  State m_state = State::Done;
  std::vector<uint8_t> m_buffer;
};
