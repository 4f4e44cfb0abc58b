#include "wordmill/WordmillWindow.h"

#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <system_error>

#include "common/AtomicFile.h"
#include "common/Error.h"
#include "wordmill/FilterProgram.h"
#include "wordmill/RegularFile.h"

namespace rowsmith::wordmill {

namespace {

// A filter file larger than this is no filter a person wrote.
constexpr std::size_t kLargestFilter = std::size_t(64) << 20;

}  // namespace

WordmillWindow::WordmillWindow() = default;
WordmillWindow::~WordmillWindow() = default;

bool WordmillWindow::openFilter(const std::string& path) {
  if (m_closed) return false;
  // A file that cannot be read leaves the window as it was.
  auto file = RegularFile::read(path, kLargestFilter);
  if (!file.text) return false;
  m_path = path;
  m_source = std::move(*file.text);
  m_opened = true;
  m_program.reset();
  return true;
}

std::string WordmillWindow::compileFilter() {
  if (m_closed) return "The filter window has been closed";
  if (!m_opened) return "No filter has been opened in this window";
  m_program.reset();
  try {
    m_program = FilterProgram::compile(m_source, m_path);
  } catch (const Error& e) {
    // The compiler's own "LINE:COLUMN: message", passed on unchanged.
    return e.what();
  }
  return {};
}

std::string WordmillWindow::processStringWithCompiledFilter(const std::string& input) {
  return program().process(input);
}

void WordmillWindow::processAppending(std::string_view input, std::string& output) {
  program().processAppending(input, output);
}

const FilterProgram& WordmillWindow::program() const {
  if (m_closed) throw Error("Cannot process text: the filter window has been closed");
  if (!m_program) {
    throw Error(m_opened ? "The filter " + m_path + " has not been compiled"
                         : "No filter has been compiled in this window");
  }
  return *m_program;
}

std::uint64_t WordmillWindow::valuesKeptAsTheyWere() const {
  return m_program ? m_program->valuesKeptAsTheyWere() : 0;
}

void WordmillWindow::replaceText(const std::string& text) {
  if (m_closed) throw Error("The filter window has been closed");
  m_source = text;
  m_opened = true;
  m_program.reset();
}

void WordmillWindow::save(const std::string& path) {
  if (m_closed) throw Error("The filter window has been closed");
  if (path.empty()) throw Error("The filter has no file name to be saved under");
  const std::string failure = "Cannot save the filter " + path + ": ";
  namespace fs = std::filesystem;
  std::error_code ignored;
  // The file a link points to is replaced, not the link.
  fs::path target = path;
  if (fs::is_symlink(target, ignored)) {
    if (auto resolved = fs::canonical(target, ignored); !ignored) target = resolved;
  }
  mode_t mode = 0644;
  struct stat info {};
  if (::stat(target.c_str(), &info) == 0) {
    if (!S_ISREG(info.st_mode)) throw Error(failure + "it is not a file");
    // Renaming over the file needs only the folder's permission: a file
    // the user made read-only is left alone.
    if ((info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 ||
        ::access(target.c_str(), W_OK) != 0) {
      throw Error(failure + "the file is read-only");
    }
    mode = info.st_mode & 07777;
  }
  try {
    writeFileAtomically(target, m_source, mode);
  } catch (const std::system_error& e) {
    throw Error(failure + std::strerror(e.code().value()));
  }
  if (path != m_path) m_program.reset();
  m_path = path;
}

void WordmillWindow::close() {
  m_closed = true;
  m_program.reset();
  m_source.clear();
  m_source.shrink_to_fit();
}

}  // namespace rowsmith::wordmill
