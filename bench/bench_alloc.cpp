// Allocation loading speed: parsing a 10,000-line allocation text against a plain
// line split of the same text, and extracting it from a zip against bare inflate
// (medians of Google Benchmark repetitions).
// Goals: parsing at most 5 x the plain split, extraction at most 1.2 x bare inflate.
#include <zlib.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/benchmedians.h"
#include "data/allocationtable.h"
#include "data/ziparchive.h"

namespace {

// Counts the two header lines as well, because the generating loop starts at 2 and the text
// therefore has exactly kLines lines.
constexpr int kLines = 10000;

std::string makeAllocationText() {
  static const char* const kTypes[] = {"bit", "word", "int", "long", "real", "timer"};
  static const char* const kScopes[] = {"global", "global", "global", "local", "reg"};
  std::string text = ";CPU Vexel-2 rev 3\r\n;Addr Type Count Offset Size Scope Type Name Description\r\n";
  char line[200];
  for (int i = 2; i < kLines; ++i) {
    // Each line cycles through the tables; for example, i = 7 gives address 11C, count 8, offset
    // 1, size 4, scope "global" and type "word".
    std::snprintf(line, sizeof line, "%X x %d %d %d %s %s var_%d.member Variable %d of the room model\r\n",
                  0x100 + 4 * i, 1 + i % 16, i % 3, 2 + 2 * (i % 2), kScopes[i % 5], kTypes[i % 6], i, i);
    text += line;
  }
  return text;
}

// Writes the low byte first, because ZIP headers store every field little-endian.
void putU16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

void putU32(std::vector<uint8_t>& out, uint32_t v) {
  putU16(out, static_cast<uint16_t>(v));
  putU16(out, static_cast<uint16_t>(v >> 16));
}

std::vector<uint8_t> rawDeflate(const std::string& text) {
  z_stream s{};
  // Raw deflate (negative window bits), as ZIP stores entries.
  if (deflateInit2(&s, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) throw std::runtime_error("deflateInit2");
  // deflateBound sizes the buffer so that one Z_FINISH call can finish the stream; any result
  // other than Z_STREAM_END makes the function throw.
  std::vector<uint8_t> out(deflateBound(&s, text.size()));
  s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  s.avail_in = static_cast<uInt>(text.size());
  s.next_out = out.data();
  s.avail_out = static_cast<uInt>(out.size());
  const int rc = deflate(&s, Z_FINISH);
  deflateEnd(&s);
  if (rc != Z_STREAM_END) throw std::runtime_error("deflate");
  // total_out is the compressed length, so the buffer shrinks to exactly the deflated bytes.
  out.resize(s.total_out);
  return out;
}

// One deflated entry with its local header, then an end-of-central-directory record.
std::vector<uint8_t> makeArchive(const std::string& text, const std::vector<uint8_t>& data) {
  const std::string name = "alc.txt";
  std::vector<uint8_t> zip;
  // The local header fields follow in order: version needed 20, flags 0, method 8 (deflate), time
  // and date 0, CRC, compressed size, uncompressed size, name length and extra length 0.
  putU32(zip, kZipLocalFileSignature);
  putU16(zip, 20);
  putU16(zip, 0);
  putU16(zip, 8);
  putU16(zip, 0);
  putU16(zip, 0);
  putU32(zip, zipCrc32(text.data(), text.size()));
  putU32(zip, static_cast<uint32_t>(data.size()));
  putU32(zip, static_cast<uint32_t>(text.size()));
  putU16(zip, static_cast<uint16_t>(name.size()));
  putU16(zip, 0);
  zip.insert(zip.end(), name.begin(), name.end());
  zip.insert(zip.end(), data.begin(), data.end());
  // The end record comes straight after the data, and its 18 remaining bytes are all zero, so it
  // declares no central directory entries.
  putU32(zip, kZipEndOfCentralDirSignature);
  for (int i = 0; i < 18; ++i) zip.push_back(0);
  return zip;
}

// main builds these once before any benchmark runs, and the benchmarks only read them.
std::string gText;
std::vector<uint8_t> gData;
std::vector<uint8_t> gArchive;

void splitLines(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(splitAllocationLines(gText));
}

void parseText(benchmark::State& state) {
  for (auto _ : state) {
    AllocationTable table;
    table.loadFromLines(splitAllocationLines(gText), 10000);
    benchmark::DoNotOptimize(table.count());
  }
}

void extractArchive(benchmark::State& state) {
  for (auto _ : state) {
    ZipArchive zip;
    // The archive is loaded again in each iteration, so header parsing is timed along with the
    // extraction.
    zip.loadFromStream(gArchive);
    const Result<std::string> text = zip.extract(0);
    benchmark::DoNotOptimize(text);
  }
}

void inflateAll(benchmark::State& state) {
  for (auto _ : state) {
    // The output is sized to the known text length so that a single Z_FINISH call inflates
    // everything; its allocation is part of the timed baseline.
    std::string out(gText.size(), '\0');
    z_stream s{};
    inflateInit2(&s, -15);
    s.next_in = const_cast<Bytef*>(gData.data());
    s.avail_in = static_cast<uInt>(gData.size());
    s.next_out = reinterpret_cast<Bytef*>(out.data());
    s.avail_out = static_cast<uInt>(out.size());
    inflate(&s, Z_FINISH);
    inflateEnd(&s);
    benchmark::DoNotOptimize(out.data());
  }
}

// Each benchmark runs ten repetitions and reports aggregates only, in microseconds; main then
// fetches each figure from the reporter by the function's name.
BENCHMARK(splitLines)->Unit(benchmark::kMicrosecond)->Repetitions(10)->ReportAggregatesOnly(true);
BENCHMARK(parseText)->Unit(benchmark::kMicrosecond)->Repetitions(10)->ReportAggregatesOnly(true);
BENCHMARK(extractArchive)->Unit(benchmark::kMicrosecond)->Repetitions(10)->ReportAggregatesOnly(true);
BENCHMARK(inflateAll)->Unit(benchmark::kMicrosecond)->Repetitions(10)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
  gText = makeAllocationText();
  gData = rawDeflate(gText);
  gArchive = makeArchive(gText, gData);
  std::printf("allocation text: %d lines, %zu bytes, archive %zu bytes\n", kLines, gText.size(), gArchive.size());

  MedianReporter reporter;
  runBenchmarks(argc, argv, {}, reporter);
  const double split = reporter.median("splitLines"), parse = reporter.median("parseText");
  const double extract = reporter.median("extractArchive"), inflate = reporter.median("inflateAll");
  // Any figure that is not positive ends the run with exit code 1 before a ratio could divide by
  // it.
  if (split <= 0 || parse <= 0 || extract <= 0 || inflate <= 0) return 1;
  // The figures are in microseconds, so multiplying by 1000 and dividing by kLines gives
  // nanoseconds per line: 2500 us over 10000 lines is 250 ns/line.
  std::printf("parse (split + LoadFromLines): %8.1f ns/line\n", parse * 1000 / kLines);
  std::printf("plain line split:              %8.1f ns/line\n", split * 1000 / kLines);
  std::printf("parse / split ratio:           %8.2f (goal <= 5)\n", parse / split);
  std::printf("extract (load + Extract + CRC): %7.1f us\n", extract);
  std::printf("bare raw inflate:               %7.1f us\n", inflate);
  std::printf("extract / inflate ratio:        %7.2f (goal <= 1.2)\n", extract / inflate);
  return 0;
}
