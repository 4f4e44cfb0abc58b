/*
 * Reads a whole regular file into memory behind a byte limit and reports any failure as a reason
 * string in Text rather than by throwing.
 */
#include "wordmill/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace rowsmith::wordmill {

RegularFile::Text RegularFile::read(const std::string& path, std::size_t limit) {
  if (path.empty()) return {std::nullopt, "no file named"};
  // Not waiting: opening a FIFO for reading would wait for a writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return {std::nullopt, std::strerror(errno)};
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat info {};
  // fstat on the open descriptor checks the file actually opened, not a fresh lookup of the path.
  if (::fstat(fd, &info) != 0) return {std::nullopt, std::strerror(errno)};
  if (!S_ISREG(info.st_mode)) return {std::nullopt, "not a regular file"};
  const std::string tooLarge = "larger than " + std::to_string(limit >> 20) + " MiB";
  // Checked before any read, so an oversized file is refused unread; the same size then sizes the
  // reserve.
  if (static_cast<unsigned long long>(info.st_size) > limit) return {std::nullopt, tooLarge};
  std::string content;
  content.reserve(static_cast<std::size_t>(info.st_size));
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got > 0) {
      // A file that grows while it is read still stops at the limit.
      if (content.size() + static_cast<std::size_t>(got) > limit) return {std::nullopt, tooLarge};
      content.append(buffer, static_cast<std::size_t>(got));
    } else if (got == 0) {
      return {std::move(content), {}};
    } else if (errno != EINTR) {
      return {std::nullopt, std::strerror(errno)};
    }
  }
}

}  // namespace rowsmith::wordmill
