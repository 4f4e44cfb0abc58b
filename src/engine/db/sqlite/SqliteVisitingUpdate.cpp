#include "engine/db/sqlite/SqliteVisitingUpdate.h"

#include <utility>

#include "engine/db/sqlite/SqliteCoarseClock.h"
#include "engine/db/sqlite/SqliteFunctionRegistry.h"

namespace rowsmith::db {

// What the two SQL functions reach; owned by SQLite's registrations, so that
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

  std::string set, arguments = "rowid";
  if (!keyIsRowid)
    for (const auto& part : shape.key()) arguments += ", " + sqliteKeyExpression(part);
  for (int field : m_fields) {
    const std::string name =
        quoteSqliteIdentifier(shape.columns()[static_cast<std::size_t>(field)].origin);
    set += (set.empty() ? "" : ", ") + name + " = " + m_visitedName + "(" + std::to_string(field) +
           ", rowid, " + name + ")";
    arguments += ", " + name;
  }
  const std::string sql = "UPDATE " + quoteSqliteIdentifier(shape.schema()) + "." +
                          quoteSqliteIdentifier(shape.table()) + " SET " + set +
                          " WHERE rowid >= ?1 AND rowid <= ?2 AND " + m_visitName + "(" +
                          arguments + ")";
  SqliteStatement::tryPrepare(m_database, sql, m_update);
}

SqliteVisitingUpdate::~SqliteVisitingUpdate() {
  m_visitData->pass = nullptr;
  m_visitedData->pass = nullptr;
  m_update.finalize();
  sqlite_functions::remove(m_database.get(), m_visitName);
  sqlite_functions::remove(m_database.get(), m_visitedName);
}

SqliteVisitingUpdate::Outcome SqliteVisitingUpdate::run(sqlite3_int64 lowest, sqlite3_int64 highest,
                                                        long long limit,
                                                        std::chrono::milliseconds deadline) {
  m_outcome = Outcome{};
  m_limit = limit;
  m_deadline = deadline;
  sqlite3_stmt* update = m_update.get();
  sqlite3_bind_int64(update, 1, lowest);
  sqlite3_bind_int64(update, 2, highest);
  m_outcome.code = sqlite3_step(update);
  if (m_outcome.code == SQLITE_DONE)
    m_outcome.changes = sqlite3_changes64(m_database.get());
  else
    m_outcome.error = sqlite3_errmsg(m_database.get());
  m_update.reset();
  return std::move(m_outcome);
}

// rowsmith_visit_N(rowid, key..., field...): 1 for a row the host wrote,
// else 0; every row after the one the pass ended at is 0 too.
void SqliteVisitingUpdate::visit(sqlite3_context* context, int count, sqlite3_value** values) {
  auto* pass = static_cast<Functions*>(sqlite3_user_data(context))->pass;
  if (pass == nullptr || count != 1 + static_cast<int>(pass->m_keyParts + pass->m_fields.size())) {
    sqlite3_result_error(context, "the pass this function belonged to has ended", -1);
    return;
  }
  Outcome& outcome = pass->m_outcome;
  if (outcome.paused || outcome.stopped) {
    sqlite3_result_int(context, 0);
    return;
  }
  const sqlite3_int64 rowid = sqlite3_value_int64(values[0]);
  // A pass takes on one row at least, so that the rows move on.
  if (outcome.visited > 0 &&
      (outcome.visited >= pass->m_limit || coarseNow() >= pass->m_deadline)) {
    outcome.paused = true;
    outcome.endedAt = rowid;
    sqlite3_result_int(context, 0);
    return;
  }
  sqlite3_value** key = pass->m_keyParts == 0 ? nullptr : values + 1;
  switch (pass->m_host.visitRow(rowid, key, values + 1 + pass->m_keyParts)) {
    case Host::Decision::Write:
      ++outcome.visited;
      sqlite3_result_int(context, 1);
      return;
    case Host::Decision::Leave:
      ++outcome.visited;
      sqlite3_result_int(context, 0);
      return;
    case Host::Decision::Stop:
      outcome.stopped = true;
      outcome.endedAt = rowid;
      sqlite3_result_int(context, 0);
      return;
    case Host::Decision::OutOfTurn:
      outcome.outOfTurn = true;
      sqlite3_result_error(context, "a row reached the pass out of turn", -1);
      return;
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

}  // namespace rowsmith::db
