// What the link has done since it was made: the figures an administrator needs to tell
// a slow or lossy network, a wrong password or a foreign sender from a healthy link.
#pragma once

#include <cstdint>

struct LinkCounters {
  uint64_t requests = 0;          // requests sent to the controller
  uint64_t answeredFirstTry = 0;  // of them, answered on their first try
  uint64_t retries = 0;           // tries after the first
  uint64_t timeouts = 0;          // tries whose 500 ms passed without an answer
  uint64_t discarded = 0;         // late or stray datagrams dropped unread
  uint64_t refusedWrites = 0;     // writes no try got an answer to (a wrong password is refused so)
};
