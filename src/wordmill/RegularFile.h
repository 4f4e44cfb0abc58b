#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace rowsmith::wordmill {

// Reads the files a filter names: the filter itself and its pairs tables.
// Only a regular file is read, and opening one never waits: a FIFO, a device
// such as /dev/zero or a folder is refused, rather than read without end or
// waited on for ever.
//
// Threading: a pure function of the file system; any thread.
class RegularFile {
 public:
  struct Text {
    std::optional<std::string> text;
    // Why there is no text: the system's reason, "not a regular file", or
    // "larger than N MiB".
    std::string failure;
  };

  // The whole file, when it is a regular file of at most `limit` bytes.
  static Text read(const std::string& path, std::size_t limit);
};

}  // namespace rowsmith::wordmill
