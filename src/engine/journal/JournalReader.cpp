/*
 * Reads a run's undo journal back. The constructor opens the file, has a RecordReader check its
 * header, and walks every record once. It keeps the run's start details, its table and column
 * names, its end status, and an index entry (key hash, file offset) for each row record.
 * finishIndex then sorts that index by hash and offset and keeps only the first record of each
 * distinct key. take and untaken read row records on demand through RecordReader::readAt, so only
 * the index and one m_taken flag per entry stay in memory.
 */
#include "engine/journal/JournalReader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "common/Error.h"

namespace rowsmith::journal {

namespace {

// A field without a value reads as the empty string, so a NULL and an empty value give the same
// text in names and keys.
const std::string& text(const Field& field) {
  static const std::string empty;
  return field ? *field : empty;
}

}  // namespace

JournalReader::JournalReader(const std::string& path, KeyHash keyHash)
    : m_path(path), m_keyHash(keyHash), m_file(std::fopen(path.c_str(), "rbe"), &std::fclose) {
  if (!m_file) throw Error("Cannot open the undo journal " + path + ": " + std::strerror(errno));
  m_reader = std::make_unique<RecordReader>(m_file.get(), path);
  m_reader->readHeader();
  Record record;
  bool sawStart = false;
  while (m_reader->next(record)) {
    const auto& f = record.fields;
    switch (record.type) {
      case 'S':
        if (f.size() < 3) throw Error("The undo journal " + path + " is damaged: its start");
        m_connectionString = text(f[0]);
        m_jobPath = text(f[1]);
        m_started = text(f[2]);
        if (f.size() > 3) m_database = text(f[3]);
        sawStart = true;
        break;
      case 'T': {
        std::size_t at = 1;
        if (f.empty()) throw Error("The undo journal " + path + " is damaged: its table");
        m_table = text(f[0]);
        // The fields after the table name are two counted lists, key column names and then the
        // record set's column names. For ["orders","1","id","3","id","qty","note"], pass 0 reads
        // count 1 into m_keyColumns (id) and pass 1 reads count 3 into m_columns (id, qty, note);
        // a list cut short ends where the fields end.
        for (int pass = 0; pass < 2; ++pass) {
          if (at >= f.size()) throw Error("The undo journal " + path + " is damaged: its table");
          const long long count = fieldNumber(f[at++], path);
          auto& names = pass == 0 ? m_keyColumns : m_columns;
          for (long long i = 0; i < count && at < f.size(); ++i) names.push_back(text(f[at++]));
        }
        break;
      }
      case 'N':
        m_whyNoUndo = f.empty() ? std::string("its rows have no key") : text(f[0]);
        break;
      case 'R': {
        // The table record must come first, because the key's length comes from m_keyColumns;
        // keyIn relies on this size check.
        if (m_table.empty() || f.size() < m_keyColumns.size())
          throw Error("The undo journal " + path + " is damaged: a row before its table");
        // Every row record is indexed, even a repeat of a key; finishIndex drops repeats once all
        // records are read.
        m_index.push_back(Entry{m_keyHash(keyIn(f)), record.offset});
        break;
      }
      case 'U': {
        // The row's last record was not kept: the latest entry of its key
        // goes.
        if (m_table.empty() || f.size() < m_keyColumns.size()) break;
        const auto hash = m_keyHash(keyIn(f));
        for (auto entry = m_index.rbegin(); entry != m_index.rend(); ++entry) {
          if (entry->hash != hash) continue;
          // std::next(entry).base() is the forward iterator of the element entry points to; only
          // the first match from the back, the most recent entry with this hash, is erased.
          m_index.erase(std::next(entry).base());
          break;
        }
        break;
      }
      case 'E':
        m_endStatus = f.empty() ? std::string() : text(f[0]);
        break;
      default:
        break;  // a later kind of record: not needed to undo
    }
  }
  if (!sawStart)
    throw Error("The undo journal " + path + " is empty: the run did not start writing it");
  // finishIndex reads keys from the file, so it needs m_reader and m_keyColumns, both set by now.
  finishIndex();
}

void JournalReader::finishIndex() {
  std::sort(m_index.begin(), m_index.end(), [](const Entry& a, const Entry& b) {
    return a.hash != b.hash ? a.hash < b.hash : a.offset < b.offset;
  });
  // The first record of a row holds what it had before the run: a later
  // record of the same key is left out. Keys that only share a hash stay.
  std::size_t kept = 0;
  // For example, entries with hash 5 at offsets 100 (id=7), 200 (id=9) and 300 (id=7) are visited
  // in offset order; 100 and 200 are kept, and 300 is dropped as a repeat of id=7. A group of one
  // entry is kept without reading its key.
  for (std::size_t i = 0; i < m_index.size();) {
    std::size_t end = i + 1;
    while (end < m_index.size() && m_index[end].hash == m_index[i].hash) ++end;
    std::vector<std::vector<std::string>> keys;
    for (std::size_t j = i; j < end; ++j) {
      if (end - i > 1) {
        std::vector<std::string> key = keyAt(m_index[j].offset);
        if (std::find(keys.begin(), keys.end(), key) != keys.end()) continue;
        keys.push_back(std::move(key));
      }
      // Compacts in place: kept never passes j, so no entry still to be visited is overwritten.
      m_index[kept++] = m_index[j];
    }
    i = end;
  }
  m_index.resize(kept);
  // One flag per surviving entry, at the same position, so take can mark the entry it returns.
  m_taken.assign(m_index.size(), false);
}

JournalReader::~JournalReader() = default;

std::uint64_t JournalReader::standardKeyHash(const std::vector<std::string>& key) {
  std::string joined;
  // Each part goes through appendField, the journal's own field encoding, and std::hash is taken
  // of the joined result.
  for (const std::string& part : key) appendField(joined, part);
  return std::hash<std::string>{}(joined);
}

std::vector<std::string> JournalReader::keyAt(long long offset) {
  const Record record = m_reader->readAt(offset);
  if (record.fields.size() < m_keyColumns.size())
    throw Error("The undo journal " + m_path + " is damaged: a row");
  return keyIn(record.fields);
}

// Callers first check that fields holds at least one entry per key column.
std::vector<std::string> JournalReader::keyIn(const std::vector<Field>& fields) const {
  std::vector<std::string> key;
  for (std::size_t k = 0; k < m_keyColumns.size(); ++k) key.push_back(text(fields[k]));
  return key;
}

JournalReader::Row JournalReader::rowFrom(const Record& record) const {
  Row row;
  const auto& f = record.fields;
  // A row record holds the key fields, then a change count, then that many triples (ordinal, old
  // value, new value). With one key column, fields ["7","2","0",a,b,"2",c,d] give key [7] and
  // changes to ordinals 0 and 2.
  std::size_t at = m_keyColumns.size();
  if (at >= f.size()) throw Error("The undo journal " + m_path + " is damaged: a row");
  row.key = keyIn(f);
  const long long count = fieldNumber(f[at++], m_path);
  for (long long i = 0; i < count; ++i) {
    if (at + 3 > f.size()) throw Error("The undo journal " + m_path + " is damaged: a row");
    ColumnChange change;
    change.ordinal = static_cast<int>(fieldNumber(f[at], m_path));
    // An ordinal must name a column from the table record.
    if (change.ordinal < 0 || static_cast<std::size_t>(change.ordinal) >= m_columns.size())
      throw Error("The undo journal " + m_path + " is damaged: a column number");
    change.oldValue = f[at + 1];
    change.newValue = f[at + 2];
    at += 3;
    row.changes.push_back(std::move(change));
  }
  return row;
}

bool JournalReader::take(const std::vector<std::string>& key, Row& row) {
  const std::uint64_t hash = m_keyHash(key);
  // lower_bound finds the first entry with the hash; each entry sharing it is read from the file
  // and its key compared, since different keys can share a hash.
  auto at = std::lower_bound(
      m_index.begin(), m_index.end(), hash,
      [](const Entry& entry, std::uint64_t wanted) { return entry.hash < wanted; });
  for (; at != m_index.end() && at->hash == hash; ++at) {
    Row found = rowFrom(m_reader->readAt(at->offset));
    if (found.key != key) continue;
    const auto index = static_cast<std::size_t>(at - m_index.begin());
    // finishIndex left one entry per key, so a key already taken has no other entry to fall back
    // on and gives false.
    if (m_taken[index]) return false;
    m_taken[index] = true;
    row = std::move(found);
    return true;
  }
  return false;
}

std::vector<std::vector<std::string>> JournalReader::untaken() {
  std::vector<long long> offsets;
  for (std::size_t i = 0; i < m_index.size(); ++i)
    if (!m_taken[i]) offsets.push_back(m_index[i].offset);
  // Sorted offsets read the rows in file order.
  std::sort(offsets.begin(), offsets.end());
  std::vector<std::vector<std::string>> keys;
  for (long long offset : offsets) keys.push_back(rowFrom(m_reader->readAt(offset)).key);
  return keys;
}

std::string JournalReader::keyText(const std::vector<std::string>& key) const {
  std::string out;
  // Stops at the shorter of the key and the key columns: columns a, b and key [1, x] give "a=1,
  // b=x".
  for (std::size_t k = 0; k < key.size() && k < m_keyColumns.size(); ++k) {
    if (!out.empty()) out += ", ";
    out += m_keyColumns[k] + "=" + key[k];
  }
  return out;
}

}  // namespace rowsmith::journal
