/*
 * Formats the per-row progress text; a total below 1 shows as "(Unknown)".
 */
#include "engine/RunObserver.h"

namespace rowsmith {

std::string rowStatusText(long long row, long long total) {
  return "Processing row " + std::to_string(row) + " of " +
         (total >= 1 ? std::to_string(total) : std::string("(Unknown)"));
}

}  // namespace rowsmith
