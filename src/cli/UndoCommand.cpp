// rowsmith-run undo JOURNAL: puts back the values a run changed, as its undo
// journal recorded them, row by row with the same check a run makes: a row
// changed since the run is left alone and listed. --dry-run only lists what
// would be done.
#include <CLI/CLI.hpp>
#include <iostream>
#include <memory>
#include <string>

#include "cli/CommandRegistry.h"
#include "cli/RunWithProgress.h"
#include "cli/SafeText.h"
#include "document/Settings.h"
#include "engine/DataThread.h"
#include "engine/JournalUndo.h"

namespace rowsmith::cli {

namespace {

int undoRun(const std::string& journalPath, bool dryRun, const std::string& to) {
  JournalUndo::Options undoOptions;
  undoOptions.dryRun = dryRun;
  undoOptions.anyDatabase = !to.empty();
  // Only the worker writes to standard output until the run has ended.
  undoOptions.listing = [](const std::string& line) {
    std::cout << SafeText::forTerminal(line) << "\n";
  };
  RunOptions options;
  options.undo = std::make_shared<JournalUndo>(journalPath, undoOptions);
  const auto& journal = options.undo->journal();
  if (journal.rows() == 0 && journal.whyNoUndo().empty()) {
    std::cout << "Nothing to undo: the run of " << journalPath << " kept no changed row.\n";
    return kExitOk;
  }
  auto settings = options.undo->undoSettings();
  if (!to.empty()) settings->dataSource = to;
  std::cerr << "rowsmith-run: " << (dryRun ? "checking" : "undoing") << " the run of "
            << (journal.jobPath().empty() ? std::string("an unsaved job") : journal.jobPath())
            << " started " << journal.started() << ": " << journal.rows()
            << (journal.rows() == 1 ? " row" : " rows") << " of table " << journal.table()
            << (journal.endStatus().empty() ? " (the run did not end: only the rows it kept)" : "")
            << "\n";
  const int status = runWithProgress(std::move(settings), options).exitStatus;
  // Rows left alone are a result the caller must not take for success.
  const long long left = options.undo->notPutBack();
  if (status != kExitOk || left == 0) return status;
  std::cerr << "rowsmith-run: " << left << (left == 1 ? " row" : " rows")
            << (dryRun      ? " would not be"
                : left == 1 ? " was not"
                            : " were not")
            << " put back (see above)\n";
  return kExitError;
}

const CommandRegistration registration(45, [](CLI::App& app, CommandAction& action) {
  auto* command = app.add_subcommand(
      "undo",
      "Put back the values a run changed, from its undo journal; a row changed since the run "
      "is left alone and listed");
  auto path = std::make_shared<std::string>();
  auto dryRun = std::make_shared<bool>(false);
  auto to = std::make_shared<std::string>();
  command->add_option("JOURNAL", *path, "the run's undo journal (.journal)")->required();
  command->add_flag("--dry-run", *dryRun, "only list what would be put back; change nothing");
  command
      ->add_option("--to", *to,
                   "put the rows back into the database this connection string reaches, also "
                   "one other than the run wrote")
      ->type_name("CONNECTION");
  command->callback([&action, path, dryRun, to] {
    action = [path, dryRun, to] { return undoRun(*path, *dryRun, *to); };
  });
});

}  // namespace

}  // namespace rowsmith::cli
