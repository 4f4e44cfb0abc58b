/*
 * Edits a connection string as an ordered list of key/value pairs that keep the text they were
 * typed as. The constructor parses the text with its backend's rules and keeps those pairs as a
 * baseline. changed() compares against that baseline, and text() rebuilds the string only after a
 * change, reusing each untouched pair's text. Fields map ConnectionField definitions onto pairs,
 * and setBackend swaps whole pair lists, storing the list it leaves under its backend.
 */
#include "engine/db/ConnectionStringEditor.h"

#include <strings.h>

#include <algorithm>
#include <filesystem>

#include "common/Error.h"
#include "engine/db/api/ConnectionString.h"
#include "engine/db/odbc/OdbcConnectionText.h"

namespace rowsmith::db {

namespace {

using Pair = ConnectionStringEditor::Pair;

bool keyIs(const std::string& key, const char* name) { return strcasecmp(key.c_str(), name) == 0; }

// Parts that are not pairs are dropped here; `complete`, which may be null, receives what the
// parse reports through complete().
std::vector<Pair> odbcPairsOf(const std::string& text, bool* complete) {
  const odbc::OdbcConnectionText odbcText(text);
  std::vector<Pair> pairs;
  for (const auto& part : odbcText.parts())
    if (part.isPair()) pairs.push_back({part.key, part.value, part.text});
  if (complete) *complete = odbcText.complete();
  return pairs;
}

// The pairs as the backend the string is for reads them: ODBC strings with
// braces, all others with quotes.
std::vector<Pair> pairsOf(const std::string& text, bool* complete) {
  const ConnectionString connectionString(text);
  // An ODBC string is parsed again with its own brace rules; the generic parse serves here only to
  // tell the backend.
  if (backendOf(connectionString) == Backend::Odbc) return odbcPairsOf(text, complete);
  std::vector<Pair> pairs;
  for (std::size_t i = 0; i < connectionString.pairs().size(); ++i) {
    const auto& [key, value] = connectionString.pairs()[i];
    // pairTexts() runs parallel to pairs(), one entry per kept pair, so index i gives pair i's
    // typed text.
    pairs.push_back({key, value, connectionString.pairTexts()[i]});
  }
  if (complete) *complete = connectionString.complete();
  return pairs;
}

Backend backendOfPairs(const std::vector<Pair>& pairs) {
  std::vector<std::pair<std::string, std::string>> values;
  for (const Pair& pair : pairs) values.emplace_back(pair.key, pair.value);
  // The pairs are rebuilt as a ConnectionString without texts only so that backendOf can read
  // their keys and values.
  return backendOf(ConnectionString::fromPairs(std::move(values)));
}

}  // namespace

ConnectionStringEditor::ConnectionStringEditor(const std::string& text) : m_original(text) {
  bool complete = true;
  m_originalPairs = pairsOf(text, &complete);
  m_pairs = m_originalPairs;
  const Backend backend = backendOfPairs(m_pairs);
  // Any other backend, or a parse that found a part that is not a clean pair, leaves the string
  // not understood; its pairs are still kept for editing.
  m_understood = complete && (backend == Backend::SQLite || backend == Backend::PostgreSQL ||
                              backend == Backend::MariaDB || backend == Backend::Odbc);
}

std::string ConnectionStringEditor::text() const {
  // An unchanged string comes back byte for byte, including parts that are not pairs, which
  // rebuilding from the pairs would drop.
  if (!changed()) return m_original;
  // New values are quoted for the backend the pairs name now, not the one of the original text.
  const bool odbc = backend() == Backend::Odbc;
  std::string out;
  for (const Pair& pair : m_pairs) {
    if (!out.empty()) out += ';';
    // setKey and setValue clear a pair's text, so a changed pair is written anew. Example: value
    // a;b for SQLite holds ';' and is written as "a;b".
    if (!pair.text.empty()) {
      out += pair.text;
    } else {
      out += pair.key + '=' +
             (odbc ? odbc::OdbcConnectionText::brace(pair.key, pair.value)
                   : ConnectionString::quote(pair.value));
    }
  }
  return out;
}

Backend ConnectionStringEditor::backend() const { return backendOfPairs(m_pairs); }

std::string ConnectionStringEditor::checkedKey(const std::string& key) {
  const auto first = key.find_first_not_of(" \t");
  const auto last = key.find_last_not_of(" \t");
  // Blanks and tabs at either end are dropped; a key made only of blanks becomes empty and is
  // refused.
  const std::string trimmed = first == std::string::npos ? "" : key.substr(first, last - first + 1);
  if (trimmed.empty() || trimmed.find_first_of("=;") != std::string::npos)
    throw Error("\"" + key + "\" cannot be a name in a connection string: a name must not be " +
                "empty or hold \"=\" or \";\"");
  return trimmed;
}

void ConnectionStringEditor::setKey(std::size_t index, const std::string& key) {
  const std::string checked = checkedKey(key);
  Pair& pair = m_pairs.at(index);
  // Setting the same key keeps the typed text, so changed() stays false.
  if (pair.key == checked) return;
  pair.key = checked;
  pair.text.clear();
}

void ConnectionStringEditor::setValue(std::size_t index, const std::string& value) {
  Pair& pair = m_pairs.at(index);
  if (pair.value == value) return;
  pair.value = value;
  pair.text.clear();
}

void ConnectionStringEditor::addPair(const std::string& key, const std::string& value) {
  m_pairs.push_back({checkedKey(key), value, {}});
}

void ConnectionStringEditor::removePair(std::size_t index) {
  // Precondition: index is below pairs().size().
  m_pairs.erase(m_pairs.begin() + static_cast<std::ptrdiff_t>(index));
}

std::optional<std::size_t> ConnectionStringEditor::find(const ConnectionField& field) const {
  // NamePriority searches by the field's names in order, so an earlier name wins even when a pair
  // under a later name comes first in the string. Other lookups take the first pair the field
  // takes.
  if (field.lookup == ConnectionField::Lookup::NamePriority) {
    for (const std::string& name : field.names)
      for (std::size_t i = 0; i < m_pairs.size(); ++i)
        if (keyIs(m_pairs[i].key, name.c_str())) return i;
    return std::nullopt;
  }
  for (std::size_t i = 0; i < m_pairs.size(); ++i)
    if (field.takes(m_pairs[i].key)) return i;
  return std::nullopt;
}

bool ConnectionStringEditor::isRemaining(const Pair& pair, Backend backend) const {
  // A Provider pair is never among the remaining attributes, and neither is any pair that a field
  // of the backend without the Remaining lookup takes.
  if (keyIs(pair.key, "Provider")) return false;
  for (const ConnectionField* other : ConnectionField::of(backend))
    if (other->lookup != ConnectionField::Lookup::Remaining && other->takes(pair.key)) return false;
  return true;
}

std::string ConnectionStringEditor::field(ConnectionFieldId id) const {
  const ConnectionField& field = ConnectionField::get(id);
  if (field.lookup == ConnectionField::Lookup::Remaining) {
    std::string out;
    for (const Pair& pair : m_pairs) {
      if (!isRemaining(pair, field.backend)) continue;
      if (!out.empty()) out += ';';
      // Untouched pairs keep their typed text; others are written with ODBC brace rules.
      out += pair.text.empty()
                 ? pair.key + '=' + odbc::OdbcConnectionText::brace(pair.key, pair.value)
                 : pair.text;
    }
    return out;
  }
  const auto index = find(field);
  return index ? m_pairs[*index].value : std::string();
}

std::string ConnectionStringEditor::withoutPassword(const std::string& text) {
  // Every backend reads its password from a pair named Password or PWD, in
  // any letter case (libpq's keyword is "password").
  ConnectionStringEditor editor(text);
  // Walking from the end keeps the indices of pairs not yet visited valid while later ones are
  // erased.
  for (std::size_t i = editor.m_pairs.size(); i-- > 0;) {
    const std::string& key = editor.m_pairs[i].key;
    if (strcasecmp(key.c_str(), "Password") == 0 || strcasecmp(key.c_str(), "PWD") == 0)
      editor.removePair(i);
  }
  return editor.changed() ? editor.text() : text;
}

std::string ConnectionStringEditor::relativeSqliteFile(const std::string& text) {
  const ConnectionStringEditor editor(text);
  if (editor.backend() != Backend::SQLite) return {};
  const std::string file = editor.field(ConnectionFieldId::SqliteFile);
  // An empty file, SQLite's ":memory:" name and an absolute path have no relative path to report.
  if (file.empty() || file == ":memory:" || std::filesystem::path(file).is_absolute()) return {};
  return file;
}

std::string ConnectionStringEditor::withAbsoluteSqliteFile(const std::string& text) {
  const std::string file = relativeSqliteFile(text);
  if (file.empty()) return text;
  ConnectionStringEditor editor(text);
  editor.setField(ConnectionFieldId::SqliteFile,
                  std::filesystem::absolute(file).lexically_normal().string());
  return editor.text();
}

void ConnectionStringEditor::setField(ConnectionFieldId id, const std::string& value) {
  const ConnectionField& field = ConnectionField::get(id);
  if (field.lookup == ConnectionField::Lookup::Remaining) {
    // All remaining pairs go first, then the value is parsed with ODBC rules and its pairs are
    // appended, so these attributes move behind the other pairs.
    std::erase_if(m_pairs, [&](const Pair& pair) { return isRemaining(pair, field.backend); });
    for (Pair& pair : odbcPairsOf(value, nullptr)) {
      // A blank before a part is the separator's business, not the pair's.
      pair.text.erase(0, pair.text.find_first_not_of(" \t"));
      m_pairs.push_back(std::move(pair));
    }
    return;
  }
  if (value.empty()) {
    std::erase_if(m_pairs, [&](const Pair& pair) { return field.takes(pair.key); });
    return;
  }
  // Fields this one excludes are cleared first through the empty-value path, so that they and this
  // field never stand in the string together.
  for (ConnectionFieldId excluded : field.excludes) setField(excluded, {});
  if (const auto index = find(field))
    setValue(*index, value);
  else
    m_pairs.push_back({field.writtenName, value, {}});
}

void ConnectionStringEditor::setBackend(Backend backend) {
  const Backend current = this->backend();
  if (backend == current) return;
  // The current pairs are stored under the current backend, replacing any stored before; a backend
  // met before gets its pairs back as they were left.
  m_setAside[current] = m_pairs;
  const auto found = m_setAside.find(backend);
  if (found != m_setAside.end())
    m_pairs = found->second;
  else
    m_pairs = {{"Provider", providerNameOf(backend), {}}};
}

const char* ConnectionStringEditor::providerNameOf(Backend backend) {
  switch (backend) {
    case Backend::SQLite:
      return "SQLite";
    case Backend::PostgreSQL:
      return "PostgreSQL";
    case Backend::MariaDB:
      return "MySQL";
    case Backend::Odbc:
      return "MSDASQL";
    default:
      // Any other backend gets an empty provider name.
      return "";
  }
}

}  // namespace rowsmith::db
