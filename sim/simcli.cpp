/*
 * Turns the simulator's command line into settings, parses variable references and numbers,
 * applies values files, and formats values and variable writes as text. parseCommandLine fills a
 * CliSettings in one pass over argv and hands each option's value to the strict parsers in the
 * anonymous namespace. applyValues reuses parseVariableRef and parseDouble on each line of a
 * values file and passes the result to the simulator. Every parser accepts only text it consumes
 * in full, so a trailing character makes the whole value fail instead of being dropped.
 */
#include "sim/simcli.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace vexelsim {
namespace {

// Empty text is refused up front. strtod skips leading whitespace and stops at the first character
// it cannot use. The value counts only when strtod stopped at the terminator and the result is
// finite, so "2.5" passes while "2.5x", "inf" and "nan" fail.
bool parseDouble(const std::string& text, double& out) {
  if (text.empty()) return false;
  char* end = nullptr;
  out = std::strtod(text.c_str(), &end);
  return *end == '\0' && std::isfinite(out);
}

// Parses decimal into a long long and checks lo..hi before narrowing, so "70000" given for a
// uint16_t port is refused instead of wrapping. from_chars must consume the whole text, so a
// leading '+', leading spaces or trailing characters all fail.
template <typename T>
bool parseInt(const std::string& text, T& out, T lo, T hi) {
  long long v = 0;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || ptr != text.data() + text.size() || text.empty() || v < lo || v > hi) return false;
  out = static_cast<T>(v);
  return true;
}

// Strips spaces, tabs, CR and LF at both ends, so "  a=1 \r" becomes "a=1". Text made only of
// these characters becomes empty.
std::string trim(const std::string& s) {
  const size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

}  // namespace

std::string helpText() {
  return "Usage: vexelsim [options]\n"
         "Simulates a Vexel room controller answering Ovibus requests over UDP on loopback.\n"
         "Prints \"vexelsim listening on <host>:<port>\" once ready.\n\n"
         "  --host ADDR          address to listen on (default 127.0.0.1; loopback only)\n"
         "  --allow-remote       accept a --host outside 127.0.0.0/8\n"
         "  --port N             UDP port (default 8442; 0 picks a free one)\n"
         "  --nad N              the controller's node address (default 10000)\n"
         "  --password TEXT      link password; writes with another hash get no reply\n"
         "  --program-id N       program identity in the header (decimal or 0x hex)\n"
         "  --alloc FILE         allocation text of the program (default: built-in rooms program)\n"
         "  --values FILE        initial values, lines name[index]=value or name=value\n"
         "  --rooms N            rooms of the built-in program, 1..256 (default 8)\n"
         "  --speed F            room model time factor (default 1)\n"
         "  --no-model           keep every value as set: no clock, temperatures or timers\n"
         "  --listen-broadcast   also take datagrams sent to 127.255.255.255\n"
         "  --drop-rate F        ignore this share (0..1) of requests\n"
         "  --drop-reply-rate F  handle but do not answer this share (0..1) of requests\n"
         "  --drop-next N        ignore the next N requests\n"
         "  --delay-ms N         send each reply N ms late\n"
         "  --duplicate          send each reply twice\n"
         "  --duplicate-after-ms N  send each reply twice, the second copy N ms later\n"
         "  --split              send each reply as two datagrams\n"
         "  --garbage N          put N noise bytes before each reply frame\n"
         "  --kind0              answer with Kind 0\n"
         "  --control1           answer with Control 1\n"
         "  --reply-nad N        destination NAD put into replies (default 1)\n"
         "  --corrupt-checksum   break each reply's checksum\n"
         "  --from ADDR          answer from another loopback address, e.g. 127.0.0.2\n"
         "  --verbose            print every variable write, e.g. \"write room_setpoint[0]=220\"\n"
         "  --help               show this text\n\n"
         "Commands on standard input, one per line:\n"
         "  stop | run                     status reply 01 00 or 01 02\n"
         "  load <programId> <allocfile>   load a new program\n"
         "  set <name>[<index>] <value>    change a variable\n"
         "  get <name>[<index>]            print name[index]=value\n"
         "  quit                           exit (so do SIGINT and SIGTERM)\n";
}

// Options are read left to right, and a later one overwrites an earlier one. --help only sets a
// flag, and the remaining arguments are still checked. The value lambda consumes the following
// argument by advancing i, so an option at the end of argv without its value fails. The first
// unknown option or bad value stops parsing with a message in error, and settings already applied
// stay in s.
bool parseCommandLine(int argc, const char* const* argv, CliSettings& s, std::string& error) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&](std::string& out) {
      if (i + 1 >= argc) return false;
      out = argv[++i];
      return true;
    };
    std::string v;
    bool ok = true;
    if (arg == "--help" || arg == "-h")
      s.help = true;
    else if (arg == "--host")
      ok = value(s.options.host);
    else if (arg == "--allow-remote")
      s.options.allowRemote = true;
    else if (arg == "--port")
      ok = value(v) && parseInt<uint16_t>(v, s.options.port, 0, 65535);
    else if (arg == "--nad")
      ok = value(v) && parseInt<int32_t>(v, s.options.nad, INT32_MIN, INT32_MAX);
    else if (arg == "--password")
      ok = value(s.options.password);
    else if (arg == "--program-id") {
      // Hexadecimal "0x..." is accepted here because parseUnsigned is used instead of parseInt. A
      // missing value leaves id empty, so ok turns false.
      const bool got = value(v);
      const auto id = got ? parseUnsigned(v) : std::nullopt;
      ok = id.has_value();
      if (ok) s.options.programId = *id;
    } else if (arg == "--alloc")
      ok = value(s.allocFile);
    else if (arg == "--values")
      ok = value(s.valuesFile);
    else if (arg == "--rooms")
      ok = value(v) && parseInt<int>(v, s.options.rooms, 1, 256);
    else if (arg == "--speed")
      ok = value(v) && parseDouble(v, s.options.speedUp) && s.options.speedUp > 0;
    else if (arg == "--no-model")
      s.options.roomModel = false;
    else if (arg == "--listen-broadcast")
      s.options.listenBroadcast = true;
    else if (arg == "--drop-rate")
      ok = value(v) && parseDouble(v, s.faults.dropRequestRate);
    else if (arg == "--drop-reply-rate")
      ok = value(v) && parseDouble(v, s.faults.dropReplyRate);
    else if (arg == "--drop-next")
      ok = value(v) && parseInt<int>(v, s.faults.dropNextRequests, 0, INT32_MAX);
    else if (arg == "--delay-ms")
      ok = value(v) && parseInt<int>(v, s.faults.delayMs, 0, 600000);
    else if (arg == "--duplicate")
      s.faults.duplicate = true;
    else if (arg == "--duplicate-after-ms") {
      // The option gives the delay of the second copy, so it also switches duplication on, as
      // --duplicate does.
      ok = value(v) && parseInt<int>(v, s.faults.duplicateAfterMs, 0, 600000);
      s.faults.duplicate = true;
    } else if (arg == "--split")
      s.faults.split = true;
    else if (arg == "--garbage")
      ok = value(v) && parseInt<int>(v, s.faults.garbagePrefix, 0, 1000);
    else if (arg == "--kind0")
      s.faults.kind0 = true;
    else if (arg == "--control1")
      s.faults.control1 = true;
    else if (arg == "--reply-nad")
      ok = value(v) && parseInt<uint32_t>(v, s.faults.destinationNad, 0, UINT32_MAX);
    else if (arg == "--corrupt-checksum")
      s.faults.corruptChecksum = true;
    else if (arg == "--from")
      ok = value(s.faults.fromAddress);
    else if (arg == "--verbose")
      s.verbose = true;
    else {
      error = "unknown option " + arg + " (see --help)";
      return false;
    }
    if (!ok) {
      error = "bad or missing value for " + arg;
      return false;
    }
  }
  return true;
}

// Plain "name" keeps index -1. "name[index]" needs ']' as the last character and a non-empty name
// before '['. For "room_setpoint[3]", open is 13 and the index text is substr(14, 16-13-2 = 1),
// i.e. "3". An empty or negative index, text after ']', or a bracket, space, tab or '=' left in
// the name is refused.
std::optional<VariableRef> parseVariableRef(const std::string& text) {
  VariableRef ref;
  const size_t open = text.find('[');
  if (open == std::string::npos) {
    ref.name = text;
  } else {
    if (text.back() != ']' || open == 0) return std::nullopt;
    ref.name = text.substr(0, open);
    if (!parseInt<int>(text.substr(open + 1, text.size() - open - 2), ref.index, 0, INT32_MAX)) return std::nullopt;
  }
  if (ref.name.empty() || ref.name.find_first_of("[] \t=") != std::string::npos) return std::nullopt;
  return ref;
}

// "0x" or "0X" followed by at least one character selects base 16, so "0x1F" gives 31. Bare "0x"
// falls back to decimal and fails. Negative numbers and values above 4294967295 are refused by
// from_chars.
std::optional<uint32_t> parseUnsigned(const std::string& text) {
  const bool hex = text.size() > 2 && (text.starts_with("0x") || text.starts_with("0X"));
  const std::string digits = hex ? text.substr(2) : text;
  uint32_t v = 0;
  auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v, hex ? 16 : 10);
  if (ec != std::errc() || ptr != digits.data() + digits.size() || digits.empty()) return std::nullopt;
  return v;
}

std::string formatValue(double value) {
  char buf[64];
  if (value == std::floor(value) && std::abs(value) < 1e15)
    std::snprintf(buf, sizeof buf, "%.0f", value);
  else
    std::snprintf(buf, sizeof buf, "%g", value);
  return buf;
}

// A nameless write shows its address as four hex digits and its raw value. An index below 0 marks
// a scalar and is left out, so the text carries no brackets.
std::string describeWrite(const VariableWrite& w) {
  if (w.name.empty()) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "0x%04X=%u", w.address, w.raw);
    return buf;
  }
  // Appended piece by piece: GCC 12 at -O3 takes "[" + to_string(...) for overlapping copies.
  std::string text = w.name;
  if (w.index >= 0) text.append("[").append(std::to_string(w.index)).append("]");
  return text.append("=").append(formatValue(w.value));
}

// Each line is trimmed, and a blank or '#' line is skipped but still counted, so a reported line
// number matches the file. The text before the first '=' is the reference and the rest is the
// value. The first failing line stops the loop, and the lines before it stay applied.
bool applyValues(Simulator& sim, const std::string& text, std::string& error) {
  std::istringstream in(text);
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    line = trim(line);
    if (line.empty() || line.front() == '#') continue;
    const size_t eq = line.find('=');
    double value = 0;
    // Without '=', ref stays empty, and the || below short-circuits before eq + 1 is ever used.
    const auto ref = eq == std::string::npos ? std::nullopt : parseVariableRef(trim(line.substr(0, eq)));
    if (!ref || !parseDouble(trim(line.substr(eq + 1)), value) || !sim.setValue(ref->name, ref->index, value)) {
      error = "line " + std::to_string(number) + ": cannot set \"" + line + "\"";
      return false;
    }
  }
  return true;
}

}  // namespace vexelsim
