#pragma once

#include <sqlite3.h>

#include <chrono>
#include <string>
#include <vector>

#include "engine/db/sqlite/SqliteChunkWriter.h"
#include "engine/db/sqlite/SqliteResultShape.h"
#include "engine/db/sqlite/SqliteStatement.h"

namespace rowsmith::db {

// An UPDATE that reads and writes a range of a table's rows in one pass:
//
//   UPDATE t SET f = rowsmith_visited_N(f's ordinal, rowid, f), ...
//   WHERE rowid >= ?1 AND rowid <= ?2 AND rowsmith_visit_N(rowid, key..., f, ...)
//
// The first function hands each row, in the order SQLite walks the range
// (upwards, or downwards on a connection that reverses unordered scans), to
// the Host, which decides whether it is written and buffers its new values
// in the chunk writer; the second gives the SET the new values of the row
// buffered last.
// SQLite writes each row right after the WHERE clause passed it when the
// table has no triggers and no foreign keys (its "one pass"), so the SET
// finds the row as the host read it. Otherwise SQLite passes every row of
// the range before it writes the first, and a trigger of one row may write
// another: the second function then finds that the row buffered last is not
// the row it is on, the pass ends in an error and says so
// (Outcome::outOfTurn), and the caller writes the buffered rows the usual
// way, with their checks. (A range in which the host writes only one row is
// written alike either way.)
//
// Threading: used only by the thread of the connection it writes through.
class SqliteVisitingUpdate {
 public:
  class Host {
   public:
    enum class Decision { Write, Leave, Stop, OutOfTurn };
    virtual ~Host() = default;
    // The row at `rowid`: its key (nullptr when the rowid is the key) and the
    // fields' values, in the order fields() gives. Write when the host
    // buffered the row in the writer; OutOfTurn, without taking the row,
    // when it is not the row the host expected next (the pass then ends in
    // an error, as a row out of turn in the write does).
    virtual Decision visitRow(sqlite3_int64 rowid, sqlite3_value** key,
                              sqlite3_value** fields) noexcept = 0;
  };

  struct Outcome {
    int code = SQLITE_OK;  // of the statement's step
    std::string error;     // SQLite's message when the step failed
    long long changes = 0;
    // Rows handed to the host and moved past.
    long long visited = 0;
    // The range was cut short: at `endedAt`, not handed to the host (a
    // limit or the time was reached), or handed to it and stopped on.
    bool paused = false;
    bool stopped = false;
    sqlite3_int64 endedAt = 0;
    bool outOfTurn = false;
  };

  // `fields`: the ordinals of the fields handed over, none of them part of
  // the key; `keyIsRowid`: the key is the rowid itself.
  SqliteVisitingUpdate(SqliteHandle database, const SqliteResultShape& shape,
                       std::vector<int> fields, bool keyIsRowid, Host& host,
                       SqliteChunkWriter& writer);
  ~SqliteVisitingUpdate();
  SqliteVisitingUpdate(const SqliteVisitingUpdate&) = delete;
  SqliteVisitingUpdate& operator=(const SqliteVisitingUpdate&) = delete;

  // False when SQLite cannot prepare the statement.
  bool prepared() const { return static_cast<bool>(m_update); }
  const std::vector<int>& fields() const { return m_fields; }

  // Runs the rows of rowids `lowest` to `highest`, handing at most `limit`
  // of them to the host and none once `deadline` (a coarseNow() time) has
  // passed.
  Outcome run(sqlite3_int64 lowest, sqlite3_int64 highest, long long limit,
              std::chrono::milliseconds deadline);

 private:
  struct Functions;
  static void visit(sqlite3_context* context, int count, sqlite3_value** values);
  static void visited(sqlite3_context* context, int count, sqlite3_value** values);

  SqliteHandle m_database;
  std::vector<int> m_fields;
  std::size_t m_keyParts;
  Host& m_host;
  SqliteChunkWriter& m_writer;
  std::string m_visitName;
  std::string m_visitedName;
  // Owned by SQLite's registrations of the two functions.
  Functions* m_visitData = nullptr;
  Functions* m_visitedData = nullptr;
  SqliteStatement m_update;
  // The pass running.
  Outcome m_outcome;
  long long m_limit = 0;
  std::chrono::milliseconds m_deadline{0};
};

}  // namespace rowsmith::db
