// The allocation stage of the connection sequence: fetch "alc.zip", unpack and parse
// the allocation table, bind the gadget variables to it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gadgetvariables.h"
#include "allocationtable.h"

using ArchiveReader = std::function<bool(std::unique_ptr<std::vector<uint8_t>>&)>;

// False when the archive cannot be fetched in 3 attempts, does not hold exactly one entry
// or cannot be extracted, with the cause in failure when given (left empty when the fetch
// failed: the reader knows why); a malformed allocation text raises std::runtime_error with
// the table filled up to the bad line and nothing bound. Bindings are cleared before the
// table is, so no gadget variable ever points at a freed entry.
bool loadAllocationData(const ArchiveReader& readAllocationArchive, AllocationTable& table,
                        GadgetVariables& gadgets, int32_t vexelNad, std::string* failure = nullptr);
