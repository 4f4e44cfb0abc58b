/*
 * Builds a key index once and then rewrites each value in one left-to-right pass. The constructor
 * either keeps the single key for a plain byte search, or builds a trie in maps and flattens it
 * into arrays: a 256-entry root table, plus each node's edge range held in m_firstEdge,
 * m_edgeBytes and m_edgeTargets. replaceThroughTrie walks that trie from each position and
 * collects every key end it passes. It uses child() for steps past the root and touchesWord() for
 * the wholeWord test. Node 0 is the root and no edge leads back to it, so 0 doubles as kNone.
 */
#include "wordmill/LiteralMatcher.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <utility>

#include "wordmill/CaseFolding.h"
#include "wordmill/Utf8.h"

namespace rowsmith::wordmill {

LiteralMatcher::LiteralMatcher(const std::vector<std::string>& keys,
                               std::vector<std::string> replacements, Options options)
    : m_options(options), m_replacements(std::move(replacements)) {
  // One key with neither option needs no trie: replaceOneKey looks for it with string_view::find.
  if (keys.size() == 1 && !options.ignoreCase && !options.wholeWord) {
    m_singleKey = keys.front();
    return;
  }
  // Build a plain trie first, then lay it out flat with sorted edges.
  std::vector<std::map<unsigned char, std::uint32_t>> children(1);
  // keyOfNode[n] is the index of the key ending at node n, or -1; it grows in step with children,
  // one entry per node.
  std::vector<std::int32_t> keyOfNode(1, -1);
  for (std::size_t k = 0; k < keys.size(); ++k) {
    const std::string key = options.ignoreCase ? CaseFolding::fold(keys[k]) : keys[k];
    std::uint32_t node = 0;
    for (const char c : key) {
      const auto byte = static_cast<unsigned char>(c);
      auto found = children[node].find(byte);
      if (found == children[node].end()) {
        const auto next = static_cast<std::uint32_t>(children.size());
        children[node].emplace(byte, next);
        children.emplace_back();
        keyOfNode.push_back(-1);
        node = next;
      } else {
        node = found->second;
      }
    }
    // Only the first of equal keys is recorded, so a later duplicate never wins; a key ending at
    // the root would not be recorded.
    if (node != 0 && keyOfNode[node] < 0) keyOfNode[node] = static_cast<std::int32_t>(k);
  }
  for (const auto& [byte, target] : children[0]) m_root[byte] = target;
  m_firstEdge.reserve(children.size() + 1);
  // std::map hands out each node's edges in ascending byte order, which child() needs for
  // lower_bound; node i's edges occupy [m_firstEdge[i], m_firstEdge[i+1]).
  for (const auto& edges : children) {
    m_firstEdge.push_back(static_cast<std::uint32_t>(m_edgeBytes.size()));
    for (const auto& [byte, target] : edges) {
      m_edgeBytes.push_back(byte);
      m_edgeTargets.push_back(target);
    }
  }
  m_firstEdge.push_back(static_cast<std::uint32_t>(m_edgeBytes.size()));
  m_keyOfNode = std::move(keyOfNode);
}

std::uint32_t LiteralMatcher::child(std::uint32_t node, unsigned char byte) const noexcept {
  const std::uint32_t begin = m_firstEdge[node];
  const std::uint32_t end = m_firstEdge[node + 1];
  // With eight edges or fewer a straight scan is used; wider nodes are binary-searched over their
  // sorted bytes.
  if (end - begin <= 8) {
    for (std::uint32_t e = begin; e < end; ++e) {
      if (m_edgeBytes[e] == byte) return m_edgeTargets[e];
    }
    return kNone;
  }
  const auto first = m_edgeBytes.begin() + begin;
  const auto last = m_edgeBytes.begin() + end;
  const auto found = std::lower_bound(first, last, byte);
  if (found == last || *found != byte) return kNone;
  return m_edgeTargets[static_cast<std::size_t>(found - m_edgeBytes.begin())];
}

bool LiteralMatcher::touchesWord(std::string_view in, std::size_t begin,
                                 std::size_t end) const noexcept {
  char32_t cp;
  // Looks at the whole character just before the match and the one starting at its end, both in
  // the original text.
  if (begin > 0 && utf8::decodeBefore(in, begin, cp) != 0 && utf8::isWordChar(cp)) return true;
  if (end < in.size() && utf8::decode(in, end, cp) != 0 && utf8::isWordChar(cp)) return true;
  return false;
}

void LiteralMatcher::replaceOneKey(std::string_view in, std::string& out, bool firstOnly) const {
  const std::string& with = m_replacements.front();
  const std::string_view key = m_singleKey;
  std::size_t found = in.find(key);
  if (found == std::string_view::npos) {
    out.append(in);
    return;
  }
  // Room for the longest result is made once and the pieces are copied into
  // it, rather than appended one by one: this runs on every value. A result
  // that could grow far beyond its text is appended instead.
  const std::size_t most =
      with.size() <= key.size()
          ? in.size()
          : in.size() + (in.size() - found) / key.size() * (with.size() - key.size());
  std::size_t copied = 0;
  // most bounds the result, because the bytes after the first match hold at most
  // (in.size()-found)/key.size() matches, each growing by with.size()-key.size(). For example, 10
  // bytes, key "ab", replacement "xyz" and found 2 give 10 + 8/2*1 = 14. Growth above
  // kMostGrowthInPlace takes the appending path.
  if (most - in.size() > kMostGrowthInPlace) {
    do {
      out.append(in.substr(copied, found - copied));
      out.append(with);
      copied = found + key.size();
    } while (!firstOnly && (found = in.find(key, copied)) != std::string_view::npos);
    out.append(in.substr(copied));
    return;
  }
  const std::size_t base = out.size();
  // The room is made once, so `to` stays valid through every memcpy; the last resize trims the
  // string to the bytes actually written.
  out.resize(base + most);
  char* to = out.data() + base;
  do {
    std::memcpy(to, in.data() + copied, found - copied);
    to += found - copied;
    std::memcpy(to, with.data(), with.size());
    to += with.size();
    copied = found + key.size();
  } while (!firstOnly && (found = in.find(key, copied)) != std::string_view::npos);
  std::memcpy(to, in.data() + copied, in.size() - copied);
  to += in.size() - copied;
  out.resize(static_cast<std::size_t>(to - out.data()));
}

void LiteralMatcher::replaceThroughTrie(std::string_view in, std::string& out,
                                        bool firstOnly) const {
  // The folding scratch is per thread, so concurrent replace() calls on one matcher never share
  // it.
  thread_local CaseFolding folding;
  std::string_view text = in;
  if (m_options.ignoreCase) {
    folding.run(in);
    text = folding.folded();
  }
  // Maps a position of `text` to the original, or npos when it falls inside
  // the folding of one character.
  const auto original = [&](std::size_t k) -> std::size_t {
    if (!m_options.ignoreCase) return k;
    return folding.startsCharacter(k) ? folding.originalOffset(k) : std::string_view::npos;
  };

  thread_local std::vector<std::pair<std::size_t, std::int32_t>> candidates;
  const std::size_t n = text.size();
  std::size_t copied = 0;
  std::size_t pos = 0;
  while (pos < n) {
    while (pos < n && m_root[static_cast<unsigned char>(text[pos])] == kNone) ++pos;
    if (pos >= n) break;
    // A match must begin where an original character begins; a position inside one character's
    // folding is skipped.
    const std::size_t begin = original(pos);
    if (begin == std::string_view::npos) {
      ++pos;
      continue;
    }
    candidates.clear();
    std::uint32_t node = m_root[static_cast<unsigned char>(text[pos])];
    // Records (end in text, key index) for each node on the path that ends a key, so candidates
    // run from shortest to longest.
    for (std::size_t j = pos + 1;; ++j) {
      if (m_keyOfNode[node] >= 0) candidates.emplace_back(j, m_keyOfNode[node]);
      if (j >= n) break;
      node = child(node, static_cast<unsigned char>(text[j]));
      if (node == kNone) break;
    }
    bool replaced = false;
    // Longest first. A candidate whose end splits a character, or that touches a word character
    // under wholeWord, gives way to the next shorter one.
    for (auto c = candidates.rbegin(); c != candidates.rend(); ++c) {
      const std::size_t end = original(c->first);
      if (end == std::string_view::npos) continue;
      if (m_options.wholeWord && touchesWord(in, begin, end)) continue;
      out.append(in.substr(copied, begin - copied));
      out.append(m_replacements[static_cast<std::size_t>(c->second)]);
      copied = end;
      // Scanning resumes after the match, in text coordinates, so replaced text is never read
      // again.
      pos = c->first;
      replaced = true;
      break;
    }
    if (!replaced) {
      ++pos;
    } else if (firstOnly) {
      break;
    }
  }
  // The rest after the last replacement, or the whole value when nothing was replaced.
  out.append(in.substr(copied));
}

}  // namespace rowsmith::wordmill
