#pragma once

#include <sqlite3.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace rowsmith::db {

// The new values of the rows a chunk writer holds, each text or NULL. A value
// is taken over from the record set's pending value by a swap, never copied:
// the pending value gets back the buffer of a value taken over before, so
// that neither side allocates once the buffers have grown.
//
// Threading: a plain value; used by one thread.
class SqliteNewValues {
 public:
  std::size_t size() const { return m_size; }
  // Forgets the values, keeping their buffers.
  void clear() { m_size = 0; }
  // Takes `value` over as the next value; `value` is left with a buffer of
  // no meaning (or none).
  void take(std::optional<std::string>& value) {
    if (m_size == m_values.size()) m_values.emplace_back();
    m_values[m_size++].swap(value);
  }

  bool isNull(std::size_t index) const { return !m_values[index]; }
  std::optional<std::string_view> text(std::size_t index) const {
    if (const auto& value = m_values[index]) return std::string_view(*value);
    return std::nullopt;
  }
  // Binds the value to a statement's parameter.
  int bind(sqlite3_stmt* statement, int parameter, std::size_t index) const;
  // Hands the value back as an SQL function's result, without a copy: no
  // value may be taken over until the statement that called the function
  // has used the result (the row it writes is made before the next call).
  void result(sqlite3_context* context, std::size_t index) const;

 private:
  std::vector<std::optional<std::string>> m_values;
  std::size_t m_size = 0;
};

}  // namespace rowsmith::db
