#pragma once

#include <CLI/CLI.hpp>
#include <charconv>
#include <cstdint>
#include <string>

namespace rowsmith::cli {

// Checks an option that gives a number of rows: a whole number from 0 to
// 2147483647, or the error says what it must be.
inline CLI::Validator rowCountCheck() {
  return CLI::Validator(
      [](std::string& text) -> std::string {
        std::int32_t value = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (error != std::errc() || end != text.data() + text.size() || value < 0)
          return "\"" + text + "\" is not a number of rows (a whole number, 0 or more)";
        return {};
      },
      "");
}

}  // namespace rowsmith::cli
