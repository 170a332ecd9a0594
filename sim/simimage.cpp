/*
 * Builds a synthetic program image for the simulated controller's code memory, together with the
 * allocation text it carries. buildProgramImage lays out a header, a filler body, a decoy region,
 * a four-entry file table and a one-entry ZIP archive whose alc.txt holds the allocation text. The
 * header points at the table, and the returned ProgramImage records where the table and archive
 * landed. buildZip deflates with zlib and hands the raw bytes, CRC-32 and size to
 * buildZipOfDeflated. defaultAllocText writes the built-in program's allocation lines, assigning
 * addresses in declaration order.
 */
#include "sim/simimage.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace vexelsim {
namespace {

void put16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
void put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
// poke16 and poke32 need the bytes to exist already, while poke grows the buffer with zeros to
// fit.
void poke16(std::vector<uint8_t>& mem, size_t at, uint16_t v) {
  mem[at] = static_cast<uint8_t>(v);
  mem[at + 1] = static_cast<uint8_t>(v >> 8);
}
void poke32(std::vector<uint8_t>& mem, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) mem[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
void poke(std::vector<uint8_t>& mem, size_t at, const std::vector<uint8_t>& bytes) {
  if (mem.size() < at + bytes.size()) mem.resize(at + bytes.size());
  std::copy(bytes.begin(), bytes.end(), mem.begin() + static_cast<ptrdiff_t>(at));
}

std::vector<uint8_t> rawDeflate(const std::string& content) {
  z_stream z{};
  // Negative window bits: raw deflate data, as a ZIP entry holds it (no zlib header or trailer).
  if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::runtime_error("deflateInit2 failed");
  // deflateBound sizes the output for the whole input, so the single deflate call with Z_FINISH is
  // expected to reach Z_STREAM_END. Anything else throws after the stream is freed.
  std::vector<uint8_t> out(deflateBound(&z, static_cast<uLong>(content.size())));
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(content.data()));
  z.avail_in = static_cast<uInt>(content.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  const int rc = deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  if (rc != Z_STREAM_END) throw std::runtime_error("deflate failed");
  return out;
}

// 2024-03-15 10:30:00 in DOS form; the archive's date is not looked at.
constexpr uint16_t kDosTime = (10 << 11) | (30 << 5);
// Packed in DOS form. The time holds hours from bit 11 and minutes in bits 5–10, with seconds
// zero. The date holds years since 1980 from bit 9, the month in bits 5–8 and the day in bits 0–4.
// A fixed stamp makes equal input give equal archive bytes.
constexpr uint16_t kDosDate = ((2024 - 1980) << 9) | (3 << 5) | 15;

struct FileEntry {
  std::string name;
  uint32_t address;
  int32_t size;
};

// Each entry is kFileEntrySize zero-filled bytes: up to 32 name bytes, the full name length as a
// word at 32, the address at 34, the size at 38 and an attribute word at 42, all little-endian.
std::vector<uint8_t> fileTable(const std::vector<FileEntry>& files) {
  std::vector<uint8_t> table;
  for (const auto& f : files) {
    std::vector<uint8_t> e(kFileEntrySize, 0);
    std::copy_n(f.name.begin(), std::min<size_t>(f.name.size(), 32), e.begin());
    poke16(e, 32, static_cast<uint16_t>(f.name.size()));
    poke32(e, 34, f.address);
    poke32(e, 38, static_cast<uint32_t>(f.size));
    poke32(e, 42, 0x5A5A0001);  // attribute word of the file system, unused by the gadget
    table.insert(table.end(), e.begin(), e.end());
  }
  return table;
}

// Keeps a region off block boundaries so block arithmetic is exercised.
uint32_t unaligned(uint32_t address) { return address % 256 == 0 ? address + 3 : address; }

}  // namespace

std::vector<uint8_t> buildZip(const std::string& entryName, const std::string& content) {
  const uint32_t crc = static_cast<uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(content.data()), static_cast<uInt>(content.size())));
  return buildZipOfDeflated(entryName, rawDeflate(content), crc, static_cast<uint32_t>(content.size()));
}

std::vector<uint8_t> buildZipOfDeflated(const std::string& entryName, const std::vector<uint8_t>& data, uint32_t crc,
                                        uint32_t uncompressedSize) {
  // These fields are shared by both headers. In the local header they follow the signature, and in
  // the central header they follow the made-by word.
  auto common = [&](std::vector<uint8_t>& out) {
    put16(out, 20);  // version needed: deflate
    put16(out, 0);   // flags: sizes are in the header, no data descriptor
    put16(out, 8);   // method: deflate
    put16(out, kDosTime);
    put16(out, kDosDate);
    put32(out, crc);
    put32(out, static_cast<uint32_t>(data.size()));
    put32(out, uncompressedSize);
    put16(out, static_cast<uint16_t>(entryName.size()));
    put16(out, 0);  // extra field length
  };
  std::vector<uint8_t> zip;
  put32(zip, 0x04034B50);
  common(zip);
  zip.insert(zip.end(), entryName.begin(), entryName.end());
  zip.insert(zip.end(), data.begin(), data.end());

  // The central directory starts right after the single local header and its data. Its offset and
  // size go into the end record. The entry's local header offset is 0 because that header opens
  // the archive.
  const uint32_t centralOffset = static_cast<uint32_t>(zip.size());
  put32(zip, 0x02014B50);
  put16(zip, 20);  // made by: MS-DOS, 2.0
  common(zip);
  put16(zip, 0);  // comment length
  put16(zip, 0);  // disk number
  put16(zip, 1);  // internal attributes: text
  put32(zip, 0);  // external attributes
  put32(zip, 0);  // local header offset
  zip.insert(zip.end(), entryName.begin(), entryName.end());
  const uint32_t centralSize = static_cast<uint32_t>(zip.size()) - centralOffset;

  // End record: disk 0 and directory disk 0, one entry on this disk and one in total, then the
  // directory's size and offset and an empty comment.
  put32(zip, 0x06054B50);
  put16(zip, 0);
  put16(zip, 0);
  put16(zip, 1);
  put16(zip, 1);
  put32(zip, centralSize);
  put32(zip, centralOffset);
  put16(zip, 0);
  return zip;
}

ProgramImage buildProgramImage(uint32_t programId, const std::string& allocText) {
  ProgramImage image;
  std::vector<uint8_t>& code = image.code;
  // Zeroing memory up to the end of the header lets the poke16 and poke32 calls and the title copy
  // below write into existing bytes. Header bytes left unset stay zero, which also terminates the
  // title.
  code.assign(kHeaderAddress + kHeaderSize, 0);

  // Compiled program body: stands in for the bytecode that a real program carries.
  std::vector<uint8_t> body(611);
  // Mixing programId into the pattern makes the body differ between program ids.
  for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<uint8_t>((i * 37 + programId) & 0xFF);
  const uint32_t bodyAddress = kHeaderAddress + kHeaderSize;
  poke(code, bodyAddress, body);

  // An upper-case copy that is not an archive at all: a reader must tell case.
  const std::vector<uint8_t> decoy(97, 0xEE);
  const uint32_t decoyAddress = bodyAddress + static_cast<uint32_t>(body.size());
  poke(code, decoyAddress, decoy);

  const std::vector<uint8_t> archive = buildZip("alc.txt", allocText);
  // unaligned moves an address that is a multiple of 256 on by 3. For example, a decoy ending at
  // 0x02FB puts the table at 0x0300, which becomes 0x0303. The archive then starts 9 bytes past
  // room for four table entries.
  const uint32_t tableAddress = unaligned(decoyAddress + static_cast<uint32_t>(decoy.size()) + 5);
  const uint32_t archiveAddress = unaligned(tableAddress + 4 * kFileEntrySize + 9);
  // The real archive is the last of four entries. Both the upper-case name and the empty alc.zip
  // point at the decoy bytes.
  const std::vector<FileEntry> files = {
      {"main.vxp", bodyAddress, static_cast<int32_t>(body.size())},
      {"ALC.ZIP", decoyAddress, static_cast<int32_t>(decoy.size())},
      {"alc.zip", decoyAddress, 0},  // an empty leftover: size 0 must be skipped
      {"alc.zip", archiveAddress, static_cast<int32_t>(archive.size())},
  };
  poke(code, tableAddress, fileTable(files));
  poke(code, archiveAddress, archive);

  // Offsets from kHeaderAddress: a zero word at 0, the magic at 2, a word at 4, the program id at
  // 12, the title from 16, the file table address at 64 and the entry count at 68.
  const size_t h = kHeaderAddress;
  poke16(code, h + 0, 0);
  poke16(code, h + 2, kHeaderMagic);
  poke16(code, h + 4, 0x0307);  // firmware the program was built for
  poke32(code, h + 12, programId);
  const std::string title = "QUILLBOX ROOMS";
  std::copy(title.begin(), title.end(), code.begin() + static_cast<ptrdiff_t>(h + 16));
  poke32(code, h + 64, tableAddress);
  poke16(code, h + 68, static_cast<uint16_t>(files.size()));

  image.fileTableAddress = tableAddress;
  image.fileCount = static_cast<uint16_t>(files.size());
  image.archiveAddress = archiveAddress;
  image.archiveSize = static_cast<uint32_t>(archive.size());
  return image;
}

// Each line gives the address as four hex digits, then area, count, offset, element size, scope,
// type, name and description, ending in CRLF. Variables are placed from 0x0100 in declaration
// order. Constants get address 0 and registers fixed addresses, and neither moves next.
std::string defaultAllocText(int rooms) {
  rooms = std::clamp(rooms, 1, 256);
  std::string text =
      ";CPU Vexel-2 VX2-4810 firmware 3.07 program QUILLBOX ROOMS\r\n"
      ";Addr Area Count Offset Size Scope Type Name Description\r\n";
  uint32_t next = 0x0100;
  char line[256];
  auto add = [&](const char* area, int count, int offset, int size, const char* scope, const char* type,
                 const char* name, const char* description, uint32_t at) {
    std::snprintf(line, sizeof line, "%04X %s %d %d %d %s %s %s %s\r\n", at, area, count, offset, size, scope, type,
                  name, description);
    text += line;
  };
  // A variable of `count` elements of `size` bytes at the next free address.
  auto var = [&](int count, int size, const char* type, const char* name, const char* description) {
    add("M", count, 0, size, "global", type, name, description, next);
    next += static_cast<uint32_t>(count * size);
  };
  // A timer record per room: state word, preset and elapsed time in seconds.
  auto timer = [&](const char* name, const char* description) {
    // All three lines share the record's base address with a stride of 12, the preset at offset 4
    // and the elapsed time at 8. Room r's elapsed time is therefore at base + 12r + 8.
    const std::string base = name;
    add("T", rooms, 0, 12, "global", "timer", name, description, next);
    add("T", rooms, 4, 12, "global", "long", (base + ".pt").c_str(), "Preset in seconds", next);
    add("T", rooms, 8, 12, "global", "long", (base + ".et").c_str(), "Elapsed seconds", next);
    next += static_cast<uint32_t>(rooms * 12);
  };

  add("C", 1, 0, 2, "global", "const", "ROOM_COUNT", "Number of rooms", 0);
  add("C", 1, 0, 2, "global", "const", "SETPOINT_MIN", "Lowest set-point in tenths", 0);
  var(1, 2, "word", "daymin", "Time of day in minutes");
  var(1, 2, "word", "work_beg", "Working hours begin");
  var(1, 2, "word", "work_end", "Working hours end");
  var(1, 2, "int", "hvac_water_temperature", "Supply water temperature");
  var(1, 2, "int", "outdoor_temperature", "Outdoor temperature");
  var(1, 4, "real", "outdoor_humidity", "Outdoor humidity in percent");
  var(1, 2, "word", "outdoor_lightness", "Outdoor lightness in percent");
  var(1, 2, "word", "hvac_mode", "0 off, 1 heating, 2 cooling");
  var(1, 2, "int", "bio_offset", "Bio-rhythm set-point offset");
  var(1, 4, "long", "pump_runtime", "Circulation pump hours");
  var(1, 4, "real", "energy_kwh", "Heat meter reading");
  var(1, 1, "bit", "boiler_alarm", "Boiler fault");
  // The scalars always end at 0x011D, so rounding up to a multiple of 16 starts the per-room bits
  // at 0x0120.
  next = (next + 15) & ~15u;
  var(rooms, 1, "bit", "bio_enable", "Bio offset on");
  var(rooms, 1, "bit", "room_presence", "Somebody is in the room");
  var(rooms, 1, "bit", "room_presence_preset", "Presence reported by the gadget");
  var(rooms, 1, "bit", "room_enable", "Room switched on");
  var(rooms, 1, "bit", "room_light_0", "Light 0");
  var(rooms, 1, "bit", "room_light_1", "Light 1");
  var(rooms, 1, "bit", "room_light_2", "Light 2");
  var(rooms, 1, "bit", "room_light_3", "Light 3");
  var(rooms, 1, "bit", "fc_valve", "Fan-coil valve open");
  var(rooms, 1, "bit", "fc_max", "Fan-coil maximum mode");
  // Rounds up to even for the word arrays. With 8 rooms the ten bit arrays fill 0x0120..0x016F, so
  // next is already even at 0x0170.
  next = (next + 1) & ~1u;
  var(rooms, 2, "word", "fc_speed", "Fan-coil speed 0..3");
  var(rooms, 2, "word", "fc_limit", "Fan-coil speed limit 0..3");
  var(rooms, 2, "int", "room_temperature", "Room temperature");
  var(rooms, 2, "int", "room_setpoint", "Room set-point");
  var(rooms, 2, "word", "co2_ppm", "Room CO2 level");
  // Timers start on a 4-byte boundary. With 8 rooms the five word arrays end at 0x01C0, and the
  // two timers take 96 bytes each, ending at 0x0280.
  next = (next + 3) & ~3u;
  timer("room_presence_timer", "Presence hold timer");
  timer("fc_max_timer", "Fan-coil maximum mode timer");
  // The two locals sit at next and next + 2 without advancing next.
  add("L", 1, 0, 2, "local", "int", "diff", "Set-point difference", next);
  add("L", 1, 0, 2, "local", "word", "room_index", "Loop counter", next + 2);
  add("R", 1, 0, 4, "reg", "long", "acc", "Accumulator", 0xF000);
  add("R", 1, 0, 4, "reg", "long", "idx", "Index register", 0xF004);
  return text;
}

}  // namespace vexelsim
