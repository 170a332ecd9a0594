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

#include "RobustTestSupport.h"
#include "SimImage.h"

// Live and peak heap bytes of this program: every allocation of the gadget's
// parsing path goes through operator new.
namespace {
std::atomic<int64_t> gLiveBytes{0};
std::atomic<int64_t> gPeakBytes{0};

void* Allocate(size_t size) {
  void* p = std::malloc(size ? size : 1);
  if (!p) throw std::bad_alloc();
  const int64_t live = gLiveBytes += static_cast<int64_t>(malloc_usable_size(p));
  int64_t peak = gPeakBytes;
  while (live > peak && !gPeakBytes.compare_exchange_weak(peak, live)) {
  }
  return p;
}

void Release(void* p) noexcept {
  if (!p) return;
  gLiveBytes -= static_cast<int64_t>(malloc_usable_size(p));
  std::free(p);
}
}  // namespace

void* operator new(size_t size) { return Allocate(size); }
void* operator new[](size_t size) { return Allocate(size); }
void operator delete(void* p) noexcept { Release(p); }
void operator delete[](void* p) noexcept { Release(p); }
void operator delete(void* p, size_t) noexcept { Release(p); }
void operator delete[](void* p, size_t) noexcept { Release(p); }

namespace {

constexpr uint32_t kHeader = 0x20000;
constexpr uint32_t kEntrySize = 46;
constexpr int64_t kMiB = 1024 * 1024;

void Put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
std::vector<uint8_t> LE32(uint32_t v) {
  std::vector<uint8_t> out;
  Put32(out, v);
  return out;
}

// Raw deflate data of `prefix`, `count` copies of `fill` and `suffix`, made piece by piece.
struct TDeflated {
  std::vector<uint8_t> Data;
  uint32_t Crc = 0;
  uint64_t Size = 0;
};
TDeflated Deflate(const std::string& prefix, char fill, uint64_t count, const std::string& suffix = "") {
  TDeflated out;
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
    out.Crc = static_cast<uint32_t>(crc32(out.Crc, reinterpret_cast<const Bytef*>(chunk.data()), chunk.size()));
    out.Size += chunk.size();
    z.next_in = reinterpret_cast<Bytef*>(chunk.data());
    z.avail_in = static_cast<uInt>(chunk.size());
    const int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
    int rc;
    do {
      z.next_out = buffer;
      z.avail_out = sizeof buffer;
      rc = deflate(&z, flush);
      out.Data.insert(out.Data.end(), buffer, buffer + (sizeof buffer - z.avail_out));
    } while (z.avail_out == 0);
    chunk.clear();
    if (flush == Z_FINISH && rc == Z_STREAM_END) break;
  }
  deflateEnd(&z);
  return out;
}

// A ZIP archive with one deflated entry whose headers say what the test wants.
std::vector<uint8_t> Zip(const TDeflated& entry, uint32_t declaredSize) {
  return vexelsim::BuildZipOfDeflated("alc.txt", entry.Data, entry.Crc, declaredSize);
}

const char kTextHead[] =
    ";CPU Vexel-2 VX2-4810 firmware 3.07 program HOSTILE\r\n"
    ";Addr Area Count Offset Size Scope Type Name Description\r\n";

// Address of the file table entry the gadget reads "alc.zip" from.
uint32_t AlcEntry(const vexelsim::Simulator& sim) {
  const uint32_t table = sim.FileTableAddress();
  const auto count = sim.ReadCode(kHeader + 68, 2);
  for (uint32_t i = 0; i < static_cast<uint32_t>(count[0] | count[1] << 8); ++i) {
    const auto e = sim.ReadCode(table + i * kEntrySize, kEntrySize);
    const uint32_t size = e[38] | e[39] << 8 | e[40] << 16 | static_cast<uint32_t>(e[41]) << 24;
    if (std::string(e.begin(), e.begin() + 7) == "alc.zip" && e[32] == 7 && e[33] == 0 && size > 0)
      return table + i * kEntrySize;
  }
  throw std::runtime_error("no alc.zip entry");
}

uint32_t EntrySize(const vexelsim::Simulator& sim) {
  const auto e = sim.ReadCode(AlcEntry(sim) + 38, 4);
  return e[0] | e[1] << 8 | e[2] << 16 | static_cast<uint32_t>(e[3]) << 24;
}

// Puts the archive where the program's archive lies and makes the entry say its size.
void InstallArchive(vexelsim::Simulator& sim, const std::vector<uint8_t>& archive) {
  sim.WriteCode(sim.ArchiveAddress(), archive);
  sim.WriteCode(AlcEntry(sim) + 38, LE32(static_cast<uint32_t>(archive.size())));
}

struct HostileCase {
  const char* Name;
  std::function<void(vexelsim::Simulator&)> Install;
  bool LoadsEmpty = false;  // the text parses into an empty table: online with nothing bound
};

// Printable noise; with spaces its first column is no address, without them the line has
// no columns at all and reads as blank.
std::string EndlessLine(size_t size, bool spaces) {
  std::string line(size, ' ');
  std::mt19937 random(99);
  std::uniform_int_distribution<int> printable(spaces ? 0x20 : 0x21, 0x7E);
  for (char& c : line) c = static_cast<char>(printable(random));
  return line;
}

const HostileCase kCases[] = {
    {"an archive entry declaring 2 GiB",
     [](vexelsim::Simulator& sim) { sim.WriteCode(AlcEntry(sim) + 38, LE32(0x7FFFFFF0)); }},
    {"an entry running past the end of code memory",
     [](vexelsim::Simulator& sim) {
       sim.WriteCode(AlcEntry(sim) + 34, LE32(0x00FFFF00));
       sim.WriteCode(AlcEntry(sim) + 38, LE32(64 * 1024));
     }},
    {"an entry starting beyond 4 GiB of addresses",
     [](vexelsim::Simulator& sim) { sim.WriteCode(AlcEntry(sim) + 34, LE32(0xFFFFFFF0)); }},
    {"a file table of 65535 entries",
     [](vexelsim::Simulator& sim) { sim.WriteCode(kHeader + 68, {0xFF, 0xFF}); }},
    {"an allocation text of one 3 MiB line",
     [](vexelsim::Simulator& sim) {
       sim.LoadProgram(sim.ProgramId() + 1, kTextHead + EndlessLine(3 * kMiB, true));
     }},
    {"an allocation text of one 3 MiB line without spaces",
     [](vexelsim::Simulator& sim) {
       sim.LoadProgram(sim.ProgramId() + 1, kTextHead + EndlessLine(3 * kMiB, false));
     },
     true},
    {"an archive claiming 4 GiB unpacked",
     [](vexelsim::Simulator& sim) { InstallArchive(sim, Zip(Deflate(kTextHead, 'x', 64 * kMiB), 0xFFFFFFF0)); }},
    {"an archive unpacking to 128 MiB",
     [](vexelsim::Simulator& sim) {
       const TDeflated bomb = Deflate(kTextHead, 'x', 128 * kMiB);
       InstallArchive(sim, Zip(bomb, static_cast<uint32_t>(bomb.Size)));
     }},
    {"an archive unpacking to 128 MiB under a claim of 8 MiB",
     [](vexelsim::Simulator& sim) { InstallArchive(sim, Zip(Deflate(kTextHead, 'x', 128 * kMiB), 8 * kMiB)); }},
    {"an archive unpacking to 15 MiB of line breaks",
     [](vexelsim::Simulator& sim) {
       // Every line is empty and parses; the last one does not.
       const TDeflated bomb = Deflate(kTextHead, '\n', 15 * kMiB, "zz M 1 0 2 global word x");
       InstallArchive(sim, Zip(bomb, static_cast<uint32_t>(bomb.Size)));
     }},
};

class HostileControllerTest : public testing::TestWithParam<HostileCase> {};

// What one bad attempt may cost: the 4 MiB archive twice, the 16 MiB text, its lines.
constexpr int64_t kHeapBound = 48 * kMiB;

TEST_P(HostileControllerTest, TheAllocationStageFailsWithBoundedMemoryAndIsRetried) {
  const HostileCase& c = GetParam();
  TGadgetRig rig;
  rig.CreateForm();
  ASSERT_TRUE(rig.StepUntilOnline(10000));

  c.Install(*rig.Sim);
  // A new identity makes the next status check start the sequence over.
  rig.Sim->WriteCode(kHeader + 12, LE32(rig.Sim->ProgramId() + 7));
  const int64_t baseline = gLiveBytes;
  gPeakBytes = baseline;
  const long residentBefore = ResidentKiB();
  ResetPeakResident();

  // The status check notices the new identity, the sequence starts over and reaches the allocation.
  const uint32_t start = rig.Clock.Now();
  do {
    rig.Step();
  } while (rig.Form->FState != csErrorWait && rig.Form->FState != csBegin && rig.Clock.Now() - start < 30000);
  if (rig.Form->FState == csBegin) rig.Step();
  const int64_t heapPeak = gPeakBytes - baseline;
  const long residentPeak = PeakResidentKiB() - residentBefore;
  std::printf("[ figures  ] %s (entry size %u bytes): heap peak +%.1f MiB, resident peak +%.1f MiB over the "
              "attempt\n",
              c.Name, EntrySize(*rig.Sim), heapPeak / double(kMiB), residentPeak / 1024.0);
  EXPECT_LT(heapPeak, kHeapBound);
  if (c.LoadsEmpty) {
    EXPECT_EQ(rig.Form->FState, csOnline);
    EXPECT_EQ(rig.Form->FVexelVars->Count(), 0);
    EXPECT_TRUE(rig.ShownValues().empty()) << "nothing is bound";
    return;
  }
  ASSERT_EQ(rig.Form->FState, csErrorWait);
  EXPECT_EQ(rig.Form->FLastFailure, "ALC data not found!");

  const uint64_t headerReads = rig.Requests(33);
  rig.Step();
  EXPECT_GT(rig.Requests(33), headerReads) << "the next attempt reads the controller again";
  EXPECT_EQ(rig.Form->FState, csErrorWait);
  EXPECT_EQ(rig.Form->FLastFailure, "ALC data not found!");

  rig.Sim->LoadProgram(rig.Sim->ProgramId() + 9, std::string());
  rig.SetDistinctValues(1);
  ASSERT_TRUE(rig.StepUntilOnline(10000)) << rig.Form->FLastFailure.toStdString();
  EXPECT_TRUE(rig.Mismatches().empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, HostileControllerTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<HostileCase>& info) {
                           std::string name;
                           for (const char* p = info.param.Name; *p; ++p)
                             if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
                           return name;
                         });

}  // namespace
