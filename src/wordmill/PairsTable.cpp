/*
 * Locates a pairs file, reads it and parses it into parallel keys and replacements vectors. load()
 * resolves the name with resolve() and reads the whole file through RegularFile with kLargestFile
 * as limit. It then splits the text into lines, checks each one and rejects repeated keys. Every
 * fault is a StepArgumentError for text 0 that names the resolved path and, for a bad line, its
 * number.
 */
#include "wordmill/PairsTable.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string_view>
#include <unordered_map>

#include "wordmill/FilterLexer.h"
#include "wordmill/RegularFile.h"
#include "wordmill/StepArgumentError.h"

namespace rowsmith::wordmill {

namespace {

std::string readWholeFile(const std::string& path) {
  const RegularFile::Text file = RegularFile::read(path, PairsTable::kLargestFile);
  if (!file.text)
    throw StepArgumentError(0, StepArgumentError::kWholeText,
                            "cannot open pairs file \"" + path + "\": " + file.failure);
  return *file.text;
}

}  // namespace

std::string PairsTable::resolve(const std::string& file, const std::string& filterPath) {
  const std::filesystem::path path(file);
  if (path.is_absolute()) return path.lexically_normal().string();
  // A relative name is taken from the filter's folder, which is made absolute from the current
  // directory. File "p.tsv" with filterPath "f/a.fll" gives <cwd>/f/p.tsv; a filterPath with no
  // folder gives <cwd>/p.tsv.
  const std::filesystem::path folder = std::filesystem::path(filterPath).parent_path();
  const std::filesystem::path base = folder.empty() ? std::filesystem::current_path()
                                     : folder.is_absolute()
                                         ? folder
                                         : std::filesystem::current_path() / folder;
  return (base / path).lexically_normal().string();
}

PairsTable PairsTable::load(const std::string& file, const std::string& filterPath) {
  const std::string path = resolve(file, filterPath);
  const std::string content = readWholeFile(path);
  std::string_view rest(content);
  // A UTF-8 byte-order mark at the very start is dropped before the first line is read.
  if (rest.starts_with("\xEF\xBB\xBF")) rest.remove_prefix(3);

  PairsTable table;
  // Maps each decoded key to the line it first appeared on, for the repeat message.
  std::unordered_map<std::string, int> lineOfKey;
  int lineNumber = 0;
  while (!rest.empty()) {
    const std::size_t lineEnd = rest.find('\n');
    std::string_view line = rest.substr(0, lineEnd);
    rest.remove_prefix(lineEnd == std::string_view::npos ? rest.size() : lineEnd + 1);
    // Counted before blank and comment lines are skipped, so the numbers in messages match the
    // file's own lines.
    ++lineNumber;
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.empty() || line.front() == '#') continue;

    const std::string where = "pairs file \"" + path + "\" line " + std::to_string(lineNumber);
    const std::size_t tab = line.find('\t');
    if (tab == std::string_view::npos) {
      throw StepArgumentError(0, StepArgumentError::kWholeText,
                              where + ": no tab between the text to find and its replacement");
    }
    if (line.find('\t', tab + 1) != std::string_view::npos) {
      throw StepArgumentError(0, StepArgumentError::kWholeText,
                              where + ": more than one tab (write a tab inside a text as \\t)");
    }
    std::string key = FilterLexer::decodeEscapes(line.substr(0, tab));
    if (key.empty())
      throw StepArgumentError(0, StepArgumentError::kWholeText,
                              where + ": the text to find is empty");
    // Keys are compared after decoding, so the same text written with different escapes counts as
    // a repeat.
    const auto [known, added] = lineOfKey.emplace(key, lineNumber);
    if (!added) {
      throw StepArgumentError(
          0, StepArgumentError::kWholeText,
          where + ": the text to find repeats line " + std::to_string(known->second));
    }
    table.keys.push_back(std::move(key));
    // The replacement may decode to empty; only the key must not.
    table.replacements.push_back(FilterLexer::decodeEscapes(line.substr(tab + 1)));
  }
  return table;
}

}  // namespace rowsmith::wordmill
