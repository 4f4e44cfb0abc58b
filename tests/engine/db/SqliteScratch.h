#pragma once

#include <filesystem>
#include <string>

namespace rowsmith::db::testing {

// A folder of its own for this test process, removed at exit.
const std::filesystem::path& sqliteScratchFolder();

// A new, empty database file in that folder (an empty file is an empty
// SQLite database).
std::string newSqliteDatabase();

// The connection string of an SQLite database file.
std::string sqliteConnectionString(const std::string& file);

}  // namespace rowsmith::db::testing
