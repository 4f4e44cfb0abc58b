// rowsmith-screenshots FOLDER: renders the desktop program's windows with
// the demo job open to PNG files, so that a person can look at every page
// without a display (make screenshots).
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <cstdio>

#include "ConnectionScreenshots.h"
#include "EditorScreenshots.h"
#include "SupportScreenshots.h"
#include "document/PreferenceStore.h"
#include "engine/KeptValuesNotice.h"
#include "help/HelpBrowser.h"
#include "help/HelpContexts.h"
#include "help/HelpDispatch.h"
#include "pages/SampleCommands.h"
#include "shell/DocumentCommands.h"
#include "shell/MainWindow.h"
#include "ui/QtDialogService.h"
#include "windows/StatusForm.h"

namespace {

using rowsmith::gui::DialogService;
using rowsmith::gui::TForm1;

// Set once in main before any save. save joins every file name onto it.
QString g_folder;

// Prints the path on stdout whether the grab was saved or not; failures also go to stderr.
void save(QWidget& widget, const QString& name) {
  const QString path = QDir(g_folder).filePath(name);
  if (!widget.grab().save(path)) std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
  std::printf("%s\n", qPrintable(path));
}

// Steps through the six pages by index, 0 to 5. PageControlChange is called after each switch so
// the window's own page-change code runs before the grab. The suffix keeps the two window sizes
// apart, and the window ends on page 0.
void renderMainWindow(TForm1& window, const QString& suffix) {
  const char* pages[] = {"page-1-query",   "page-2-sample", "page-3-transforms",
                         "page-4-preview", "page-5-go",     "options"};
  for (int i = 0; i < 6; ++i) {
    window.pageControl()->setCurrentIndex(i);
    window.PageControlChange();
    save(window, QString::fromLatin1(pages[i]) + suffix + QStringLiteral(".png"));
  }
  window.pageControl()->setCurrentIndex(0);
}

void renderBox(QWidget* parent, DialogService::Kind kind, const QString& caption,
               const QString& text, const QString& name) {
  auto box = rowsmith::gui::QtDialogService::createMessageBox(parent, kind, caption, text);
  box->show();
  save(*box, name);
}

}  // namespace

// Exits with 2 and a usage line unless exactly one folder argument is given. The folder is created
// if missing.
int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: rowsmith-screenshots FOLDER\n");
    return 2;
  }
  g_folder = QString::fromLocal8Bit(argv[1]);
  QDir().mkpath(g_folder);

  // A store and language file of their own, and a fresh copy of the demo database.
  QTemporaryDir scratch;
  // The preference store and the language file live under the scratch folder, which is removed
  // with it at the end of main.
  rowsmith::PreferenceStore store(
      std::filesystem::path(scratch.filePath(QStringLiteral("config")).toStdString()));
  const QString database = scratch.filePath(QStringLiteral("demo.sqlite"));
  // The run works on a copy, so the demo database in the source tree is left as it is.
  QFile::copy(QStringLiteral(ROWSMITH_SOURCE_DIR "/examples/demo.sqlite"), database);

  rowsmith::gui::StartOptions options;
  options.languageFile = scratch.filePath(QStringLiteral("Languages/English.ini"));
  QDir().mkpath(scratch.filePath(QStringLiteral("Languages")));
  QFile::copy(QStringLiteral(ROWSMITH_SOURCE_DIR "/resources/Languages/English.ini"),
              options.languageFile);
  TForm1 window(store, options);
  window.show();
  window.document().openFile(ROWSMITH_SOURCE_DIR "/examples/demo.rsm");
  // The data source is replaced after openFile, which loads the job's own settings.
  // settingsToControls then puts the changed settings into the page controls.
  window.document().settings().dataSource = "Provider=SQLite;Data Source=" + database.toStdString();
  window.document().settingsToControls();

  // The sample rows and the preview of changes, as the demo job gives them.
  QSignalSpy done(&window.sampleCommands(), &rowsmith::gui::SampleCommands::finished);
  window.sampleCommands().execute();
  // Waits up to 20 s for the sample; the result is not checked before the preview is built from
  // it.
  done.wait(20000);
  window.sampleCommands().startTestClick();

  renderMainWindow(window, QString());
  window.resize(820, 560);
  // The same six pages again at 820 by 560, saved with a "-large" suffix. The window then goes
  // back to its design size.
  renderMainWindow(window, QStringLiteral("-large"));
  window.resize(TForm1::kDesignWidth, TForm1::kDesignHeight);

  renderBox(&window, DialogService::Kind::Confirmation, QStringLiteral("Confirm"),
            QStringLiteral("Save current settings?"), QStringLiteral("save-prompt.png"));
  renderBox(&window, DialogService::Kind::Error, window.windowTitle(),
            QStringLiteral("Cannot open file /home/me/jobs/missing.rsm."),
            QStringLiteral("error-box.png"));

  {
    // Each status form is a local of its block, destroyed at the block's end after its grabs.
    rowsmith::gui::TTstatusForm running;
    running.show();
    running.showStatus(QStringLiteral("Processing row 1234 of 5000 (24%)"));
    running.showProgress(24);
    running.rateText()->setText(QStringLiteral("2468 rows/s, about 2 s left"));
    save(running, QStringLiteral("progress-running.png"));
    running.showStatus(QStringLiteral("Complete. 5000 rows processed."));
    running.showProgress(100);
    running.showJournal(QStringLiteral("/home/me/jobs/move.20261211-093000.journal"), 5000);
    running.showRowsChanged(4873);
    running.setFinished();
    // Its clock runs from the worker's attaching, which this window never saw.
    running.rateText()->setText(QStringLiteral("4873 rows changed, 2468 rows/s, took 2 s"));
    save(running, QStringLiteral("progress-done.png"));
    // The notice tells of 3 values kept as they were in one column.
    running.showNotice(QString::fromStdString(
        rowsmith::keptValuesNotice(3, "option_value", "/home/me/filters/move-site.fll")));
    save(running, QStringLiteral("progress-notice.png"));
  }

  {
    rowsmith::gui::TTstatusForm failed;
    failed.show();
    failed.showStatus(QStringLiteral("Processing row 2 of 5000 (0%)"));
    // setFailed puts the form into its failed state with the row-changed message before the grab.
    failed.setFailed(QStringLiteral("Row changed by another user since it was read"));
    failed.rateText()->setText(QStringLiteral("1 row changed, took 0 s"));
    save(failed, QStringLiteral("progress-failed.png"));
  }

  rowsmith::gui_test::renderConnectionScreenshots(g_folder);
  // Prints the full paths of three connection screenshots in the same form save uses.
  for (const char* name :
       {"connection-source.png", "connection-builder.png", "connection-builder-mysql.png"})
    std::printf("%s\n", qPrintable(QDir(g_folder).filePath(QLatin1String(name))));

  // Opens help at the query page's context, then grabs the browser that HelpDispatch shows it in.
  rowsmith::gui::HelpDispatch::ShowHelpContext(rowsmith::gui::HelpContexts::kQueryPage);
  save(*rowsmith::gui::HelpDispatch::browser(), QStringLiteral("help.png"));

  renderSupportScreenshots(g_folder);
  renderEditorScreenshots(g_folder);
  // Returns 0 even when some saves failed; those failures only show on stderr.
  return 0;
}
