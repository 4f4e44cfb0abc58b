/*
 * Keeps, in a temporary table, the keys of a result's rows in the result's order, numbered by seq,
 * along with any field that cannot be read back from the base table, so rows can later be read in
 * chunks by joining that table on the key. create must come first; copyResult, copyRows or
 * copyTableFrom then fill the table, reader and range read it by seq, and drop removes it. When
 * the key is the rowid alone and nothing else is kept, copyResult may hand the keys to m_runs
 * instead, and prepareRead then writes only the seq range about to be read. The m_count and m_fill
 * statements are prepared once and reused.
 */
#include "engine/db/sqlite/SqliteSnapshot.h"

#include <strings.h>

#include <algorithm>
#include <atomic>
#include <utility>

#include "common/Error.h"
#include "engine/db/sqlite/SqliteCells.h"
#include "engine/db/sqlite/SqliteError.h"

namespace rowsmith::db {

namespace {

// Values bound to one statement that copies keys into the table.
constexpr std::size_t kCopyParameters = 960;

std::string nextTableName() {
  // The counter is shared by every snapshot in the process, so each call gives a new name:
  // rowsmith_snapshot_1, then rowsmith_snapshot_2.
  static std::atomic<unsigned> counter{0};
  return "rowsmith_snapshot_" + std::to_string(++counter);
}

// Cells are named by statement column, so a rowid added in front is c0.
std::string cellName(int column) { return "c" + std::to_string(column); }

}  // namespace

SqliteSnapshot::SqliteSnapshot(SqliteHandle database, const SqliteResultShape& shape)
    : m_database(std::move(database)), m_shape(shape) {}

// A cell is made for each of the columns, though only the kept ones are ever filled.
void SqliteSnapshot::create(int columns) {
  m_table = nextTableName();
  // seq is the rowid under another name, so inserting NULL into it numbers the first rows 1, 2, 3
  // in the order they go in.
  std::string sql = "CREATE TEMP TABLE " + m_table + " (seq INTEGER PRIMARY KEY";
  // Columns without a type keep every value exactly as it was read.
  for (int i = 0; i < columns; ++i) sql += ", " + cellName(i);
  execute((sql + ")").c_str(), "Preparing to write table " + m_shape.table());
}

void SqliteSnapshot::drop() {
  // The cached statements are finalized before the table is dropped, and a failing DROP is not
  // reported.
  m_count.finalize();
  m_fill.finalize();
  if (m_table.empty()) return;
  sqlite3_exec(m_database.get(), ("DROP TABLE IF EXISTS temp." + m_table).c_str(), nullptr, nullptr,
               nullptr);
}

std::optional<long long> SqliteSnapshot::copyResult(const std::string& sql, int columns,
                                                    const std::string& context) {
  std::string names, copied;
  for (int i = 0; i < columns; ++i) names += (i == 0 ? "" : ", ") + cellName(i);
  for (int column : keptColumns()) copied += ", " + cellName(column);
  // The newline before the closing parenthesis keeps a trailing -- comment in sql from hiding it;
  // the CTE renames the result columns c0, c1 and on, so kept ones can be picked by cell name.
  const std::string with = "WITH rowsmith_rows(" + names + ") AS (" + sql + "\n)";
  // With the rowid alone as key, m_runs is asked to take the keys; if it does, nothing is inserted
  // yet and the row count comes from it.
  m_onRuns = keyIsRowidAlone() && m_runs.collect(m_database, with, "rowsmith_rows",
                                                 cellName(m_shape.key().front().statementColumn));
  if (m_onRuns) return m_runs.rows();
  // The rows in the statement's own order: SQLite keeps the ORDER BY of the
  // only source of a query that has none of its own.
  SqliteStatement copy;
  // seq gets NULL so each row takes the next number; a failed prepare or an empty statement gives
  // nullopt.
  if (!SqliteStatement::tryPrepare(m_database,
                                   with + " INSERT INTO temp." + m_table + " (seq" + copied +
                                       ") SELECT NULL" + copied + " FROM rowsmith_rows",
                                   copy) ||
      !copy)
    return std::nullopt;
  try {
    copy.step(context);
  } catch (const Error&) {
    // A failed copy drops the half-filled table before the error goes on.
    drop();
    throw;
  }
  // The rows the INSERT added are the rows of the result.
  return sqlite3_changes64(m_database.get());
}

void SqliteSnapshot::copyRows(SqliteStatement& source, const std::string& stepContext,
                              const std::string& context) {
  m_onRuns = false;
  const std::vector<int> kept = keptColumns();
  std::string insert = "INSERT INTO temp." + m_table + " (seq";
  for (int column : kept) insert += ", " + cellName(column);
  insert += ") VALUES ";
  std::string row = "(NULL";
  for (std::size_t i = 0; i < kept.size(); ++i) row += ", ?";
  row += ")";
  // The keys go in many rows at a time: one statement's run per row would
  // cost more than the row itself.
  const std::size_t width = kept.size();
  // Rows per batch statement: 960 divided by width, e.g. 320 for three columns, and at least 1
  // even when width exceeds 960.
  const std::size_t batch = std::max<std::size_t>(1, kCopyParameters / width);
  std::string batchInsert = insert;
  for (std::size_t i = 0; i < batch; ++i) batchInsert += (i == 0 ? "" : ", ") + row;
  // One transaction for the copy; it also keeps the statement's view of the
  // database until the last row is copied.
  const bool ownTransaction = sqlite3_get_autocommit(m_database.get()) != 0;
  if (ownTransaction) execute("BEGIN", context);
  try {
    SqliteStatement copy(m_database, insert + row, context);
    SqliteStatement copyBatch(m_database, batchInsert, context);
    SqliteCells rows;
    std::size_t held = 0;
    // Writes the rows held, through `statement`: all of them at once, or one by one.
    auto flush = [&](SqliteStatement& statement, std::size_t count) {
      // With the batch statement count equals batch and the loop runs once; with the single-row
      // one it runs once per held row, binding cell r * width + cell. Width 2 and 1000 rows give
      // two batches of 480, then 40 single rows.
      for (std::size_t r = 0; r < held; r += count) {
        for (std::size_t cell = 0; cell < count * width; ++cell)
          rows.bind(statement.get(), static_cast<int>(cell + 1), r * width + cell);
        statement.step(context);
        sqlite3_reset(statement.get());
      }
      rows.clear();
      held = 0;
    };
    bool more = true;
    // The source must already stand on a row: its values are taken before it is stepped, and the
    // loop ends when stepping finds no row.
    while (more) {
      for (int column : kept) rows.addColumn(source.get(), column);
      if (++held == batch) flush(copyBatch, batch);
      more = source.step(stepContext);
    }
    flush(copy, 1);
    source.finalize();
    if (ownTransaction) execute("COMMIT", context);
  } catch (const Error&) {
    // The rollback's own result is ignored so the copy's error is what is thrown; the source is
    // finalized on both paths.
    if (ownTransaction) sqlite3_exec(m_database.get(), "ROLLBACK", nullptr, nullptr, nullptr);
    source.finalize();
    throw;
  }
}

// Copies from the base table itself, in rowid order from first on, rather than from a result
// statement.
void SqliteSnapshot::copyTableFrom(sqlite3_int64 first, const std::string& context) {
  m_onRuns = false;
  const int hidden = m_shape.hiddenColumns();
  std::string names, values;
  for (int column : keptColumns()) {
    names += ", " + cellName(column);
    // A hidden kept column is read as the rowid by rowidName(); any other from the table column
    // named like the result field.
    values +=
        ", " + (column < hidden ? m_shape.rowidName()
                                : quoteSqliteIdentifier(m_shape.columns()[column - hidden].name));
  }
  const bool ownTransaction = sqlite3_get_autocommit(m_database.get()) != 0;
  if (ownTransaction) execute("BEGIN", context);
  try {
    SqliteStatement copy(m_database,
                         "INSERT INTO temp." + m_table + " (seq" + names + ") SELECT NULL" +
                             values + " FROM " + quotedTable() + " WHERE " + m_shape.rowidName() +
                             " >= ?1 ORDER BY " + m_shape.rowidName(),
                         context);
    sqlite3_bind_int64(copy.get(), 1, first);
    copy.step(context);
    if (ownTransaction) execute("COMMIT", context);
  } catch (const Error&) {
    if (ownTransaction) sqlite3_exec(m_database.get(), "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
}

SqliteStatement SqliteSnapshot::reader(std::size_t limit, const std::string& context) const {
  // Each chunk reads the rows of the next keys from the table (the snapshot
  // first: the planner must not walk the table for every chunk). Only the
  // fields that cannot be read from the table come from the snapshot.
  const std::vector<int> kept = keptColumns();
  const int hidden = m_shape.hiddenColumns();
  const int columns = hidden + static_cast<int>(m_shape.columns().size());
  std::string select = "SELECT s.seq";
  for (int column = 0; column < columns; ++column) {
    const bool fromSnapshot = std::find(kept.begin(), kept.end(), column) != kept.end();
    // A kept column is read from its snapshot cell, any other from the table column its field came
    // from, so after seq the row has the statement's columns in their places.
    select += fromSnapshot
                  ? ", s." + cellName(column)
                  : ", t." + quoteSqliteIdentifier(m_shape.columns()[column - hidden].origin);
  }
  std::string join;
  // Each key part joins its table expression to its stored cell, e.g. t.rowid = s.c0.
  for (const auto& part : m_shape.key())
    join += (join.empty() ? "" : " AND ") + ("t." + sqliteKeyExpression(part)) + " = s." +
            cellName(part.statementColumn);
  // CROSS JOIN makes SQLite keep the snapshot as the outer loop. ?1 is the last seq already read;
  // a key whose row has left the table yields no row, so a chunk can skip seq numbers and hold
  // fewer than limit rows.
  return SqliteStatement(m_database,
                         select + " FROM temp." + m_table + " AS s CROSS JOIN " + quotedTable() +
                             " AS t ON " + join + " WHERE s.seq > ?1 ORDER BY s.seq LIMIT " +
                             std::to_string(limit),
                         context);
}

void SqliteSnapshot::prepareRead(long long after, std::size_t limit, const std::string& context) {
  if (!m_onRuns) return;
  // Only runs need this; after 200 with limit 100 and 250 rows gives first 201 and last 250, and a
  // negative after counts as 0.
  const long long first = std::max(after, 0LL) + 1;
  const long long last = std::min(first + static_cast<long long>(limit) - 1, m_runs.rows());
  if (first > last) return;
  // The keys put in the table before are counted rather than remembered: a
  // transaction rolled back takes them away.
  if (!m_count)
    m_count = SqliteStatement(
        m_database, "SELECT count(*) FROM temp." + m_table + " WHERE seq >= ?1 AND seq <= ?2",
        context);
  sqlite3_bind_int64(m_count.get(), 1, first);
  sqlite3_bind_int64(m_count.get(), 2, last);
  long long held = 0;
  try {
    if (m_count.step(context)) held = sqlite3_column_int64(m_count.get(), 0);
  } catch (const Error&) {
    m_count.reset();
    throw;
  }
  m_count.reset();
  // Fewer keys than the range holds means some were never written or were rolled back; fill writes
  // the range again.
  if (held != last - first + 1) fill(first, last, context);
}

void SqliteSnapshot::fill(long long first, long long last, const std::string& context) {
  // The recursive CTE makes (s, k) pairs from ?1 and ?2, adding 1 to s and ?3 to k until s reaches
  // ?4; INSERT OR IGNORE leaves any seq already present alone.
  if (!m_fill)
    m_fill = SqliteStatement(
        m_database,
        "WITH RECURSIVE rowsmith_keys(s, k) AS (SELECT ?1, ?2 UNION ALL SELECT s + 1, k + ?3 "
        "FROM rowsmith_keys WHERE s < ?4) INSERT OR IGNORE INTO temp." +
            m_table + " (seq, " + cellName(m_shape.key().front().statementColumn) +
            ") SELECT s, k FROM rowsmith_keys",
        context);
  const auto& runs = m_runs.runs();
  const SqliteKeyRuns::Run* run = m_runs.runAt(first);
  // Runs are walked from the one holding first until one starts past last or the list ends, each
  // writing only its overlap with first..last. If keyAt(201) were 5000 with step 3, seq 201 to 250
  // would get keys 5000 to 5147.
  for (; run != nullptr && run != runs.data() + runs.size() && run->firstPosition <= last; ++run) {
    const long long from = std::max(first, run->firstPosition);
    const long long to = std::min(last, run->lastPosition());
    sqlite3_stmt* s = m_fill.get();
    sqlite3_bind_int64(s, 1, from);
    sqlite3_bind_int64(s, 2, run->keyAt(from));
    sqlite3_bind_int64(s, 3, run->step);
    sqlite3_bind_int64(s, 4, to);
    try {
      m_fill.step(context);
    } catch (const Error&) {
      m_fill.reset();
      throw;
    }
    m_fill.reset();
  }
}

std::string SqliteSnapshot::range() const {
  std::string keys, stored;
  for (const auto& part : m_shape.key()) {
    keys += (keys.empty() ? "" : ", ") + sqliteKeyExpression(part);
    stored += (stored.empty() ? "" : ", ") + cellName(part.statementColumn);
  }
  // Key parts and their cells pair up in the same order, so a key (a, b) at columns 2 and 0 gives
  // ("a", "b") IN (SELECT c2, c0 ...).
  return "(" + keys + ") IN (SELECT " + stored + " FROM temp." + m_table +
         " WHERE seq >= ?1 AND seq <= ?2)";
}

std::vector<int> SqliteSnapshot::keptColumns() const {
  std::vector<int> columns;
  // Key columns come first in key order, then each read-only field outside the key; the copies
  // fill cells in this order. With the rowid hidden and fields name and upper(name), this gives
  // [0, 2].
  for (const auto& part : m_shape.key()) columns.push_back(part.statementColumn);
  const int hidden = m_shape.hiddenColumns();
  const int fields = static_cast<int>(m_shape.columns().size());
  for (int i = 0; i < fields; ++i)
    if (m_shape.columns()[i].origin.empty() && !m_shape.isKeyField(i))
      columns.push_back(hidden + i);
  return columns;
}

bool SqliteSnapshot::keyIsRowidAlone() const {
  const auto& key = m_shape.key();
  // Only a single-column key with nothing else to keep can be stored as runs of rowids.
  if (key.size() != 1 || keptColumns().size() != 1) return false;
  if (key.front().rowid) return true;
  // An INTEGER PRIMARY KEY is the rowid under its own name, which SQLite
  // gives as the rowid's origin.
  SqliteStatement rowid;
  // A WITHOUT ROWID table has no rowid, so the prepare fails and the answer is false.
  if (m_shape.rowidName().empty() ||
      !SqliteStatement::tryPrepare(
          m_database, "SELECT " + m_shape.rowidName() + " FROM " + quotedTable(), rowid) ||
      !rowid)
    return false;
  const char* origin = sqlite3_column_origin_name(rowid.get(), 0);
  return origin != nullptr && strcasecmp(origin, key.front().name.c_str()) == 0;
}

std::string SqliteSnapshot::quotedTable() const {
  return quoteSqliteIdentifier(m_shape.schema()) + "." + quoteSqliteIdentifier(m_shape.table());
}

void SqliteSnapshot::execute(const char* sql, const std::string& context) {
  checkSqlite(m_database.get(), sqlite3_exec(m_database.get(), sql, nullptr, nullptr, nullptr),
              context);
}

}  // namespace rowsmith::db
