// SqliteRecordSet: running a whole table through a visitor in passes.
#include <algorithm>
#include <limits>

#include "common/Error.h"
#include "engine/db/sqlite/SqliteCoarseClock.h"
#include "engine/db/sqlite/SqliteRecordSet.h"
#include "engine/db/sqlite/SqliteValueText.h"

namespace rowsmith::db {

bool SqliteRecordSet::visitRows(RowVisitor& visitor, std::span<const int> fields) {
  // Asked before every row the usual way handles: a record set that never
  // runs passes says so at once.
  if (m_visitRefused || !canVisit(fields) || !preparePass(fields)) return false;
  // The rows buffered so far are written first; the row in hand and the
  // rows after it are read again as the passes reach them.
  sqlite3_int64 from = m_chunks.position();
  applyWrites();
  holdChunk();
  m_visitor = &visitor;
  m_visitError = nullptr;
  for (;;) {
    sqlite3_int64 last = 0;
    if (!lastRowid(last) || from > last) {
      m_eof = true;
      return true;
    }
    const sqlite3_int64 to =
        static_cast<unsigned long long>(last) - static_cast<unsigned long long>(from) <
                static_cast<unsigned long long>(m_visitSpan)
            ? last
            : from + m_visitSpan - 1;
    beginTransaction();
    // A pass ends in time for the group's commit; outside a transaction of
    // our own there is none to make.
    const auto deadline =
        m_inTransaction ? m_groupStart + kCommitInterval : std::chrono::milliseconds::max();
    m_writer->beginPass();
    m_visiting = true;
    const SqliteVisitingUpdate::Outcome outcome =
        m_pass->run(from, to, static_cast<long long>(kChunkRows), deadline);
    m_visiting = false;
    m_position += outcome.visited;
    keepPass(outcome);
    if (outcome.stopped) {
      // The visitor's row is the row in hand again.
      std::exception_ptr failure = std::exchange(m_visitError, nullptr);
      if (!failure) {
        resumeAt(outcome.endedAt);
        return true;
      }
      try {
        resumeAt(outcome.endedAt);
      } catch (...) {
        m_eof = true;  // the visitor's failure is the one to tell
      }
      std::rethrow_exception(failure);
    }
    if (!outcome.paused && to == last && last == std::numeric_limits<sqlite3_int64>::max()) {
      m_eof = true;
      return true;
    }
    // Rowids with gaps between them get wider ranges, up to a chunk of
    // rows; a range cut short narrows to the rowids it reached.
    if (outcome.paused)
      m_visitSpan = std::max(static_cast<sqlite3_int64>(kChunkRows), outcome.endedAt - from);
    else if (outcome.visited < static_cast<long long>(kChunkRows / 4) &&
             m_visitSpan < (sqlite3_int64{1} << 40))
      m_visitSpan *= 2;
    from = outcome.paused ? outcome.endedAt : to + 1;
    if (m_inTransaction && coarseNow() - m_groupStart >= kCommitInterval) commit();
    if (m_visitRefused) {
      resumeAt(from);
      return true;
    }
  }
}

bool SqliteRecordSet::canVisit(std::span<const int> fields) const {
  // Passes take over from rows read in chunks of a whole table once the
  // first rows have been written one by one (a snapshot refuses them).
  if (!m_open || m_eof || m_visiting || !m_writer || !m_inChunks || !m_countRecords ||
      m_anyChanged || m_rowsApplied < kSingleRows || fields.empty())
    return false;
  // Fields that cannot be written, or whose writes move the row, are left to
  // the usual way, which says why.
  return std::ranges::all_of(fields, [&](int field) {
    return field >= 0 && field < fieldCount() &&
           !m_shape.columns()[static_cast<std::size_t>(field)].origin.empty() &&
           !m_shape.isKeyField(field);
  });
}

bool SqliteRecordSet::preparePass(std::span<const int> fields) {
  if (m_pass && std::ranges::equal(m_pass->fields(), fields)) return true;
  m_pass.reset();
  const bool keyIsRowid = m_keyColumns.size() == 1 && m_keyColumns.front() == 0;
  SqliteVisitingUpdate::Host& host = *this;
  std::unique_ptr<SqliteVisitingUpdate> pass;
  try {
    pass = std::make_unique<SqliteVisitingUpdate>(m_database, m_shape,
                                                  std::vector<int>(fields.begin(), fields.end()),
                                                  keyIsRowid, host, *m_writer);
  } catch (const Error&) {
    // SQLite refused the functions: the rows are run the usual way.
  }
  if (pass && !m_lastRowid &&
      !SqliteStatement::tryPrepare(m_database,
                                   "SELECT max(rowid) FROM " +
                                       quoteSqliteIdentifier(m_shape.schema()) + "." +
                                       quoteSqliteIdentifier(m_shape.table()),
                                   m_lastRowid))
    pass.reset();
  if (!pass || !pass->prepared()) {
    m_visitRefused = true;
    return false;
  }
  m_pass = std::move(pass);
  m_visitArgument.assign(static_cast<std::size_t>(fieldCount()), -1);
  const auto& key = m_shape.key();
  for (std::size_t k = 0; k < key.size(); ++k) {
    const int field = key[k].statementColumn - m_shape.hiddenColumns();
    if (field >= 0)
      m_visitArgument[static_cast<std::size_t>(field)] = kKeyArgument - static_cast<int>(k);
  }
  for (std::size_t i = 0; i < fields.size(); ++i)
    m_visitArgument[static_cast<std::size_t>(fields[i])] = static_cast<int>(i);
  if (m_visitSpan == 0) m_visitSpan = static_cast<sqlite3_int64>(kChunkRows);
  return true;
}

bool SqliteRecordSet::lastRowid(sqlite3_int64& rowid) {
  sqlite3_stmt* s = m_lastRowid.get();
  bool found = false;
  try {
    found = m_lastRowid.step(m_readContext) && sqlite3_column_type(s, 0) != SQLITE_NULL;
  } catch (const Error&) {
    m_lastRowid.reset();
    m_eof = true;  // no row left to stand on; close() tidies up
    throw;
  }
  if (found) rowid = sqlite3_column_int64(s, 0);
  m_lastRowid.reset();
  return found;
}

void SqliteRecordSet::keepPass(const SqliteVisitingUpdate::Outcome& outcome) {
  if (outcome.code == SQLITE_DONE && outcome.changes == m_writer->rows()) {
    m_rowsApplied += m_writer->rows();
    m_writer->keepPass();
    return;
  }
  if (sqlite3_get_autocommit(m_database.get()) != 0) {
    // SQLite has rolled the whole transaction back (a full disk, an I/O
    // error): there is no row to write again.
    m_writer->discard();
    m_inTransaction = false;
    m_eof = true;
    throw Error(tableContext("Updating table") + ": " + outcome.error + m_group.rolledBack());
  }
  // Written the usual way, the rows find the one to report; a table SQLite
  // does not write in one pass is not run in passes again.
  if (outcome.outOfTurn) m_visitRefused = true;
  try {
    m_writer->undoPass();
    applyWrites();
  } catch (const Error&) {
    m_eof = true;
    throw;
  }
}

void SqliteRecordSet::resumeAt(sqlite3_int64 rowid) {
  m_chunks.restartAt(rowid);
  readChunk();
}

SqliteVisitingUpdate::Host::Decision SqliteRecordSet::visitRow(sqlite3_int64 rowid,
                                                               sqlite3_value** key,
                                                               sqlite3_value** fields) noexcept {
  m_visitRowid = rowid;
  m_visitKey = key;
  m_visitFields = fields;
  std::fill(m_read.begin(), m_read.end(), 0);
  bool moveOn = false;
  try {
    moveOn = m_visitor->visitRow();
    if (moveOn && m_anyChanged) {
      m_writer->addRow(
          rowid, m_changed, m_pending,
          [&](SqliteCells& keys) {
            if (key == nullptr)
              keys.addInteger(rowid);
            else
              for (std::size_t k = 0; k < m_shape.key().size(); ++k) keys.addArgument(key[k]);
          },
          [&](int field, SqliteCells& old) {
            // The value the visitor read is already copied.
            const auto f = static_cast<std::size_t>(field);
            if (m_read[f])
              old.addValue(m_values[f]);
            else
              old.addArgument(fields[m_visitArgument[f]]);
          });
    }
  } catch (...) {
    m_visitError = std::current_exception();
    moveOn = false;
  }
  const bool write = m_anyChanged;
  std::fill(m_changed.begin(), m_changed.end(), 0);
  m_anyChanged = false;
  if (!moveOn) return Decision::Stop;
  return write ? Decision::Write : Decision::Leave;
}

void SqliteRecordSet::valueOfVisit(int ordinal, Value& value) const {
  const int argument = m_visitArgument[static_cast<std::size_t>(ordinal)];
  if (argument == -1)
    throw Error("Field \"" + m_shape.columns()[static_cast<std::size_t>(ordinal)].name +
                "\" is not read in this pass over the rows");
  if (argument <= kKeyArgument && m_visitKey == nullptr) {
    value.kind = Value::Kind::Integer;
    value.integer = m_visitRowid;
    return;
  }
  assignSqliteValue(
      argument <= kKeyArgument ? m_visitKey[kKeyArgument - argument] : m_visitFields[argument],
      value);
}

}  // namespace rowsmith::db
