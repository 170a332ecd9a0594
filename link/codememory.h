// Layout of the controller's code memory: blocks, the program header and the file table.
#pragma once

#include <cstdint>

// Code memory is read in 256-byte blocks; block numbers are 16 bits wide.
constexpr int kCodeBlockSize = 256;
constexpr int64_t kCodeBlockCount = 65536;
constexpr int64_t kCodeMemorySize = kCodeBlockCount * kCodeBlockSize;

// Program header: 80 bytes at 0x20000 (block 512).
constexpr uint32_t kProgramHeaderAddress = 0x20000;
constexpr int kProgramHeaderSize = 80;
constexpr uint16_t kProgramMagic = 31415;
constexpr int kHeaderZeroOffset = 0;
constexpr int kHeaderMagicOffset = 2;
constexpr int kHeaderProgramIdOffset = 12;
constexpr int kHeaderFileTableOffset = 64;
constexpr int kHeaderFileCountOffset = 68;

// File table entry: name, name length, start address, size, 4 unused bytes.
constexpr int kFileEntrySize = 46;
constexpr int kFileNameSize = 32;
constexpr int kFileNameLengthOffset = 32;
constexpr int kFileStartOffset = 34;
constexpr int kFileSizeOffset = 38;

constexpr char kAllocationFileName[] = "alc.zip";

// Caps on what a header may claim before anything is read: real programs carry a handful
// of files and an archive of a few KiB; a larger claim is a broken or hostile controller.
constexpr int64_t kMaxFileTableSize = 1024 * kFileEntrySize;
constexpr int64_t kMaxAllocationArchiveSize = 4 * 1024 * 1024;
