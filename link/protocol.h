// Constants of the Ovibus link: port, node addresses, commands, timing and buffer sizes.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int kOvibusPort = 8442;
constexpr uint32_t kGadgetNad = 1;

// Command codes of request frames.
constexpr uint8_t kCmdPing = 16;
constexpr uint8_t kCmdReadStatus = 17;
constexpr uint8_t kCmdReadCodeBlock = 33;
constexpr uint8_t kCmdWriteCodeBlock = 50;
constexpr uint8_t kCmdReadValues = 51;
constexpr uint8_t kCmdWriteValues = 52;

// Kind byte: 0 in requests, 1 in a reply that answers.
constexpr uint8_t kKindRequest = 0;
constexpr uint8_t kKindReply = 1;

// Frame limits: 15 header bytes and 4 bytes of password hash and checksum around the data.
constexpr int kMaxRequestData = 1023;
constexpr int kRequestOverhead = 19;
constexpr int kMaxRequestFrame = kMaxRequestData + kRequestOverhead;
constexpr int kMinReplyLength = 2;
constexpr int kMaxReplyLength = 1024;
// A reply's bytes in front of its data: magic, length field, source and destination NAD, kind
// and control. A frame is these, its data and a 2-byte checksum.
constexpr size_t kReplyHeaderSize = 14;

// Work buffer for request data.
constexpr size_t kWorkBufferSize = 1040;
// A reply frame is at most 1038 bytes; anything longer than this never comes from a controller.
constexpr size_t kMaxDatagramSize = 2048;
// Received bytes beyond this are a broken frame start; collecting starts over.
constexpr size_t kMaxReplyBuffer = 1040;

constexpr unsigned kReplyTimeoutMs = 500;
// How long a wait blocks on the socket alone before it lets events run again.
constexpr unsigned kQuickReplyMs = 1;
constexpr int kTransactTries = 3;
constexpr int kStatusReads = 5;
constexpr int kHeaderReads = 5;

// Status reply: StatusFlag 1 with RunState 2 means the program runs.
constexpr uint8_t kMaxStatusFlag = 1;
constexpr uint8_t kMaxRunState = 4;
constexpr uint8_t kStatusFlagRunning = 1;
constexpr uint8_t kRunStateRunning = 2;

// One value transfer carries at most this many variables.
constexpr int kMaxTransferVars = 101;
