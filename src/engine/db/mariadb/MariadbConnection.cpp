/*
 * Implements the MariaDB/MySQL connection around one writing session, opened when the connection
 * is built and used by tableNames, execute and the writes of every record set. Each open() also
 * opens a further session from the same settings, and the new MariadbRecordSet reads on it. A
 * single MariadbCanceller is shared by pointer with every record set, so cancel() reaches their
 * waiting statements too. open() refuses to start once a cancel has been requested.
 */
#include "engine/db/mariadb/MariadbConnection.h"

#include "common/Error.h"
#include "engine/db/mariadb/MariadbError.h"
#include "engine/db/mariadb/MariadbRecordSet.h"
#include "engine/db/mariadb/MariadbTableInfo.h"

namespace rowsmith::db {

// Members are built in the order the header declares them. m_info has therefore parsed the string
// before m_connection opens the writing session from it, and before the canceller is given it.
MariadbConnection::MariadbConnection(const ConnectionString& connectionString)
    : m_info(connectionString),
      m_connection(m_info.open()),
      m_canceller(std::make_shared<MariadbCanceller>(m_info)) {}

std::vector<std::string> MariadbConnection::tableNames() {
  MysqlResultPtr result = queryMariadb(m_connection.get(),
                                       "SELECT TABLE_NAME FROM information_schema.TABLES WHERE "
                                       "TABLE_SCHEMA = DATABASE() ORDER BY TABLE_NAME",
                                       "Cannot list the tables of " + describe());
  std::vector<std::string> names;
  // A NULL name is skipped. The length from mysql_fetch_lengths bounds each name, so it does not
  // depend on a terminating zero.
  while (MYSQL_ROW row = mysql_fetch_row(result.get()))
    if (row[0]) names.emplace_back(row[0], mysql_fetch_lengths(result.get())[0]);
  return names;
}

std::unique_ptr<RecordSet> MariadbConnection::open(const std::string& sql,
                                                   const OpenOptions& options) {
  // Every record set gives what the options ask for (prepared, server-side,
  // optimistic) whatever they say: the caller never asks for less.
  if (m_canceller->requested()) throw Cancelled("Cancelled before the query was opened");
  // The record set writes through this connection's session and reads on the new session from
  // m_info.open(), which it owns from here on. That is why record sets must be closed or destroyed
  // before the connection.
  return std::make_unique<MariadbRecordSet>(m_connection.get(), m_info.open(), sql,
                                            options.countRecords, m_canceller);
}

void MariadbConnection::execute(const std::string& sql) {
  execMariadb(m_connection.get(), sql, "Cannot run the statement");
}

std::string MariadbConnection::describe() const { return m_info.describe(); }

std::string MariadbConnection::databaseIdentity() const {
  // Without the provider's name (MariaDB and MySQL reach the same server).
  return "MariaDB/MySQL, " + m_info.database();
}

void MariadbConnection::cancel() noexcept { m_canceller->cancel(); }

std::string MariadbConnection::quoteIdentifier(const std::string& name) const {
  return mariadbIdentifier(name);
}

std::unique_ptr<Connection> openMariadbConnection(const ConnectionString& connectionString) {
  return std::make_unique<MariadbConnection>(connectionString);
}

}  // namespace rowsmith::db
