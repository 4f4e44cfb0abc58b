/*
 * Implements a record set over two MariaDB sessions. A reading session streams the statement's
 * rows inside a read-only consistent snapshot. The connection's session carries the row writes
 * (through a MariadbRowWriter) and any KILL QUERY. Construction prepares the statement to learn
 * its columns and where they come from, plans whether rows can be written, then starts reading. A
 * writer exists only when the plan finds exactly one base table whose key is in the result.
 * setValue holds values per field until moveNext turns them into one write keyed by the row as
 * read; close drops the current row's pending values and commits the rest.
 */
#include "engine/db/mariadb/MariadbRecordSet.h"

#include <strings.h>

#include <cctype>
#include <cstdlib>
#include <exception>
#include <map>
#include <set>
#include <utility>

#include "common/Error.h"
#include "engine/db/api/ReadOnlyStatement.h"
#include "engine/db/api/StatementTableReads.h"
#include "engine/db/mariadb/MariadbError.h"
#include "engine/db/mariadb/MariadbTableInfo.h"
#include "engine/db/mariadb/MariadbTypes.h"

namespace rowsmith::db {

namespace {

// One snapshot for the whole result, and read-only: the user's statement
// cannot write.
const std::string kBeginReading = "START TRANSACTION WITH CONSISTENT SNAPSHOT, READ ONLY";

// A null pointer gives an empty string, so a field with no table or original name reads as empty.
// plan relies on this to tell computed columns.
std::string text(const char* value, unsigned int length) {
  return value ? std::string(value, length) : std::string();
}

// Compares ASCII letters without regard to case. It matches a result's original column names
// against the names the table info gives for key columns.
bool sameName(const std::string& a, const std::string& b) {
  return strcasecmp(a.c_str(), b.c_str()) == 0;
}

// The statement without trailing blanks and semicolons.
std::string trimmed(const std::string& sql) {
  // "SELECT 1 ;\n" becomes "SELECT 1". This matters because countRows wraps the statement in
  // parentheses, where a trailing semicolon would break the SQL.
  std::size_t end = sql.size();
  while (end > 0 && (sql[end - 1] == ';' || std::isspace(static_cast<unsigned char>(sql[end - 1]))))
    --end;
  return sql.substr(0, end);
}

// A field's type details without the pointers into its result.
MYSQL_FIELD typeOnly(const MYSQL_FIELD& field) {
  // Only scalar type details are copied. The metadata result is freed when prepare returns, so its
  // name and table pointers must not be kept in m_fields.
  MYSQL_FIELD out{};
  out.type = field.type;
  out.flags = field.flags;
  out.charsetnr = field.charsetnr;
  out.length = field.length;
  out.decimals = field.decimals;
  return out;
}

}  // namespace

// The writing session is also kept as m_control, for the KILL QUERY that endReading sends while
// the reader is busy.
MariadbRecordSet::MariadbRecordSet(MYSQL* writer, MysqlPtr reader, const std::string& sql,
                                   bool countRecords, std::shared_ptr<MariadbCanceller> canceller)
    : m_reader(std::move(reader)),
      m_control(writer),
      m_canceller(std::move(canceller)),
      m_countRecords(countRecords) {
  // If a step raises Error after a cancel was requested, the caller gets Cancelled instead of the
  // interrupted statement's message. Otherwise the error passes on unchanged.
  try {
    refuseIfCancelled("Cancelled before the query was opened");
    prepare(writer, trimmed(sql));
    startReading();
  } catch (const Error&) {
    refuseIfCancelled("Cancelled while the query was opened");
    throw;
  }
}

// close() may raise a failed commit. The error is dropped here, so the writes it concerns fail
// silently unless close() was called first.
MariadbRecordSet::~MariadbRecordSet() {
  try {
    close();
  } catch (const std::exception&) {
    // A destructor cannot report; close() explicitly to see commit errors.
  }
}

void MariadbRecordSet::refuseIfCancelled(const std::string& context) const {
  if (m_canceller && m_canceller->requested()) throw Cancelled(context);
}

// The statement is prepared on the reading session only to learn its columns; the prepared handle
// is freed on return, and startReading later runs the text as a plain query.
void MariadbRecordSet::prepare(MYSQL* writer, const std::string& sql) {
  // Preparing runs nothing: it tells whether the statement returns rows and
  // where its columns come from.
  MysqlStatementPtr statement(mysql_stmt_init(m_reader.get()));
  if (!statement) throw Error("Cannot open the query: out of memory");
  // Preparing waits for the locks of the tables read (another session's
  // LOCK TABLES or ALTER TABLE): a cancel may interrupt it.
  const bool prepared = [&] {
    // The window is scoped to the prepare call alone, so a cancel can interrupt only the wait for
    // locks.
    MariadbCanceller::Window window(m_canceller.get(), m_reader.get());
    return mysql_stmt_prepare(statement.get(), sql.data(), sql.size()) == 0;
  }();
  // requireSingleSelect runs before the server's message is used. A second statement or a write
  // therefore gets Rowsmith's explanation, and only a statement that passes gets the server's
  // error.
  if (!prepared) {
    const std::string message = mariadbMessage(statement.get());
    // A second statement or a write is refused in Rowsmith's words.
    ReadOnlyStatement::requireSingleSelect(sql);
    throw Error("Cannot open the query: " + message);
  }
  if (mysql_stmt_field_count(statement.get()) == 0)
    throw Error("CommandText does not return a result set");
  ReadOnlyStatement::requireSingleSelect(sql);
  m_statement = sql;
  MysqlResultPtr metadata(mysql_stmt_result_metadata(statement.get()));
  if (!metadata) throw Error("Cannot open the query: " + mariadbMessage(statement.get()));
  const unsigned int count = mysql_num_fields(metadata.get());
  MYSQL_FIELD* fields = mysql_fetch_fields(metadata.get());
  for (unsigned int i = 0; i < count; ++i) {
    Field field;
    field.name = text(fields[i].name, fields[i].name_length);
    field.metadata = typeOnly(fields[i]);
    field.dataType = MariadbTypes::dataType(fields[i]);
    m_fields.push_back(std::move(field));
  }
  // The value cache and the pending-write arrays all have one slot per field and are indexed by
  // ordinal. Every later per-field access relies on that length.
  m_values.resize(m_fields.size());
  m_valueRead.assign(m_fields.size(), 0);
  m_pending.resize(m_fields.size());
  m_pendingSet.assign(m_fields.size(), 0);
  plan(writer, metadata.get());
}

// A field is computed when the server reports no original table or column for it, as for "1+1 AS
// two". The remaining fields give a set of (database, table) pairs, and any count but one makes
// the record set read-only. The table info is loaded on the writing session, inside a cancel
// window because loading can wait for locks.
void MariadbRecordSet::plan(MYSQL* writer, MYSQL_RES* metadata) {
  MYSQL_FIELD* fields = mysql_fetch_fields(metadata);
  auto computed = [&](std::size_t i) {
    return fields[i].org_table_length == 0 || fields[i].org_name_length == 0;
  };
  std::set<std::pair<std::string, std::string>> tables;
  for (std::size_t i = 0; i < m_fields.size(); ++i) {
    if (computed(i)) {
      m_fields[i].readOnlyMessage =
          "Column \"" + m_fields[i].name + "\" cannot be updated: it is computed";
      continue;
    }
    tables.emplace(text(fields[i].db, fields[i].db_length),
                   text(fields[i].org_table, fields[i].org_table_length));
  }
  if (tables.empty()) {
    m_whyReadOnly = "its columns are not columns of a table";
    return;
  }
  if (tables.size() > 1) {
    std::string names;
    for (const auto& [database, table] : tables) names += (names.empty() ? "" : ", ") + table;
    m_whyReadOnly = "its columns come from more than one table (" + names + ")";
    return;
  }
  const auto [database, tableName] = *tables.begin();
  MariadbTableInfo table = [&] {
    MariadbCanceller::Window window(m_canceller.get(), writer);
    return MariadbTableInfo::load(writer, database, tableName);
  }();
  if (!table.listed()) {
    m_whyReadOnly = "its columns come from " + tableName +
                    ", which is no table of the database (a derived table or a common table "
                    "expression)";
    return;
  }
  if (!table.isBaseTable()) {
    m_whyReadOnly = tableName + " is a view; write to its table instead";
    return;
  }
  if (table.key().empty()) {
    m_whyReadOnly =
        table.whyNoKey().empty()
            ? "table " + tableName + " has no primary key or unique key over NOT NULL columns"
            : "table " + tableName + " has no key its rows can be found by: " + table.whyNoKey() +
                  " (give the table a key of exact values, such as an integer id)";
    return;
  }

  // The alias each appearance of the table is read through, and those that
  // hold the whole key.
  std::map<std::string, std::vector<int>> keyOrdinals;
  std::set<std::string> aliases;
  for (std::size_t i = 0; i < m_fields.size(); ++i)
    if (!computed(i)) aliases.insert(text(fields[i].table, fields[i].table_length));
  auto ordinalOf = [&](const std::string& alias, const std::string& column) {
    // When a key column is selected twice under one alias, the first ordinal is used.
    for (std::size_t i = 0; i < m_fields.size(); ++i)
      if (!computed(i) && text(fields[i].table, fields[i].table_length) == alias &&
          sameName(text(fields[i].org_name, fields[i].org_name_length), column))
        return static_cast<int>(i);
    return -1;
  };
  std::vector<std::string> keyed;
  for (const auto& alias : aliases) {
    std::vector<int> ordinals;
    for (int column : table.key()) {
      const int ordinal = ordinalOf(alias, table.columns()[column].name);
      if (ordinal < 0) break;
      ordinals.push_back(ordinal);
    }
    if (ordinals.size() == table.key().size()) {
      keyed.push_back(alias);
      keyOrdinals[alias] = std::move(ordinals);
    }
  }
  std::string keyNames;
  for (int column : table.key())
    keyNames += (keyNames.empty() ? "" : ", ") + table.columns()[column].name;
  // No keyed alias means the key is missing from the result. Two or more keyed aliases would leave
  // it ambiguous which appearance's rows are written.
  if (keyed.size() != 1) {
    if (aliases.size() > 1) {
      std::string names;
      for (const auto& alias : aliases) names += (names.empty() ? "" : ", ") + alias;
      m_whyReadOnly = "the query reads table " + tableName + " more than once (as " + names +
                      "), and its key does not pick out one of them";
    } else {
      m_whyReadOnly =
          "the key of table " + tableName + " (" + keyNames + ") is not part of the result";
    }
    return;
  }
  const std::string alias = keyed.front();
  m_keyOrdinals = keyOrdinals[alias];
  // A derived table or common table expression reports itself as the table
  // of its columns, under its own name: an appearance read without an alias
  // may be one that merely carries the table's name. Unless every appearance
  // has an alias of its own, the statement must read the table, by name,
  // exactly as often as the result shows it.
  if (aliases.count(tableName)) {
    const int reads = StatementTableReads::count(m_statement, tableName, {},
                                                 StatementTableReads::Reads::ColumnSources);
    if (reads != static_cast<int>(aliases.size())) {
      m_keyOrdinals.clear();
      m_whyReadOnly = aliases.size() == 1 ? StatementTableReads::whyNotUpdatable(reads, tableName)
                                          : "the query reads table " + tableName +
                                                " in a way its columns do not show";
      return;
    }
  }

  // `binary` is indexed by table column and filled only for columns that can be written and for
  // key columns. The writer receives it with the table.
  std::vector<bool> binary(table.columns().size(), false);
  for (std::size_t i = 0; i < m_fields.size(); ++i) {
    if (computed(i)) continue;
    Field& field = m_fields[i];
    const std::string fieldAlias = text(fields[i].table, fields[i].table_length);
    const int column = table.find(text(fields[i].org_name, fields[i].org_name_length));
    // baseName is set even for fields that end up read-only, so baseColumnName still gives their
    // table column. Only `column` marks a field as writable.
    field.baseName = text(fields[i].org_name, fields[i].org_name_length);
    // The checks run in priority order: a different alias first, then a column the table does not
    // list, then a generated column.
    if (fieldAlias != alias)
      field.readOnlyMessage =
          "Column " + field.name + " comes from table " + tableName + " read as " + fieldAlias +
          ", but the rows written are those read as " + alias + "; it cannot be written";
    else if (column < 0)
      field.readOnlyMessage = "Column \"" + field.name + "\" cannot be updated: table " +
                              tableName + " does not list it";
    else if (table.columns()[column].generated)
      field.readOnlyMessage =
          "Column \"" + field.name + "\" cannot be updated: it is a generated column";
    else {
      field.column = column;
      binary[column] = MariadbTypes::isBinary(field.metadata);
    }
  }
  // m_keyOrdinals was built in the order of table.key(), so entry k of each refers to the same key
  // column.
  for (std::size_t k = 0; k < m_keyOrdinals.size(); ++k)
    binary[table.key()[k]] = MariadbTypes::isBinary(m_fields[m_keyOrdinals[k]].metadata);
  m_tableSqlName = table.sqlName();
  for (int k : table.key()) m_keyNames.push_back(table.columns()[k].name);
  // The table is moved into the writer only after its last use above. From here on, a non-null
  // m_writer is what marks the record set as updatable.
  m_writer = std::make_unique<MariadbRowWriter>(writer, std::move(table), std::move(binary),
                                                m_canceller.get());
}

// Key values are the raw texts the server sent for the row as read, not decoded values. A NULL key
// value gives an empty string.
bool MariadbRecordSet::locateRow(RowLocation& where) {
  checkRow("locate a row");
  if (!m_writer) {
    where = {};
    where.table = m_whyReadOnly;
    return false;
  }
  // Called for every row written while a journal is kept: the caller's
  // strings are reused.
  where.table.assign(m_tableSqlName);
  where.keyColumns.resize(m_keyNames.size());
  where.keyValues.resize(m_keyOrdinals.size());
  for (std::size_t k = 0; k < m_keyNames.size(); ++k) where.keyColumns[k].assign(m_keyNames[k]);
  for (std::size_t k = 0; k < m_keyOrdinals.size(); ++k) {
    const int ordinal = m_keyOrdinals[k];
    if (m_row[ordinal])
      where.keyValues[k].assign(m_row[ordinal], m_lengths[ordinal]);
    else
      where.keyValues[k].clear();
  }
  return true;
}

// Computed fields have no baseName and fall back to their name in the result.
std::string MariadbRecordSet::baseColumnName(int ordinal) const {
  checkOrdinal(ordinal);
  const Field& field = m_fields[ordinal];
  return field.baseName.empty() ? field.name : field.baseName;
}

std::string MariadbRecordSet::writtenColumn(int ordinal) const {
  checkOrdinal(ordinal);
  // Every field that can be written belongs to the one table written.
  const Field& field = m_fields[ordinal];
  // A bare column name is enough here because every field that can be written belongs to the one
  // table written.
  return field.column >= 0 ? field.baseName : std::string();
}

void MariadbRecordSet::setBeforeCommit(std::function<void()> hook) {
  // A read-only record set never commits, so it ignores the hook.
  if (m_writer) m_writer->setBeforeCommit(std::move(hook));
}

// m_count is set to -1 first, so any failure in counting leaves the count unknown without raising.
// The count runs inside the reading transaction just begun, before the statement itself.
void MariadbRecordSet::countRows() {
  m_count = -1;
  // A statement whose columns share a name cannot be counted this way; a
  // failed count leaves the reading transaction as it was.
  const std::string sql = "SELECT count(*) FROM (" + m_statement + "\n) AS rowsmith_count";
  refuseIfCancelled("Cancelled while the rows were counted");
  MariadbCanceller::Window window(m_canceller.get(), m_reader.get());
  if (mysql_real_query(m_reader.get(), sql.data(), sql.size()) != 0) return;
  MysqlResultPtr counted(mysql_store_result(m_reader.get()));
  if (!counted) return;
  if (MYSQL_ROW row = mysql_fetch_row(counted.get()); row && row[0])
    m_count = std::strtoll(row[0], nullptr, 10);
}

// Order matters. The snapshot starts first, then the rows are counted and the statement runs.
// mysql_use_result streams rows from the server as they are fetched. The column-count check
// catches a table changed between prepare and this query. Fetching the first row at once makes
// eof() true right away for an empty result.
void MariadbRecordSet::startReading() {
  execMariadb(m_reader.get(), kBeginReading, "Cannot open the query");
  if (m_countRecords) countRows();
  refuseIfCancelled("Cancelled: Cannot open the query");
  {
    MariadbCanceller::Window window(m_canceller.get(), m_reader.get());
    // An error caused by the canceller's interrupt is reported as Cancelled, not as a failed
    // query.
    if (mysql_real_query(m_reader.get(), m_statement.data(), m_statement.size()) != 0) {
      if (m_canceller && m_canceller->interrupted(mysql_errno(m_reader.get())))
        throw Cancelled("Cancelled: Cannot open the query");
      throwMariadbError("Cannot open the query", m_reader.get());
    }
  }
  m_result.reset(mysql_use_result(m_reader.get()));
  if (!m_result) throwMariadbError("Cannot open the query", m_reader.get());
  if (mysql_num_fields(m_result.get()) != m_fields.size())
    throw Error("Cannot open the query: its columns changed while it was opened");
  m_open = true;
  m_rowNumber = 0;
  fetchRow();
}

// clearRow comes first, so the previous row's cached values and pending writes never carry over. A
// null row means either the end of the rows or a read error, and only mysql_errno tells them
// apart.
void MariadbRecordSet::fetchRow() {
  clearRow();
  {
    MariadbCanceller::Window window(m_canceller.get(), m_reader.get());
    m_row = mysql_fetch_row(m_result.get());
  }
  if (m_row) {
    m_lengths = mysql_fetch_lengths(m_result.get());
    m_eof = false;
    return;
  }
  m_lengths = nullptr;
  m_eof = true;
  if (mysql_errno(m_reader.get()) != 0) {
    if (m_canceller && m_canceller->interrupted(mysql_errno(m_reader.get())))
      throw Cancelled("Cancelled: Cannot read the query's rows");
    throwMariadbError("Cannot read the query's rows", m_reader.get());
  }
}

// The pending flags are reset only when something was set, so rows that are merely read skip that
// pass.
void MariadbRecordSet::clearRow() {
  std::fill(m_valueRead.begin(), m_valueRead.end(), 0);
  if (m_hasPending) {
    std::fill(m_pendingSet.begin(), m_pendingSet.end(), 0);
    m_hasPending = false;
  }
}

// close() sets both flags, so a closed record set reports "closed" rather than "no current row".
void MariadbRecordSet::checkRow(const char* operation) const {
  if (!m_open) throw Error(std::string("Cannot ") + operation + ": the record set is closed");
  if (m_eof) throw Error(std::string("Cannot ") + operation + ": there is no current row");
}

void MariadbRecordSet::checkOrdinal(int ordinal) const {
  if (ordinal < 0 || ordinal >= fieldCount())
    throw Error("Field " + std::to_string(ordinal) + " does not exist: the record set has " +
                std::to_string(fieldCount()) + " fields");
}

const std::string& MariadbRecordSet::fieldName(int ordinal) const {
  checkOrdinal(ordinal);
  return m_fields[ordinal].name;
}

DataType MariadbRecordSet::fieldType(int ordinal) const {
  checkOrdinal(ordinal);
  return m_fields[ordinal].dataType;
}

// Each field is decoded at most once per row and cached in m_values; the returned reference refers
// to that cache.
const Value& MariadbRecordSet::value(int ordinal) {
  checkOrdinal(ordinal);
  checkRow("read a field");
  Value& out = m_values[ordinal];
  if (!m_valueRead[ordinal]) {
    if (!m_row[ordinal]) {
      out.kind = Value::Kind::Null;
      out.text.clear();
    } else {
      MariadbTypes::decode(m_fields[ordinal].metadata, m_row[ordinal], m_lengths[ordinal], out);
    }
    m_valueRead[ordinal] = 1;
  }
  return out;
}

// The checks on updatability and the field's column come before the row check. So a read-only
// field raises its own message even at the end of the rows. Nothing reaches the database here.
// Setting a field again replaces its pending value.
void MariadbRecordSet::setValue(int ordinal, std::optional<std::string_view> value) {
  checkOrdinal(ordinal);
  const Field& field = m_fields[ordinal];
  if (!m_writer) throw Error("The record set cannot be updated: " + m_whyReadOnly);
  if (field.column < 0) throw Error(field.readOnlyMessage);
  checkRow("write a field");
  if (value)
    m_pending[ordinal].emplace(*value);
  else
    m_pending[ordinal].reset();
  m_pendingSet[ordinal] = 1;
  m_hasPending = true;
}

// Changes are gathered in ordinal order, each with the value as read. "Later" therefore means a
// higher ordinal: if fields 1 and 3 both show column title, field 3's value is written whichever
// was set last. The key comes from the row as read, so a write that changes a key column still
// finds its row.
void MariadbRecordSet::writeCurrentRow() {
  if (!m_hasPending) return;
  std::vector<MariadbRowWriter::Change> changes;
  for (std::size_t i = 0; i < m_fields.size(); ++i) {
    if (!m_pendingSet[i]) continue;
    MariadbRowWriter::Change change{m_fields[i].column, std::move(m_pending[i]), std::nullopt};
    if (m_row[i]) change.oldValue.emplace(m_row[i], m_lengths[i]);
    // Two fields showing the same column: the later write wins.
    std::erase_if(changes, [&](const auto& c) { return c.column == change.column; });
    changes.push_back(std::move(change));
  }
  std::vector<std::string> key;
  for (int ordinal : m_keyOrdinals)
    key.emplace_back(m_row[ordinal] ? std::string(m_row[ordinal], m_lengths[ordinal])
                                    : std::string());
  // Whatever happens, these writes are done with: a failed row keeps its old values.
  std::fill(m_pendingSet.begin(), m_pendingSet.end(), 0);
  m_hasPending = false;
  m_writer->write(std::move(key), std::move(changes));
}

// The write must come before fetchRow, because the current row's data is valid only until the next
// fetch. m_rowNumber tells moveFirst whether the reader has moved.
void MariadbRecordSet::moveNext() {
  checkRow("move to the next row");
  writeCurrentRow();
  ++m_rowNumber;
  fetchRow();
  // The writes of the last rows are made now, so that their errors come
  // from moving past them, as for every other row.
  if (m_eof && m_writer) m_writer->flush();
}

// The kill goes over the writing session, naming the reader's thread, because the reader is busy
// streaming. A failed kill is ignored, and resetting m_result then simply reads out the rest.
void MariadbRecordSet::endReading(bool stopServer) {
  // Freeing an unfinished result reads the rest of it: for a large result
  // left early, the server is told to stop sending it first.
  if (stopServer && m_result) {
    const std::string kill = "KILL QUERY " + std::to_string(mysql_thread_id(m_reader.get()));
    if (mysql_real_query(m_control, kill.data(), kill.size()) == 0)
      mysql_free_result(mysql_store_result(m_control));
  }
  m_result.reset();
  m_row = nullptr;
  m_lengths = nullptr;
}

// On the first row, nothing has been read past and nothing is reread; that row's pending writes
// stay pending. Otherwise the current row is written and committed, the old result is read to its
// end, and COMMIT ends the old snapshot. startReading then reruns both the count and the
// statement.
void MariadbRecordSet::moveFirst() {
  if (!m_open) throw Error("Cannot move to the first row: the record set is closed");
  if (m_rowNumber == 0) return;
  if (!m_eof) writeCurrentRow();
  // Read again from a fresh snapshot that sees the rows written so far.
  if (m_writer) m_writer->commit();
  endReading(false);
  execMariadb(m_reader.get(), "COMMIT", "Cannot read the query again");
  startReading();
}

// The flags are set before committing, so a record set whose commit throws is still closed. The
// failure is held until the result is ended and the reading session dropped, then raised.
void MariadbRecordSet::close() {
  if (!m_open) return;
  const bool rowsLeft = !m_eof;
  m_open = false;
  m_eof = true;
  clearRow();  // the current row's writes are discarded
  std::exception_ptr failure;
  try {
    if (m_writer) m_writer->commit();
  } catch (...) {
    failure = std::current_exception();
  }
  // The writer's final count is kept because the writer is released next.
  if (m_writer) m_keptBeforeClose = m_writer->rowsKept();
  m_writer.reset();
  // The server is asked to stop sending only when rows were left unread.
  endReading(rowsLeft);
  m_reader.reset();  // ends the reading transaction
  if (failure) std::rethrow_exception(failure);
}

}  // namespace rowsmith::db
