#include <stdlib.h>

#include <cstdlib>
#include <fstream>

#include "engine/db/BackendSuite.h"
#include "engine/db/SqliteScratch.h"

namespace rowsmith::db::testing {

namespace fs = std::filesystem;

const fs::path& sqliteScratchFolder() {
  // The path lives on the heap and is never destroyed, so the exit handler
  // can still read it after static objects are gone.
  static const fs::path* folder = [] {
    std::string pattern = (fs::temp_directory_path() / "rowsmith-sqlite-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    auto* path = new fs::path(pattern);
    std::atexit([] { fs::remove_all(sqliteScratchFolder()); });
    return path;
  }();
  return *folder;
}

std::string newSqliteDatabase() {
  const fs::path file = sqliteScratchFolder() / (uniqueName("db") + ".sqlite");
  std::ofstream{file};
  return file.string();
}

std::string sqliteConnectionString(const std::string& file) {
  return "Provider=SQLite;Data Source=" + file;
}

}  // namespace rowsmith::db::testing
