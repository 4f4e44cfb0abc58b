/*
 * Turns values read from SQLite into the forms the rest of the program reads. The two text
 * functions differ only on NULL and reals: a key gives empty text and a "%.17g" real, a field
 * gives std::nullopt and numberText's real. assignSqliteValue fills a Value's kind and its
 * matching member.
 */
#include "engine/db/sqlite/SqliteValueText.h"

#include <cstdio>

#include "common/NumberText.h"

namespace rowsmith::db {

std::string_view sqliteKeyText(int type, sqlite3_int64 integer, double real, std::string_view bytes,
                               std::string& scratch) {
  switch (type) {
    case SQLITE_NULL:
      return {};
    case SQLITE_INTEGER:
      return numberText(integer, scratch);
    // Seventeen significant digits are enough to read any double back exactly, so 0.1 becomes
    // "0.10000000000000001".
    case SQLITE_FLOAT: {
      char text[32];
      std::snprintf(text, sizeof text, "%.17g", real);
      scratch.assign(text);
      return scratch;
    }
    default:
      return bytes;
  }
}

std::optional<std::string_view> sqliteFieldText(int type, sqlite3_int64 integer, double real,
                                                std::string_view bytes, std::string& scratch) {
  switch (type) {
    case SQLITE_NULL:
      return std::nullopt;
    case SQLITE_INTEGER:
      return numberText(integer, scratch);
    case SQLITE_FLOAT:
      return numberText(real, scratch);
    default:
      return bytes;
  }
}

void assignSqliteValue(sqlite3_value* value, Value& out) {
  switch (sqlite3_value_type(value)) {
    case SQLITE_NULL:
      out.kind = Value::Kind::Null;
      // The integer and real cases leave `text` as it was; the kind says which member holds the
      // value.
      out.text.clear();
      break;
    case SQLITE_INTEGER:
      out.kind = Value::Kind::Integer;
      out.integer = sqlite3_value_int64(value);
      break;
    case SQLITE_FLOAT:
      out.kind = Value::Kind::Real;
      out.real = sqlite3_value_double(value);
      break;
    case SQLITE_BLOB: {
      out.kind = Value::Kind::Binary;
      const auto* bytes = static_cast<const char*>(sqlite3_value_blob(value));
      // SQLite gives a null pointer for a zero-length blob, so "" stands in with length 0.
      out.text.assign(bytes != nullptr ? bytes : "",
                      static_cast<std::size_t>(sqlite3_value_bytes(value)));
      break;
    }
    default: {
      out.kind = Value::Kind::Text;
      // Text is asked for before its byte count, so the count is that of the UTF-8 form just
      // returned.
      const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
      out.text.assign(text != nullptr ? text : "",
                      static_cast<std::size_t>(sqlite3_value_bytes(value)));
      break;
    }
  }
}

}  // namespace rowsmith::db
