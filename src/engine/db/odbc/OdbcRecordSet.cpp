/*
 * Implements the ODBC record set: the constructor reads the first row, readRow takes each next row
 * from the spool once there is one and from the cursor before that, and setValue checks that the
 * column can be written, spools the unread rows, creates the writer and stores a pending value.
 * moveNext writes the pending values before reading on; moveFirst finishes the writer and runs the
 * statement again. Public ordinals skip the hidden key columns. The session is read-only while the
 * cursor streams; that ends when the cursor is exhausted, spooled or closed.
 */
#include "engine/db/odbc/OdbcRecordSet.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>

#include "common/Error.h"
#include "engine/db/odbc/OdbcRowSpool.h"
#include "engine/db/odbc/OdbcRowWriter.h"
#include "engine/db/odbc/OdbcSession.h"
#include "engine/db/odbc/OdbcStatement.h"
#include "engine/db/odbc/OdbcTableMetadata.h"

namespace rowsmith::db::odbc {

namespace {

// Compared without regard to case.
bool containsName(const std::vector<std::string>& names, const std::string& name) {
  return std::any_of(names.begin(), names.end(), [&](const std::string& candidate) {
    return strcasecmp(candidate.c_str(), name.c_str()) == 0;
  });
}

}  // namespace

OdbcRecordSet::OdbcRecordSet(std::shared_ptr<OdbcSession> session,
                             std::unique_ptr<OdbcStatement> reader, std::vector<OdbcColumn> columns,
                             OdbcUpdatePlan plan, std::string readContext)
    : m_session(std::move(session)),
      m_reader(std::move(reader)),
      m_columns(std::move(columns)),
      m_plan(std::move(plan)),
      m_readContext(std::move(readContext)),
      m_row(m_columns.size()),
      m_pending(m_columns.size()),
      m_changed(m_columns.size(), false) {
  // Reading here makes eof() and value() valid straight away; m_position becomes 1 unless the
  // result is empty.
  readRow();
}

OdbcRecordSet::~OdbcRecordSet() {
  try {
    // close may throw while finishing the writer.
    close();
  } catch (const Error&) {
    // A destructor cannot report; close() explicitly to see the error.
  }
}

int OdbcRecordSet::fieldCount() const {
  // Example: 5 columns with 2 hidden give 3 fields.
  return static_cast<int>(m_columns.size()) - m_plan.hiddenCount;
}

std::size_t OdbcRecordSet::internalOrdinal(int ordinal) const {
  if (ordinal < 0 || ordinal >= fieldCount())
    throw Error("Field ordinal " + std::to_string(ordinal) + " is out of range");
  // In that example, ordinal 0 maps to internal column 2.
  return static_cast<std::size_t>(ordinal + m_plan.hiddenCount);
}

const std::string& OdbcRecordSet::fieldName(int ordinal) const {
  return m_columns[internalOrdinal(ordinal)].name;
}

DataType OdbcRecordSet::fieldType(int ordinal) const {
  return m_columns[internalOrdinal(ordinal)].dataType;
}

bool OdbcRecordSet::locateRow(RowLocation& where) {
  if (!m_open || m_eof) throw Error("There is no current row");
  where = {};
  if (!m_plan.updatable) {
    where.table = m_plan.reason;
    return false;
  }
  where.table = m_session->quoteIdentifier(m_plan.table);
  if (!m_plan.schema.empty())
    where.table = m_session->quoteIdentifier(m_plan.schema) + "." + where.table;
  for (std::size_t i = 0; i < m_plan.keyOrdinals.size(); ++i) {
    const Value& key = m_row[static_cast<std::size_t>(m_plan.keyOrdinals[i])];
    where.keyColumns.push_back(m_plan.keyColumns[i]);
    switch (key.kind) {
      // NULL gives a default-constructed entry.
      case Value::Kind::Null:
        where.keyValues.emplace_back();
        break;
      case Value::Kind::Integer:
        where.keyValues.push_back(std::to_string(key.integer));
        break;
      case Value::Kind::Unsigned:
        where.keyValues.push_back(std::to_string(key.unsignedInteger));
        break;
      case Value::Kind::Boolean:
        where.keyValues.push_back(key.boolean ? "1" : "0");
        break;
      case Value::Kind::Real: {
        char text[32];
        // 17 significant digits let the double be read back unchanged; 0.1 prints as
        // 0.10000000000000001.
        std::snprintf(text, sizeof text, "%.17g", key.real);
        where.keyValues.push_back(text);
        break;
      }
      default:
        where.keyValues.push_back(key.text);
        break;
    }
  }
  return true;
}

std::string OdbcRecordSet::baseColumnName(int ordinal) const {
  const OdbcColumn& column = m_columns[internalOrdinal(ordinal)];
  // Falls back to the result's name when the driver reports no base column.
  return column.baseColumn.empty() ? column.name : column.baseColumn;
}

std::string OdbcRecordSet::writtenColumn(int ordinal) const {
  const OdbcColumn& column = m_columns[internalOrdinal(ordinal)];
  // An empty string means the column is not written to a table.
  if (column.baseTable.empty() || column.baseColumn.empty()) return {};
  return column.baseSchema + "." + column.baseTable + "." + column.baseColumn;
}

const Value& OdbcRecordSet::value(int ordinal) {
  const std::size_t column = internalOrdinal(ordinal);
  // The ordinal is checked before the row, so a bad ordinal is reported even at eof.
  if (!m_open || m_eof) throw Error("There is no current row");
  return m_row[column];
}

void OdbcRecordSet::readRow() {
  // The cursor is closed once it is spooled, so the spool alone supplies the rows from then on.
  if (m_spool) {
    m_eof = !m_spool->readNext(m_row);
  } else if (!m_cursorOpen) {
    m_eof = true;
  } else if (!m_reader->fetch(m_readContext)) {
    // The cursor is exhausted: closing it ends the read-only session.
    m_reader->closeCursor();
    m_cursorOpen = false;
    m_eof = true;
    m_session->setReadOnly(false);
  } else {
    for (std::size_t i = 0; i < m_columns.size(); ++i)
      m_valueReader.read(m_reader->handle(), static_cast<SQLUSMALLINT>(i + 1), m_columns[i],
                         m_row[i], m_readContext);
  }
  // m_position counts the rows read; it stays put at eof.
  if (!m_eof) ++m_position;
}

void OdbcRecordSet::spoolRemainingRows() {
  // The current row is already in m_row, so the spool holds only the rows after it.
  auto spool = std::make_unique<OdbcRowSpool>();
  if (m_cursorOpen) {
    std::vector<Value> row(m_columns.size());
    try {
      while (m_reader->fetch(m_readContext)) {
        for (std::size_t i = 0; i < m_columns.size(); ++i)
          m_valueReader.read(m_reader->handle(), static_cast<SQLUSMALLINT>(i + 1), m_columns[i],
                             row[i], m_readContext);
        spool->append(row);
      }
    } catch (const Error&) {
      // The rows read so far are gone with the spool: the record set ends
      // here rather than go on with a gap.
      m_reader->closeCursor();
      m_cursorOpen = false;
      throw;
    }
    m_reader->closeCursor();
    m_cursorOpen = false;
  }
  // The user's statement is read whole: the writes may begin.
  m_session->setReadOnly(false);
  // Rewinding lets readNext start at the first spooled row.
  spool->rewind();
  m_spool = std::move(spool);
}

void OdbcRecordSet::checkWritable(std::size_t column) {
  // The reasons for every column are worked out once, at the first write, and cached.
  if (!m_readOnly) {
    const OdbcTableMetadata metadata(m_session, m_plan.schema, m_plan.table);
    const auto stored = metadata.columnNames();
    const auto generated = metadata.generatedColumns();
    std::vector<std::string> reasons(m_columns.size());
    for (std::size_t i = 0; i < m_columns.size(); ++i) {
      const auto& info = m_columns[i];
      // When the metadata lists no columns, any base column of the planned table counts as stored.
      const bool fromTable = info.baseTable == m_plan.table && !info.baseColumn.empty() &&
                             (stored.empty() || containsName(stored, info.baseColumn));
      // In a self-join, only the columns read through the planned alias are written.
      if (fromTable && !m_plan.alias.empty() &&
          strcasecmp(info.tableName.c_str(), m_plan.alias.c_str()) != 0)
        reasons[i] = "Column " + info.name + " comes from table " + m_plan.table + " read as " +
                     info.tableName + ", but the rows written are those read as " + m_plan.alias +
                     "; it cannot be written";
      else if (!fromTable)
        reasons[i] = "Column " + info.name + " is computed and cannot be written";
      else if (containsName(generated, info.baseColumn))
        reasons[i] = "Column " + info.name + " is generated by the database and cannot be written";
    }
    m_readOnly = std::move(reasons);
  }
  const std::string& reason = (*m_readOnly)[column];
  if (!reason.empty()) throw Error(reason);
}

void OdbcRecordSet::setValue(int ordinal, std::optional<std::string_view> value) {
  const std::size_t column = internalOrdinal(ordinal);
  if (!m_plan.updatable) throw Error(m_plan.reason);
  if (!m_open || m_eof) throw Error("There is no current row to write to");
  checkWritable(column);
  // Done only at the first write, so the writes cannot change the rows still to come.
  if (!m_spool) spoolRemainingRows();
  // Created lazily, sharing m_commits for commit hooks and kept-row counts.
  if (!m_writer)
    m_writer = std::make_unique<OdbcRowWriter>(m_session, m_plan, m_columns, m_commits);
  // A null value is kept as nullopt; m_changed marks it as set, which tells it apart from an unset
  // column.
  m_pending[column] = value ? std::optional<std::string>(std::string(*value)) : std::nullopt;
  m_changed[column] = true;
  m_hasChanges = true;
}

void OdbcRecordSet::writePendingChanges() {
  if (!m_hasChanges) return;
  std::vector<OdbcRowWriter::Change> changes;
  for (std::size_t i = 0; i < m_columns.size(); ++i)
    if (m_changed[i]) changes.emplace_back(static_cast<int>(i), std::move(m_pending[i]));
  // The row keeps its old values if the write fails: nothing stays pending.
  discardPendingChanges();
  m_writer->write(changes, m_row);
}

void OdbcRecordSet::discardPendingChanges() {
  if (!m_hasChanges) return;
  std::fill(m_changed.begin(), m_changed.end(), false);
  for (auto& pending : m_pending) pending.reset();
  m_hasChanges = false;
}

void OdbcRecordSet::moveNext() {
  // At eof or after close this does nothing, and no error is raised.
  if (!m_open || m_eof) return;
  writePendingChanges();
  readRow();
}

void OdbcRecordSet::moveFirst() {
  if (!m_open) throw Error("The record set is closed");
  // Still on the first row (or on an empty result, at position 0), with no writes: nothing to
  // redo.
  if (m_position <= 1 && !m_spool) return;
  writePendingChanges();
  // The writer is finished before the spool is dropped and the statement runs again.
  if (m_writer) m_writer->finish();
  m_writer.reset();
  m_spool.reset();
  // The session is read-only again while the new cursor streams.
  m_session->setReadOnly(true);
  m_reader->execute(m_readContext);
  m_cursorOpen = true;
  m_position = 0;
  m_eof = false;
  readRow();
}

void OdbcRecordSet::close() {
  // A second close does nothing.
  if (!m_open) return;
  m_open = false;
  m_eof = true;
  // Pending values are dropped, not written.
  discardPendingChanges();
  m_reader->closeCursor();
  m_cursorOpen = false;
  m_spool.reset();
  if (m_writer) {
    // Moved out first, so m_writer is already null if finish throws.
    auto writer = std::move(m_writer);
    writer->finish();
  }
  m_session->setReadOnly(false);
}

}  // namespace rowsmith::db::odbc
