#include "engine/db/sqlite/SqliteVisitingUpdate.h"

#include <optional>
#include <utility>

#include "engine/db/sqlite/SqliteCoarseClock.h"
#include "engine/db/sqlite/SqliteFunctionRegistry.h"

namespace rowsmith::db {

// What the three SQL functions reach; owned by SQLite's registrations, so that
// a function left registered after its pass has gone finds nobody.
struct SqliteVisitingUpdate::Functions {
  SqliteVisitingUpdate* pass;
};

SqliteVisitingUpdate::SqliteVisitingUpdate(SqliteHandle database, const SqliteResultShape& shape,
                                           std::vector<int> fields, bool keyIsRowid, Host& host,
                                           SqliteChunkWriter& writer)
    : m_database(std::move(database)),
      m_fields(std::move(fields)),
      m_keyParts(keyIsRowid ? 0 : shape.key().size()),
      m_host(host),
      m_writer(writer) {
  m_visitName = sqlite_functions::uniqueName("rowsmith_visit");
  m_visitedName = sqlite_functions::uniqueName("rowsmith_visited");
  auto destroy = [](void* data) { delete static_cast<Functions*>(data); };
  m_visitData = new Functions{this};
  sqlite_functions::add(m_database.get(), m_visitName, m_visitData, &SqliteVisitingUpdate::visit,
                        destroy);
  m_visitedData = new Functions{this};
  try {
    sqlite_functions::add(m_database.get(), m_visitedName, m_visitedData,
                          &SqliteVisitingUpdate::visited, destroy);
  } catch (...) {
    // No destructor runs: the first function must not reach this object.
    m_visitData->pass = nullptr;
    sqlite_functions::remove(m_database.get(), m_visitName);
    throw;
  }
  m_rewriteName = sqlite_functions::uniqueName("rowsmith_rewrite");
  m_rewriteData = new Functions{this};
  try {
    sqlite_functions::add(m_database.get(), m_rewriteName, m_rewriteData,
                          &SqliteVisitingUpdate::rewrite, destroy);
  } catch (...) {
    // Without it, every pass takes the first form.
    m_rewriteData = nullptr;
  }

  // The rowid under the name the table leaves it (a column may be "rowid").
  const std::string& rowid = shape.rowidName();
  std::string set, arguments = rowid;
  if (!keyIsRowid)
    for (const auto& part : shape.key()) arguments += ", " + sqliteKeyExpression(part);
  for (int field : m_fields) {
    const std::string name =
        quoteSqliteIdentifier(shape.columns()[static_cast<std::size_t>(field)].origin);
    set += (set.empty() ? "" : ", ") + name + " = " + m_visitedName + "(" + std::to_string(field) +
           ", " + rowid + ", " + name + ")";
    arguments += ", " + name;
  }
  const std::string schema = quoteSqliteIdentifier(shape.schema());
  const std::string table = schema + "." + quoteSqliteIdentifier(shape.table());
  SqliteStatement::tryPrepare(m_database,
                              "UPDATE " + table + " SET " + set + " WHERE " + rowid +
                                  " >= ?1 AND " + rowid + " <= ?2 AND " + m_visitName + "(" +
                                  arguments + ")",
                              m_update);
  if (m_rewriteData == nullptr) return;
  std::string rewrite;
  for (std::size_t place = 0; place < m_fields.size(); ++place) {
    const std::string name =
        quoteSqliteIdentifier(shape.columns()[static_cast<std::size_t>(m_fields[place])].origin);
    rewrite += (rewrite.empty() ? "" : ", ") + name + " = " + m_rewriteName + "(" +
               std::to_string(place) + ", " + arguments + ")";
  }
  // Triggers of the table, in its schema or as temporary ones, and while
  // foreign keys are enforced, its own and those of other tables on it.
  const std::string watchers =
      "SELECT (SELECT count(*) FROM " + schema +
      ".sqlite_master WHERE type = 'trigger' AND tbl_name = ?1 COLLATE NOCASE) + "
      "(SELECT count(*) FROM temp.sqlite_master WHERE type = 'trigger' AND tbl_name = ?1 COLLATE "
      "NOCASE) + CASE WHEN (SELECT foreign_keys FROM pragma_foreign_keys) THEN "
      "(SELECT count(*) FROM pragma_foreign_key_list(?1, ?2)) + (SELECT count(*) FROM " +
      schema +
      ".sqlite_master AS m, pragma_foreign_key_list(m.name, ?2) AS f WHERE m.type = 'table' "
      "AND f.\"table\" = ?1 COLLATE NOCASE) ELSE 0 END";
  // Their answer stands while neither the table's schema nor the temporary
  // one changes, which the schemas' version numbers tell.
  if (SqliteStatement::tryPrepare(m_database, watchers, m_watchers) &&
      SqliteStatement::tryPrepare(m_database, "PRAGMA " + schema + ".schema_version",
                                  m_schemaVersion) &&
      SqliteStatement::tryPrepare(m_database, "PRAGMA temp.schema_version", m_tempVersion)) {
    sqlite3_bind_text64(m_watchers.get(), 1, shape.table().data(), shape.table().size(),
                        SQLITE_TRANSIENT, SQLITE_UTF8);
    sqlite3_bind_text64(m_watchers.get(), 2, shape.schema().data(), shape.schema().size(),
                        SQLITE_TRANSIENT, SQLITE_UTF8);
    // The table's own conflict clauses (a REPLACE removes another row) are
    // left to the rows written one by one after the pass is undone.
    SqliteStatement::tryPrepare(m_database,
                                "UPDATE OR ABORT " + table + " SET " + rewrite + " WHERE " + rowid +
                                    " >= ?1 AND " + rowid + " <= ?2",
                                m_rewrite);
  }
}

SqliteVisitingUpdate::~SqliteVisitingUpdate() {
  m_visitData->pass = nullptr;
  m_visitedData->pass = nullptr;
  m_update.finalize();
  m_rewrite.finalize();
  m_watchers.finalize();
  m_schemaVersion.finalize();
  m_tempVersion.finalize();
  sqlite_functions::remove(m_database.get(), m_visitName);
  sqlite_functions::remove(m_database.get(), m_visitedName);
  if (m_rewriteData != nullptr) {
    m_rewriteData->pass = nullptr;
    sqlite_functions::remove(m_database.get(), m_rewriteName);
  }
}

SqliteVisitingUpdate::Outcome SqliteVisitingUpdate::run(sqlite3_int64 lowest, sqlite3_int64 highest,
                                                        long long limit,
                                                        std::chrono::milliseconds deadline) {
  m_outcome = Outcome{};
  m_limit = limit;
  m_deadline = deadline;
  m_taken = false;
  m_rewrittenAsStored = 0;
  const bool rewriting = m_rewriteNext && mayRewrite();
  SqliteStatement& statement = rewriting ? m_rewrite : m_update;
  sqlite3_stmt* update = statement.get();
  sqlite3_bind_int64(update, 1, lowest);
  sqlite3_bind_int64(update, 2, highest);
  m_outcome.code = sqlite3_step(update);
  if (m_outcome.code == SQLITE_DONE) {
    m_outcome.changes = sqlite3_changes64(m_database.get());
    // Every row the function was called on was written, the host's or not.
    if (rewriting) m_outcome.changes -= m_rewrittenAsStored;
  } else {
    m_outcome.error = sqlite3_errmsg(m_database.get());
  }
  statement.reset();
  // Rows that nearly all change are rewritten whole from the next pass on.
  m_rewriteNext = m_rewrite && m_outcome.code == SQLITE_DONE && m_outcome.visited >= 64 &&
                  m_outcome.written * 16 >= m_outcome.visited * 15;
  return std::move(m_outcome);
}

bool SqliteVisitingUpdate::mayRewrite() {
  // Reading the whole schema before every pass would cost more than the
  // passes save on a database of many tables.
  const auto version = [](SqliteStatement& statement) -> std::optional<sqlite3_int64> {
    sqlite3_stmt* s = statement.get();
    std::optional<sqlite3_int64> read;
    if (sqlite3_step(s) == SQLITE_ROW) read = sqlite3_column_int64(s, 0);
    sqlite3_reset(s);
    return read;
  };
  const auto schema = version(m_schemaVersion);
  const auto temp = version(m_tempVersion);
  std::optional<std::pair<sqlite3_int64, sqlite3_int64>> versions;
  if (schema && temp) versions.emplace(*schema, *temp);
  if (versions && versions == m_watchedVersions) return m_noWatchers;
  sqlite3_stmt* watchers = m_watchers.get();
  m_noWatchers = sqlite3_step(watchers) == SQLITE_ROW && sqlite3_column_int64(watchers, 0) == 0;
  sqlite3_reset(watchers);
  m_watchedVersions = versions;
  return m_noWatchers;
}

SqliteVisitingUpdate::Host::Decision SqliteVisitingUpdate::take(sqlite3_int64 rowid,
                                                                sqlite3_value** key,
                                                                sqlite3_value** fields) {
  Outcome& outcome = m_outcome;
  if (outcome.paused || outcome.stopped) return Host::Decision::Leave;
  // A pass takes on one row at least, so that the rows move on.
  if (outcome.visited > 0 && (outcome.visited >= m_limit || coarseNow() >= m_deadline)) {
    outcome.paused = true;
    outcome.endedAt = rowid;
    return Host::Decision::Leave;
  }
  const Host::Decision decision = m_host.visitRow(rowid, key, fields);
  switch (decision) {
    case Host::Decision::Write:
      ++outcome.written;
      ++outcome.visited;
      break;
    case Host::Decision::Leave:
      ++outcome.visited;
      break;
    case Host::Decision::Stop:
      outcome.stopped = true;
      outcome.endedAt = rowid;
      break;
    case Host::Decision::OutOfTurn:
      outcome.outOfTurn = true;
      break;
  }
  return decision;
}

// rowsmith_visit_N(rowid, key..., field...): 1 for a row the host wrote,
// else 0; every row after the one the pass ended at is 0 too.
void SqliteVisitingUpdate::visit(sqlite3_context* context, int count, sqlite3_value** values) {
  auto* pass = static_cast<Functions*>(sqlite3_user_data(context))->pass;
  if (pass == nullptr || count != 1 + static_cast<int>(pass->m_keyParts + pass->m_fields.size())) {
    sqlite3_result_error(context, "the pass this function belonged to has ended", -1);
    return;
  }
  sqlite3_value** key = pass->m_keyParts == 0 ? nullptr : values + 1;
  switch (pass->take(sqlite3_value_int64(values[0]), key, values + 1 + pass->m_keyParts)) {
    case Host::Decision::Write:
      sqlite3_result_int(context, 1);
      return;
    case Host::Decision::OutOfTurn:
      sqlite3_result_error(context, "a row reached the pass out of turn", -1);
      return;
    default:
      sqlite3_result_int(context, 0);
  }
}

// rowsmith_visited_N(ordinal, rowid, stored value): the field's new value in
// the row buffered last, which must be the row at rowid as it was read.
void SqliteVisitingUpdate::visited(sqlite3_context* context, int count, sqlite3_value** values) {
  auto* pass = static_cast<Functions*>(sqlite3_user_data(context))->pass;
  if (pass == nullptr || count != 3) {
    sqlite3_result_error(context, "the pass this function belonged to has ended", -1);
    return;
  }
  if (!pass->m_writer.resultOfLast(context, sqlite3_value_int(values[0]),
                                   sqlite3_value_int64(values[1]), values[2])) {
    pass->m_outcome.outOfTurn = true;
    sqlite3_result_error(context, "a row reached the write out of turn", -1);
  }
}

// rowsmith_rewrite_N(place, rowid, key..., field...): the new value of the
// field at `place` among the fields; the first call on a row hands the row to
// the host. A row the host leaves, and every row after the one the pass
// ended at, keeps its stored value.
void SqliteVisitingUpdate::rewrite(sqlite3_context* context, int count, sqlite3_value** values) {
  auto* pass = static_cast<Functions*>(sqlite3_user_data(context))->pass;
  const int place = count > 0 ? sqlite3_value_int(values[0]) : -1;
  if (pass == nullptr || count != 2 + static_cast<int>(pass->m_keyParts + pass->m_fields.size()) ||
      place < 0 || static_cast<std::size_t>(place) >= pass->m_fields.size()) {
    sqlite3_result_error(context, "the pass this function belonged to has ended", -1);
    return;
  }
  const sqlite3_int64 rowid = sqlite3_value_int64(values[1]);
  sqlite3_value** fields = values + 2 + pass->m_keyParts;
  if (!pass->m_taken || rowid != pass->m_takenRowid) {
    pass->m_taken = true;
    pass->m_takenRowid = rowid;
    pass->m_takenDecision = pass->take(rowid, pass->m_keyParts == 0 ? nullptr : values + 2, fields);
    if (pass->m_takenDecision != Host::Decision::Write) ++pass->m_rewrittenAsStored;
  }
  switch (pass->m_takenDecision) {
    case Host::Decision::Write:
      if (pass->m_writer.resultOfLast(context, pass->m_fields[static_cast<std::size_t>(place)],
                                      rowid, fields[place]))
        return;
      pass->m_outcome.outOfTurn = true;
      sqlite3_result_error(context, "a row reached the write out of turn", -1);
      return;
    case Host::Decision::OutOfTurn:
      sqlite3_result_error(context, "a row reached the pass out of turn", -1);
      return;
    default:
      sqlite3_result_value(context, fields[place]);
  }
}

}  // namespace rowsmith::db
