// The presence sources of the platform the gadget runs on; null where it has none.
#pragma once

#include <memory>

#include "core/presence.h"

std::unique_ptr<InputIdleTime> systemIdleTime();
std::unique_ptr<SessionLock> systemSessionLock();
