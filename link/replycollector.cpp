/*
 * Reassembles one reply from datagrams. Bytes are kept from the first AA 55 magic on, and later
 * datagrams are appended whole. The first frame decodeFrame accepts is returned and the state
 * becomes Done. Call start before each reply.
 */
#include "link/replycollector.h"

#include <variant>

#include "link/protocol.h"

void ReplyCollector::start() {
  m_state = State::WaitingForStart;
  m_buffer.clear();
}

std::optional<OvibusFrame> ReplyCollector::take(std::span<const uint8_t> datagram) {
  size_t start = datagram.size();
  for (size_t i = 0; i + 1 < datagram.size(); ++i)
    if (datagram[i] == 0xAA && datagram[i + 1] == 0x55) {
      start = i;
      break;
    }
  const bool hasStart = start < datagram.size();
  if (m_state != State::Collecting && hasStart) m_state = State::Collecting;
  if (m_state != State::Collecting) {
    m_buffer.clear();
    return std::nullopt;
  }
  if (m_buffer.empty()) {
    // Collecting already, a datagram without a start is taken whole.
    const std::span<const uint8_t> taken = hasStart ? datagram.subspan(start) : datagram;
    m_buffer.assign(taken.begin(), taken.end());
  } else {
    m_buffer.insert(m_buffer.end(), datagram.begin(), datagram.end());
    // When the limit is passed, collecting starts over, and the decode below sees an empty buffer.
    if (m_buffer.size() > kMaxReplyBuffer) {
      m_buffer.clear();
      m_state = State::WaitingForStart;
    }
  }

  auto decoded = decodeFrame(m_buffer);
  auto* frame = std::get_if<OvibusFrame>(&decoded);
  if (frame == nullptr) return std::nullopt;
  // Bytes after the frame stay in the buffer. A later datagram without a magic clears them,
  // because the state is no longer Collecting.
  m_buffer.erase(m_buffer.begin(), m_buffer.begin() + static_cast<std::ptrdiff_t>(frame->length));
  m_state = State::Done;
  return std::move(*frame);
}
