#include "engine/db/sqlite/SqliteChunkWriter.h"

#include <algorithm>
#include <utility>

#include "common/Error.h"
#include "engine/db/sqlite/SqliteError.h"
#include "engine/db/sqlite/SqliteFunctionRegistry.h"

namespace rowsmith::db {

// What an SQL function of a writer reaches. Owned by SQLite's registration
// (freed when the function is removed or the connection closes), so that a
// function left registered after its writer has gone finds nobody.
struct SqliteChunkWriter::Functions {
  SqliteChunkWriter* writer;
};

SqliteChunkWriter::SqliteChunkWriter(SqliteHandle database, const SqliteResultShape& shape,
                                     CommitGroup& group)
    : m_database(std::move(database)), m_shape(shape), m_group(group) {
  m_pickName = sqlite_functions::uniqueName("rowsmith_pick");
  m_newName = sqlite_functions::uniqueName("rowsmith_new");
  auto destroy = [](void* data) { delete static_cast<Functions*>(data); };
  auto* pickData = new Functions{this};
  sqlite_functions::add(m_database.get(), m_pickName, pickData, &SqliteChunkWriter::pick, destroy);
  m_functions = pickData;
  auto* newData = new Functions{this};
  sqlite_functions::add(m_database.get(), m_newName, newData, &SqliteChunkWriter::newValue,
                        destroy);
  m_newFunctions = newData;
}

SqliteChunkWriter::~SqliteChunkWriter() {
  m_functions->writer = nullptr;
  m_newFunctions->writer = nullptr;
  m_chunkStatements.clear();
  m_rowStatements.clear();
  m_savepoint.finalize();
  m_release.finalize();
  // Refused while another statement of the connection runs; the function
  // then stays, finding no writer, until the connection closes.
  sqlite_functions::remove(m_database.get(), m_pickName);
  sqlite_functions::remove(m_database.get(), m_newName);
}

void SqliteChunkWriter::setRange(std::string condition) {
  if (condition == m_range) return;
  m_range = std::move(condition);
  std::erase_if(m_chunkStatements, [](const auto& entry) { return !isByKey(entry.first); });
}

int SqliteChunkWriter::findMask(const SqliteFieldFlags& changed) {
  for (std::size_t i = 0; i < m_masks.size(); ++i) {
    if (m_masks[i] == changed) {
      m_lastMask = i;
      return static_cast<int>(i);
    }
  }
  m_lastMask = m_masks.size();
  m_masks.push_back(changed);
  std::vector<int> fields;
  for (std::size_t i = 0; i < changed.size(); ++i)
    if (changed[i]) fields.push_back(static_cast<int>(i));
  std::vector<int> places(changed.size(), -1);
  for (std::size_t place = 0; place < fields.size(); ++place)
    places[static_cast<std::size_t>(fields[place])] = static_cast<int>(place);
  m_maskFields.push_back(std::move(fields));
  m_maskPlaces.push_back(std::move(places));
  return static_cast<int>(m_masks.size() - 1);
}

void SqliteChunkWriter::add(long long position, const SqliteFieldFlags& changed,
                            std::vector<std::optional<std::string>>& pending,
                            const SqliteChunkReader& row, const std::vector<int>& keyColumns,
                            int fieldBase, const std::vector<Value>& values,
                            const SqliteFieldFlags& valuesRead) {
  addRow(
      position, changed, pending,
      [&](SqliteCells& keys) {
        for (int column : keyColumns) row.copyCell(column, keys);
      },
      [&](int i, SqliteCells& old) {
        if (valuesRead[static_cast<std::size_t>(i)])
          old.addValue(values[static_cast<std::size_t>(i)]);
        else
          row.copyCell(fieldBase + i, old);
      });
}

void SqliteChunkWriter::discard() {
  m_rows.clear();
  m_keys.clear();
  m_old.clear();
  m_new.clear();
  m_index.clear();
  m_integerKeys.clear();
  m_integerIndex = false;
  m_indexBuilt = false;
  m_lastFound = 0;
}

SqliteStatement& SqliteChunkWriter::chunkStatement(int mask, bool byKey, bool whole) {
  const int id = mask * 4 + (byKey ? 1 : 0) + (whole ? 2 : 0);
  auto found = m_chunkStatements.find(id);
  if (found != m_chunkStatements.end()) return found->second;
  std::string keys;
  for (const auto& part : m_shape.key()) keys += ", " + sqliteKeyExpression(part);
  const auto& columns = m_shape.columns();
  const SqliteFieldFlags& changed = m_masks[static_cast<std::size_t>(mask)];
  std::string set, stored;
  int field = 0;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (!changed[i]) continue;
    const std::string name = quoteSqliteIdentifier(columns[i].origin);
    // The new value's function checks the stored value: in a whole range
    // nothing else does, and elsewhere a trigger may have written the row
    // since the WHERE clause passed it.
    set += (set.empty() ? "" : ", ") + name + " = " + m_newName + "(" + std::to_string(field++) +
           keys + ", " + name + ")";
    stored += ", " + name;
  }
  const std::string range =
      byKey ? sqliteKeyExpression(m_shape.key().front()) + " BETWEEN ?1 AND ?2" : m_range;
  const std::string sql =
      "UPDATE " + quoteSqliteIdentifier(m_shape.schema()) + "." +
      quoteSqliteIdentifier(m_shape.table()) + " SET " + set + " WHERE " + range +
      (whole ? "" : " AND " + m_pickName + "(" + std::to_string(mask) + keys + stored + ")");
  return m_chunkStatements
      .emplace(id, SqliteStatement(m_database, sql, tableContext("Preparing to update table")))
      .first->second;
}

SqliteStatement& SqliteChunkWriter::rowStatement(int mask) {
  auto found = m_rowStatements.find(mask);
  if (found != m_rowStatements.end()) return found->second;
  const auto& columns = m_shape.columns();
  const SqliteFieldFlags& changed = m_masks[static_cast<std::size_t>(mask)];
  std::string set, check;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (!changed[i]) continue;
    const std::string name = quoteSqliteIdentifier(columns[i].origin);
    set += (set.empty() ? "" : ", ") + name + " = ?";
    check += " AND " + name + " IS ? COLLATE BINARY";
  }
  std::string where;
  for (const auto& part : m_shape.key())
    where += (where.empty() ? "" : " AND ") + sqliteKeyExpression(part) + " = ?";
  const std::string sql = "UPDATE " + quoteSqliteIdentifier(m_shape.schema()) + "." +
                          quoteSqliteIdentifier(m_shape.table()) + " SET " + set + " WHERE " +
                          where + check;
  return m_rowStatements
      .emplace(mask, SqliteStatement(m_database, sql, tableContext("Preparing to update table")))
      .first->second;
}

void SqliteChunkWriter::apply() {
  if (m_rows.empty()) return;
  sqlite3* database = m_database.get();
  m_index.clear();
  m_integerKeys.clear();
  m_integerIndex = false;
  m_indexBuilt = false;
  std::vector<bool> masksUsed(m_masks.size(), false);
  std::size_t masks = 0;
  for (const Row& row : m_rows) {
    if (masksUsed[static_cast<std::size_t>(row.mask)]) continue;
    masksUsed[static_cast<std::size_t>(row.mask)] = true;
    ++masks;
  }
  long long lowest = m_rows.front().position, highest = lowest;
  for (const Row& row : m_rows) {
    lowest = std::min(lowest, row.position);
    highest = std::max(highest, row.position);
  }
  // Rows of an integer key that lie close together (a table read in the
  // order of its key, or against it) are reached by a range of the key: a
  // walk along the table instead of a lookup of every row.
  sqlite3_int64 lowestKey = 0, highestKey = 0;
  const bool byKey = keyRange(lowestKey, highestKey);
  if (byKey) {
    lowest = lowestKey;
    highest = highestKey;
  }
  // When the rows of one set of changed fields fill their range (keys and
  // positions are unique), every row the UPDATE reaches is buffered: it
  // needs no check of which rows to write.
  const bool whole = masks == 1 && static_cast<unsigned long long>(highest) -
                                           static_cast<unsigned long long>(lowest) + 1 ==
                                       m_rows.size();

  run(m_savepoint, "SAVEPOINT rowsmith_chunk", tableContext("Updating table"));
  long long written = 0;
  int failure = SQLITE_OK;
  std::string failureText;
  for (std::size_t mask = 0; mask < m_masks.size() && failure == SQLITE_OK; ++mask) {
    if (!masksUsed[mask]) continue;
    SqliteStatement& statement = chunkStatement(static_cast<int>(mask), byKey, whole);
    sqlite3_bind_int64(statement.get(), 1, lowest);
    sqlite3_bind_int64(statement.get(), 2, highest);
    const int code = sqlite3_step(statement.get());
    if (code != SQLITE_DONE) {
      failure = code;
      failureText = sqlite3_errmsg(database);
    } else {
      written += sqlite3_changes64(database);
    }
    statement.reset();
  }
  m_lastFound = 0;
  if (failure == SQLITE_OK && written == rows()) {
    keepWritten();
    return;
  }
  if (sqlite3_get_autocommit(database) != 0) {
    // SQLite has rolled the whole transaction back (a full disk, an I/O
    // error): there is no row to write again.
    const std::string rows = "key " + keyText(m_rows.front()) + " to key " + keyText(m_rows.back());
    discard();
    throw Error(tableContext("Updating table") + ", rows " + rows + ": " + failureText);
  }
  exec("ROLLBACK TO rowsmith_chunk", tableContext("Updating table"));
  exec("RELEASE rowsmith_chunk", tableContext("Updating table"));
  replay();
}

void SqliteChunkWriter::keepWritten() {
  run(m_release, "RELEASE rowsmith_chunk", tableContext("Updating table"));
  m_group.rowsWritten(rows(), keyText(m_rows.back()));
  m_wroteRows = true;
  if (m_sink != nullptr)
    for (const Row& row : m_rows) report(row);
  discard();
}

void SqliteChunkWriter::beginPass() {
  run(m_savepoint, "SAVEPOINT rowsmith_chunk", tableContext("Updating table"));
}

bool SqliteChunkWriter::resultOfLast(sqlite3_context* context, int ordinal, long long position,
                                     sqlite3_value* stored) {
  if (m_rows.empty() || m_rows.back().position != position) return false;
  const Row& row = m_rows.back();
  const int place =
      m_maskPlaces[static_cast<std::size_t>(row.mask)][static_cast<std::size_t>(ordinal)];
  if (place < 0) {
    sqlite3_result_value(context, stored);
    return true;
  }
  m_new.result(context, row.firstOld + static_cast<std::size_t>(place));
  return true;
}

void SqliteChunkWriter::keepPass() {
  if (m_rows.empty()) {
    run(m_release, "RELEASE rowsmith_chunk", tableContext("Updating table"));
    return;
  }
  keepWritten();
}

void SqliteChunkWriter::undoPass() {
  exec("ROLLBACK TO rowsmith_chunk", tableContext("Updating table"));
  exec("RELEASE rowsmith_chunk", tableContext("Updating table"));
}

bool SqliteChunkWriter::keyRange(sqlite3_int64& lowest, sqlite3_int64& highest) const {
  if (m_shape.key().size() != 1 || m_keys.type(m_rows.front().firstKey) != SQLITE_INTEGER)
    return false;
  lowest = highest = m_keys.integer(m_rows.front().firstKey);
  for (const Row& row : m_rows) {
    if (m_keys.type(row.firstKey) != SQLITE_INTEGER) return false;
    lowest = std::min(lowest, m_keys.integer(row.firstKey));
    highest = std::max(highest, m_keys.integer(row.firstKey));
  }
  // The rows of the range that are not in the buffer are passed over by the
  // check: worth it while they are few.
  const auto span =
      static_cast<unsigned long long>(highest) - static_cast<unsigned long long>(lowest);
  return span < 4 * m_rows.size() + 64;
}

void SqliteChunkWriter::replay() {
  std::vector<Row> rows;
  rows.swap(m_rows);
  try {
    for (const Row& row : rows) {
      writeRow(row);
      m_wroteRows = true;
      report(row);
      m_group.rowWritten(keyText(row));
    }
  } catch (const Error&) {
    discard();
    throw;
  }
  discard();
}

void SqliteChunkWriter::writeRow(const Row& row) {
  SqliteStatement& update = rowStatement(row.mask);
  sqlite3_stmt* s = update.get();
  const int fields = fieldsOf(row.mask);
  int parameter = 0;
  for (int i = 0; i < fields; ++i) m_new.bind(s, ++parameter, row.firstOld + i);
  for (std::size_t k = 0; k < m_shape.key().size(); ++k)
    m_keys.bind(s, ++parameter, row.firstKey + k);
  for (int i = 0; i < fields; ++i) m_old.bind(s, ++parameter, row.firstOld + i);
  const int code = sqlite3_step(s);
  if (code != SQLITE_DONE) {
    const std::string context = tableContext("Updating table") + ", key " + keyText(row);
    try {
      throwSqliteError(m_database.get(), code, context);
    } catch (const Error&) {
      update.reset();
      throw;
    }
  }
  update.reset();
  if (sqlite3_changes(m_database.get()) == 0)
    throw Error("Row changed by another user since it was read: table " + m_shape.table() +
                ", key " + keyText(row));
}

void SqliteChunkWriter::buildIntegerIndex() {
  m_integerKeys.clear();
  m_integerIndex = true;
  for (std::size_t r = 0; r < m_rows.size() && m_integerIndex; ++r) {
    const std::size_t cell = m_rows[r].firstKey;
    m_integerIndex = m_keys.type(cell) == SQLITE_INTEGER;
    m_integerKeys.emplace_back(m_keys.integer(cell), r);
  }
  if (m_integerIndex) {
    std::sort(m_integerKeys.begin(), m_integerKeys.end());
    m_indexBuilt = true;
  }
}

const SqliteChunkWriter::Row* SqliteChunkWriter::find(sqlite3_value** key) {
  const std::size_t keyParts = m_shape.key().size();
  // The UPDATE meets the rows in the order of their keys, mostly the order
  // they were buffered in (or its reverse, from the last row buffered): an
  // integer key is looked for next to the row found last, and at the other
  // end, before the index is asked.
  if (keyParts == 1 && sqlite3_value_type(key[0]) == SQLITE_INTEGER) {
    const sqlite3_int64 wanted = sqlite3_value_int64(key[0]);
    const std::size_t last = m_lastFound;
    for (const std::size_t candidate : {last, last + 1, last - 1, m_rows.size() - 1}) {
      if (candidate >= m_rows.size()) continue;
      const std::size_t cell = m_rows[candidate].firstKey;
      if (m_keys.type(cell) == SQLITE_INTEGER && m_keys.integer(cell) == wanted) {
        m_lastFound = candidate;
        return &m_rows[candidate];
      }
    }
    // Rows in no order of their key (a result sorted by something else):
    // the integer keys are sorted once and searched.
    if (!m_indexBuilt) buildIntegerIndex();
    if (m_integerIndex) {
      const auto found = std::lower_bound(m_integerKeys.begin(), m_integerKeys.end(), wanted,
                                          [](const std::pair<sqlite3_int64, std::size_t>& entry,
                                             sqlite3_int64 value) { return entry.first < value; });
      if (found == m_integerKeys.end() || found->first != wanted) return nullptr;
      m_lastFound = found->second;
      return &m_rows[found->second];
    }
  }
  if (!m_indexBuilt) {
    m_index.reserve(m_rows.size());
    for (std::size_t r = 0; r < m_rows.size(); ++r) {
      std::string identity;
      for (std::size_t k = 0; k < keyParts; ++k)
        m_keys.appendIdentity(identity, m_rows[r].firstKey + k);
      m_index.emplace(std::move(identity), r);
    }
    m_indexBuilt = true;
  }
  m_probe.clear();
  for (std::size_t k = 0; k < keyParts; ++k) SqliteCells::appendIdentity(m_probe, key[k]);
  const auto found = m_index.find(m_probe);
  if (found == m_index.end()) return nullptr;
  m_lastFound = found->second;
  return &m_rows[found->second];
}

// rowsmith_pick_N(mask, key..., stored value of each changed field...): 1
// for a buffered row of that set of changed fields whose stored values are
// the values read, else 0.
void SqliteChunkWriter::pick(sqlite3_context* context, int count, sqlite3_value** values) {
  auto* writer = static_cast<Functions*>(sqlite3_user_data(context))->writer;
  if (writer == nullptr) {
    sqlite3_result_error(context, "the write this function belonged to has ended", -1);
    return;
  }
  const std::size_t keyParts = writer->m_shape.key().size();
  const Row* row = writer->find(values + 1);
  if (row == nullptr || row->mask != sqlite3_value_int(values[0])) {
    sqlite3_result_int(context, 0);
    return;
  }
  const int fields = writer->fieldsOf(row->mask);
  if (count != 1 + static_cast<int>(keyParts) + fields) {
    sqlite3_result_error(context, "wrong number of arguments", -1);
    return;
  }
  for (int i = 0; i < fields; ++i) {
    if (!writer->m_old.sameAs(row->firstOld + i, values[1 + keyParts + i])) {
      sqlite3_result_int(context, 0);
      return;
    }
  }
  sqlite3_result_int(context, 1);
}

// rowsmith_new_N(field, key..., stored value): the new value of the
// buffered row's field-th changed field; an error when the stored value is
// not the value read.
void SqliteChunkWriter::newValue(sqlite3_context* context, int count, sqlite3_value** values) {
  auto* writer = static_cast<Functions*>(sqlite3_user_data(context))->writer;
  const Row* row = writer != nullptr ? writer->find(values + 1) : nullptr;
  if (row == nullptr) {
    sqlite3_result_error(context, "a row that was not read reached the write", -1);
    return;
  }
  const std::size_t cell = row->firstOld + static_cast<std::size_t>(sqlite3_value_int(values[0]));
  const int keyParts = static_cast<int>(writer->m_shape.key().size());
  if (count != 2 + keyParts || !writer->m_old.sameAs(cell, values[1 + keyParts])) {
    sqlite3_result_error(context, "a row changed since it was read reached the write", -1);
    return;
  }
  writer->m_new.result(context, cell);
}

void SqliteChunkWriter::reportTo(WrittenRowSink* sink) {
  m_sink = sink;
  const std::size_t keyParts = m_shape.key().size();
  m_keyText.resize(keyParts);
  m_keyViews.resize(keyParts);
  m_fields.resize(m_shape.columns().size());
  m_fieldText.resize(m_shape.columns().size());
}

void SqliteChunkWriter::report(const Row& row) {
  if (m_sink == nullptr) return;
  // The buffers are as long as a key and as the record set's fields (see
  // reportTo).
  const std::size_t keyParts = m_keyViews.size();
  for (std::size_t k = 0; k < keyParts; ++k)
    m_keyViews[k] = m_keys.keyText(row.firstKey + k, m_keyText[k]);
  const std::vector<int>& ordinals = m_maskFields[static_cast<std::size_t>(row.mask)];
  for (std::size_t i = 0; i < ordinals.size(); ++i) {
    const std::size_t cell = row.firstOld + i;
    WrittenField& field = m_fields[i];
    field.ordinal = ordinals[i];
    field.oldValue = m_old.fieldText(cell, m_fieldText[i]);
    field.newValue = m_new.text(cell);
  }
  m_sink->rowWritten(m_keyViews, std::span<const WrittenField>(m_fields.data(), ordinals.size()));
}

std::string SqliteChunkWriter::keyText(const Row& row) const {
  std::string text;
  const auto& key = m_shape.key();
  for (std::size_t k = 0; k < key.size(); ++k)
    text += (text.empty() ? "" : ", ") + key[k].name + "=" + m_keys.messageText(row.firstKey + k);
  return text;
}

std::string SqliteChunkWriter::tableContext(const std::string& operation) const {
  return operation + " " + m_shape.table();
}

void SqliteChunkWriter::run(SqliteStatement& statement, const char* sql,
                            const std::string& context) {
  if (!statement) statement = SqliteStatement(m_database, sql, context);
  try {
    statement.step(context);
  } catch (const Error&) {
    statement.reset();
    throw;
  }
  statement.reset();
}

void SqliteChunkWriter::exec(const char* sql, const std::string& context) {
  checkSqlite(m_database.get(), sqlite3_exec(m_database.get(), sql, nullptr, nullptr, nullptr),
              context);
}

}  // namespace rowsmith::db
