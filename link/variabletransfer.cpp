// m_variable transfer (commands 51 and 52): the Communicator methods that move a whole
// AllocationTable in one request, grouped by wire size.
#include <cstring>
#include <vector>

#include "protocol.h"
#include "communicator.h"
#include "ovibus.h"
#include "allocationtable.h"

namespace {

// Wire size of a variable's type; 0 for the types that are not transferred.
int wireSize(AllocType type) {
  switch (type) {
    case TypeBit:
      return 1;
    case TypeWord:
    case TypeInt:
      return 2;
    case TypeLong:
    case TypeReal:
      return 4;
    default:
      return 0;
  }
}

// The list's transferable variables in transfer order: bytes, then words, then longs,
// each group in list order.
struct TransferPlan {
  uint16_t nB = 0, nW = 0, nL = 0;
  std::vector<VexelVariable*> vars;
  uint16_t Addresses[kMaxTransferVars] = {};
};

// False when the list holds more variables than one request can carry.
bool planTransfer(const AllocationTable& list, TransferPlan& plan) {
  uint16_t* counts[] = {&plan.nB, &plan.nW, &plan.nL};
  const int sizes[] = {1, 2, 4};
  for (int group = 0; group < 3; ++group) {
    for (int i = 0; i < list.count(); ++i) {
      VexelVariable* var = list.items(i);
      if (var == nullptr || wireSize(var->m_varType) != sizes[group]) continue;
      if (plan.vars.size() >= static_cast<size_t>(kMaxTransferVars)) return false;
      plan.Addresses[plan.vars.size()] = static_cast<uint16_t>(var->elementAddress());
      plan.vars.push_back(var);
      ++*counts[group];
    }
  }
  return true;
}

// nB, nW, nL and the addresses: the request head both commands share.
int putAddressList(uint8_t* data, uint16_t nB, uint16_t nW, uint16_t nL, const uint16_t* addresses) {
  const uint16_t head[] = {nB, nW, nL};
  int pos = 0;
  for (uint16_t v : head) {
    data[pos++] = static_cast<uint8_t>(v);
    data[pos++] = static_cast<uint8_t>(v >> 8);
  }
  for (int i = 0; i < nB + nW + nL; ++i) {
    data[pos++] = static_cast<uint8_t>(addresses[i]);
    data[pos++] = static_cast<uint8_t>(addresses[i] >> 8);
  }
  return pos;
}

int valueByteCount(uint16_t nB, uint16_t nW, uint16_t nL) { return nB + 2 * nW + 4 * nL; }

}  // namespace

bool Communicator::readValues(uint16_t nB, uint16_t nW, uint16_t nL, const uint16_t* addresses, uint8_t* buffer) {
  if (nB + nW + nL > kMaxTransferVars) return false;
  uint8_t data[kWorkBufferSize] = {};
  const int length = putAddressList(data, nB, nW, nL, addresses);
  if (!Request(kCmdReadValues, data, static_cast<uint16_t>(length))) return false;
  size_t count = 0;
  hexToBytes(m_replyData, buffer, kWorkBufferSize, false, count);
  return count >= static_cast<size_t>(valueByteCount(nB, nW, nL));
}

bool Communicator::writeValues(uint16_t nB, uint16_t nW, uint16_t nL, const uint16_t* addresses,
                                const uint8_t* values) {
  if (nB + nW + nL > kMaxTransferVars) return false;
  uint8_t data[kWorkBufferSize] = {};
  int length = putAddressList(data, nB, nW, nL, addresses);
  const int valueBytes = valueByteCount(nB, nW, nL);
  if (valueBytes > 0) std::memcpy(data + length, values, static_cast<size_t>(valueBytes));
  length += valueBytes;
  return Request(kCmdWriteValues, data, static_cast<uint16_t>(length));
}

bool Communicator::readVariables(AllocationTable* list) {
  if (list == nullptr) return false;
  TransferPlan plan;
  if (!planTransfer(*list, plan)) return false;
  uint8_t buffer[kWorkBufferSize];
  if (!readValues(plan.nB, plan.nW, plan.nL, plan.Addresses, buffer)) return false;
  size_t pos = 0;
  for (VexelVariable* var : plan.vars) {
    const int size = wireSize(var->m_varType);
    uint32_t word = 0;
    for (int i = size - 1; i >= 0; --i) word = (word << 8) | buffer[pos + static_cast<size_t>(i)];
    pos += static_cast<size_t>(size);
    var->setRawValue(word);
  }
  return true;
}

bool Communicator::writeVariables(AllocationTable* list) {
  if (list == nullptr) return false;
  TransferPlan plan;
  bool ok = planTransfer(*list, plan);
  if (ok) {
    uint8_t values[kWorkBufferSize] = {};
    size_t pos = 0;
    for (const VexelVariable* var : plan.vars) {
      const uint32_t word = var->getRawValue();
      for (int i = 0; i < wireSize(var->m_varType); ++i) values[pos++] = static_cast<uint8_t>(word >> (8 * i));
    }
    ok = writeValues(plan.nB, plan.nW, plan.nL, plan.Addresses, values);
  }
  // Cleared whether the write went through or not: a failed write is not repeated.
  for (int i = 0; i < list->count(); ++i)
    if (VexelVariable* var = list->items(i)) var->m_modified = false;
  return ok;
}
