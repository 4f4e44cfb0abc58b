/*
 * Implements the PostgreSQL Connection. The constructor turns the connection string into
 * PostgresConnectionInfo and opens the main session, which is used by tableNames, execute and
 * every record set's writes. open() gives each record set a further reading session from m_info
 * and the shared canceller, so a cancel() from any thread reaches both. m_info is declared before
 * m_connection, so it is built first and the session can be opened from it.
 */
#include "engine/db/postgres/PostgresConnection.h"

#include <set>

#include "common/Error.h"
#include "engine/db/postgres/PostgresError.h"
#include "engine/db/postgres/PostgresRecordSet.h"

namespace rowsmith::db {

PostgresConnection::PostgresConnection(const ConnectionString& connectionString)
    : m_info(connectionString), m_connection(m_info.open()) {}

std::vector<std::string> PostgresConnection::tableNames() {
  const PgResultPtr result = execPostgres(m_connection.get(), R"sql(
SELECT c.relname
  FROM pg_catalog.pg_class c
  JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace
 WHERE c.relkind IN ('r', 'p', 'v', 'm', 'f')
   AND n.nspname = ANY (current_schemas(false))
 ORDER BY array_position(current_schemas(false), n.nspname::text), c.relname)sql",
                                          "Cannot list the tables of " + describe());
  std::vector<std::string> names;
  std::set<std::string> seen;
  for (int row = 0; row < PQntuples(result.get()); ++row) {
    std::string name = PQgetvalue(result.get(), row, 0);
    // Rows arrive with the earliest search-path schema first, so the first copy kept is the
    // visible table. For example, with search path app, public, app.t is kept and public.t is
    // dropped.
    if (seen.insert(name).second) names.push_back(std::move(name));
  }
  return names;
}

std::unique_ptr<RecordSet> PostgresConnection::open(const std::string& sql,
                                                    const OpenOptions& options) {
  // Every record set gives what the options ask for (prepared, server-side,
  // optimistic) whatever they say: the caller never asks for less.
  if (m_canceller->requested()) throw Cancelled("Cancelled before the query was opened");
  // The first argument is the shared session, which the record set writes through. The second is a
  // new session that it reads on and owns.
  return std::make_unique<PostgresRecordSet>(m_connection.get(), m_info.open(), sql,
                                             options.countRecords, m_canceller);
}

void PostgresConnection::execute(const std::string& sql) {
  // Any result is discarded; a failure is raised by execPostgres with this context.
  execPostgres(m_connection.get(), sql, "Cannot run the statement");
}

void PostgresConnection::cancel() noexcept { m_canceller->cancel(); }

std::string PostgresConnection::describe() const {
  return PostgresConnectionInfo::describe(m_connection.get());
}

std::string PostgresConnection::databaseIdentity() const {
  // Without the user: another user reaches the same database.
  return PostgresConnectionInfo::describe(m_connection.get(), false);
}

std::unique_ptr<Connection> openPostgresConnection(const ConnectionString& connectionString) {
  return std::make_unique<PostgresConnection>(connectionString);
}

}  // namespace rowsmith::db
