#pragma once

#include <vector>

#include "engine/db/api/RecordSet.h"

namespace rowsmith {

// A result can hold one column of its table twice ("select id, a, a as a2").
// Two filtered fields that write the same column would leave only the last
// one's value, the other filter silently undone; so would a filtered field
// and any other field of that column when every row's values are written
// back (--write-every-row). Such a run is refused before it writes anything.
//
// Threading: stateless; call it on the thread that owns the record set.
class SameColumnCheck {
 public:
  // `filtered[i]` says whether field i has a filter (fields beyond its end
  // have none). Raises rowsmith::Error naming both fields and the column.
  static void verify(const db::RecordSet& result, const std::vector<bool>& filtered,
                     bool writeEveryRow);
};

}  // namespace rowsmith
