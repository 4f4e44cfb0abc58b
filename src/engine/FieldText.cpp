/*
 * Turns a record set's field into text for the filters and the undo. viewFieldText asks the record
 * set for its own text view first and falls back to the typed value, writing numbers into the
 * caller's scratch buffer. readFieldText copies that view out, giving "BLOB" for any value without
 * a text form. fieldIsOpaque tells binary or unreadable fields apart from the rest.
 */
#include "engine/FieldText.h"

#include <exception>
#include <optional>

#include "common/NumberText.h"

namespace rowsmith {

bool viewFieldText(db::RecordSet& recordSet, int column, std::string& scratch,
                   std::string_view& text, bool& isNull) {
  // Cleared first, so a false return leaves an empty view that is not NULL.
  text = {};
  isNull = false;
  try {
    std::optional<std::string_view> view;
    if (recordSet.viewText(column, view)) {
      isNull = !view;
      if (view) text = *view;
      return true;
    }
    const db::Value& value = recordSet.value(column);
    switch (value.kind) {
      case db::Value::Kind::Null:
        isNull = true;
        return true;
      case db::Value::Kind::Text:
      case db::Value::Kind::Decimal:
      case db::Value::Kind::DateTime:
        text = value.text;
        return true;
      case db::Value::Kind::Integer:
        // The view points into `scratch`, so it holds only until that buffer is reused or freed.
        text = numberText(value.integer, scratch);
        return true;
      case db::Value::Kind::Unsigned:
        text = numberText(value.unsignedInteger, scratch);
        return true;
      case db::Value::Kind::Real:
        // Shortest text that reads back as the same number, "." as point.
        text = numberText(value.real, scratch);
        return true;
      case db::Value::Kind::Boolean:
        text = value.boolean ? "True" : "False";
        return true;
      case db::Value::Kind::Binary:
        return false;
    }
  } catch (...) {
    // A field that cannot be read is treated like binary data.
  }
  return false;
}

std::string readFieldText(db::RecordSet& recordSet, int column) {
  std::string scratch;
  std::string_view text;
  bool isNull = false;
  // Binary and unreadable fields both become "BLOB", so the caller cannot tell them from a text
  // value "BLOB".
  if (!viewFieldText(recordSet, column, scratch, text, isNull)) return "BLOB";
  return std::string(text);
}

bool fieldIsOpaque(db::RecordSet& recordSet, int column) {
  try {
    return recordSet.value(column).kind == db::Value::Kind::Binary;
  } catch (...) {
    return true;
  }
}

}  // namespace rowsmith
