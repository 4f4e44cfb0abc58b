/*
 * Registers and removes a connection's SQL functions under names unique within the process, each
 * taking any number of UTF-8 arguments.
 */
#include "engine/db/sqlite/SqliteFunctionRegistry.h"

#include <atomic>

#include "engine/db/sqlite/SqliteError.h"

namespace rowsmith::db::sqlite_functions {

std::string uniqueName(const char* stem) {
  // Atomic and function-local, so threads never get the same number; the first name is "stem_1".
  static std::atomic<unsigned> counter{0};
  return std::string(stem) + "_" + std::to_string(++counter);
}

void add(sqlite3* database, const std::string& name, void* data,
         void (*function)(sqlite3_context*, int, sqlite3_value**), void (*destroy)(void*)) {
  checkSqlite(database,
              sqlite3_create_function_v2(database, name.c_str(), -1, SQLITE_UTF8, data, function,
                                         nullptr, nullptr, destroy),
              "Preparing to write");
}

void remove(sqlite3* database, const std::string& name) noexcept {
  // Null callbacks under the same name and argument count delete the function; the result is
  // ignored.
  sqlite3_create_function_v2(database, name.c_str(), -1, SQLITE_UTF8, nullptr, nullptr, nullptr,
                             nullptr, nullptr);
}

}  // namespace rowsmith::db::sqlite_functions
