#include "engine/db/sqlite/SqliteKeyRuns.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "engine/db/sqlite/SqliteFunctionRegistry.h"

namespace rowsmith::db {

namespace {

// At most this many runs are kept (about 2 MiB) ...
constexpr std::size_t kMaxRuns = 65536;
// ... and past the first runs, they must hold this many rows on average:
// rowids in no useful order are given up early.
constexpr std::size_t kFreeRuns = 1024;
constexpr long long kRowsPerRun = 32;

}  // namespace

// What the aggregate reaches; owned by SQLite's registration, so that an
// aggregate left registered after its collection has gone finds nobody.
struct SqliteKeyRuns::Functions {
  SqliteKeyRuns* runs;
};

bool SqliteKeyRuns::collect(const SqliteHandle& database, const std::string& with,
                            const std::string& from, const std::string& key) {
  m_runs.clear();
  m_rows = 0;
  const std::string name = sqlite_functions::uniqueName("rowsmith_key_runs");
  const std::string query = with + " SELECT " + name + "(" + key + ") FROM " + from;
  auto* data = new Functions{this};
  if (sqlite3_create_function_v2(database.get(), name.c_str(), 1, SQLITE_UTF8, data, nullptr,
                                 &SqliteKeyRuns::step, &SqliteKeyRuns::finish, [](void* functions) {
                                   delete static_cast<Functions*>(functions);
                                 }) != SQLITE_OK)
    return false;  // SQLite has freed `data`
  bool collected = false;
  {
    SqliteStatement statement;
    if (!sorts(database, query) && SqliteStatement::tryPrepare(database, query, statement) &&
        statement)
      collected = sqlite3_step(statement.get()) == SQLITE_ROW;
  }
  data->runs = nullptr;
  sqlite_functions::remove(database.get(), name);
  if (!collected) {
    m_runs.clear();
    m_runs.shrink_to_fit();
    m_rows = 0;
  }
  return collected;
}

bool SqliteKeyRuns::sorts(const SqliteHandle& database, const std::string& query) {
  // A result that must be sorted before its first row (by anything but the
  // rowid, which needs no sorting) is hardly in runs, and would be sorted
  // twice: once here and once for the snapshot.
  SqliteStatement explain;
  if (!SqliteStatement::tryPrepare(database, "EXPLAIN " + query, explain) || !explain) return true;
  while (sqlite3_step(explain.get()) == SQLITE_ROW) {
    const auto* opcode = reinterpret_cast<const char*>(sqlite3_column_text(explain.get(), 1));
    if (opcode != nullptr && std::strcmp(opcode, "SorterOpen") == 0) return true;
  }
  return false;
}

const SqliteKeyRuns::Run* SqliteKeyRuns::runAt(long long position) const {
  // The last run that begins at `position` or before it.
  auto after = std::upper_bound(m_runs.begin(), m_runs.end(), position,
                                [](long long p, const Run& run) { return p < run.firstPosition; });
  if (after == m_runs.begin()) return nullptr;
  const Run& run = *(after - 1);
  return position <= run.lastPosition() ? &run : nullptr;
}

bool SqliteKeyRuns::add(sqlite3_int64 key) {
  ++m_rows;
  if (!m_runs.empty()) {
    Run& run = m_runs.back();
    const sqlite3_int64 last = run.keyAt(run.lastPosition());
    constexpr sqlite3_int64 kHighest = std::numeric_limits<sqlite3_int64>::max();
    constexpr sqlite3_int64 kLowest = std::numeric_limits<sqlite3_int64>::min();
    const bool up = last != kHighest && key == last + 1;
    const bool down = last != kLowest && key == last - 1;
    if ((up && run.step >= 0) || (down && run.step <= 0)) {
      run.step = up ? 1 : -1;
      ++run.length;
      return true;
    }
  }
  m_runs.push_back(Run{m_rows, key, 1, 0});
  return m_runs.size() <= kMaxRuns &&
         (m_runs.size() <= kFreeRuns ||
          static_cast<long long>(m_runs.size()) * kRowsPerRun <= m_rows);
}

// rowsmith_key_runs_N(rowid): adds each row's rowid; an error, which ends
// the query, once they are not integers or the runs are too many.
void SqliteKeyRuns::step(sqlite3_context* context, int count, sqlite3_value** values) {
  auto* runs = static_cast<Functions*>(sqlite3_user_data(context))->runs;
  if (runs == nullptr || count != 1 || sqlite3_value_type(values[0]) != SQLITE_INTEGER ||
      !runs->add(sqlite3_value_int64(values[0])))
    sqlite3_result_error(context, "the rows are not in runs of rowids", -1);
}

void SqliteKeyRuns::finish(sqlite3_context* context) {
  auto* runs = static_cast<Functions*>(sqlite3_user_data(context))->runs;
  sqlite3_result_int64(context, runs != nullptr ? runs->m_rows : 0);
}

}  // namespace rowsmith::db
