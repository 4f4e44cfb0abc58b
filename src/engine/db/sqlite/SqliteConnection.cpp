/*
 * Opens SQLite connections from a connection string and serves them as a Connection over one
 * handle. openSqliteConnection finds the file, rejects unknown keys, parses Mode, Busy Timeout and
 * Foreign Keys, refuses a missing file unless the mode creates one, then opens and configures the
 * handle. It proves the file is a database by reading sqlite_master before wrapping it in a
 * SqliteConnection. That object lists tables, opens a result statement as a record set after the
 * guard's checks, runs any SQL text, and names its database.
 */
#include "engine/db/sqlite/SqliteConnection.h"

#include <strings.h>

#include <filesystem>
#include <utility>

#include "common/Error.h"
#include "engine/db/sqlite/SqliteError.h"
#include "engine/db/sqlite/SqliteRecordSet.h"
#include "engine/db/sqlite/SqliteResultShape.h"
#include "engine/db/sqlite/SqliteStatementGuard.h"

namespace rowsmith::db {

namespace {

// Ten seconds, used when Busy Timeout is absent or empty.
constexpr int kDefaultBusyTimeoutMs = 10000;

// Compared without regard to case; an absent Mode means ReadWrite, "Read" is taken as ReadOnly,
// and any other text throws.
int openFlags(const ConnectionString& connectionString, const std::string& file) {
  const std::string mode = connectionString.get({"Mode"}, "ReadWrite");
  if (strcasecmp(mode.c_str(), "ReadWriteCreate") == 0)
    return SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
  if (strcasecmp(mode.c_str(), "ReadOnly") == 0 || strcasecmp(mode.c_str(), "Read") == 0)
    return SQLITE_OPEN_READONLY;
  if (strcasecmp(mode.c_str(), "ReadWrite") == 0) return SQLITE_OPEN_READWRITE;
  throw Error("Cannot open SQLite database \"" + file + "\": unknown Mode \"" + mode +
              "\" (use ReadWrite, ReadWriteCreate or ReadOnly)");
}

// "2500" gives 2500; "25ms" stops parsing at used = 2 of 4 and throws; "-1" throws; a value too
// large for int makes stoi throw, which is caught and ends at the same Error.
int busyTimeout(const ConnectionString& connectionString, const std::string& file) {
  const std::string text = connectionString.get({"Busy Timeout"});
  if (text.empty()) return kDefaultBusyTimeoutMs;
  try {
    std::size_t used = 0;
    const int ms = std::stoi(text, &used);
    if (used == text.size() && ms >= 0) return ms;
  } catch (const std::exception&) {
  }
  throw Error("Cannot open SQLite database \"" + file + "\": Busy Timeout \"" + text +
              "\" is not a number of milliseconds");
}

// Whether the connection enforces foreign keys: by default it does, so that
// a run that changes a parent key cascades, or stops, as the schema says.
bool foreignKeys(const ConnectionString& connectionString, const std::string& file) {
  const std::string text = connectionString.get({"Foreign Keys"});
  // Absent, "True" in any case, or "1" enforce; only "False" or "0" turn enforcement off.
  if (text.empty() || strcasecmp(text.c_str(), "True") == 0 || text == "1") return true;
  if (strcasecmp(text.c_str(), "False") == 0 || text == "0") return false;
  throw Error("Cannot open SQLite database \"" + file + "\": Foreign Keys \"" + text +
              "\" is neither True nor False");
}

}  // namespace

std::unique_ptr<Connection> openSqliteConnection(const ConnectionString& connectionString) {
  std::string file;
  // The first key of kFileKeys that is present wins, even with an empty value, which then fails
  // the check below.
  for (const char* key : SqliteConnection::kFileKeys) {
    if (auto value = connectionString.get(key)) {
      file = *value;
      break;
    }
  }
  if (file.empty())
    throw Error("The SQLite connection string names no database file (Data Source=PATH)");
  // Checked once the file is known, so the message names it.
  connectionString.requireKnownKeys({"Provider", "Data Source", "DataSource", "Database", "Mode",
                                     "Busy Timeout", "Foreign Keys", "Persist Security Info"},
                                    "Cannot open SQLite database \"" + file + "\"");
  // Every option is parsed before the file system is touched, so a bad option fails without
  // opening anything.
  const bool enforceForeignKeys = foreignKeys(connectionString, file);
  const int flags = openFlags(connectionString, file);
  const int timeout = busyTimeout(connectionString, file);
  // SQLite would quietly make an empty database for a mistyped name.
  std::error_code error;
  // When exists reports an error it returns false, so an unreadable path is treated as missing.
  if (file != ":memory:" && (flags & SQLITE_OPEN_CREATE) == 0 &&
      !std::filesystem::exists(file, error))
    throw Error("Cannot open SQLite database \"" + file + "\": the file does not exist");

  sqlite3* raw = nullptr;
  // A connection and its statements live on one thread: no need for SQLite's own locks.
  const int code = sqlite3_open_v2(file.c_str(), &raw, flags | SQLITE_OPEN_NOMUTEX, nullptr);
  // The handle is owned before the code is checked, so a failed open is closed too when
  // throwSqliteError raises.
  SqliteHandle database(raw, [](sqlite3* db) { sqlite3_close_v2(db); });
  const std::string context = "Cannot open SQLite database \"" + file + "\"";
  if (code != SQLITE_OK) throwSqliteError(raw, code, context);
  // Errors then carry SQLite's extended result codes.
  sqlite3_extended_result_codes(raw, 1);
  sqlite3_busy_timeout(raw, timeout);
  if (enforceForeignKeys)
    checkSqlite(raw, sqlite3_exec(raw, "PRAGMA foreign_keys = ON", nullptr, nullptr, nullptr),
                context);
  // Reading the schema tells a file that is no database at once.
  checkSqlite(raw,
              sqlite3_exec(raw, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr),
              context);
  // Taken from the open handle, after the schema read has shown the file is a database.
  const SqliteFileIdentity identity = SqliteFileIdentity::of(raw);
  return std::make_unique<SqliteConnection>(std::move(database), file, identity);
}

SqliteConnection::SqliteConnection(SqliteHandle database, std::string path, SqliteFileIdentity file)
    : m_database(std::move(database)), m_path(std::move(path)), m_file(std::move(file)) {}

std::vector<std::string> SqliteConnection::tableNames() {
  // The underscore is escaped because LIKE's "_" matches any character; internal sqlite_ tables
  // are left out, and names come in the schema's rowid order.
  SqliteStatement statement(m_database,
                            "SELECT name FROM sqlite_master WHERE type IN ('table', 'view') "
                            "AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY rowid",
                            "Listing the tables of " + describe());
  std::vector<std::string> names;
  // step is true for each row and false once the statement is done.
  while (statement.step("Listing the tables of " + describe()))
    names.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(statement.get(), 0)));
  return names;
}

std::unique_ptr<RecordSet> SqliteConnection::open(const std::string& sql,
                                                  const OpenOptions& options) {
  // Every cursor the callers ask for is given as the one record set kind:
  // streamed, and updatable when the result allows it.
  SqliteStatement statement(m_database, sql, "Preparing \"" + sql + "\"");
  // A statement without columns is not run at all.
  if (!statement || sqlite3_column_count(statement.get()) == 0)
    throw Error("CommandText does not return a result set");
  // Nor is one that could write, or a text with more than one statement.
  SqliteStatementGuard::check(statement, sql);
  // Analysed only after the guard has passed the statement.
  SqliteResultShape shape = SqliteResultShape::analyse(m_database, sql, statement);
  return std::make_unique<SqliteRecordSet>(m_database, std::move(statement), std::move(shape),
                                           options.countRecords, m_file);
}

void SqliteConnection::execute(const std::string& sql) {
  checkSqlite(m_database.get(),
              sqlite3_exec(m_database.get(), sql.c_str(), nullptr, nullptr, nullptr),
              "Executing \"" + sql + "\"");
}

std::string SqliteConnection::describe() const { return "SQLite database \"" + m_path + "\""; }

// weakly_canonical makes two spellings of one file give the same identity; on error the path is
// used as given.
std::string SqliteConnection::databaseIdentity() const {
  if (m_path == ":memory:") return describe();
  std::error_code error;
  const std::filesystem::path full = std::filesystem::weakly_canonical(m_path, error);
  return "SQLite database \"" + (error ? m_path : full.string()) + "\"";
}

}  // namespace rowsmith::db
