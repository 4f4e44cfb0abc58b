/*
 * Parses a ';'-separated key=value string into pairs, keeping each pair's source text beside it
 * and noting whether any part was not a clean pair. Lookups by key ignore letter case. quote()
 * writes a value so that this parser reads it back unchanged.
 */
#include "engine/db/api/ConnectionString.h"

#include <strings.h>

#include <algorithm>

#include "common/Blanks.h"
#include "common/Error.h"

namespace rowsmith::db {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

ConnectionString::ConnectionString(const std::string& text) {
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n) {
    const std::size_t start = i;
    const std::size_t eq = text.find('=', i);
    const std::size_t semi = text.find(';', i);
    if (eq == std::string::npos || (semi != std::string::npos && semi < eq)) {
      // A part without "=": skip it.
      const std::size_t end = semi == std::string::npos ? n : semi;
      // Only a part with more than blanks makes the string incomplete, so "a=1;;" or a trailing
      // ';' stays complete.
      if (!trimBlanks(std::string_view(text).substr(i, end - i)).empty()) m_complete = false;
      i = end == n ? n : end + 1;
      continue;
    }
    std::string key(trimBlanks(std::string_view(text).substr(i, eq - i)));
    i = eq + 1;
    while (i < n && (text[i] == ' ' || text[i] == '\t')) ++i;
    std::string value;
    std::size_t end = 0;
    // Inside quotes a doubled quote stands for one, and ';' is plain text. Example: 'it''s;x'
    // gives it's;x.
    if (i < n && (text[i] == '"' || text[i] == '\'')) {
      const char q = text[i++];
      while (i < n) {
        if (text[i] == q) {
          if (i + 1 < n && text[i + 1] == q) {
            value += q;
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        value += text[i++];
      }
      // Anything but blanks between the closing quote and the next ';' is left out of the value
      // and marks the string incomplete; an unclosed quote takes the rest of the text.
      end = std::min(text.find(';', i), n);
      if (!trimBlanks(std::string_view(text).substr(i, end - i)).empty()) m_complete = false;
    } else {
      end = std::min(text.find(';', i), n);
      // An unquoted value ends at the next ';' and is trimmed.
      value = trimBlanks(std::string_view(text).substr(i, end - i));
    }
    // A pair with an empty key is dropped and marks the string incomplete.
    if (key.empty()) {
      m_complete = false;
    } else {
      m_pairs.emplace_back(std::move(key), std::move(value));
      // The text runs from the part's start up to its ';', blanks included, so an editor can reuse
      // it unchanged.
      m_texts.push_back(text.substr(start, end - start));
    }
    i = end == n ? n : end + 1;
  }
}

ConnectionString ConnectionString::fromPairs(
    std::vector<std::pair<std::string, std::string>> pairs) {
  ConnectionString out;
  out.m_pairs = std::move(pairs);
  // Pairs made here get one empty text each, so pairTexts() stays parallel to pairs().
  out.m_texts.assign(out.m_pairs.size(), {});
  return out;
}

std::optional<std::string> ConnectionString::get(const std::string& key) const {
  for (const auto& [k, v] : m_pairs)
    if (strcasecmp(k.c_str(), key.c_str()) == 0) return v;
  return std::nullopt;
}

void ConnectionString::requireKnownKeys(const std::vector<std::string>& known,
                                        const std::string& context,
                                        const std::function<bool(const std::string&)>& alsoKnown,
                                        const std::string& moreKnown) const {
  for (const auto& pair : m_pairs) {
    const std::string& key = pair.first;
    const bool listed = std::any_of(known.begin(), known.end(), [&](const std::string& name) {
      return strcasecmp(name.c_str(), key.c_str()) == 0;
    });
    // alsoKnown may be empty, and then only listed names pass. The error names the first unknown
    // key, lists the known ones, then adds moreKnown.
    if (listed || (alsoKnown && alsoKnown(key))) continue;
    std::string names;
    for (const std::string& name : known) names += (names.empty() ? "" : ", ") + name;
    throw Error(context + ": unknown key \"" + key + "\" in the connection string; the keys are " +
                names + moreKnown);
  }
}

std::string ConnectionString::get(std::initializer_list<const char*> keys,
                                  const std::string& fallback) const {
  // Keys are tried in the order given; the first one present wins, even when its value is empty.
  for (const char* key : keys)
    if (auto v = get(key)) return *v;
  return fallback;
}

std::string ConnectionString::quote(const std::string& value) {
  if (value.empty()) return value;
  // Quotes are needed only for a ';', a leading quote or blanks at either end, which the parser
  // would otherwise split at, read as a quote or trim.
  const bool needsQuotes = value.find(';') != std::string::npos || value.front() == '"' ||
                           value.front() == '\'' || isBlank(value.front()) || isBlank(value.back());
  if (!needsQuotes) return value;
  // The quote that the value does not hold, so that nothing is doubled.
  const char q =
      value.find('"') != std::string::npos && value.find('\'') == std::string::npos ? '\'' : '"';
  std::string out(1, q);
  for (char c : value) {
    if (c == q) out += q;
    out += c;
  }
  return out + q;
}

}  // namespace rowsmith::db
