// The wizard's pages at work on a real SQLite database: the table list,
// Parse query, the sample rows, the transforms grid, the preview of changes
// and Go with its progress window, checked in the database afterwards.
#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

#include "TestClassRegistry.h"
#include "WindowFixtureSupport.h"
#include "engine/db/ConnectionFactory.h"
#include "pages/HeadingSortCycle.h"
#include "pages/PreviewPage.h"
#include "pages/QueryPage.h"
#include "pages/RowsSpinBox.h"
#include "pages/SampleCommands.h"
#include "pages/SamplePage.h"
#include "pages/TableNameBox.h"
#include "pages/TextGridModel.h"
#include "pages/TransformCommands.h"
#include "pages/TransformGridModel.h"
#include "pages/TransformsPage.h"
#include "shell/DocumentCommands.h"
#include "windows/StatusForm.h"

using rowsmith::gui::DialogService;
using rowsmith::gui::TForm1;
using rowsmith::gui::TTstatusForm;
using rowsmith::gui_test::WindowFixture;

namespace {

// A database with a table of people, and two filters.
struct Job {
  // Writes an empty file for the database and builds the connection string from its path, then
  // seeds rows that each test leans on: row 1 has padding and double spaces plus a two-byte blob,
  // row 2 is all capitals with NULL city and photo, and row 3 has the placeholder city 'N/A'. The
  // view of distinct cities gives a query whose results cannot be updated.
  explicit Job(WindowFixture& fixture) {
    // A zero-byte file is opened by SQLite as a new, empty database, so the create statements
    // below start from nothing.
    database = fixture.writeFile(QStringLiteral("people.sqlite"), {});
    source = "Provider=SQLite;Data Source=" + database.toStdString();
    auto connection = rowsmith::db::connect(source);
    // All statements go through one execute call. They must run before any test reads the table,
    // because every Job opens its own connection and sees only what was committed.
    connection->execute(
        "create table people (id integer primary key, name text, city text, photo blob);"
        "insert into people values (1, '  ann  smith ', 'york', x'00ff'),"
        " (2, 'BOB JONES', NULL, NULL), (3, 'Cy', 'N/A', NULL);"
        "create view towns as select distinct city from people;");
    // Filter files hold one step per line. The title filter trims, collapses spaces and
    // title-cases, so '  ann  smith ' becomes 'Ann Smith'. The null filter turns 'N/A' into NULL
    // and upper-cases the rest. The broken filter names a step the tests expect to be reported by
    // name.
    titleFilter = fixture.writeFile(QStringLiteral("title.fll"), "trim\ncollapse-spaces\ntitle\n");
    nullFilter = fixture.writeFile(QStringLiteral("null.fll"), "null-if \"N/A\"\nupper\n");
    brokenFilter = fixture.writeFile(QStringLiteral("broken.fll"), "no-such-step\n");
  }
  // Opens a fresh connection for each call, so it reads what the run's own connection committed.
  // It returns the first column of every row as text, with NULL as "<null>" so that NULL and empty
  // text can be told apart.
  std::vector<std::string> column(const std::string& sql) const {
    auto connection = rowsmith::db::connect(source);
    auto rows = connection->open(sql, {});
    std::vector<std::string> values;
    for (rows->moveFirst(); !rows->eof(); rows->moveNext()) {
      const auto& value = rows->value(0);
      values.push_back(value.isNull() ? "<null>" : value.text);
    }
    return values;
  }
  QString database;
  std::string source;
  QString titleFilter;
  QString nullFilter;
  QString brokenFilter;
};

// The spy is made only when this is called, so it catches a finished signal emitted after that
// point. wait() runs the event loop for up to 20 s until one arrives.
void waitFor(TForm1& window) {
  QSignalSpy done(&window.sampleCommands(), &rowsmith::gui::SampleCommands::finished);
  QVERIFY(done.wait(20000));
}

// Puts the job's connection string on the query page, picks table mode and types the table name as
// edit text. Nothing checks that the table exists, so a missing name only shows up when the sample
// runs.
void setTable(TForm1& window, const Job& job, const QString& table) {
  window.queryPage()->dbConnection()->setText(QString::fromStdString(job.source));
  window.queryPage()->tableRadio()->setChecked(true);
  window.queryPage()->tableNameBox()->setEditText(table);
}

// The people table's names get the title filter; the other columns none.
void titleCaseNames(TForm1& window, const Job& job) {
  // Entries follow the table's column order. An empty filter leaves that column untouched.
  window.transformsPage()->model()->setEntries(
      {{"id", ""}, {"name", job.titleFilter.toStdString()}, {"city", ""}, {"photo", ""}});
}

// topLevelWidgets also lists hidden windows. A form missing from this list has therefore been
// destroyed, not just hidden, which the tests use to tell that closing a window deleted it.
QList<TTstatusForm*> progressWindows() {
  QList<TTstatusForm*> forms;
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (auto* form = qobject_cast<TTstatusForm*>(widget)) forms << form;
  }
  return forms;
}

// Returns the display text only. A NULL cell reads as an empty string, so the tests check NullRole
// separately.
QString cell(rowsmith::gui::TextGridModel* model, int row, int column) {
  return model->index(row, column).data().toString();
}

}  // namespace

class WizardFlowTest : public QObject {
  Q_OBJECT

 private slots:
  void cleanup();
  void sampleFillsTheGridsAndKeepsFiltersByName();
  void sampleErrorsNameTheQuery();
  void tableListAndParseQuery();
  void transformsGridCommands();
  void previewMarksChangesAndNulls();
  void previewWithoutFiltersOrWithTooFewColumnsStops();
  void headingsCycleTheirArrowAndRowsStay();
  void goRunsTheJobWithAProgressWindow();
  void goChecksTheJobFirstAndRunsTwice();
  void aRunTellsOfValuesKeptAsTheyWere();
  void cancelStopsTheRunAndAClosedWindowStopsIt();
  void aFailedRunSaysSoInItsWindow();
  void theProgressWindowOpensCentredAndFillsItsBarAtTheEnd();
  void aLateSampleNeverReplacesANewerJobOrNewFilters();
};

// Runs after every test function and deletes the progress windows left open. Each test then starts
// with progressWindows() empty, and the size checks such as == 1 and == 2 hold.
void WizardFlowTest::cleanup() {
  for (TTstatusForm* form : progressWindows()) delete form;
}

// The entries are set before sampling with "NAME" in capitals and a "gone" column the table lacks.
// The sample rebuilds them from the table's four columns, so name keeps its filter under the
// table's own spelling, gone is dropped, and city starts with no filter.
void WizardFlowTest::sampleFillsTheGridsAndKeepsFiltersByName() {
  WindowFixture fixture;
  Job job(fixture);
  TForm1& window = fixture.start();
  setTable(window, job, QStringLiteral("people"));
  window.transformsPage()->model()->setEntries(
      {{"NAME", job.titleFilter.toStdString()}, {"gone", "other.fll"}});
  window.queryPage()->previewData()->click();
  waitFor(window);
  QVERIFY(fixture.dialogs.unexpected.isEmpty());
  // A sample that succeeds moves the wizard to the sample page and enables Prev.
  QCOMPARE(window.pageControl()->currentIndex(), int(TForm1::SampleIndex));
  QVERIFY(window.prevButton()->isEnabled());
  auto* grid = window.samplePage()->sampleModel();
  QCOMPARE(grid->headings(), (QStringList{"id", "name", "city", "photo"}));
  QCOMPARE(grid->rowCount(), 3);
  QCOMPARE(cell(grid, 0, 1), QStringLiteral("  ann  smith "));
  // Row index 1 is Bob, whose city is NULL, so the cell carries NullRole rather than just empty
  // text.
  QVERIFY(grid->index(1, 2).data(rowsmith::gui::TextGridModel::NullRole).toBool());
  QCOMPARE(cell(grid, 0, 3), QString());  // binary: empty
  QCOMPARE(window.samplePage()->rowsReturned()->text(), QStringLiteral("Rows returned: 3"));
  const auto& entries = window.transformsPage()->model()->entries();
  QCOMPARE(entries.size(), std::size_t(4));
  // The entry takes the table's lower-case spelling, even though the filter was given under
  // "NAME".
  QCOMPARE(entries[1].columnName, std::string("name"));
  QCOMPARE(entries[1].filter, job.titleFilter.toStdString());
  QCOMPARE(entries[2].filter, std::string());

  // A limit of 0 gives the headings and no rows.
  window.samplePage()->previewRows()->setValue(0);
  // Refresh runs the sample again with the row limit just set on the sample page.
  window.refreshButtonClick();
  waitFor(window);
  QCOMPARE(grid->rowCount(), 0);
  // With no rows, the column count shows that the headings still came back.
  QCOMPARE(grid->columnCount(), 4);
  QCOMPARE(window.samplePage()->rowsReturned()->text(), QStringLiteral("Rows returned: 0"));
}

// The table name does not exist. The expected message is registered before the click, so the error
// dialog it raises is matched rather than recorded in unexpected.
void WizardFlowTest::sampleErrorsNameTheQuery() {
  WindowFixture fixture;
  Job job(fixture);
  TForm1& window = fixture.start();
  setTable(window, job, QStringLiteral("nosuchtable"));
  window.queryPage()->queryBox()->setPlainText(QStringLiteral("select 1"));
  fixture.dialogs.expectMessage(QStringLiteral(": select 1"));
  window.queryPage()->previewData()->click();
  waitFor(window);
  QVERIFY(fixture.dialogs.unexpected.isEmpty());
  // A sample that failed shows "-" instead of a row count.
  QCOMPARE(window.samplePage()->rowsReturned()->text(), QStringLiteral("Rows returned: -"));

  // A connection that fails is reported alone, and no page changes.
  window.pageControl()->setCurrentIndex(0);
  // Points at none.db in the fixture folder, a file no step of this test writes.
  window.queryPage()->dbConnection()->setText(QStringLiteral("Provider=SQLite;Data Source=") +
                                              fixture.path(QStringLiteral("none.db")));
  fixture.dialogs.expectMessage(QString());
  window.queryPage()->previewData()->click();
  waitFor(window);
  QVERIFY(fixture.dialogs.unexpected.isEmpty());
  // Only the kind of this dialog is checked: it has to be an error.
  QCOMPARE(fixture.dialogs.lastKind, DialogService::Kind::Error);
  QCOMPARE(window.pageControl()->currentIndex(), 0);
}

void WizardFlowTest::tableListAndParseQuery() {
  WindowFixture fixture;
  Job job(fixture);
  TForm1& window = fixture.start();
  setTable(window, job, QStringLiteral("typed"));
  // Called directly, as when the drop-down opens. It runs through the sample commands and ends
  // with finished, which is why waitFor follows.
  window.sampleCommands().tableNameDropDown();
  waitFor(window);
  auto* box = window.queryPage()->tableNameBox();
  QStringList names;
  for (int i = 0; i < box->count(); ++i) names << box->itemText(i);
  // The list holds both tables and views: people is a table and towns a view.
  QVERIFY(names.contains(QStringLiteral("people")));
  QVERIFY(names.contains(QStringLiteral("towns")));
  // Filling the list keeps the text already typed in the box.
  QCOMPARE(box->currentText(), QStringLiteral("typed"));

  // Parse query checks the query box whichever mode is chosen.
  window.queryPage()->queryBox()->setPlainText(QStringLiteral("select id, name from people"));
  fixture.dialogs.expectMessage(QStringLiteral("SQL query is Ok"));
  window.queryPage()->queryCheckErrors()->click();
  waitFor(window);
  window.queryPage()->queryBox()->setPlainText(QStringLiteral("select * from towns"));
  // The towns query gives two dialogs, a warning that it cannot be updated and then the OK. They
  // are expected in that order.
  fixture.dialogs.expectMessage(QStringLiteral("Warning! This query does not support updates"));
  fixture.dialogs.expectMessage(QStringLiteral("SQL query is Ok"));
  window.queryPage()->queryCheckErrors()->click();
  waitFor(window);
  window.queryPage()->queryBox()->setPlainText(QStringLiteral("select nonsense from"));
  // A syntax error is reported with the query text after ": ", the same form the sample error
  // used.
  fixture.dialogs.expectMessage(QStringLiteral(": select nonsense from"));
  window.queryPage()->queryCheckErrors()->click();
  waitFor(window);
  QVERIFY2(fixture.dialogs.unexpected.isEmpty(), qPrintable(fixture.dialogs.unexpected.join('\n')));
  // allAnswered fails if any expectation queued above was never consumed by a dialog.
  QVERIFY(fixture.dialogs.allAnswered());
}

// Needs no database. The modified flag is cleared first so each step shows whether it marks the
// job as changed.
void WizardFlowTest::transformsGridCommands() {
  WindowFixture fixture;
  TForm1& window = fixture.start();
  auto* model = window.transformsPage()->model();
  model->setEntries({{"a", "one.fll"}, {"b", "two.fll"}, {"c", "three.fll"}, {"d", ""}});
  QTableView* grid = window.transformsPage()->transformGrid();
  window.document().setModified(false);

  // Entering a filter cell marks the job and puts the cell's text first.
  grid->setCurrentIndex(model->index(1, 1));
  QVERIFY(window.document().modified());
  QCOMPARE(window.filterFiles().at(0), std::string("two.fll"));

  // Clear empties the selected rows only; the current row is not one of them.
  grid->selectionModel()->clearSelection();
  grid->selectionModel()->select(model->index(0, 0),
                                 QItemSelectionModel::Select | QItemSelectionModel::Rows);
  grid->selectionModel()->select(model->index(2, 0),
                                 QItemSelectionModel::Select | QItemSelectionModel::Rows);
  // NoUpdate moves the current index without selecting it. Row 1 is current but not selected, and
  // Clear leaves its filter alone, which shows Clear acts only on the selected rows.
  grid->selectionModel()->setCurrentIndex(model->index(1, 1), QItemSelectionModel::NoUpdate);
  window.transformsPage()->clearAll()->click();
  QCOMPARE(model->entries()[0].filter, std::string());
  QCOMPARE(model->entries()[1].filter, std::string("two.fll"));
  QCOMPARE(model->entries()[2].filter, std::string());

  // Browse, then Cancel, changes nothing; Browse, then OK, fills the cell.
  window.document().setModified(false);
  // The count is taken after modified is reset, so the cancelled Browse can be shown to leave both
  // the flag and the list alone.
  const std::size_t listed = window.filterFiles().count();
  fixture.dialogs.expectOpen(QString());
  window.transformCommands().browse(3);
  QVERIFY(!window.document().modified());
  QCOMPARE(window.filterFiles().count(), listed);
  // A chosen path fills row 3's filter cell and becomes item 0 of filterFiles.
  fixture.dialogs.expectOpen(QStringLiteral("/filters/new.fll"));
  window.transformCommands().browse(3);
  QCOMPARE(model->entries()[3].filter, std::string("/filters/new.fll"));
  QCOMPARE(window.filterFiles().at(0), std::string("/filters/new.fll"));
  QVERIFY(window.document().modified());

  // Copy to all from a row without a filter empties every row.
  grid->selectionModel()->setCurrentIndex(model->index(0, 0), QItemSelectionModel::NoUpdate);
  window.transformsPage()->copyToAll()->click();
  for (const auto& entry : model->entries()) QCOMPARE(entry.filter, std::string());
  QVERIFY(fixture.dialogs.unexpected.isEmpty());
}

void WizardFlowTest::previewMarksChangesAndNulls() {
  WindowFixture fixture;
  Job job(fixture);
  TForm1& window = fixture.start();
  setTable(window, job, QStringLiteral("people"));
  window.transformsPage()->model()->setEntries({{"id", ""},
                                                {"name", job.titleFilter.toStdString()},
                                                {"city", job.nullFilter.toStdString()},
                                                {"photo", ""}});
  // With an untouched sample grid the sample runs first.
  window.transformsPage()->previewButton()->click();
  waitFor(window);
  QVERIFY(fixture.dialogs.unexpected.isEmpty());
  QCOMPARE(window.pageControl()->currentIndex(), int(TForm1::PreviewIndex));
  auto* preview = window.previewPage()->model();
  QCOMPARE(preview->rowCount(), 3);
  // Worked through the title filter: '  ann  smith ' is trimmed to 'ann  smith', collapsed to 'ann
  // smith' and title-cased to 'Ann Smith'.
  QCOMPARE(cell(preview, 0, 1), QStringLiteral("Ann Smith"));
  // A changed cell gets a background, and a tooltip of "Was: " followed by the old text with its
  // spaces kept.
  QVERIFY(preview->index(0, 1).data(Qt::BackgroundRole).isValid());
  QCOMPARE(preview->index(0, 1).data(Qt::ToolTipRole).toString(),
           QStringLiteral("Was:   ann  smith "));
  // 'york' is not 'N/A', so null-if lets it through and upper gives 'YORK'.
  QCOMPARE(cell(preview, 0, 2), QStringLiteral("YORK"));
  // Row 3's 'N/A' matches null-if, so the preview holds NULL: the text is empty and NullRole is
  // set.
  QVERIFY(preview->index(2, 2).data(rowsmith::gui::TextGridModel::NullRole).toBool());
  QCOMPARE(cell(preview, 2, 2), QString());
  QVERIFY(!preview->index(0, 0).data(Qt::BackgroundRole).isValid());  // no filter
  // 'Cy' is already in title case, so it comes out the same and gets no background.
  QCOMPARE(cell(preview, 2, 1), QStringLiteral("Cy"));
  QVERIFY(!preview->index(2, 1).data(Qt::BackgroundRole).isValid());  // unchanged

  // A broken filter stops the preview before the page changes.
  window.pageControl()->setCurrentIndex(TForm1::TransformsIndex);
  // Only row 1's filter is swapped for the broken one. startTestClick is then called directly, and
  // the error names the unknown step.
  window.transformsPage()->model()->setFilter(1, job.brokenFilter.toStdString());
  fixture.dialogs.expectMessage(QStringLiteral("no-such-step"));
  window.sampleCommands().startTestClick();
  QCOMPARE(window.pageControl()->currentIndex(), int(TForm1::TransformsIndex));
  // The preview model still holds its three rows from the earlier preview. A failed preview leaves
  // both the page and the old rows in place.
  QCOMPARE(preview->rowCount(), 3);
  QVERIFY2(fixture.dialogs.unexpected.isEmpty(), qPrintable(fixture.dialogs.unexpected.join('\n')));
}

void WizardFlowTest::previewWithoutFiltersOrWithTooFewColumnsStops() {
  WindowFixture fixture;
  Job job(fixture);
  TForm1& window = fixture.start();
  setTable(window, job, QStringLiteral("people"));
  window.queryPage()->previewData()->click();
  waitFor(window);
  // With every filter empty, the preview is refused with this message and the sample page stays
  // current.
  fixture.dialogs.expectMessage(QStringLiteral("No transforms have been specified"));
  window.sampleCommands().startTestClick();
  QCOMPARE(window.pageControl()->currentIndex(), int(TForm1::SampleIndex));

  // Only two entries are given for a four-column table. The index message is expected, yet the
  // preview page is still reached and name is still transformed.
  window.transformsPage()->model()->setEntries(
      {{"id", ""}, {"name", job.titleFilter.toStdString()}});
  fixture.dialogs.expectMessage(QStringLiteral("List index out of bounds (2)"));
  window.sampleCommands().startTestClick();
  QCOMPARE(window.pageControl()->currentIndex(), int(TForm1::PreviewIndex));
  QCOMPARE(cell(window.previewPage()->model(), 0, 1), QStringLiteral("Ann Smith"));
  QVERIFY(fixture.dialogs.unexpected.isEmpty());
}

void WizardFlowTest::headingsCycleTheirArrowAndRowsStay() {
  WindowFixture fixture;
  Job job(fixture);
  TForm1& window = fixture.start();
  setTable(window, job, QStringLiteral("people"));
  window.queryPage()->previewData()->click();
  waitFor(window);
  QHeaderView* header = window.samplePage()->previewGrid()->horizontalHeader();
  // The cycle object is found as a child of the header. sectionClicked is emitted directly instead
  // of a mouse click, so no real sorting takes place.
  auto* cycle = header->findChild<rowsmith::gui::HeadingSortCycle*>();
  using State = rowsmith::gui::HeadingSortCycle::State;
  // Clicking the same heading steps from Down to Up, then to None, then back to Down. The arrow
  // shows in every state except None.
  const State expected[] = {State::Down, State::Up, State::None, State::Down};
  for (State state : expected) {
    emit header->sectionClicked(1);
    QCOMPARE(cycle->state(), state);
    QCOMPARE(header->isSortIndicatorShown(), state != State::None);
  }
  // Clicking another heading starts its cycle over at Down.
  emit header->sectionClicked(2);
  QCOMPARE(cycle->state(), State::Down);
  // After all the clicks, row 0 still holds id 1, so the cycle changes only the arrow and never
  // the order of the rows.
  QCOMPARE(cell(window.samplePage()->sampleModel(), 0, 0), QStringLiteral("1"));
}

void WizardFlowTest::goRunsTheJobWithAProgressWindow() {
  WindowFixture fixture;
  Job job(fixture);
  TForm1& window = fixture.start();
  setTable(window, job, QStringLiteral("people"));
  window.transformsPage()->model()->setEntries({{"id", ""},
                                                {"name", job.titleFilter.toStdString()},
                                                {"city", job.nullFilter.toStdString()},
                                                {"photo", ""}});
  // Snapshots taken before the run. After undo, the columns must match them exactly.
  const auto namesBefore = job.column("select name from people order by id");
  const auto citiesBefore = job.column("select city from people order by id");
  window.goButton()->click();
  QVERIFY(fixture.dialogs.unexpected.isEmpty());
  QCOMPARE(progressWindows().size(), 1);
  TTstatusForm* form = progressWindows().first();
  QCOMPARE(form->windowTitle(), QStringLiteral("Processing data rows..."));
  // QTRY polls and runs events for up to 20 s, so the worker's updates reach the window while the
  // test waits for the OK button.
  QTRY_COMPARE_WITH_TIMEOUT(form->buttonKind(), TTstatusForm::ButtonKind::Ok, 20000);
  QCOMPARE(form->statusText()->text(), QStringLiteral("Complete. 3 rows processed."));
  QCOMPARE(form->taskProgress()->value(), 100);
  QCOMPARE(form->cancelButton()->text(), QStringLiteral("&OK"));
  // Once the run has ended the window tells the rows changed and the time it
  // took, not a time left.
  QVERIFY2(form->rateText()->text().startsWith(QStringLiteral("3 rows changed, ")) &&
               form->rateText()->text().contains(QStringLiteral("took")) &&
               !form->rateText()->text().contains(QStringLiteral("left")),
           qPrintable(form->rateText()->text()));
  QCOMPARE(job.column("select name from people order by id"),
           (std::vector<std::string>{"Ann Smith", "Bob Jones", "Cy"}));
  // NULL reaches a filter as empty text; given back as it came, it stays NULL.
  QCOMPARE(job.column("select city from people order by id"),
           (std::vector<std::string>{"YORK", "<null>", "<null>"}));
  // The photo column has no filter, so its blob keeps its two bytes.
  QCOMPARE(job.column("select hex(photo) from people where id = 1"),
           (std::vector<std::string>{"00FF"}));
  // The notice stays hidden when no value had to be kept as it was.
  QVERIFY(form->noticeText()->isHidden());

  // The run kept a journal: once asked, its changes are put back in a
  // progress window of their own.
  QVERIFY(form->undoButton()->isVisible());
  // The confirmation is answered Yes; a different answer would leave the rows as the run wrote
  // them.
  fixture.dialogs.expectMessage(QStringLiteral("Put back the old values of the 3 rows"),
                                rowsmith::gui::DialogService::Answer::Yes);
  form->undoButton()->click();
  QVERIFY(fixture.dialogs.unexpected.isEmpty());
  QVERIFY(fixture.dialogs.allAnswered());
  // Once pressed, the undo button is disabled on the original window.
  QVERIFY(!form->undoButton()->isEnabled());
  QCOMPARE(progressWindows().size(), 2);
  // progressWindows() lists the windows in no set order, so the undo window is whichever one is
  // not form.
  TTstatusForm* undoForm =
      progressWindows().first() == form ? progressWindows().last() : progressWindows().first();
  QCOMPARE(undoForm->windowTitle(), QStringLiteral("Undoing a run..."));
  QTRY_COMPARE_WITH_TIMEOUT(undoForm->buttonKind(), TTstatusForm::ButtonKind::Ok, 20000);
  QVERIFY2(undoForm->noticeText()->text().contains(
               QStringLiteral("3 rows put back as they were before the run.")),
           qPrintable(undoForm->noticeText()->text()));
  // The undo window shows no undo button of its own.
  QVERIFY(undoForm->undoButton()->isHidden());
  QCOMPARE(job.column("select name from people order by id"), namesBefore);
  QCOMPARE(job.column("select city from people order by id"), citiesBefore);
  // Deleted so that only form remains when the Return check expects no windows.
  delete undoForm;

  // Enter closes the window once it reads OK.
  QTest::keyClick(form, Qt::Key_Return);
  // The form leaving the top-level list means closing it also destroyed it. QTRY allows for that
  // happening after the key press returns.
  QTRY_VERIFY(progressWindows().isEmpty());
}

// Three checks, each answered by a dialog, stop Go before any window opens. In the third the
// missing filter file is still set, yet the blank table name is what gets reported.
void WizardFlowTest::goChecksTheJobFirstAndRunsTwice() {
  WindowFixture fixture;
  Job job(fixture);
  TForm1& window = fixture.start();
  setTable(window, job, QStringLiteral("people"));
  window.transformsPage()->model()->setEntries({{"id", ""}, {"name", ""}});
  fixture.dialogs.expectMessage(QStringLiteral("No transforms have been specified"));
  window.goButtonClick();
  window.transformsPage()->model()->setEntries({{"id", ""}, {"name", "/no/such/filter.fll"}});
  fixture.dialogs.expectMessage(QStringLiteral("Couldn't open /no/such/filter.fll"));
  window.goButtonClick();
  window.queryPage()->tableNameBox()->setEditText(QString());
  fixture.dialogs.expectMessage(QStringLiteral("The table name is blank"));
  window.goButtonClick();
  QVERIFY(progressWindows().isEmpty());
  QVERIFY(fixture.dialogs.unexpected.isEmpty());

  // Two presses, two independent runs. They write the same rows, so the
  // second may find a row the first changed after it was read: that run
  // stops at that row and says so, and nothing is written twice.
  window.queryPage()->tableNameBox()->setEditText(QStringLiteral("people"));
  titleCaseNames(window, job);
  // Two clicks in a row start two runs, each with a window of its own.
  window.goButtonClick();
  window.goButtonClick();
  QCOMPARE(progressWindows().size(), 2);
  int finished = 0;
  for (TTstatusForm* form : progressWindows()) {
    // Each window is waited on until it ends. Only those ending with an OK button count as
    // finished.
    QTRY_VERIFY_WITH_TIMEOUT(form->ended(), 20000);
    if (form->buttonKind() == TTstatusForm::ButtonKind::Ok) ++finished;
  }
  QVERIFY(finished >= 1);
  for (const QString& message : fixture.dialogs.unexpected)
    QVERIFY2(message.contains(QStringLiteral("Row changed by another user since it was read")),
             qPrintable(message));
  // Each run that did not finish gives exactly one row-changed dialog. With one finished there is
  // one dialog; with both finished there are none.
  QVERIFY(fixture.dialogs.unexpected.size() == 2 - finished);
  // 'BOB JONES' title-cased is 'Bob Jones', the value whichever run wrote it.
  QCOMPARE(job.column("select name from people where id = 2"),
           (std::vector<std::string>{"Bob Jones"}));
}

void WizardFlowTest::aRunTellsOfValuesKeptAsTheyWere() {
  WindowFixture fixture;
  Job job(fixture);
  // A serialized string whose length lies cannot be rewritten.
  rowsmith::db::connect(job.source)
      ->execute("update people set name = 's:9:\"ann\";' where id = 1");
  TForm1& window = fixture.start();
  setTable(window, job, QStringLiteral("people"));
  const QString upper =
      fixture.writeFile(QStringLiteral("upper.fll"), "php-serialized { upper }\n");
  window.transformsPage()->model()->setEntries(
      {{"id", ""}, {"name", upper.toStdString()}, {"city", ""}, {"photo", ""}});
  window.goButtonClick();
  TTstatusForm* form = progressWindows().first();
  QTRY_COMPARE_WITH_TIMEOUT(form->buttonKind(), TTstatusForm::ButtonKind::Ok, 20000);
  QVERIFY(fixture.dialogs.unexpected.isEmpty());
  QVERIFY(!form->noticeText()->isHidden());
  // The notice starts with the count, the column name and the path of the filter that kept the
  // value.
  QVERIFY2(form->noticeText()->text().startsWith(
               QStringLiteral("1 value of column name was left as it was: filter ") + upper),
           qPrintable(form->noticeText()->text()));
  // The other rows go through upper alone: 'BOB JONES' stays as it is and 'Cy' becomes 'CY'.
  QCOMPARE(job.column("select name from people order by id"),
           (std::vector<std::string>{"s:9:\"ann\";", "BOB JONES", "CY"}));
  form->close();
}

void WizardFlowTest::cancelStopsTheRunAndAClosedWindowStopsIt() {
  WindowFixture fixture;
  Job job(fixture);
  rowsmith::db::connect(job.source)
      ->execute(
          "with recursive n(i) as (select 4 union all select i + 1 from n where i < 50000) "
          "insert into people (id, name) select i, 'name ' || i from n");
  TForm1& window = fixture.start();
  setTable(window, job, QStringLiteral("people"));
  titleCaseNames(window, job);

  // Cancel at once: the button reads Close, then OK once the worker stopped.
  window.goButtonClick();
  TTstatusForm* form = progressWindows().first();
  form->cancelButton()->click();
  // Straight after Cancel, the button reads Close while the worker is still stopping.
  QCOMPARE(form->cancelButton()->text(), QStringLiteral("&Close"));
  QTRY_VERIFY2_WITH_TIMEOUT(form->buttonKind() == TTstatusForm::ButtonKind::Ok,
                            qPrintable(fixture.dialogs.shown.join('\n')), 60000);
  QVERIFY2(form->statusText()->text().startsWith(QStringLiteral("Terminated by user.")),
           qPrintable(form->statusText()->text()));
  const auto changed =
      job.column("select cast(count(*) as text) from people where name glob 'Name *'");
  QVERIFY(std::stoll(changed[0]) < 50000);
  // The rows changed are those the database holds, not the row in hand.
  QVERIFY2(form->rateText()->text().startsWith(QString::fromStdString(changed[0]) +
                                               QStringLiteral(" rows changed")),
           qPrintable(form->rateText()->text() + " / " + QString::fromStdString(changed[0])));
  form->close();

  // A window closed while its run goes on stops the run; nothing reaches it.
  window.goButtonClick();
  form = progressWindows().first();
  // The QPointer becomes null when the form is destroyed, which is how the test sees that closing
  // it mid-run deleted it.
  QPointer<TTstatusForm> gone(form);
  form->close();
  QTRY_VERIFY(!gone);
  // Gives any late messages from the stopped worker time to arrive. None of them may turn into a
  // dialog.
  QTest::qWait(300);
  QVERIFY(fixture.dialogs.unexpected.isEmpty());
}

void WizardFlowTest::aFailedRunSaysSoInItsWindow() {
  WindowFixture fixture;
  Job job(fixture);
  rowsmith::db::connect(job.source)
      ->execute(
          "create trigger frozen before update on people when new.id = 2 "
          "begin select raise(abort, 'people are frozen'); end;");
  TForm1& window = fixture.start();
  setTable(window, job, QStringLiteral("people"));
  titleCaseNames(window, job);
  fixture.dialogs.expectMessage(QStringLiteral("people are frozen"));
  window.goButtonClick();
  TTstatusForm* form = progressWindows().first();
  QTRY_VERIFY_WITH_TIMEOUT(form->ended(), 20000);
  QVERIFY(fixture.dialogs.allAnswered());
  // The window no longer looks busy: the status is the error, the button
  // closes it, and Esc presses it.
  QVERIFY2(form->statusText()->text().contains(QStringLiteral("people are frozen")) &&
               !form->statusText()->text().contains(QLatin1Char('\n')),
           qPrintable(form->statusText()->text()));
  QCOMPARE(form->cancelButton()->text(), QStringLiteral("&Close"));
  QCOMPARE(form->buttonKind(), TTstatusForm::ButtonKind::Close);
  // The value is read, then read again after 200 ms. If it is unchanged, the bar is no longer
  // moving.
  const int value = form->taskProgress()->value();
  QTest::qWait(200);
  QCOMPARE(form->taskProgress()->value(), value);
  QPointer<TTstatusForm> gone(form);
  QTest::keyClick(form, Qt::Key_Escape);
  QTRY_VERIFY(!gone);
  QVERIFY(fixture.dialogs.unexpected.isEmpty());
}

void WizardFlowTest::theProgressWindowOpensCentredAndFillsItsBarAtTheEnd() {
  // Centred on the screen, wherever the main window is.
  WindowFixture fixture;
  TForm1& window = fixture.start();
  window.show();
  // Moving the main window to the corner shows that the progress window's position does not follow
  // it.
  window.move(0, 0);
  TTstatusForm form;
  form.show();
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  // Allows 2 px in x and y combined between the window's centre and the centre of the primary
  // screen's available area.
  QVERIFY2((form.geometry().center() - screen.center()).manhattanLength() <= 2,
           qPrintable(QStringLiteral("%1,%2 on a screen centred at %3,%4")
                          .arg(form.geometry().center().x())
                          .arg(form.geometry().center().y())
                          .arg(screen.center().x())
                          .arg(screen.center().y())));
  // A complete run fills the bar even when the total was only an estimate;
  // a cancelled one leaves it where it stopped.
  for (const bool complete : {true, false}) {
    TTstatusForm run;
    // Both runs are at 60 when they finish. They differ only in the status text, and only the
    // complete one ends at 100.
    run.showProgress(60);
    run.showStatus(complete ? QStringLiteral("Complete. 3 rows processed.")
                            : QStringLiteral("Terminated by user. 3 rows processed."));
    run.setFinished();
    QCOMPARE(run.taskProgress()->value(), complete ? 100 : 60);
  }
}

void WizardFlowTest::aLateSampleNeverReplacesANewerJobOrNewFilters() {
  WindowFixture fixture;
  Job job(fixture);
  TForm1& window = fixture.start();
  setTable(window, job, QStringLiteral("people"));
  rowsmith::gui::TransformGridModel& transforms = *window.transformsPage()->model();

  // Another job is opened while the sample is read: the sample is dropped.
  const QString other =
      fixture.writeJob(QStringLiteral("other.rsm"), "Provider=SQLite;Data Source=x");
  // The spy exists before execute, so it catches this sample's finished even though openFile runs
  // in between. It is reused below, where each wait() looks for a new emission.
  QSignalSpy done(&window.sampleCommands(), &rowsmith::gui::SampleCommands::finished);
  window.sampleCommands().execute();
  // The other job is opened while the people sample is still being read.
  window.document().openFile(other.toStdString());
  QVERIFY(done.wait(20000));
  // The grids show what the opened job brings, and the late people rows never reach them.
  QCOMPARE(window.samplePage()->sampleModel()->rowCount(), 1);
  QCOMPARE(cell(window.samplePage()->sampleModel(), 0, 0), QString());
  QCOMPARE(transforms.rowCount(), 2);
  QCOMPARE(transforms.entries()[1].filter, std::string("/filters/name.fll"));
  QCOMPARE(window.queryPage()->dataSource(), std::string("Provider=SQLite;Data Source=x"));

  // The filters are edited while the sample is read: the edit stays.
  setTable(window, job, QStringLiteral("people"));
  window.sampleCommands().execute();
  waitFor(window);
  QCOMPARE(transforms.rowCount(), 4);
  window.sampleCommands().execute();
  // The filter is changed after the sample starts but before it finishes, and the finished sample
  // must not overwrite the edit.
  transforms.setFilter(1, job.nullFilter.toStdString());
  QVERIFY(done.wait(20000));
  QCOMPARE(transforms.entries()[1].filter, job.nullFilter.toStdString());

  // Unhindered, a sample still carries the filters over by column name.
  window.sampleCommands().execute();
  waitFor(window);
  // The column name matches, so the sample carries the filter edited above over to row 1 again.
  QCOMPARE(transforms.entries()[1].filter, job.nullFilter.toStdString());
  QVERIFY(fixture.dialogs.unexpected.isEmpty());
}

ROWSMITH_GUI_TEST(WizardFlowTest)
#include "WizardFlowTest.moc"
