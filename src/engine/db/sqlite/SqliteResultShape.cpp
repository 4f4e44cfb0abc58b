#include "engine/db/sqlite/SqliteResultShape.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <optional>
#include <set>

#include "engine/db/api/StatementTableReads.h"

namespace rowsmith::db {

namespace {

// Compares without regard to case, and a null name from the metadata never matches.
bool sameName(const char* a, const std::string& b) {
  return a != nullptr && strcasecmp(a, b.c_str()) == 0;
}

bool contains(const std::string& haystack, const char* needle) {
  return haystack.find(needle) != std::string::npos;
}

// The words of an SQL text in upper case, leaving out string literals,
// quoted identifiers and comments.
std::vector<std::string> sqlWords(const std::string& sql) {
  std::vector<std::string> words;
  std::size_t i = 0;
  const std::size_t n = sql.size();
  // Moves i just past the next occurrence of end, or to the end of the text when there is none, so
  // an unclosed literal or comment swallows the rest.
  auto skipPast = [&](const std::string& end) {
    const std::size_t found = sql.find(end, i);
    i = found == std::string::npos ? n : found + end.size();
  };
  while (i < n) {
    const char c = sql[i];
    if (c == '\'' || c == '"' || c == '`') {
      ++i;
      // A doubled quote stands for itself and the scan simply goes on.
      skipPast(std::string(1, c));
    } else if (c == '[') {
      // No step is needed first, since the '[' itself can never match ']'.
      skipPast("]");
    } else if (c == '-' && i + 1 < n && sql[i + 1] == '-') {
      // A line comment runs to the newline, which is consumed with it.
      skipPast("\n");
    } else if (c == '/' && i + 1 < n && sql[i + 1] == '*') {
      skipPast("*/");
    } else if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
      std::string word;
      while (i < n && (std::isalnum(static_cast<unsigned char>(sql[i])) || sql[i] == '_'))
        word += static_cast<char>(std::toupper(static_cast<unsigned char>(sql[i++])));
      words.push_back(std::move(word));
    } else {
      ++i;
    }
  }
  return words;
}

// A statement whose rows stand one-to-one for rows of its table, so that
// the rowid can simply be added to its columns.
bool rowsAreTableRows(const std::vector<std::string>& words) {
  static const std::set<std::string> combining = {"DISTINCT", "GROUP", "UNION", "INTERSECT",
                                                  "EXCEPT"};
  // The check covers the whole word list, subqueries included, so SELECT a FROM t WHERE b IN
  // (SELECT DISTINCT c FROM u) is refused too.
  if (words.empty() || words.front() != "SELECT") return false;
  return std::none_of(words.begin(), words.end(),
                      [](const std::string& w) { return combining.count(w) != 0; });
}

// The CREATE VIEW statement of the view `name` in any attached database.
std::optional<std::string> viewDefinition(const SqliteHandle& database, const std::string& name) {
  SqliteStatement schemas;
  if (!SqliteStatement::tryPrepare(database, "PRAGMA database_list", schemas)) return std::nullopt;
  while (sqlite3_step(schemas.get()) == SQLITE_ROW) {
    const auto* schema = reinterpret_cast<const char*>(sqlite3_column_text(schemas.get(), 1));
    SqliteStatement view;
    if (!schema || !SqliteStatement::tryPrepare(
                       database,
                       "SELECT sql FROM " + quoteSqliteIdentifier(schema) +
                           ".sqlite_master WHERE type = 'view' AND name = ?1 COLLATE NOCASE",
                       view))
      continue;
    // The name is bound rather than pasted into the text, and COLLATE NOCASE matches it however
    // its letters are cased.
    sqlite3_bind_text(view.get(), 1, name.c_str(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
    if (sqlite3_step(view.get()) == SQLITE_ROW && sqlite3_column_text(view.get(), 0))
      return std::string(reinterpret_cast<const char*>(sqlite3_column_text(view.get(), 0)));
  }
  return std::nullopt;
}

}  // namespace

// Every double quote inside is doubled, so a"b becomes "a""b".
std::string quoteSqliteIdentifier(const std::string& name) {
  std::string out = "\"";
  for (char c : name) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

// The first substring that matches decides, so POINT is BigInt through INT, DATETIME and TIMESTAMP
// are tested before DATE and TIME, and a name such as JSON falls back to VarWChar; a null or empty
// declaration gives Empty.
DataType SqliteResultShape::typeFromDeclared(const char* declared) {
  if (declared == nullptr || *declared == '\0') return DataType::Empty;
  std::string type = declared;
  std::transform(type.begin(), type.end(), type.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  // SQLite's own affinity rules come first, in their order.
  if (contains(type, "INT")) return DataType::BigInt;
  if (contains(type, "CHAR") || contains(type, "CLOB") || contains(type, "TEXT"))
    return DataType::VarWChar;
  if (contains(type, "BLOB")) return DataType::VarBinary;
  if (contains(type, "REAL") || contains(type, "FLOA") || contains(type, "DOUB"))
    return DataType::Double;
  if (contains(type, "BOOL")) return DataType::Boolean;
  if (contains(type, "DATETIME") || contains(type, "TIMESTAMP")) return DataType::DBTimeStamp;
  if (contains(type, "DATE")) return DataType::DBDate;
  if (contains(type, "TIME")) return DataType::DBTime;
  if (contains(type, "DEC") || contains(type, "NUMERIC")) return DataType::Numeric;
  return DataType::VarWChar;
}

// NULL and TEXT values both fall to the default, VarWChar.
DataType SqliteResultShape::typeFromValue(int storageClass) {
  switch (storageClass) {
    case SQLITE_INTEGER:
      return DataType::BigInt;
    case SQLITE_FLOAT:
      return DataType::Double;
    case SQLITE_BLOB:
      return DataType::VarBinary;
    default:
      return DataType::VarWChar;
  }
}

SqliteResultShape SqliteResultShape::analyse(const SqliteHandle& database, const std::string& sql,
                                             SqliteStatement& statement) {
  SqliteResultShape shape;
  sqlite3_stmt* s = statement.get();
  // One Column per result column, typed only from its declared type; no value is looked at here.
  const int count = sqlite3_column_count(s);
  for (int i = 0; i < count; ++i) {
    Column column;
    const char* name = sqlite3_column_name(s, i);
    column.name = name != nullptr ? name : "";
    column.type = typeFromDeclared(sqlite3_column_decltype(s, i));
    shape.m_columns.push_back(std::move(column));
  }
  shape.findBaseTable(s);
  // Each later step runs only while no reason has been recorded, so the first failure's reason is
  // the one kept.
  if (!shape.updatable()) return shape;
  // The metadata names a column's table, not the alias it was read through:
  // a table read twice could have its rows mixed up.
  shape.m_whyNotUpdatable = StatementTableReads::whyNotUpdatable(
      StatementTableReads::count(
          sql, shape.m_table,
          [&database](const std::string& name) { return viewDefinition(database, name); }),
      shape.m_table);
  if (!shape.updatable()) return shape;
  shape.readTableColumns(database);
  // The declared primary key is preferred; the rowid is tried only when the table declares no key
  // or the result lacks part of it.
  if (!shape.findPrimaryKey(database, s) && !shape.addRowid(database, sql, statement)) {
    // An empty rowid name means readTableColumns found all three names taken, which picks the
    // message.
    shape.m_whyNotUpdatable =
        shape.m_rowidName.empty()
            ? "table " + shape.m_table +
                  " has columns named rowid, _rowid_ and oid, so SQLite has no name left for its "
                  "rowid, and the result holds no key of the table (add its primary key to the "
                  "query)"
            : "the result holds no key of table " + shape.m_table +
                  " (add its primary key to the query)";
  }
  return shape;
}

void SqliteResultShape::findBaseTable(sqlite3_stmt* statement) {
  // Pairs of schema and table, so main.t and temp.t count as two tables.
  std::set<std::pair<std::string, std::string>> tables;
  for (int i = 0; i < static_cast<int>(m_columns.size()); ++i) {
    const char* table = sqlite3_column_table_name(statement, i);
    const char* schema = sqlite3_column_database_name(statement, i);
    const char* origin = sqlite3_column_origin_name(statement, i);
    // Any of the three names missing means the column is not read straight from a table, and it
    // stays read-only with no origin.
    if (table == nullptr || schema == nullptr || origin == nullptr) {
      m_columns[i].readOnlyReason = "it is computed, not a column of a table";
      continue;
    }
    m_columns[i].origin = origin;
    // Only the first pair inserted is remembered; once a second pair arrives the result is not
    // updatable anyway.
    if (tables.insert({schema, table}).second && tables.size() == 1) {
      m_schema = schema;
      m_table = table;
    }
  }
  m_fromOneTable = tables.size() == 1;
  if (tables.empty()) {
    m_whyNotUpdatable = "none of its columns is a column of a table";
  } else if (tables.size() > 1) {
    std::string names;
    // Names follow the set's sorted order and show only the table, so columns from b and a, both
    // in main, give (a, b).
    for (const auto& [schema, table] : tables) names += (names.empty() ? "" : ", ") + table;
    m_whyNotUpdatable = "its columns come from more than one table (" + names + ")";
  }
}

void SqliteResultShape::readTableColumns(const SqliteHandle& database) {
  SqliteStatement info;
  if (!SqliteStatement::tryPrepare(database,
                                   "PRAGMA " + quoteSqliteIdentifier(m_schema) + ".table_xinfo(" +
                                       quoteSqliteIdentifier(m_table) + ")",
                                   info))
    return;
  // table_xinfo: cid, name, type, notnull, dflt_value, pk, hidden; hidden 2
  // and 3 are generated columns (virtual and stored).
  std::vector<std::string> names;
  while (sqlite3_step(info.get()) == SQLITE_ROW) {
    const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(info.get(), 1));
    // Every column name is kept, hidden ones included, for the rowid name check below.
    names.emplace_back(name);
    const int hidden = sqlite3_column_int(info.get(), 6);
    if (hidden != 2 && hidden != 3) continue;
    for (auto& column : m_columns) {
      // A result column with no origin is skipped; clearing origin is what marks the field
      // read-only.
      if (!column.origin.empty() && sameName(name, column.origin)) {
        column.origin.clear();
        column.readOnlyReason = "it is a generated column";
      }
    }
  }
  // The rowid's first name that no column has taken.
  m_rowidName.clear();
  for (const char* alias : {"rowid", "_rowid_", "oid"}) {
    if (std::none_of(names.begin(), names.end(),
                     [&](const std::string& name) { return sameName(name.c_str(), alias); })) {
      m_rowidName = alias;
      return;
    }
  }
}

bool SqliteResultShape::findPrimaryKey(const SqliteHandle& database, sqlite3_stmt* statement) {
  SqliteStatement info;
  if (!SqliteStatement::tryPrepare(database,
                                   "PRAGMA " + quoteSqliteIdentifier(m_schema) + ".table_info(" +
                                       quoteSqliteIdentifier(m_table) + ")",
                                   info))
    return false;
  std::map<int, std::string> primaryKey;  // by place in the key
  while (sqlite3_step(info.get()) == SQLITE_ROW) {
    // Column 5 of table_info is the column's 1-based place in the primary key, 0 for other
    // columns, so the map yields key columns in key order.
    const int place = sqlite3_column_int(info.get(), 5);
    if (place > 0)
      primaryKey[place] = reinterpret_cast<const char*>(sqlite3_column_text(info.get(), 1));
  }
  if (primaryKey.empty()) return false;
  std::vector<KeyPart> key;
  for (const auto& [place, name] : primaryKey) {
    int found = -1;
    // The first result column read from a table under that name is taken; all table columns come
    // from one table by now. For PRIMARY KEY (a, b) and SELECT b, x, a the key becomes [(2, a),
    // (0, b)].
    for (int i = 0; i < static_cast<int>(m_columns.size()) && found < 0; ++i) {
      if (sqlite3_column_table_name(statement, i) != nullptr &&
          sameName(sqlite3_column_origin_name(statement, i), name))
        found = i;
    }
    // Every key column must be in the result, or none of the key is kept.
    if (found < 0) return false;
    key.push_back({found, name});
  }
  m_key = std::move(key);
  return true;
}

bool SqliteResultShape::addRowid(const SqliteHandle& database, const std::string& sql,
                                 SqliteStatement& statement) {
  if (m_rowidName.empty() || !rowsAreTableRows(sqlWords(sql))) return false;
  // rowsAreTableRows has made SELECT the first word, and it is taken to start at the first
  // non-blank character, so SELECT a, b FROM t becomes SELECT rowid, a, b FROM t.
  const std::size_t select = sql.find_first_not_of(" \t\r\n");
  const std::string withRowid = "SELECT " + m_rowidName + ", " + sql.substr(select + 6);
  SqliteStatement candidate;
  if (!SqliteStatement::tryPrepare(database, withRowid, candidate)) return false;
  sqlite3_stmt* s = candidate.get();
  // The rewritten statement must have exactly one column more, e.g. 3 for a 2-column result.
  if (sqlite3_column_count(s) != static_cast<int>(m_columns.size()) + 1) return false;
  // The added column must be the rowid of the same table, and every other
  // column must still come from where it came from.
  if (!sameName(sqlite3_column_table_name(s, 0), m_table) ||
      !sameName(sqlite3_column_database_name(s, 0), m_schema))
    return false;
  for (int i = 0; i < static_cast<int>(m_columns.size()); ++i) {
    const char* origin = sqlite3_column_origin_name(s, i + 1);
    // Columns with no origin are not compared, since they are never written.
    if (m_columns[i].origin.empty() ? false : !sameName(origin, m_columns[i].origin)) return false;
  }
  // From here the caller's rows carry the rowid as column 0, counted in m_hiddenColumns.
  statement = std::move(candidate);
  m_hiddenColumns = 1;
  m_key = {{0, m_rowidName, true}};
  return true;
}

// Key parts are placed by statement column, so the hidden count is taken off: the added rowid at
// column 0 gives field -1 and matches no visible field, while a key at statement column 2 with no
// hidden columns is field 2.
bool SqliteResultShape::isKeyField(int field) const {
  for (const auto& part : m_key)
    if (part.statementColumn - m_hiddenColumns == field) return true;
  return false;
}

// The rowid name is one of rowid, _rowid_ and oid and goes in unquoted; any other key column is
// quoted.
std::string sqliteKeyExpression(const SqliteResultShape::KeyPart& part) {
  return part.rowid ? part.name : quoteSqliteIdentifier(part.name);
}

}  // namespace rowsmith::db
