// A hostile controller: its file table and archive claim or unpack to far more
// than any allocation needs. Each case fails the allocation stage with bounded
// memory, and the gadget goes on retrying until a sound program is back.
#include <gtest/gtest.h>

#include <malloc.h>
#include <zlib.h>

#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <new>
#include <random>

#include "sim/simimage.h"
#include "tests/robustness/robusttestsupport.h"

// Live and peak heap bytes of this program: every allocation of the gadget's
// parsing path goes through operator new.
namespace {
std::atomic<int64_t> gLiveBytes{0};
std::atomic<int64_t> gPeakBytes{0};

void* allocate(size_t size) {
  void* p = std::malloc(size ? size : 1);
  if (!p) throw std::bad_alloc();
  const int64_t live = gLiveBytes += static_cast<int64_t>(malloc_usable_size(p));
  int64_t peak = gPeakBytes;
  while (live > peak && !gPeakBytes.compare_exchange_weak(peak, live)) {
  }
  return p;
}

void release(void* p) noexcept {
  if (!p) return;
  gLiveBytes -= static_cast<int64_t>(malloc_usable_size(p));
  std::free(p);
}
}  // namespace

// Not inlined: a caller that saw the malloc inside would take the matching operator delete
// for a mismatched free.
[[gnu::noinline]] void* operator new(size_t size) { return allocate(size); }
[[gnu::noinline]] void* operator new[](size_t size) { return allocate(size); }
[[gnu::noinline]] void operator delete(void* p) noexcept { release(p); }
[[gnu::noinline]] void operator delete[](void* p) noexcept { release(p); }
[[gnu::noinline]] void operator delete(void* p, size_t) noexcept { release(p); }
[[gnu::noinline]] void operator delete[](void* p, size_t) noexcept { release(p); }

namespace {

constexpr uint32_t kHeader = 0x20000;
constexpr uint32_t kEntrySize = 46;
constexpr int64_t kMiB = 1024 * 1024;

void put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
std::vector<uint8_t> le32(uint32_t v) {
  std::vector<uint8_t> out;
  put32(out, v);
  return out;
}

// Raw deflate data of `prefix`, `count` copies of `fill` and `suffix`, made piece by piece.
struct DeflatedEntry {
  std::vector<uint8_t> data;
  uint32_t crc = 0;
  uint64_t size = 0;
};
DeflatedEntry deflateAll(const std::string& prefix, char fill, uint64_t count, const std::string& suffix = "") {
  DeflatedEntry out;
  z_stream z{};
  deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
  std::string chunk = prefix;
  uint64_t left = count;
  uint8_t buffer[64 * 1024];
  for (;;) {
    const size_t take = static_cast<size_t>(std::min<uint64_t>(left, 4 * kMiB - chunk.size()));
    chunk.append(take, fill);
    left -= take;
    if (left == 0) chunk += suffix;
    out.crc = static_cast<uint32_t>(crc32(out.crc, reinterpret_cast<const Bytef*>(chunk.data()), chunk.size()));
    out.size += chunk.size();
    z.next_in = reinterpret_cast<Bytef*>(chunk.data());
    z.avail_in = static_cast<uInt>(chunk.size());
    const int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
    int rc;
    do {
      z.next_out = buffer;
      z.avail_out = sizeof buffer;
      rc = deflate(&z, flush);
      out.data.insert(out.data.end(), buffer, buffer + (sizeof buffer - z.avail_out));
    } while (z.avail_out == 0);
    chunk.clear();
    if (flush == Z_FINISH && rc == Z_STREAM_END) break;
  }
  deflateEnd(&z);
  return out;
}

// A ZIP archive with one deflated entry whose headers say what the test wants.
std::vector<uint8_t> zip(const DeflatedEntry& entry, uint32_t declaredSize) {
  return vexelsim::buildZipOfDeflated("alc.txt", entry.data, entry.crc, declaredSize);
}

const char kTextHead[] =
    ";CPU Vexel-2 VX2-4810 firmware 3.07 program HOSTILE\r\n"
    ";Addr Area Count Offset Size Scope Type Name Description\r\n";

// Address of the file table entry the gadget reads "alc.zip" from.
uint32_t alcEntry(const vexelsim::Simulator& sim) {
  const uint32_t table = sim.fileTableAddress();
  const auto count = sim.readCode(kHeader + 68, 2);
  for (uint32_t i = 0; i < static_cast<uint32_t>(count[0] | count[1] << 8); ++i) {
    const auto e = sim.readCode(table + i * kEntrySize, kEntrySize);
    const uint32_t size = e[38] | e[39] << 8 | e[40] << 16 | static_cast<uint32_t>(e[41]) << 24;
    if (std::string(e.begin(), e.begin() + 7) == "alc.zip" && e[32] == 7 && e[33] == 0 && size > 0)
      return table + i * kEntrySize;
  }
  throw std::runtime_error("no alc.zip entry");
}

uint32_t entrySize(const vexelsim::Simulator& sim) {
  const auto e = sim.readCode(alcEntry(sim) + 38, 4);
  return e[0] | e[1] << 8 | e[2] << 16 | static_cast<uint32_t>(e[3]) << 24;
}

// Puts the archive where the program's archive lies and makes the entry say its size.
void installArchive(vexelsim::Simulator& sim, const std::vector<uint8_t>& archive) {
  sim.writeCode(sim.archiveAddress(), archive);
  sim.writeCode(alcEntry(sim) + 38, le32(static_cast<uint32_t>(archive.size())));
}

struct HostileCase {
  const char* name;
  std::function<void(vexelsim::Simulator&)> install;
  bool loadsEmpty = false;  // the text parses into an empty table: online with nothing bound
};

// Printable noise; with spaces its first column is no address, without them the line has
// no columns at all and reads as blank.
std::string endlessLine(size_t size, bool spaces) {
  std::string line(size, ' ');
  std::mt19937 random(99);
  std::uniform_int_distribution<int> printable(spaces ? 0x20 : 0x21, 0x7E);
  for (char& c : line) c = static_cast<char>(printable(random));
  return line;
}

const HostileCase kCases[] = {
    {"an archive entry declaring 2 GiB",
     [](vexelsim::Simulator& sim) { sim.writeCode(alcEntry(sim) + 38, le32(0x7FFFFFF0)); }},
    {"an entry running past the end of code memory",
     [](vexelsim::Simulator& sim) {
       sim.writeCode(alcEntry(sim) + 34, le32(0x00FFFF00));
       sim.writeCode(alcEntry(sim) + 38, le32(64 * 1024));
     }},
    {"an entry starting beyond 4 GiB of addresses",
     [](vexelsim::Simulator& sim) { sim.writeCode(alcEntry(sim) + 34, le32(0xFFFFFFF0)); }},
    {"a file table of 65535 entries",
     [](vexelsim::Simulator& sim) {
       sim.writeCode(kHeader + 68, {0xFF, 0xFF});
     }},
    {"an allocation text of one 3 MiB line",
     [](vexelsim::Simulator& sim) { sim.loadProgram(sim.programId() + 1, kTextHead + endlessLine(3 * kMiB, true)); }},
    {"an allocation text of one 3 MiB line without spaces",
     [](vexelsim::Simulator& sim) { sim.loadProgram(sim.programId() + 1, kTextHead + endlessLine(3 * kMiB, false)); },
     true},
    {"an archive claiming 4 GiB unpacked",
     [](vexelsim::Simulator& sim) { installArchive(sim, zip(deflateAll(kTextHead, 'x', 64 * kMiB), 0xFFFFFFF0)); }},
    {"an archive unpacking to 128 MiB",
     [](vexelsim::Simulator& sim) {
       const DeflatedEntry bomb = deflateAll(kTextHead, 'x', 128 * kMiB);
       installArchive(sim, zip(bomb, static_cast<uint32_t>(bomb.size)));
     }},
    {"an archive unpacking to 128 MiB under a claim of 8 MiB",
     [](vexelsim::Simulator& sim) { installArchive(sim, zip(deflateAll(kTextHead, 'x', 128 * kMiB), 8 * kMiB)); }},
    {"an archive unpacking to 15 MiB of line breaks",
     [](vexelsim::Simulator& sim) {
       // Every line is empty and parses; the last one does not.
       const DeflatedEntry bomb = deflateAll(kTextHead, '\n', 15 * kMiB, "zz M 1 0 2 global word x");
       installArchive(sim, zip(bomb, static_cast<uint32_t>(bomb.size)));
     }},
};

class HostileControllerTest : public testing::TestWithParam<HostileCase> {};

// What one bad attempt may cost: the 4 MiB archive twice, the 16 MiB text, its lines.
constexpr int64_t kHeapBound = 48 * kMiB;

TEST_P(HostileControllerTest, TheAllocationStageFailsWithBoundedMemoryAndIsRetried) {
  const HostileCase& c = GetParam();
  GadgetRig rig;
  rig.createForm();
  ASSERT_TRUE(rig.stepUntilOnline(10000));

  c.install(*rig.sim);
  // A new identity makes the next status check start the sequence over.
  rig.sim->writeCode(kHeader + 12, le32(rig.sim->programId() + 7));
  const int64_t baseline = gLiveBytes;
  gPeakBytes = baseline;
  const long residentBefore = residentKiB();
  resetPeakResident();

  // The status check notices the new identity, the sequence starts over and reaches the allocation.
  const uint32_t start = rig.clock.now();
  do {
    rig.step();
  } while (rig.form->room().probe().state != ConnectionState::ErrorWait &&
           rig.form->room().probe().state != ConnectionState::Begin && rig.clock.now() - start < 30000);
  if (rig.form->room().probe().state == ConnectionState::Begin) rig.step();
  const int64_t heapPeak = gPeakBytes - baseline;
  const long residentPeak = peakResidentKiB() - residentBefore;
  std::printf(
      "[ figures  ] %s (entry size %u bytes): heap peak +%.1f MiB, resident peak +%.1f MiB over the "
      "attempt\n",
      c.name, entrySize(*rig.sim), heapPeak / double(kMiB), residentPeak / 1024.0);
  EXPECT_LT(heapPeak, kHeapBound);
  if (c.loadsEmpty) {
    EXPECT_EQ(rig.form->room().probe().state, ConnectionState::Online);
    EXPECT_EQ(rig.form->room().probe().allocatedVariables, 0);
    EXPECT_TRUE(rig.shownValues().empty()) << "nothing is bound";
    return;
  }
  ASSERT_EQ(rig.form->room().probe().state, ConnectionState::ErrorWait);
  EXPECT_EQ(rig.form->room().lastFailure(), "ALC data not found!");

  const uint64_t headerReads = rig.requests(33);
  rig.step();
  EXPECT_GT(rig.requests(33), headerReads) << "the next attempt reads the controller again";
  EXPECT_EQ(rig.form->room().probe().state, ConnectionState::ErrorWait);
  EXPECT_EQ(rig.form->room().lastFailure(), "ALC data not found!");

  rig.sim->loadProgram(rig.sim->programId() + 9, std::string());
  rig.setDistinctValues(1);
  ASSERT_TRUE(rig.stepUntilOnline(10000)) << rig.form->room().lastFailure().toStdString();
  EXPECT_TRUE(rig.mismatches().empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, HostileControllerTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<HostileCase>& info) {
                           std::string name;
                           for (const char* p = info.param.name; *p; ++p)
                             if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
                           return name;
                         });

}  // namespace
