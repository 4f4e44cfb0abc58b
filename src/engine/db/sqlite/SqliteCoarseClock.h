#pragma once

#include <time.h>

#include <chrono>

namespace rowsmith::db {

// A monotonic clock of a few milliseconds' resolution that costs next to
// nothing to read: it is read on every row.
//
// Threading: safe from any thread.
inline std::chrono::milliseconds coarseNow() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  return std::chrono::seconds(now.tv_sec) + std::chrono::duration_cast<std::chrono::milliseconds>(
                                                std::chrono::nanoseconds(now.tv_nsec));
}

}  // namespace rowsmith::db
