/*
 * Refuses a result in which two fields write the same table column when the second write would
 * undo what a filter produced. Every pair of fields is compared once, by the column each writes
 * back to.
 */
#include "engine/SameColumnCheck.h"

#include <string>

#include "common/Error.h"

namespace rowsmith {

void SameColumnCheck::verify(const db::RecordSet& result, const std::vector<bool>& filtered,
                             bool writeEveryRow) {
  const int count = result.fieldCount();
  auto hasFilter = [&](int i) {
    return static_cast<std::size_t>(i) < filtered.size() && filtered[static_cast<std::size_t>(i)];
  };
  for (int i = 0; i < count; ++i) {
    const std::string column = result.writtenColumn(i);
    // A field whose written column is empty is never compared, since no later field's column is
    // then checked against it.
    if (column.empty()) continue;
    for (int j = i + 1; j < count; ++j) {
      if (result.writtenColumn(j) != column) continue;
      const bool both = hasFilter(i) && hasFilter(j);
      const bool either = hasFilter(i) || hasFilter(j);
      // Two fields without filters never clash, and a filtered field with an unfiltered one
      // clashes only under writeEveryRow. Example: filtered a with plain a2 gives both false and
      // either true, so the pair is refused only with --write-every-row.
      if (!both && !(writeEveryRow && either)) continue;
      const std::string fields = "Fields \"" + result.fieldName(i) + "\" and \"" +
                                 result.fieldName(j) + "\" both write column " +
                                 result.baseColumnName(i);
      if (both)
        throw Error(fields +
                    ": each has a filter, and one would overwrite what the other wrote. Give "
                    "only one of them a filter, or select the column once.");
      throw Error(fields +
                  ": every value is written back (--write-every-row), so the field without a "
                  "filter would overwrite what the filter wrote. Select the column once.");
    }
  }
}

}  // namespace rowsmith
