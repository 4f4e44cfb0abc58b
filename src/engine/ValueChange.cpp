/*
 * Compares a filter's result with the value read, so that an empty result for a NULL counts as no
 * change. The optional form turns into the flag-and-text form.
 */
#include "engine/ValueChange.h"

namespace rowsmith {

bool valueChanges(bool readNull, std::string_view readText,
                  const std::optional<std::string>& result) {
  return valueChanges(readNull, readText, !result, result ? std::string_view(*result) : "");
}

bool valueChanges(bool readNull, std::string_view readText, bool resultNull,
                  std::string_view result) {
  if (resultNull) return !readNull;
  if (readNull) return !result.empty();
  return result != readText;
}

}  // namespace rowsmith
