#pragma once

#include <sqlite3.h>

#include <string>

namespace rowsmith::db {

// The SQL functions a writer registers on its connection for its own
// statements, each under a name no other writer of the process uses.
//
// Threading: the names are safe from any thread; registering follows the
// connection's rule.
namespace sqlite_functions {

// "stem_N", with N new to the process.
std::string uniqueName(const char* stem);
// Registers `function` under `name`; SQLite frees `data` with `destroy` when
// the function is removed or the connection closes. Raises rowsmith::Error
// when SQLite refuses.
void add(sqlite3* database, const std::string& name, void* data,
         void (*function)(sqlite3_context*, int, sqlite3_value**), void (*destroy)(void*));
// Removes it; refused while another statement of the connection runs, and
// the function then stays until the connection closes.
void remove(sqlite3* database, const std::string& name) noexcept;

}  // namespace sqlite_functions

}  // namespace rowsmith::db
