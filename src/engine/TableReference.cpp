/*
 * Decides the text that follows "select * from " for a table the user typed. A small scanner of
 * plain and quoted names tells whether text is one dotted reference. resolve() prefers a name the
 * database lists, quoted through the connection, before falling back to the typed text or refusing
 * it.
 */
#include "engine/TableReference.h"

#include <strings.h>

#include <algorithm>
#include <vector>

#include "common/Blanks.h"
#include "common/Error.h"

namespace rowsmith {

namespace {

bool isNameStart(unsigned char c) {
  // Bytes from 0x80 up count as letters, so every byte of a UTF-8 encoded non-ASCII character
  // passes.
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c >= 0x80;
}

bool isNamePart(unsigned char c) { return isNameStart(c) || (c >= '0' && c <= '9') || c == '$'; }

// Moves `pos` past one plain or quoted name; false when there is none.
bool skipName(std::string_view text, std::size_t& pos) {
  if (pos >= text.size()) return false;
  const char open = text[pos];
  if (open == '"' || open == '`' || open == '[') {
    const char close = open == '[' ? ']' : open;
    for (std::size_t i = pos + 1; i < text.size(); ++i) {
      if (text[i] != close) continue;
      // A doubled quote stands for itself inside "..." and `...`.
      if (close != ']' && i + 1 < text.size() && text[i + 1] == close) {
        ++i;
        continue;
      }
      pos = i + 1;
      return true;
    }
    // An opening quote with no closing one is not a name.
    return false;
  }
  if (!isNameStart(static_cast<unsigned char>(open))) return false;
  while (pos < text.size() && isNamePart(static_cast<unsigned char>(text[pos]))) ++pos;
  return true;
}

}  // namespace

bool TableReference::isTableReference(std::string_view text) {
  text = trimBlanks(text);
  std::size_t pos = 0;
  // At most three names are taken, and a trailing dot or a fourth name gives false. Example: "a.b"
  // skips a, reads '.', skips b and ends at the size, so true; "a b" stops at the blank, so false.
  for (int part = 0; part < 3; ++part) {
    if (!skipName(text, pos)) return false;
    if (pos == text.size()) return true;
    if (text[pos++] != '.') return false;
  }
  return false;
}

std::string TableReference::resolve(const std::string& typed, db::Connection& connection) {
  const std::vector<std::string> listed = connection.tableNames();
  // The name the database lists as typed, else the one it lists that
  // differs in letter case only, when there is just one.
  const std::string* match = nullptr;
  if (const auto exact = std::find(listed.begin(), listed.end(), typed); exact != listed.end()) {
    match = &*exact;
  } else {
    for (const std::string& name : listed) {
      if (strcasecmp(name.c_str(), typed.c_str()) != 0) continue;
      // A second match that differs only in case makes the name ambiguous, so no listed name is
      // used.
      if (match) {
        match = nullptr;
        break;
      }
      match = &name;
    }
  }
  if (match) {
    std::string quoted = connection.quoteIdentifier(*match);
    // The backend's quoting is used only if it still reads as one reference; otherwise the typed
    // text is tried.
    if (isTableReference(quoted)) return quoted;
  }
  if (isTableReference(typed)) return typed;
  const std::string quoted = connection.quoteIdentifier(typed);
  throw Error("The table name '" + typed +
              "' is not a table the database lists, and as typed it would not be read as one "
              "table name" +
              (isTableReference(quoted) ? "; if it names a table, type it quoted: " + quoted
                                        : "; if it names a table, type it quoted"));
}

}  // namespace rowsmith
