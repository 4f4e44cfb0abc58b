#pragma once

#include <sqlite3.h>

#include <string>
#include <vector>

#include "engine/db/sqlite/SqliteStatement.h"

namespace rowsmith::db {

// The rowids of a result's rows in visit order, kept as runs of consecutive
// rowids when they fall into few of them: a table read in the order of its
// rowid or against it, whole or a range of it. A run is its first row's
// order number, its first rowid, its length and its direction, so a million
// rows in one order take a few bytes instead of a table of a million keys.
//
// The runs are collected with one aggregate over the result, in its own
// order (SQLite keeps the ORDER BY of the only source of a query whose
// aggregate is not a built-in one). The aggregate gives up as soon as the
// rowids are not integers or fall into too many runs for their number; a
// result that SQLite sorts is not tried.
//
// Threading: used only by the thread of the connection it reads through.
class SqliteKeyRuns {
 public:
  struct Run {
    long long firstPosition;  // the order number of its first row, from 1
    sqlite3_int64 firstKey;
    long long length;
    int step;  // +1 or -1; 0 for a run of one row

    long long lastPosition() const { return firstPosition + length - 1; }
    sqlite3_int64 keyAt(long long position) const {
      return firstKey + step * (position - firstPosition);
    }
    // The order number of the run's row of rowid `key`.
    long long positionOf(sqlite3_int64 key) const {
      return firstPosition + (step < 0 ? firstKey - key : key - firstKey);
    }
  };

  // Collects the rowids of the rows of `from` (a table or a common table
  // expression that `with` names, in its order) in its column `key`; false,
  // with nothing kept, when they do not make few enough runs or SQLite
  // refuses the query.
  bool collect(const SqliteHandle& database, const std::string& with, const std::string& from,
               const std::string& key);

  long long rows() const { return m_rows; }
  const std::vector<Run>& runs() const { return m_runs; }
  // The run holding order number `position`, or nullptr.
  const Run* runAt(long long position) const;

 private:
  struct Functions;
  // Whether SQLite sorts the rows of `query` before it gives the first.
  static bool sorts(const SqliteHandle& database, const std::string& query);
  // Adds the next row's rowid; false once the runs are too many.
  bool add(sqlite3_int64 key);
  static void step(sqlite3_context* context, int count, sqlite3_value** values);
  static void finish(sqlite3_context* context);

  std::vector<Run> m_runs;
  long long m_rows = 0;
};

}  // namespace rowsmith::db
