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
  // runs passes, or not from the row in hand, says so at once.
  if (m_visitRefused || !canVisit(fields)) return false;
  long long from = m_chunks.position();
  const SqliteKeyRuns* runs = m_onSnapshot ? m_snapshot.runs() : nullptr;
  if (runs != nullptr && !longRunAt(*runs, from)) return false;
  if (!preparePass(fields)) return false;
  // The rows buffered so far are written first; the row in hand and the
  // rows after it are read again as the passes reach them.
  applyWrites();
  holdChunk();
  m_visitor = &visitor;
  m_visitError = nullptr;
  for (;;) {
    VisitRange range;
    if (!(runs != nullptr ? runRange(*runs, from, range) : tableRange(from, range))) {
      if (!range.rowsLeft) {
        scanInOrder();
        m_eof = true;
      } else {
        resumeAt(from);
      }
      return true;
    }
    scanInOrder(range.reversed);
    beginTransaction();
    // A pass ends in time for the group's commit; outside a transaction of
    // our own there is none to make.
    const auto deadline =
        m_inTransaction ? m_groupStart + kCommitInterval : std::chrono::milliseconds::max();
    m_writer->beginPass();
    m_visiting = true;
    m_visitResume = from;
    const SqliteVisitingUpdate::Outcome outcome =
        m_pass->run(range.lowest, range.highest, static_cast<long long>(kChunkRows), deadline);
    m_visiting = false;
    m_visitRun = nullptr;
    std::fill(m_read.begin(), m_read.end(), kNotRead);
    m_position += outcome.visited;
    keepPass(outcome);
    if (outcome.stopped) {
      // The visitor's row is the row in hand again.
      const long long at = runs != nullptr ? m_visitResume : outcome.endedAt;
      std::exception_ptr failure = std::exchange(m_visitError, nullptr);
      if (!failure) {
        resumeAt(at);
        return true;
      }
      try {
        resumeAt(at);
      } catch (...) {
        m_eof = true;  // the visitor's failure is the one to tell
      }
      std::rethrow_exception(failure);
    }
    if (runs != nullptr) {
      // Along a run, the rows missing from it (removed since) are passed
      // over; a pass cut short goes on after the last row it took.
      from = outcome.paused || outcome.outOfTurn ? m_visitResume : range.next;
      // A pass whose first row was removed since cannot tell that it walks
      // the right way: that row is passed over, and the passes go on.
      if (outcome.outOfTurn && outcome.visited == 0 && from == range.first &&
          !rowExists(range.firstKey)) {
        m_visitRefused = false;
        ++from;
      }
    } else {
      if (!outcome.paused && range.next == std::numeric_limits<sqlite3_int64>::min()) {
        scanInOrder();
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
      from = outcome.paused ? outcome.endedAt : range.next;
    }
    if (m_inTransaction && coarseNow() - m_groupStart >= kCommitInterval) commit();
    if (m_visitRefused) {
      resumeAt(from);
      return true;
    }
  }
}

bool SqliteRecordSet::tableRange(long long from, VisitRange& range) {
  sqlite3_int64 last = 0;
  range.rowsLeft = false;
  if (!lastRowid(last) || from > last) return false;
  range.lowest = from;
  range.highest = static_cast<unsigned long long>(last) - static_cast<unsigned long long>(from) <
                          static_cast<unsigned long long>(m_visitSpan)
                      ? last
                      : from + m_visitSpan - 1;
  range.reversed = false;
  // After the highest rowid there is none.
  range.next = range.highest == std::numeric_limits<sqlite3_int64>::max()
                   ? std::numeric_limits<sqlite3_int64>::min()
                   : range.highest + 1;
  return true;
}

bool SqliteRecordSet::runRange(const SqliteKeyRuns& runs, long long from, VisitRange& range) {
  range.rowsLeft = from <= runs.rows();
  if (!longRunAt(runs, from)) return false;
  const SqliteKeyRuns::Run& run = *runs.runAt(from);
  const long long to = std::min(run.lastPosition(), from + static_cast<long long>(kChunkRows) - 1);
  const sqlite3_int64 first = run.keyAt(from);
  const sqlite3_int64 last = run.keyAt(to);
  range.lowest = std::min(first, last);
  range.highest = std::max(first, last);
  range.reversed = run.step < 0;
  range.first = from;
  range.firstKey = first;
  range.next = to + 1;
  m_visitRun = &run;
  m_visitNextKey = first;
  m_visitFirst = true;
  return true;
}

bool SqliteRecordSet::longRunAt(const SqliteKeyRuns& runs, long long position) const {
  // A pass costs a few statements of its own: a short run is not worth one.
  const SqliteKeyRuns::Run* run = runs.runAt(position);
  return run != nullptr && run->lastPosition() - position + 1 >= kLongRun;
}

void SqliteRecordSet::scanInOrder(bool reversed) {
  const ScanOrder order = reversed ? ScanOrder::Down : ScanOrder::Up;
  if (order == m_scanOrder) return;
  // Asks SQLite to walk the rowids of a range downwards in the statements
  // it prepares from now on, and prepares them all again: no statement of
  // ours may be running. Only the passes walk a range without an order. A
  // pass that finds its rows in the wrong order all the same ends before it
  // takes one (visitRow).
  const int code = sqlite3_exec(
      m_database.get(),
      reversed ? "PRAGMA reverse_unordered_selects = ON" : "PRAGMA reverse_unordered_selects = OFF",
      nullptr, nullptr, nullptr);
  m_scanOrder = code == SQLITE_OK ? order : ScanOrder::Unknown;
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
  // On runs the key is the rowid too (SqliteSnapshot checked).
  const bool keyIsRowid = (m_keyColumns.size() == 1 && m_keyColumns.front() == 0) ||
                          (m_onSnapshot && m_snapshot.runs() != nullptr);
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
                                   "SELECT max(" + m_shape.rowidName() + ") FROM " +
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

bool SqliteRecordSet::rowExists(sqlite3_int64 rowid) {
  if (!m_rowExists)
    m_rowExists = SqliteStatement(m_database,
                                  "SELECT 1 FROM " + quoteSqliteIdentifier(m_shape.schema()) + "." +
                                      quoteSqliteIdentifier(m_shape.table()) + " WHERE " +
                                      m_shape.rowidName() + " = ?1",
                                  m_readContext);
  sqlite3_bind_int64(m_rowExists.get(), 1, rowid);
  bool found = false;
  try {
    found = m_rowExists.step(m_readContext);
  } catch (const Error&) {
    m_rowExists.reset();
    throw;
  }
  m_rowExists.reset();
  return found;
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

void SqliteRecordSet::resumeAt(long long position) {
  scanInOrder();
  m_chunks.restartAt(position);
  readChunk();
}

SqliteVisitingUpdate::Host::Decision SqliteRecordSet::visitRow(sqlite3_int64 rowid,
                                                               sqlite3_value** key,
                                                               sqlite3_value** fields) noexcept {
  if (m_visitRun != nullptr) {
    // Along a run the rows must come in its order: the first one is its
    // first row, each one after is further along (the rows between were
    // removed since). Anything else ends the pass before the row is taken.
    const int step = m_visitRun->step;
    const bool inTurn = m_visitFirst
                            ? rowid == m_visitNextKey
                            : (step > 0 ? rowid >= m_visitNextKey : rowid <= m_visitNextKey);
    if (!inTurn) return Decision::OutOfTurn;
    m_visitFirst = false;
    m_visitNextKey = rowid + step;
    m_visitResume = m_visitRun->positionOf(rowid);
  }
  m_visitRowid = rowid;
  m_visitKey = key;
  m_visitFields = fields;
  // Only the pass's fields are written, and only their reads are asked
  // about; the rest is cleared when the pass ends.
  const std::vector<int>& passFields = m_pass->fields();
  for (const int f : passFields) m_read[static_cast<std::size_t>(f)] = kNotRead;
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
            // The value the visitor read is already copied, or viewed.
            const auto f = static_cast<std::size_t>(field);
            if (m_read[f] == kCopied)
              old.addValue(m_values[f]);
            else if (m_read[f] == kViewed)
              old.addText(m_visitViews[f]);
            else
              old.addArgument(fields[m_visitArgument[f]]);
          });
    }
  } catch (...) {
    m_visitError = std::current_exception();
    moveOn = false;
  }
  const bool write = m_anyChanged;
  for (const int f : passFields) m_changed[static_cast<std::size_t>(f)] = 0;
  m_anyChanged = false;
  if (!moveOn) return Decision::Stop;
  // The row is moved past: a pass cut short after it goes on after it.
  if (m_visitRun != nullptr) ++m_visitResume;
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
