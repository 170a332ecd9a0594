// Variable transfer (commands 51 and 52): the Communicator methods that move a whole
// AllocationTable in one request, grouped by wire size.
#include <cstring>
#include <optional>
#include <vector>

#include "data/allocationtable.h"
#include "link/communicator.h"
#include "link/protocol.h"

namespace {

// Wire size of a variable's type; 0 for the types that are not transferred.
int wireSize(AllocType type) {
  // The size picks both the group a variable is planned in and how many value bytes it takes in
  // the request and in the reply; a type that gets 0 matches none of the three groups and is left
  // out of the transfer.
  switch (type) {
    case TypeBit: return 1;
    case TypeWord:
    case TypeInt: return 2;
    case TypeLong:
    case TypeReal: return 4;
    default: return 0;
  }
}

// The list's transferable variables in transfer order: bytes, then words, then longs,
// each group in list order.
struct TransferPlan {
  // Counts per group, in the order the request head sends them; their sum is the number of entries
  // filled in vars and in addresses.
  uint16_t byteCount = 0, wordCount = 0, longCount = 0;
  std::vector<VexelVariable*> vars;
  // Filled from the front in step with vars, so addresses[k] is the element address of vars[k].
  uint16_t addresses[kMaxTransferVars] = {};
};

// Nothing when the list holds more variables than one request can carry.
std::optional<TransferPlan> planTransfer(const AllocationTable& list) {
  TransferPlan plan;
  // Pointers to the three counts let the one loop raise the count of whichever group it is
  // scanning.
  uint16_t* counts[] = {&plan.byteCount, &plan.wordCount, &plan.longCount};
  const int sizes[] = {1, 2, 4};
  // One pass over the list per size puts every 1-byte variable first, then 2-byte, then 4-byte: a
  // list holding a long, a bit and a word plans as bit, word, long.
  for (int group = 0; group < 3; ++group) {
    for (int i = 0; i < list.count(); ++i) {
      VexelVariable* var = list.items(i);
      if (var == nullptr || wireSize(var->varType) != sizes[group]) continue;
      // Checked before storing, so addresses is never written past kMaxTransferVars; the whole
      // plan is dropped rather than sent in part.
      if (plan.vars.size() >= static_cast<size_t>(kMaxTransferVars)) return std::nullopt;
      plan.addresses[plan.vars.size()] = static_cast<uint16_t>(var->elementAddress());
      plan.vars.push_back(var);
      ++*counts[group];
    }
  }
  return plan;
}

// The three counts and the addresses: the request head both commands share.
int putAddressList(uint8_t* data, uint16_t byteCount, uint16_t wordCount, uint16_t longCount,
                   const uint16_t* addresses) {
  // Each count goes out low byte first: 3 bits, 1 word and no longs give 03 00 01 00 00 00, six
  // bytes ahead of the addresses.
  const uint16_t head[] = {byteCount, wordCount, longCount};
  int pos = 0;
  for (uint16_t v : head) {
    data[pos++] = static_cast<uint8_t>(v);
    data[pos++] = static_cast<uint8_t>(v >> 8);
  }
  // One 16-bit address per variable, low byte first, so the head takes 6 + 2 × (sum of counts)
  // bytes; four variables make 14.
  for (int i = 0; i < byteCount + wordCount + longCount; ++i) {
    data[pos++] = static_cast<uint8_t>(addresses[i]);
    data[pos++] = static_cast<uint8_t>(addresses[i] >> 8);
  }
  return pos;
}

// Bytes the values take on the wire: 3 bits, 1 word and 2 longs need 3 + 2 + 8 = 13.
int valueByteCount(uint16_t byteCount, uint16_t wordCount, uint16_t longCount) {
  return byteCount + 2 * wordCount + 4 * longCount;
}

}  // namespace

Result<std::vector<uint8_t>> Communicator::readValues(uint16_t byteCount, uint16_t wordCount, uint16_t longCount,
                                                      const uint16_t* addresses) {
  if (byteCount + wordCount + longCount > kMaxTransferVars) return failure();
  uint8_t data[kWorkBufferSize] = {};
  const int length = putAddressList(data, byteCount, wordCount, longCount, addresses);
  // The reply's data is taken as the values in the request's order; a reply shorter than the value
  // byte count is a failure, and a longer one is returned whole.
  Result<ControllerReply> reply = request(kCmdReadValues, data, static_cast<uint16_t>(length));
  if (!reply || reply->data.size() < static_cast<size_t>(valueByteCount(byteCount, wordCount, longCount)))
    return failure();
  return std::move(reply->data);
}

Result<> Communicator::writeValues(uint16_t byteCount, uint16_t wordCount, uint16_t longCount,
                                   const uint16_t* addresses, const uint8_t* values) {
  if (byteCount + wordCount + longCount > kMaxTransferVars) return failure();
  uint8_t data[kWorkBufferSize] = {};
  int length = putAddressList(data, byteCount, wordCount, longCount, addresses);
  const int valueBytes = valueByteCount(byteCount, wordCount, longCount);
  // The values follow the address head directly, in the same group order; values is only read when
  // there is at least one value byte.
  if (valueBytes > 0) std::memcpy(data + length, values, static_cast<size_t>(valueBytes));
  length += valueBytes;
  // Only whether the request succeeded matters here; the reply's content is not looked at.
  if (!request(kCmdWriteValues, data, static_cast<uint16_t>(length))) return failure();
  return {};
}

Result<> Communicator::readVariables(AllocationTable* list) {
  if (list == nullptr) return failure();
  // A list too long for one request fails here, before anything is sent.
  const std::optional<TransferPlan> plan = planTransfer(*list);
  if (!plan) return failure();
  const Result<std::vector<uint8_t>> values =
      readValues(plan->byteCount, plan->wordCount, plan->longCount, plan->addresses);
  if (!values) return failure();
  size_t pos = 0;
  for (VexelVariable* var : plan->vars) {
    const int size = wireSize(var->varType);
    uint32_t word = 0;
    // Values are little-endian: reading from the highest byte down turns 34 12 into 0x1234, and
    // pos walks the reply in the plan's group order, so each variable gets its own bytes.
    for (int i = size - 1; i >= 0; --i) word = (word << 8) | (*values)[pos + static_cast<size_t>(i)];
    pos += static_cast<size_t>(size);
    var->setRawValue(word);
  }
  return {};
}

Result<> Communicator::writeVariables(AllocationTable* list) {
  if (list == nullptr) return failure();
  Result<> written = failure();
  // When planning fails, written stays the failure it started as, yet the modified flags below are
  // still cleared.
  if (const std::optional<TransferPlan> plan = planTransfer(*list)) {
    uint8_t values[kWorkBufferSize] = {};
    size_t pos = 0;
    for (const VexelVariable* var : plan->vars) {
      const uint32_t word = var->getRawValue();
      // Only as many bytes as the wire size, low byte first: a word holding 0x1234 goes out as 34
      // 12, and higher bits of the raw value are dropped.
      for (int i = 0; i < wireSize(var->varType); ++i) values[pos++] = static_cast<uint8_t>(word >> (8 * i));
    }
    written = writeValues(plan->byteCount, plan->wordCount, plan->longCount, plan->addresses, values);
  }
  // Cleared whether the write went through or not: a failed write is not repeated.
  for (int i = 0; i < list->count(); ++i)
    if (VexelVariable* var = list->items(i)) var->modified = false;
  return written;
}
