/*
 * Validates each provisioned value before anything is written. Numeric checks share one parser
 * that demands a whole decimal string within a range. Text checks bound the length and reject
 * control bytes. The static address is split at its first colon into a host of letters, digits,
 * dots and hyphens and an optional port. Each check returns the first error message it meets, or
 * nothing, and the numeric ones also hand back the parsed value.
 */
#include "tools/config/provisioning.h"

#include <charconv>
#include <cstdint>

namespace {

std::optional<std::string> parseInt(const std::string& text, long long lo, long long hi, const char* what, int& value) {
  long long v = 0;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, v);
  // Empty text, a non-number, a value beyond long long, and trailing characters such as "12a" or
  // "12 " all give the whole-number message.
  if (text.empty() || ec != std::errc() || ptr != end) return std::string(what) + " must be a whole number";
  // Example: "70000" for the room index gives "room index must be between 0 and 65535". value is
  // written only on success.
  if (v < lo || v > hi)
    return std::string(what) + " must be between " + std::to_string(lo) + " and " + std::to_string(hi);
  value = static_cast<int>(v);
  return std::nullopt;
}

bool isPrintable(const std::string& s) {
  // Bytes of 128 and above pass, so non-ASCII text is allowed in the user name and adapter id.
  // Only bytes below 32 and DEL are refused.
  for (unsigned char c : s)
    if (c < 32 || c == 127) return false;
  return true;
}

bool isHostChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
}

}  // namespace

std::optional<std::string> checkUserName(const std::string& name) {
  if (name.empty()) return "user name must not be empty";
  if (name.size() > 200) return "user name is longer than 200 characters";
  if (!isPrintable(name)) return "user name holds control characters";
  return std::nullopt;
}

std::optional<std::string> checkRoomIndex(const std::string& text, int& value) {
  return parseInt(text, 0, 65535, "room index", value);
}

std::optional<std::string> checkVexelNad(const std::string& text, int& value) {
  return parseInt(text, 0, INT32_MAX, "controller NAD", value);
}

std::optional<std::string> checkLightCount(const std::string& text, int& value) {
  return parseInt(text, 0, 4, "light count", value);
}

std::optional<std::string> checkPassword(const std::string& password) {
  // The link hashes the password one byte per character.
  if (password.size() > 64) return "password is longer than 64 characters";
  for (unsigned char c : password)
    if (c < 32 || c > 126) return "password must be printable ASCII";
  return std::nullopt;
}

std::optional<std::string> checkStaticAddress(const std::string& text) {
  if (text.empty()) return std::nullopt;  // empty: find the controller by broadcast
  const auto colon = text.find(':');
  // With no colon, substr up to npos takes the whole text as the host.
  const std::string host = text.substr(0, colon);
  if (host.empty() && colon == std::string::npos) return "static address is empty";
  if (host.size() > 253) return "static address host is too long";
  for (char c : host)
    if (!isHostChar(c)) return "static address must be HOST or HOST:PORT";
  if (colon != std::string::npos) {
    int port = 0;
    // Everything after the first colon must be a port from 1 to 65535. For example "host:80:1"
    // fails, because "80:1" is not a whole number.
    if (auto err = parseInt(text.substr(colon + 1), 1, 65535, "port", port)) return err;
  }
  return std::nullopt;
}

std::optional<std::string> checkAdapterId(const std::string& id) {
  if (id.size() > 260) return "adapter id is longer than 260 characters";
  if (!isPrintable(id)) return "adapter id holds control characters";
  return std::nullopt;
}

std::string maskPassword(const std::string& password) { return password.empty() ? "(not set)" : "********"; }
