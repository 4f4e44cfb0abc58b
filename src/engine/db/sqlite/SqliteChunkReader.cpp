/*
 * Drives one chunked SELECT, serving each chunk either live from the statement or, after hold(),
 * from rows copied into m_cells. read() binds the last position as ?1 and steps; next() either
 * steps the statement or moves m_index over held rows; finishChunk() resets the statement and
 * judges from the step count whether another chunk may follow. m_active, m_live and m_last are
 * consulted by every accessor, so each path that ends or abandons the statement also resets them.
 */
#include "engine/db/sqlite/SqliteChunkReader.h"

#include <limits>
#include <utility>

#include "common/Error.h"

namespace rowsmith::db {

void SqliteChunkReader::start(SqliteStatement statement, std::size_t width, std::size_t limit,
                              SqliteCells inHand) {
  m_statement = std::move(statement);
  m_width = width;
  m_limit = limit;
  m_cells = std::move(inHand);
  // The row read elsewhere becomes held row 0, and m_last takes its position from column 0, so the
  // first read continues after it.
  m_rows = 1;
  m_index = 0;
  m_active = false;
  m_live = false;
  m_stepped = 0;
  m_last = m_cells.integer(0);
  m_more = true;
}

void SqliteChunkReader::start(SqliteStatement statement, std::size_t width, std::size_t limit) {
  m_statement = std::move(statement);
  m_width = width;
  m_limit = limit;
  m_cells.clear();
  restart();
}

void SqliteChunkReader::restart() {
  m_statement.reset();
  m_active = false;
  m_live = false;
  m_rows = 0;
  m_index = 0;
  // The smallest int64 as ?1 makes the next read start at the first row.
  m_last = std::numeric_limits<sqlite3_int64>::min();
  m_more = true;
}

void SqliteChunkReader::restartAt(sqlite3_int64 position) {
  restart();
  // Reading after position - 1 starts at position itself; at the minimum the subtraction would
  // overflow, so restart's bound stands.
  if (position > std::numeric_limits<sqlite3_int64>::min()) m_last = position - 1;
}

bool SqliteChunkReader::read(const std::string& context) {
  m_cells.clear();
  m_rows = 0;
  m_index = 0;
  m_live = false;
  m_stepped = 0;
  // The old rows are cleared even when no further chunk can exist.
  if (!m_more) return false;
  sqlite3_bind_int64(m_statement.get(), 1, m_last);
  m_active = true;
  return next(context);
}

bool SqliteChunkReader::next(const std::string& context) {
  // Held rows: m_index starts at 0, so the first next() moves to held row 1.
  if (!m_active) return ++m_index < m_rows;
  if (step(context)) {
    m_live = true;
    return true;
  }
  finishChunk();
  return false;
}

void SqliteChunkReader::hold(const std::string& context) {
  if (!m_live) return;
  sqlite3_stmt* s = m_statement.get();
  m_cells.clear();
  m_index = 0;
  m_rows = 0;
  m_live = false;
  bool row = true;
  // The row in hand is copied first and then every row still to come, so after hold the row in
  // hand is held row 0 and next() walks the rest.
  while (row) {
    for (std::size_t c = 0; c < m_width; ++c) m_cells.addColumn(s, static_cast<int>(c));
    ++m_rows;
    row = step(context);
  }
  finishChunk();
}

void SqliteChunkReader::keepOnlyRowInHand() {
  SqliteCells row;
  for (std::size_t c = 0; c < m_width; ++c) row.addCell(m_cells, cell(static_cast<int>(c)));
  m_cells = std::move(row);
  m_rows = 1;
  m_index = 0;
  // m_last becomes the position of the row in hand, so the next read resumes right after it and
  // reads the dropped rows again.
  m_last = m_cells.integer(0);
  m_more = true;
}

bool SqliteChunkReader::step(const std::string& context) {
  try {
    if (!m_statement.step(context)) return false;
  } catch (const Error&) {
    // After a failed step the statement is reset and m_more cleared, so a later read returns false
    // instead of stepping it again.
    m_statement.reset();
    m_active = false;
    m_live = false;
    m_rows = 0;
    m_more = false;
    throw;
  }
  ++m_stepped;
  // Column 0 is the position; keeping it in m_last lets the next chunk begin after this row.
  m_last = sqlite3_column_int64(m_statement.get(), 0);
  return true;
}

void SqliteChunkReader::finishChunk() {
  m_statement.reset();
  m_active = false;
  m_live = false;
  // A chunk of fewer than `limit` rows was the last; a full one may be followed by more rows, or
  // by an empty chunk.
  m_more = m_stepped >= m_limit;
}

void SqliteChunkReader::finalize() {
  m_statement.finalize();
  m_active = false;
  m_live = false;
}

std::string_view SqliteChunkReader::bytes(int column, int type) const {
  if (!m_live) return m_cells.bytes(cell(column));
  sqlite3_stmt* s = m_statement.get();
  const void* data = type == SQLITE_BLOB ? sqlite3_column_blob(s, column)
                                         : static_cast<const void*>(sqlite3_column_text(s, column));
  const auto size = static_cast<std::size_t>(sqlite3_column_bytes(s, column));
  // A null pointer, as for an empty or NULL cell, becomes an empty view.
  return data != nullptr ? std::string_view(static_cast<const char*>(data), size)
                         : std::string_view();
}

void SqliteChunkReader::copyCell(int column, SqliteCells& to) const {
  // The position was read as the row was stepped to.
  if (m_live && column == 0)
    to.addInteger(m_last);
  else if (m_live)
    to.addColumn(m_statement.get(), column);
  else
    to.addCell(m_cells, cell(column));
}

}  // namespace rowsmith::db
