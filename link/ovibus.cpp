#include "ovibus.h"

#include <cstring>

#include "protocol.h"

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

// m_value of one hex digit (either case), or -1.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Little-endian field of `bytes` bytes at character position pos: the byte pairs are
// read in reverse order. False when a character is not a hex digit.
bool readField(std::string_view text, size_t pos, int bytes, uint32_t& value) {
  uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) {
    const int hi = hexValue(text[pos + 2 * i]);
    const int lo = hexValue(text[pos + 2 * i + 1]);
    if (hi < 0 || lo < 0) return false;
    v = (v << 8) | static_cast<uint32_t>(hi * 16 + lo);
  }
  value = v;
  return true;
}

void putLE(uint8_t* p, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) p[i] = static_cast<uint8_t>(value >> (8 * i));
}

}  // namespace

uint16_t ovibusHash(const uint8_t* bytes, int count, uint16_t initial) {
  uint16_t h = initial;
  if (bytes == nullptr) return h;
  for (int i = 0; i < count; ++i) {
    const uint16_t b = static_cast<uint8_t>(bytes[i] ^ 0x5A);
    h = static_cast<uint16_t>(h + b * kOvibusMultipliers[i % 16]);
  }
  return h;
}

uint16_t ovibusChecksum(const uint8_t* buffer, int count, uint16_t initial) {
  return ovibusHash(buffer, count, initial);
}

uint16_t passwordHash(std::string_view password) {
  return ovibusHash(reinterpret_cast<const uint8_t*>(password.data()), static_cast<int>(password.size()), 0);
}

bool buildFrame(uint32_t sourceNad, uint32_t destinationNad, uint8_t command, uint8_t kind,
                uint8_t control, uint8_t* buffer, uint16_t& length, uint16_t passwordHash) {
  const int n = length;
  if (n > kMaxRequestData) return false;
  uint8_t work[kMaxRequestFrame] = {};
  work[0] = 0xAA;
  work[1] = 0x55;
  putLE(work + 2, static_cast<uint32_t>(n + 5), 2);
  putLE(work + 4, sourceNad, 4);
  putLE(work + 8, destinationNad, 4);
  work[12] = kind;
  work[13] = control;
  work[14] = command;
  if (n > 0) std::memcpy(work + 15, buffer, static_cast<size_t>(n));
  putLE(work + 15 + n, passwordHash, 2);
  putLE(work + 17 + n, ovibusChecksum(work, n + 17, 0), 2);
  std::memcpy(buffer, work, static_cast<size_t>(n + kRequestOverhead));
  length = static_cast<uint16_t>(n + kRequestOverhead);
  return true;
}

bool parseFrame(std::string& rxText, std::string& frameText, uint32_t& sourceNad, std::string& dataText,
                uint8_t& kind, uint8_t& control, uint32_t& destinationNad) {
  const std::string_view text = rxText;
  if (text.size() < kMinReplyTextLength) return false;
  if (text.substr(0, 4) != "AA55") return false;
  uint32_t l = 0;
  if (!readField(text, 4, 2, l) || l < kMinReplyLength || l > kMaxReplyLength) return false;
  const size_t frameChars = 2 * l + 28;
  if (text.size() < frameChars) return false;  // still arriving

  uint32_t src = 0, dst = 0, k = 0, c = 0, checksum = 0;
  if (!readField(text, 8, 4, src) || !readField(text, 16, 4, dst) || !readField(text, 24, 1, k) ||
      !readField(text, 26, 1, c) || !readField(text, 2 * l + 24, 2, checksum))
    return false;

  // The checksum covers the l + 12 bytes in front of it, magic and length included.
  uint8_t bytes[kMaxReplyLength + 12];
  const size_t byteCount = l + 12;
  for (size_t i = 0; i < byteCount; ++i) {
    uint32_t b = 0;
    if (!readField(text, 2 * i, 1, b)) return false;
    bytes[i] = static_cast<uint8_t>(b);
  }
  if (ovibusChecksum(bytes, static_cast<int>(byteCount), 0) != checksum) return false;

  sourceNad = src;
  destinationNad = dst;
  kind = static_cast<uint8_t>(k);
  control = static_cast<uint8_t>(c);
  dataText = l > 2 ? std::string(text.substr(28, 2 * l - 4)) : std::string();
  frameText = std::string(text.substr(0, frameChars));
  rxText.erase(0, frameChars);
  return true;
}

void hexToBytes(std::string_view text, uint8_t* buffer, size_t capacity, bool padOdd, size_t& count) {
  std::string work;
  work.reserve(text.size() + 1);
  for (char c : text)
    if (c != ' ') work.push_back(c);
  if (padOdd && work.size() % 2 == 1) work.insert(work.size() - 1, 1, '0');
  if (capacity > 0) std::memset(buffer, 0, capacity);
  count = 0;
  for (size_t i = 0; i + 1 < work.size() && count < capacity; i += 2) {
    const int hi = hexValue(work[i]);
    const int lo = hexValue(work[i + 1]);
    buffer[count++] = static_cast<uint8_t>((hi < 0 ? 0 : hi) * 16 + (lo < 0 ? 0 : lo));
  }
}

std::string bytesToHex(const uint8_t* bytes, size_t count) {
  std::string text(2 * count, '0');
  for (size_t i = 0; i < count; ++i) {
    text[2 * i] = kHexDigits[bytes[i] >> 4];
    text[2 * i + 1] = kHexDigits[bytes[i] & 0x0F];
  }
  return text;
}
