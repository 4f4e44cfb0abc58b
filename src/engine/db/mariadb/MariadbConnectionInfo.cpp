/*
 * Reads a connection string's server, account and lock-timeout settings into fields once, and
 * builds each new session from them. Unknown keys are refused, and so are malformed Port or Lock
 * Timeout values. open() sets client options before connecting and session variables after it, so
 * every session it returns (writing or reading) starts with the same timeouts, strict mode and
 * isolation level. database() and describe() format the stored fields for messages and for the
 * connection's identity.
 */
#include "engine/db/mariadb/MariadbConnectionInfo.h"

#include <cctype>
#include <charconv>
#include <optional>

#include "common/Error.h"
#include "engine/db/mariadb/MariadbError.h"

namespace rowsmith::db {

namespace {

std::string orDefault(const std::string& value) {
  return value.empty() ? std::string("(default)") : value;
}

// Whole or decimal seconds ("10", "0.5") rounded up to whole seconds; empty
// when the text is no such number or more than a year.
std::optional<long long> wholeSeconds(const std::string& text) {
  // Digits on both sides of the point count toward `digits`, so ".5" is accepted. A nonzero
  // fractional digit adds one second: "2.25" gives 3, while "2.00" and "2." give 2. The whole part
  // is checked against the limit after each digit, so a long run of digits stops before `whole`
  // can overflow. Text with a sign or blanks fails the end check.
  long long whole = 0;
  bool fraction = false;
  std::size_t i = 0, digits = 0;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i, ++digits) {
    whole = whole * 10 + (text[i] - '0');
    if (whole > 31536000) return std::nullopt;
  }
  if (i < text.size() && text[i] == '.')
    for (++i; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i, ++digits)
      fraction = fraction || text[i] != '0';
  if (digits == 0 || i != text.size()) return std::nullopt;
  return whole + (fraction ? 1 : 0);
}

}  // namespace

MariadbConnectionInfo::MariadbConnectionInfo(const ConnectionString& connectionString) {
  // Provider is read first because every error below names it, including the one for an unknown
  // key. A string without Provider reads as MariaDB.
  m_provider = connectionString.get({"Provider"}, "MariaDB");
  connectionString.requireKnownKeys(
      {"Provider", "Server", "Host", "Data Source", "Hostname", "Socket", "Port", "Database",
       "Initial Catalog", "DB", "User ID", "UID", "User", "Username", "User Name", "Password",
       "PWD", kLockTimeoutKey, "Persist Security Info"},
      "Cannot connect to " + m_provider);
  // The synonyms are tried in order, and a missing key leaves the field empty. open() treats an
  // empty field as "let the client use its default".
  m_host = connectionString.get({"Server", "Host", "Data Source", "Hostname"});
  m_socket = connectionString.get({"Socket"});
  m_database = connectionString.get({"Database", "Initial Catalog", "DB"});
  m_user = connectionString.get({"User ID", "UID", "User", "Username", "User Name"});
  m_password = connectionString.get({"Password", "PWD"});
  const std::string port = connectionString.get({"Port"});
  if (!port.empty()) {
    unsigned int value = 0;
    // Parsing into an unsigned value refuses a sign, and the end check refuses trailing text.
    // "3306" passes; "3306x", "-1", "0" and "70000" are refused. m_port stays 0 when Port is
    // absent.
    const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), value);
    if (error != std::errc() || end != port.data() + port.size() || value < 1 || value > 65535)
      throw Error("Cannot connect to " + m_provider + ": Port \"" + port +
                  "\" is not a port number (1 to 65535)");
    m_port = value;
  }
  // An empty Lock Timeout counts as absent and keeps the default of 10 seconds. "0" is stored as 0
  // and means no limit.
  if (const auto text = connectionString.get(kLockTimeoutKey); text && !text->empty()) {
    const auto seconds = wholeSeconds(*text);
    if (!seconds)
      throw Error("Cannot connect to " + m_provider + ": Lock Timeout \"" + *text +
                  "\" is not a number of seconds (0 waits without limit)");
    m_lockTimeoutSeconds = *seconds;
  }
}

std::string MariadbConnectionInfo::database() const {
  // When a socket is set, it replaces host and port in the text, just as open() ignores the host
  // then.
  const std::string where = m_socket.empty() ? "host " + orDefault(m_host) + ", port " +
                                                   (m_port ? std::to_string(m_port) : "(default)")
                                             : "socket " + m_socket;
  return where + ", database " + orDefault(m_database);
}

std::string MariadbConnectionInfo::describe() const {
  return m_provider + ", " + database() + ", user " + orDefault(m_user);
}

MysqlPtr MariadbConnectionInfo::open() const {
  // Client options take effect only when set between mysql_init and mysql_real_connect.
  MysqlPtr connection(mysql_init(nullptr));
  if (!connection) throw Error("Cannot connect to " + m_provider + ": out of memory");
  const unsigned int timeout = kConnectTimeout;
  const my_bool no = 0;
  mysql_optionsv(connection.get(), MYSQL_OPT_CONNECT_TIMEOUT, &timeout);
  mysql_optionsv(connection.get(), MYSQL_SET_CHARSET_NAME, "utf8mb4");
  mysql_optionsv(connection.get(), MYSQL_OPT_LOCAL_INFILE, &no);
  mysql_optionsv(connection.get(), MYSQL_OPT_RECONNECT, &no);
  if (!m_socket.empty()) {
    const unsigned int protocol = MYSQL_PROTOCOL_SOCKET;
    mysql_optionsv(connection.get(), MYSQL_OPT_PROTOCOL, &protocol);
  }
  // With a socket, host "localhost" together with the socket protocol makes the client connect
  // through the socket. A null host, user or database leaves the choice to the client library. The
  // password is passed even when empty.
  const char* host = m_socket.empty() ? (m_host.empty() ? nullptr : m_host.c_str()) : "localhost";
  if (!mysql_real_connect(connection.get(), host, m_user.empty() ? nullptr : m_user.c_str(),
                          m_password.c_str(), m_database.empty() ? nullptr : m_database.c_str(),
                          m_port, m_socket.empty() ? nullptr : m_socket.c_str(), CLIENT_FOUND_ROWS))
    throw Error("Cannot connect to " + describe() + ": " + mariadbMessage(connection.get()));
  // A lock held by another session (a row, or the table's definition) is
  // waited for only so long. Values are stored as given or refused, never
  // cut short. A reading connection that waits on its caller between rows
  // must not be dropped by the server.
  const long long lockWait = m_lockTimeoutSeconds == 0 ? 31536000 : m_lockTimeoutSeconds;
  // Strict mode is appended to the session's existing mode rather than replacing it. NULLIF drops
  // an empty mode, so '' gives 'STRICT_ALL_TABLES' with no leading comma, and 'ANSI' gives
  // 'ANSI,STRICT_ALL_TABLES'.
  execMariadb(connection.get(),
              "SET SESSION innodb_lock_wait_timeout = " + std::to_string(lockWait) +
                  ", SESSION lock_wait_timeout = " + std::to_string(lockWait) +
                  ", SESSION sql_mode = CONCAT_WS(',', NULLIF(@@SESSION.sql_mode, ''), "
                  "'STRICT_ALL_TABLES'), SESSION net_write_timeout = 31536000",
              "Cannot set up the session on " + describe());
  // Set on every session so that a reading session's consistent snapshot holds for the whole of
  // its transaction.
  execMariadb(connection.get(), "SET SESSION TRANSACTION ISOLATION LEVEL REPEATABLE READ",
              "Cannot set up the session on " + describe());
  return connection;
}

}  // namespace rowsmith::db
