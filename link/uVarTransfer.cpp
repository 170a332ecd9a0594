// Variable transfer (commands 51 and 52): the TCommunicator methods that move a whole
// TVexelVarList in one request, grouped by wire size.
#include <cstring>
#include <vector>

#include "hCommunication.h"
#include "uCommunication.h"
#include "uOvibus.h"
#include "uVexelVars.h"

namespace {

// Wire size of a variable's type; 0 for the types that are not transferred.
int WireSize(TAllocType type) {
  switch (type) {
    case atBit:
      return 1;
    case atWord:
    case atInt:
      return 2;
    case atLong:
    case atReal:
      return 4;
    default:
      return 0;
  }
}

// The list's transferable variables in transfer order: bytes, then words, then longs,
// each group in list order.
struct TTransferPlan {
  uint16_t nB = 0, nW = 0, nL = 0;
  std::vector<TVexelVar*> Vars;
  uint16_t Addresses[kMaxTransferVars] = {};
};

// False when the list holds more variables than one request can carry.
bool PlanTransfer(const TVexelVarList& list, TTransferPlan& plan) {
  uint16_t* counts[] = {&plan.nB, &plan.nW, &plan.nL};
  const int sizes[] = {1, 2, 4};
  for (int group = 0; group < 3; ++group) {
    for (int i = 0; i < list.Count(); ++i) {
      TVexelVar* var = list.Items(i);
      if (var == nullptr || WireSize(var->VarType) != sizes[group]) continue;
      if (plan.Vars.size() >= static_cast<size_t>(kMaxTransferVars)) return false;
      plan.Addresses[plan.Vars.size()] = static_cast<uint16_t>(var->ElementAddress());
      plan.Vars.push_back(var);
      ++*counts[group];
    }
  }
  return true;
}

// nB, nW, nL and the addresses: the request head both commands share.
int PutAddressList(uint8_t* data, uint16_t nB, uint16_t nW, uint16_t nL, const uint16_t* addresses) {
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

int ValueBytes(uint16_t nB, uint16_t nW, uint16_t nL) { return nB + 2 * nW + 4 * nL; }

}  // namespace

bool TCommunicator::ReadValues(uint16_t nB, uint16_t nW, uint16_t nL, const uint16_t* addresses, uint8_t* buffer) {
  if (nB + nW + nL > kMaxTransferVars) return false;
  uint8_t data[kWorkBufferSize] = {};
  const int length = PutAddressList(data, nB, nW, nL, addresses);
  if (!Request(kCmdReadValues, data, static_cast<uint16_t>(length))) return false;
  size_t count = 0;
  HexToBytes(FReplyData, buffer, kWorkBufferSize, false, count);
  return count >= static_cast<size_t>(ValueBytes(nB, nW, nL));
}

bool TCommunicator::WriteValues(uint16_t nB, uint16_t nW, uint16_t nL, const uint16_t* addresses,
                                const uint8_t* values) {
  if (nB + nW + nL > kMaxTransferVars) return false;
  uint8_t data[kWorkBufferSize] = {};
  int length = PutAddressList(data, nB, nW, nL, addresses);
  const int valueBytes = ValueBytes(nB, nW, nL);
  if (valueBytes > 0) std::memcpy(data + length, values, static_cast<size_t>(valueBytes));
  length += valueBytes;
  return Request(kCmdWriteValues, data, static_cast<uint16_t>(length));
}

bool TCommunicator::ReadVarList(TVexelVarList* list) {
  if (list == nullptr) return false;
  TTransferPlan plan;
  if (!PlanTransfer(*list, plan)) return false;
  uint8_t buffer[kWorkBufferSize];
  if (!ReadValues(plan.nB, plan.nW, plan.nL, plan.Addresses, buffer)) return false;
  size_t pos = 0;
  for (TVexelVar* var : plan.Vars) {
    const int size = WireSize(var->VarType);
    uint32_t word = 0;
    for (int i = size - 1; i >= 0; --i) word = (word << 8) | buffer[pos + static_cast<size_t>(i)];
    pos += static_cast<size_t>(size);
    var->SetRawValue(word);
  }
  return true;
}

bool TCommunicator::WriteVarList(TVexelVarList* list) {
  if (list == nullptr) return false;
  TTransferPlan plan;
  bool ok = PlanTransfer(*list, plan);
  if (ok) {
    uint8_t values[kWorkBufferSize] = {};
    size_t pos = 0;
    for (const TVexelVar* var : plan.Vars) {
      const uint32_t word = var->GetRawValue();
      for (int i = 0; i < WireSize(var->VarType); ++i) values[pos++] = static_cast<uint8_t>(word >> (8 * i));
    }
    ok = WriteValues(plan.nB, plan.nW, plan.nL, plan.Addresses, values);
  }
  // Cleared whether the write went through or not: a failed write is not repeated.
  for (int i = 0; i < list->Count(); ++i)
    if (TVexelVar* var = list->Items(i)) var->Modified = false;
  return ok;
}
