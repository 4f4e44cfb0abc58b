/*
 * Hands one held value to SQLite, either as a bound statement parameter or as a function's result,
 * with NULL when the value is absent.
 */
#include "engine/db/sqlite/SqliteNewValues.h"

namespace rowsmith::db {

int SqliteNewValues::bind(sqlite3_stmt* statement, int parameter, std::size_t index) const {
  const auto& value = m_values[index];
  if (!value) return sqlite3_bind_null(statement, parameter);
  // SQLITE_TRANSIENT makes SQLite copy the text, so the buffer may be swapped away right after
  // binding.
  return sqlite3_bind_text64(statement, parameter, value->data(), value->size(), SQLITE_TRANSIENT,
                             SQLITE_UTF8);
}

void SqliteNewValues::result(sqlite3_context* context, std::size_t index) const {
  const auto& value = m_values[index];
  if (!value) {
    sqlite3_result_null(context);
    return;
  }
  sqlite3_result_text64(context, value->data(), value->size(), SQLITE_STATIC, SQLITE_UTF8);
}

}  // namespace rowsmith::db
