// Millisecond tick count: a 32-bit counter from a steady clock that wraps like
// the platform's. Tests replace the source to move time without sleeping.
#pragma once

#include <cstdint>
#include <functional>

// Named apart from the Windows call of the same purpose, which windows.h declares globally.
uint32_t tickCount();
// Replaces the tick source; an empty function restores the steady clock.
void setTickSource(std::function<uint32_t()> source);
// Absolute value of the signed 32-bit difference, so a wrap never stalls a wait.
uint32_t tickDiff(uint32_t now, uint32_t then);
