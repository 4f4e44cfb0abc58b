#pragma once

#include <sqlite3.h>

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/db/sqlite/SqliteChunkWriter.h"
#include "engine/db/sqlite/SqliteResultShape.h"
#include "engine/db/sqlite/SqliteStatement.h"

namespace rowsmith::db {

// An UPDATE that reads and writes a range of a table's rows in one pass, in
// one of two forms. The first lets through only the rows to be written:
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
// The second form, for ranges in which (nearly) every row changes, calls one
// function per row instead of two:
//
//   UPDATE t SET f = rowsmith_rewrite_N(f's place, rowid, key..., f, ...), ...
//   WHERE rowid >= ?1 AND rowid <= ?2
//
// Its first call on a row hands the row to the host; each call gives a
// field's new value, or the stored value of a row the host leaves, which
// SQLite then writes back as it was (the same bytes, over themselves).
// Only a table that no trigger and no enforced foreign key watches is
// rewritten so: for such a table a row written back as it was is not a
// change anyone can see. That is checked before the first such pass and
// again before any pass after a change of the table's schema or of the
// temporary one. A pass takes this form when the pass before wrote at least
// 15 of every 16 rows it visited; the changes it reports are those of the
// rows the host wrote.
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
    // Rows SQLite wrote; in the second form, not counting the rows written
    // back as they were.
    long long changes = 0;
    // Rows handed to the host and moved past, and how many of them it wrote.
    long long visited = 0;
    long long written = 0;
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
  static void rewrite(sqlite3_context* context, int count, sqlite3_value** values);
  // Hands the row at `rowid` to the host, unless the pass has ended or is
  // to pause there; counts it in the outcome.
  Host::Decision take(sqlite3_int64 rowid, sqlite3_value** key, sqlite3_value** fields);
  // Whether no trigger and no enforced foreign key watches the table.
  bool mayRewrite();

  SqliteHandle m_database;
  std::vector<int> m_fields;
  std::size_t m_keyParts;
  Host& m_host;
  SqliteChunkWriter& m_writer;
  std::string m_visitName;
  std::string m_visitedName;
  std::string m_rewriteName;
  // Owned by SQLite's registrations of the three functions.
  Functions* m_visitData = nullptr;
  Functions* m_visitedData = nullptr;
  Functions* m_rewriteData = nullptr;
  SqliteStatement m_update;
  SqliteStatement m_rewrite;        // the second form, when SQLite prepared it
  SqliteStatement m_watchers;       // counts the table's triggers and foreign keys
  SqliteStatement m_schemaVersion;  // of the table's schema
  SqliteStatement m_tempVersion;    // of the temporary schema
  // What m_watchers said last, and at which versions of the two schemas
  // (none when they could not be read: the answer is then asked again).
  bool m_noWatchers = false;
  std::optional<std::pair<sqlite3_int64, sqlite3_int64>> m_watchedVersions;
  bool m_rewriteNext = false;
  // The pass running: the row handed to the host last, and what it decided.
  Outcome m_outcome;
  long long m_limit = 0;
  std::chrono::milliseconds m_deadline{0};
  bool m_taken = false;
  sqlite3_int64 m_takenRowid = 0;
  Host::Decision m_takenDecision = Host::Decision::Leave;
  long long m_rewrittenAsStored = 0;  // rows given back their stored values
};

}  // namespace rowsmith::db
