// The allocation stage of the connection sequence: fetch "alc.zip", unpack and parse
// the allocation table, bind the gadget variables to it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/result.h"
#include "data/allocationtable.h"
#include "data/gadgetvariables.h"

using ArchiveReader = std::function<Result<std::vector<uint8_t>>()>;

// Fails when the archive cannot be fetched in 3 attempts (with the reader's reason), or
// does not hold exactly one entry, cannot be extracted or holds a malformed allocation text
// (with "the archive: " and the cause). A malformed text leaves the table filled up to the
// bad line and nothing bound. Bindings are cleared before the table is, so no gadget
// variable ever points at a freed entry.
Result<> loadAllocationData(const ArchiveReader& fetchArchive, AllocationTable& table, GadgetVariables& gadgets,
                            int32_t vexelNad);
