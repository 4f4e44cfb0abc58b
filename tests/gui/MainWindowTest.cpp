// The main window's frame: start-up, pages and navigation, the document
// commands with their prompts, the command line and requests from other
// programs.
#include <QAction>
#include <QApplication>
#include <QDirIterator>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

#include "TestClassRegistry.h"
#include "WindowFixtureSupport.h"
#include "document/Settings.h"
#include "pages/GoPage.h"
#include "pages/QueryPage.h"
#include "pages/RowsSpinBox.h"
#include "pages/SamplePage.h"
#include "pages/TextGridModel.h"
#include "pages/TransformGridModel.h"
#include "pages/TransformsPage.h"
#include "shell/DocumentCommands.h"
#include "shell/MainMenus.h"
#include "ui/ComponentText.h"

using rowsmith::gui::DialogService;
using rowsmith::gui::TForm1;
using rowsmith::gui_test::WindowFixture;

class MainWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void startsOnTheFirstPageUntitled();
  void backAndNextWalkEveryPageIncludingTheHiddenOne();
  void ctrlTabGoesRoundTheVisiblePages();
  void enterPressesAFocusedButtonAndStartsGoOnlyFromALineBox();
  void hintsLeaveWithTheirControlAndTheirPage();
  void menuSeparatorsAreLines();
  void aLargerWindowGivesItsSpaceToTheGrids();
  void editsMarkTheJobModified();
  void savingAnUntitledJobAsksForAName();
  void aFailedLoadChangesNothing();
  void recentFilesMenuListsOpenedFiles();
  void openingWhileModifiedAsksFirst();
  void closingAsksAndKeepsEditsWhenTheSaveIsCancelled();
  void closingWithNoStoresTheRememberedValues();
  void queryLineBreaksAreStoredAsCrLf();
  void previewRowsAreClampedForDisplayOnly();
  void commandLineOpensFilesAndReportsSwitches();
  void listFileRunsItsLines();
  void aFileThatCannotBeReadEndsTheCommandLine();
  void requestsFromOtherProgramsOpenFiles();
};

// Builds a fresh fixture and checks the window's state straight after start(), before any input
// reaches it.
void MainWindowTest::startsOnTheFirstPageUntitled() {
  WindowFixture fixture;
  TForm1& window = fixture.start();
  QCOMPARE(window.pageControl()->currentIndex(), 0);
  QVERIFY(!window.prevButton()->isEnabled());
  QVERIFY(window.nextButton()->isEnabled());
  QVERIFY(!window.pageControl()->isTabVisible(TForm1::OptionsIndex));
  // The title is the document's name followed by the program's name; later checks add "
  // (modified)" after the name once an edit changes the document.
  QCOMPARE(window.windowTitle(), QStringLiteral("Untitled - Rowsmith by Morvane Software"));
  QVERIFY(!window.document().modified());
  QVERIFY(window.filterServer() != nullptr);
  // The minimum size equals the 479x366 that PlacementAndHelpTest expects as the window's size on
  // a first start.
  QVERIFY(window.minimumSize() == QSize(479, 366));
  // The recent files menu stays disabled while its list is empty; once files are opened it is
  // enabled, as recentFilesMenuListsOpenedFiles shows.
  QVERIFY(!window.menus().recentfiles1->isEnabled());
  // dialogs.shown collects each dialog the fixture was asked to show, so an empty list means
  // start-up prompted nothing.
  QVERIFY(fixture.dialogs.shown.isEmpty());
}

void MainWindowTest::backAndNextWalkEveryPageIncludingTheHiddenOne() {
  WindowFixture fixture;
  TForm1& window = fixture.start();
  // The loop relies on the visible pages having consecutive indices from 0 to GoIndex, with
  // OptionsIndex right after GoIndex, because one more Next is expected to land on it.
  for (int page = 1; page <= TForm1::GoIndex; ++page) {
    window.nextButtonClick();
    QCOMPARE(window.pageControl()->currentIndex(), page);
    QVERIFY(window.prevButton()->isEnabled());
    QVERIFY(window.nextButton()->isEnabled());  // also on "5 Go!"
  }
  // One more Next reaches the hidden options page, the last page, where Next turns off.
  window.nextButtonClick();
  QCOMPARE(window.pageControl()->currentIndex(), int(TForm1::OptionsIndex));
  QVERIFY(!window.nextButton()->isEnabled());
  // Back from the hidden page returns to GoIndex, the page before it.
  window.prevButtonClick();
  QCOMPARE(window.pageControl()->currentIndex(), int(TForm1::GoIndex));

  // Clicking a tab updates the buttons as well.
  window.pageControl()->setCurrentIndex(0);
  // Setting the index directly, as a tab click does, must refresh the buttons too: on page 0 Back
  // turns off.
  QVERIFY(!window.prevButton()->isEnabled());
}

void MainWindowTest::ctrlTabGoesRoundTheVisiblePages() {
  WindowFixture fixture;
  TForm1& window = fixture.start();
  QTabWidget* pages = window.pageControl();
  const struct {
    int from;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    int to;
  } cases[] = {
      {TForm1::GoIndex, Qt::Key_Tab, Qt::ControlModifier, TForm1::QueryIndex},
      {TForm1::QueryIndex, Qt::Key_Tab, Qt::ControlModifier, TForm1::SampleIndex},
      {TForm1::QueryIndex, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier,
       TForm1::GoIndex},
      {TForm1::QueryIndex, Qt::Key_Tab, Qt::ControlModifier | Qt::ShiftModifier, TForm1::GoIndex},
      {TForm1::OptionsIndex, Qt::Key_Tab, Qt::ControlModifier, TForm1::QueryIndex},
  };
  // Each case puts one page on top, sends one key with its modifiers and names the page expected
  // next. Ctrl+Tab from Go wraps to Query. Ctrl+Shift+Backtab and Ctrl+Shift+Tab from Query both
  // go backwards and wrap to Go. Ctrl+Tab from the hidden options page goes to Query, so the
  // hidden page takes no place in the round.
  for (const auto& c : cases) {
    pages->setCurrentIndex(c.from);
    // The key goes to the current page widget, not the tab bar, so the shortcut has to work from
    // inside a page.
    QTest::keyClick(pages->currentWidget(), c.key, c.modifiers);
    QCOMPARE(pages->currentIndex(), c.to);
  }
}

void MainWindowTest::enterPressesAFocusedButtonAndStartsGoOnlyFromALineBox() {
  WindowFixture fixture;
  TForm1& window = fixture.start();
  // Focus-driven key handling needs a shown, active window, so the test waits until the platform
  // has activated it.
  window.show();
  QVERIFY(QTest::qWaitForWindowActive(&window));

  // A focused button is pressed, as a click would press it.
  window.nextButton()->setFocus();
  // Return on the focused Next moves from Query to Sample; keypad Enter, which arrives as
  // Key_Enter with KeypadModifier, on Back returns to Query.
  QTest::keyClick(window.nextButton(), Qt::Key_Return);
  QCOMPARE(window.pageControl()->currentIndex(), int(TForm1::SampleIndex));
  window.prevButton()->setFocus();
  QTest::keyClick(window.prevButton(), Qt::Key_Enter, Qt::KeypadModifier);
  QCOMPARE(window.pageControl()->currentIndex(), int(TForm1::QueryIndex));

  // In the transforms grid Enter edits the current cell and commits it.
  window.pageControl()->setCurrentIndex(TForm1::TransformsIndex);
  // One entry gives the transforms grid a single row, whose column 1 is the cell that gets edited.
  window.transformsPage()->model()->setEntries({{"name", ""}});
  QTableView* grid = window.transformsPage()->transformGrid();
  grid->setFocus();
  grid->setCurrentIndex(grid->model()->index(0, 1));
  // The first Return opens an editor, which takes focus as a child of the grid; that is how the
  // editor is found.
  QTest::keyClick(grid, Qt::Key_Return);
  QWidget* editor = QApplication::focusWidget();
  QVERIFY(editor && editor != grid && grid->isAncestorOf(editor));
  // The second Return commits the edit. No dialog may appear, whereas the Go check below does show
  // a message, so neither Return reached Go.
  QTest::keyClick(editor, Qt::Key_Return);
  QVERIFY2(fixture.dialogs.shown.isEmpty(), qPrintable(fixture.dialogs.shown.join('|')));

  // Enter in a one-line box presses Go, which checks the job first.
  window.pageControl()->setCurrentIndex(TForm1::QueryIndex);
  window.queryPage()->dbConnection()->setFocus();
  // One message is queued for Go's check of the unfilled job; allAnswered confirms it appeared and
  // unexpected that nothing else did.
  fixture.dialogs.expectMessage(QString());
  QTest::keyClick(window.queryPage()->dbConnection(), Qt::Key_Return);
  QVERIFY(fixture.dialogs.allAnswered());
  QVERIFY(fixture.dialogs.unexpected.isEmpty());
}

void MainWindowTest::hintsLeaveWithTheirControlAndTheirPage() {
  WindowFixture fixture;
  TForm1& window = fixture.start();
  // hover sends a synthetic enter event at local point (1,1) for the local, window and screen
  // positions, so the control acts as if the mouse entered it without the real cursor moving.
  auto hover = [](QWidget* control) {
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QApplication::sendEvent(control, &enter);
  };
  QStatusBar* bar = window.statusBar();
  QPushButton* build = window.queryPage()->buildConnection();
  hover(build);
  // The status bar shows the control's own statusTip; the next check rules out both being empty
  // and comparing equal trivially.
  QCOMPARE(bar->currentMessage(), build->statusTip());
  QVERIFY(!bar->currentMessage().isEmpty());
  // A plain Leave event must clear the bar again.
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(build, &leave);
  QCOMPARE(bar->currentMessage(), QString());

  // A hint shown on one page is gone once another page is shown.
  hover(build);
  QVERIFY(!bar->currentMessage().isEmpty());
  // Ctrl+Tab moves from Query to Sample; the hint has to clear even though no Leave event reached
  // the button.
  QTest::keyClick(window.pageControl()->currentWidget(), Qt::Key_Tab, Qt::ControlModifier);
  QCOMPARE(window.pageControl()->currentIndex(), int(TForm1::SampleIndex));
  QCOMPARE(bar->currentMessage(), QString());
}

void MainWindowTest::menuSeparatorsAreLines() {
  WindowFixture fixture;
  TForm1& window = fixture.start();
  int separators = 0;
  // Only the File and Help menus are looked at, and the expected count of 4 covers both together.
  for (QMenu* menu : {window.menus().file1, window.menus().help1}) {
    for (QAction* action : menu->actions()) {
      if (!action->isSeparator()) continue;
      ++separators;
      // A separator with a text is drawn as a heading with that text.
      QCOMPARE(action->text(), QString());
      // The language file still lists it with its caption.
      QCOMPARE(rowsmith::gui::ComponentText::read(action, QStringLiteral("Caption")),
               QStringLiteral("-"));
    }
  }
  // Counting the separators keeps the loop's checks from passing when no separator was found at
  // all.
  QCOMPARE(separators, 4);
}

void MainWindowTest::aLargerWindowGivesItsSpaceToTheGrids() {
  WindowFixture fixture;
  TForm1& window = fixture.start();
  window.show();
  QTableView* sample = window.samplePage()->previewGrid();
  // Three headings give the sample grid three columns whose widths can be summed.
  window.samplePage()->sampleModel()->setHeadings(
      {QStringLiteral("id"), QStringLiteral("name"), QStringLiteral("city")});
  window.showPage(TForm1::SampleIndex);
  // Sums the widths of all the columns the header holds.
  auto columnsWidth = [](QTableView* grid) {
    int width = 0;
    for (int i = 0; i < grid->horizontalHeader()->count(); ++i) width += grid->columnWidth(i);
    return width;
  };
  // Distance from the Exit button's right edge, mapped into window coordinates, to the window's
  // right edge.
  auto rightGap = [&] {
    return window.width() -
           window.exitButton()->mapTo(&window, QPoint(window.exitButton()->width(), 0)).x();
  };
  // Horizontal gap between the right edge of the Go page's picture and the left edge of its text.
  auto pictureGap = [&] {
    const QWidget* picture = window.goPage()->picture();
    return window.goPage()->text()->x() - (picture->x() + picture->width());
  };
  // Both the gap and the column sum are measured at the design size, before any resize.
  const int designGap = rightGap();
  const int designColumns = columnsWidth(sample);

  // Grows the window by 400x200; sendPostedEvents runs the queued layout and resize events so the
  // new sizes are in place before anything is measured.
  window.resize(window.width() + 400, window.height() + 200);
  QApplication::sendPostedEvents();
  // The columns fill the grid; the buttons keep their place from the right.
  QVERIFY2(
      qAbs(columnsWidth(sample) - sample->viewport()->width()) <= 2,
      qPrintable(
          QStringLiteral("%1 of %2").arg(columnsWidth(sample)).arg(sample->viewport()->width())));
  // The columns must also have grown past their design sum, so a grid whose columns only happened
  // to match its viewport at the design size does not pass; the 2-pixel tolerance above allows for
  // rounding.
  QVERIFY(columnsWidth(sample) > designColumns);
  // The Exit button keeps exactly its design distance from the right edge, however much wider the
  // window gets.
  QCOMPARE(rightGap(), designGap);
  // On the last page the picture and its text stay side by side.
  window.showPage(TForm1::GoIndex);
  QApplication::sendPostedEvents();
  // After the resize the Go page's picture and text stay at most 20 pixels apart.
  QVERIFY2(pictureGap() <= 20, qPrintable(QString::number(pictureGap())));

  // Columns that no longer fit take their default width, and the grid scrolls.
  QStringList many;
  // Twelve headings, c0 to c11, are more than the grown grid can show at once.
  for (int i = 0; i < 12; ++i) many << QStringLiteral("c%1").arg(i);
  window.samplePage()->sampleModel()->setHeadings(many);
  // With too many columns the first one keeps the header's default section size instead of being
  // stretched, and the sum exceeds the viewport, so the grid has to scroll.
  QCOMPARE(sample->columnWidth(0), sample->horizontalHeader()->defaultSectionSize());
  QVERIFY(columnsWidth(sample) > sample->viewport()->width());
}

void MainWindowTest::editsMarkTheJobModified() {
  WindowFixture fixture;
  TForm1& window = fixture.start();
  // Typing into the connection box alone marks the document modified and changes the title.
  window.queryPage()->dbConnection()->setText(QStringLiteral("Provider=SQLite;Data Source=/x"));
  QVERIFY(window.document().modified());
  QCOMPARE(window.windowTitle(),
           QStringLiteral("Untitled (modified) - Rowsmith by Morvane Software"));

  // Switching modes marks it too; a click on the checked button does not.
  window.document().setModified(false);
  window.queryPage()->tableRadio()->click();
  QVERIFY(!window.document().modified());
  window.queryPage()->queryRadio()->click();
  QVERIFY(window.document().modified());
  // Query mode enables the query text box.
  QVERIFY(window.queryPage()->queryBox()->isEnabled());
}

void MainWindowTest::savingAnUntitledJobAsksForAName() {
  WindowFixture fixture;
  TForm1& window = fixture.start();
  window.queryPage()->dbConnection()->setText(QStringLiteral("Provider=SQLite;Data Source=/x"));

  // An empty answer stands for a cancelled save dialog: the document stays modified and gets no
  // file name.
  fixture.dialogs.expectSave(QString());  // cancelled
  window.menus().save1->trigger();
  QVERIFY(window.document().modified());
  QVERIFY(window.document().settings().fileName.empty());

  // fixture.path gives a path inside the fixture's folder; answering the save dialog with it saves
  // there.
  const QString file = fixture.path(QStringLiteral("Sales.rsm"));
  fixture.dialogs.expectSave(file);
  window.menus().save1->trigger();
  QVERIFY(fixture.dialogs.unexpected.isEmpty());
  QVERIFY(!window.document().modified());
  QCOMPARE(window.windowTitle(), QStringLiteral("Sales.rsm - Rowsmith by Morvane Software"));
  // Reading the file back with TSettings checks that the typed data source was written, not only
  // that the title changed.
  rowsmith::TSettings saved;
  saved.LoadFromFile(file.toStdString());
  QCOMPARE(saved.dataSource, std::string("Provider=SQLite;Data Source=/x"));
  // A saved file does not join the recent files.
  QCOMPARE(window.recentFiles().count(), std::size_t(0));
}

void MainWindowTest::aFailedLoadChangesNothing() {
  WindowFixture fixture;
  TForm1& window = fixture.start();
  window.queryPage()->dbConnection()->setText(QStringLiteral("typed"));
  // The file's contents are not a job, so the load fails after the prompts.
  const QString broken = fixture.writeFile(QStringLiteral("broken.rsm"), "TPF0 not a job");
  // Expectations are queued in the order the dialogs come: the open dialog, the save prompt
  // answered No, then the error message.
  fixture.dialogs.expectOpen(broken);
  fixture.dialogs.expectMessage(QStringLiteral("Save current settings?"),
                                DialogService::Answer::No);
  fixture.dialogs.expectMessage(QString());
  window.menus().open1->trigger();
  QVERIFY(fixture.dialogs.unexpected.isEmpty());
  // The error message has the Error kind and the window title as its caption.
  QCOMPARE(fixture.dialogs.lastKind, DialogService::Kind::Error);
  QCOMPARE(fixture.dialogs.lastCaption, window.windowTitle());
  // The typed text and the modified flag are as before the failed load, and the unreadable file is
  // not added to recent files.
  QCOMPARE(window.queryPage()->dbConnection()->text(), QStringLiteral("typed"));
  QVERIFY(window.document().modified());
  QCOMPARE(window.recentFiles().count(), std::size_t(0));
}

void MainWindowTest::recentFilesMenuListsOpenedFiles() {
  WindowFixture fixture;
  TForm1& window = fixture.start();
  // writeJob writes a job whose data source is the given text, which the connection box shows once
  // the job is opened.
  const QString a = fixture.writeJob(QStringLiteral("a.rsm"), "source a");
  const QString b = fixture.writeJob(QStringLiteral("b.rsm"), "source b");
  window.document().openFile(a.toStdString());
  window.document().openFile(b.toStdString());
  QMenu* recent = window.menus().recentfiles1;
  QVERIFY(recent->isEnabled());
  QCOMPARE(recent->actions().size(), 2);
  // Newest first: b, opened last, gets &1 and a gets &2; each entry's text is the accelerator
  // number, a tab and the full path, and its status tip is the path.
  QCOMPARE(recent->actions()[0]->text(), QStringLiteral("&1\t") + b);
  QCOMPARE(recent->actions()[1]->text(), QStringLiteral("&2\t") + a);
  QCOMPARE(recent->actions()[1]->statusTip(), a);

  // Opening a from its entry moves it to the top, so &1 then names a; nothing was modified, so no
  // prompt appears.
  recent->actions()[1]->trigger();
  QCOMPARE(window.queryPage()->dbConnection()->text(), QStringLiteral("source a"));
  QCOMPARE(recent->actions()[0]->text(), QStringLiteral("&1\t") + a);
  QVERIFY(fixture.dialogs.shown.isEmpty());
}

void MainWindowTest::openingWhileModifiedAsksFirst() {
  WindowFixture fixture;
  TForm1& window = fixture.start();
  const QString a = fixture.writeJob(QStringLiteral("a.rsm"), "source a");
  const QString b = fixture.writeJob(QStringLiteral("b.rsm"), "source b");
  // Opening b and then a leaves a as entry 0 and b as entry 1; the edit then marks the document
  // modified.
  window.document().openFile(b.toStdString());
  window.document().openFile(a.toStdString());
  window.queryPage()->dbConnection()->setText(QStringLiteral("edited"));

  fixture.dialogs.expectMessage(QStringLiteral("Save current settings?"),
                                DialogService::Answer::Cancel);
  // Entry 1 is b; Cancel at the prompt keeps the edit and b is not opened.
  window.menus().recentfiles1->actions()[1]->trigger();
  QCOMPARE(window.queryPage()->dbConnection()->text(), QStringLiteral("edited"));

  // Yes saves the edit into a, the file already open, with no save dialog since it has a name, and
  // then opens b; reading a back shows the edit.
  fixture.dialogs.expectMessage(QStringLiteral("Save current settings?"),
                                DialogService::Answer::Yes);
  window.menus().recentfiles1->actions()[1]->trigger();
  QVERIFY(fixture.dialogs.unexpected.isEmpty());
  QCOMPARE(window.queryPage()->dbConnection()->text(), QStringLiteral("source b"));
  rowsmith::TSettings saved;
  saved.LoadFromFile(a.toStdString());
  QCOMPARE(saved.dataSource, std::string("edited"));

  // Opening from the menu asks the same once a file is chosen: Cancel keeps
  // the edits, No drops them. Cancelling the file dialog asks nothing.
  window.queryPage()->dbConnection()->setText(QStringLiteral("edited again"));
  // An empty answer cancels the open dialog; no prompt is queued, so any prompt here would end up
  // in unexpected.
  fixture.dialogs.expectOpen(QString());
  window.menus().open1->trigger();
  // With a file chosen, the prompt comes, and Cancel keeps "edited again" on screen.
  fixture.dialogs.expectOpen(a);
  fixture.dialogs.expectMessage(QStringLiteral("Save current settings?"),
                                DialogService::Answer::Cancel);
  window.menus().open1->trigger();
  QCOMPARE(window.queryPage()->dbConnection()->text(), QStringLiteral("edited again"));
  fixture.dialogs.expectOpen(a);
  fixture.dialogs.expectMessage(QStringLiteral("Save current settings?"),
                                DialogService::Answer::No);
  window.menus().open1->trigger();
  QVERIFY(fixture.dialogs.allAnswered());
  QVERIFY(fixture.dialogs.unexpected.isEmpty());
  // No drops "edited again" and loads a, whose data source is "edited" from the Yes save earlier;
  // the document freshly loaded is unmodified.
  QCOMPARE(window.queryPage()->dbConnection()->text(), QStringLiteral("edited"));
  QVERIFY(!window.document().modified());
}

void MainWindowTest::closingAsksAndKeepsEditsWhenTheSaveIsCancelled() {
  WindowFixture fixture;
  TForm1& window = fixture.start();
  window.show();
  window.queryPage()->dbConnection()->setText(QStringLiteral("unsaved"));

  fixture.dialogs.expectMessage(QStringLiteral("Save current settings?"),
                                DialogService::Answer::Cancel);
  // close() returns false when the close is refused; Cancel at the prompt keeps the window open.
  QVERIFY(!window.close());
  // Yes, then Cancel in the save dialog: the edits the user asked to keep
  // are not thrown away.
  fixture.dialogs.expectMessage(QStringLiteral("Save current settings?"),
                                DialogService::Answer::Yes);
  // Yes on an untitled job opens the save dialog, and cancelling that dialog refuses the close as
  // well, so the window stays visible.
  fixture.dialogs.expectSave(QString());
  QVERIFY(!window.close());
  QVERIFY(window.isVisible());

  const QString file = fixture.path(QStringLiteral("kept.rsm"));
  fixture.dialogs.expectMessage(QStringLiteral("Save current settings?"),
                                DialogService::Answer::Yes);
  fixture.dialogs.expectSave(file);
  // Once a name is given the save succeeds, close() returns true, and the file holds the text that
  // was never saved before.
  QVERIFY(window.close());
  QVERIFY(fixture.dialogs.unexpected.isEmpty());
  rowsmith::TSettings saved;
  saved.LoadFromFile(file.toStdString());
  QCOMPARE(saved.dataSource, std::string("unsaved"));
}

void MainWindowTest::closingWithNoStoresTheRememberedValues() {
  WindowFixture fixture;
  {
    // destroy() ends this window while the fixture keeps what was stored, and the next start()
    // reads that back.
    TForm1& window = fixture.start();
    window.show();
    window.queryPage()->dbConnection()->setText(QStringLiteral("Provider=SQLite;Data Source=/db"));
    window.queryPage()->queryRadio()->click();
    window.queryPage()->queryBox()->setPlainText(QStringLiteral("select 1"));
    // No closes without writing a job file, yet the values in the controls are remembered for the
    // next start.
    fixture.dialogs.expectMessage(QStringLiteral("Save current settings?"),
                                  DialogService::Answer::No);
    QVERIFY(window.close());
    fixture.destroy();
  }
  TForm1& next = fixture.start();
  QCOMPARE(next.queryPage()->dbConnection()->text(),
           QStringLiteral("Provider=SQLite;Data Source=/db"));
  // Query mode and its text come back too, and the restored window starts unmodified.
  QVERIFY(!next.queryPage()->useTable());
  QCOMPARE(next.queryPage()->queryBox()->toPlainText(), QStringLiteral("select 1"));
  QVERIFY(!next.document().modified());
  QVERIFY(fixture.dialogs.unexpected.isEmpty());

  // A password is not remembered with the data source: only a job file the
  // user saves keeps it.
  next.show();
  // The connection text carries a Password part; after the restart the same text comes back with
  // that part removed.
  next.queryPage()->dbConnection()->setText(
      QStringLiteral("Provider=PostgreSQL;Host=db;User ID=anna;Password=s3cret"));
  fixture.dialogs.expectMessage(QStringLiteral("Save current settings?"),
                                DialogService::Answer::No);
  QVERIFY(next.close());
  fixture.destroy();
  TForm1& third = fixture.start();
  QCOMPARE(third.queryPage()->dbConnection()->text(),
           QStringLiteral("Provider=PostgreSQL;Host=db;User ID=anna"));
  // Walks every file under the fixture's config folder, subfolders included, and checks that none
  // holds the password text.
  QDirIterator files(fixture.path(QStringLiteral("config")), QDir::Files,
                     QDirIterator::Subdirectories);
  int stored = 0;
  for (; files.hasNext(); ++stored) QVERIFY(!fixture.readFile(files.next()).contains("s3cret"));
  // Requiring at least one file keeps a walk over an empty folder from passing trivially.
  QVERIFY(stored > 0);
}

void MainWindowTest::queryLineBreaksAreStoredAsCrLf() {
  WindowFixture fixture;
  TForm1& window = fixture.start();
  window.queryPage()->queryRadio()->click();
  // The box holds \n line breaks; controlsToSettings turns "select *\nfrom t\nwhere 1" into
  // "select *\r\nfrom t\r\nwhere 1" in job.query.
  window.queryPage()->queryBox()->setPlainText(QStringLiteral("select *\nfrom t\nwhere 1"));
  rowsmith::TSettings job;
  window.document().controlsToSettings(job);
  QCOMPARE(job.query, std::string("select *\r\nfrom t\r\nwhere 1"));

  const QString file = fixture.path(QStringLiteral("query.rsm"));
  fixture.dialogs.expectSave(file);
  window.menus().saveas1->trigger();
  // The saved file holds the CR LF form as well, and opening it turns the breaks back into \n in
  // the box.
  QVERIFY(fixture.readFile(file).contains("select *\r\nfrom t\r\nwhere 1"));
  window.document().openFile(file.toStdString());
  QCOMPARE(window.queryPage()->queryBox()->toPlainText(),
           QStringLiteral("select *\nfrom t\nwhere 1"));
}

void MainWindowTest::previewRowsAreClampedForDisplayOnly() {
  WindowFixture fixture;
  TForm1& window = fixture.start();
  rowsmith::TSettings job;
  job.dataSource = "x";
  // A job file is written with 5000 preview rows, more than the box displays.
  job.previewRows = 5000;
  const QString file = fixture.path(QStringLiteral("rows.rsm"));
  job.SaveToFile(file.toStdString());
  window.document().openFile(file.toStdString());
  rowsmith::gui::RowsSpinBox* rows = window.samplePage()->previewRows();
  // After opening, the box shows 1000, its upper limit, while the job file keeps 5000.
  QCOMPARE(rows->value(), 1000);

  // Typed and saved before leaving the box: kept as typed.
  rows->findChild<QLineEdit*>()->setText(QStringLiteral("5000"));
  rowsmith::TSettings typed;
  window.document().controlsToSettings(typed);
  QCOMPARE(typed.previewRows, 5000);
  rows->findChild<QLineEdit*>()->setText(QStringLiteral("many"));
  window.document().controlsToSettings(typed);
  // Text that is not a number gives 0.
  QCOMPARE(typed.previewRows, 0);
  rows->findChild<QLineEdit*>()->setText(QStringLiteral("-4"));
  // stepBy(0) makes the box take in its text without stepping; "-4" ends as 0, the lower limit.
  rows->stepBy(0);
  QCOMPARE(rows->value(), 0);
}

void MainWindowTest::commandLineOpensFilesAndReportsSwitches() {
  WindowFixture fixture;
  const QString a = fixture.writeJob(QStringLiteral("A.rsm"), "source A");
  // Each invalid switch is reported once, in the order given, with its text after a CR LF.
  fixture.dialogs.expectMessage(QStringLiteral("Invalid command line parameter\r\n/X"));
  fixture.dialogs.expectMessage(QStringLiteral("Invalid command line parameter\r\n/Z"));
  // The arguments are an unknown /X, a lower-case /f= naming A, the path of a file never written,
  // and an unknown /Z. A ends up open and first in recent files, and the bare path brings no
  // dialog, since unexpected stays empty.
  TForm1& window = fixture.start({QStringLiteral("/X"), QStringLiteral("/f=") + a,
                                  fixture.path(QStringLiteral("other.rsm")), QStringLiteral("/Z")});
  QVERIFY(fixture.dialogs.allAnswered());
  QVERIFY2(fixture.dialogs.unexpected.isEmpty(), qPrintable(fixture.dialogs.unexpected.join('\n')));
  QCOMPARE(window.windowTitle(), QStringLiteral("A.rsm - Rowsmith by Morvane Software"));
  QCOMPARE(window.recentFiles().at(0), a.toStdString());
}

void MainWindowTest::listFileRunsItsLines() {
  WindowFixture fixture;
  const QString a = fixture.writeJob(QStringLiteral("a.rsm"), "source a");
  const QString b = fixture.writeJob(QStringLiteral("b.rsm"), "source b");
  // The list has CR LF lines: /F= with a, an empty line, a line of spaces, /F= with b, and
  // /Z=other.txt; the blank lines bring no message.
  const QString list =
      fixture.writeFile(QStringLiteral("list.txt"),
                        ("/F=" + a + "\r\n\r\n   \r\n/F=" + b + "\r\n/Z=other.txt\r\n").toUtf8());
  fixture.dialogs.expectMessage(QStringLiteral("Invalid command line parameter\r\n/Z=other.txt"));
  // /Z= naming the list runs its lines as arguments, so /Z=other.txt inside it is reported as
  // invalid and b, opened last, is shown and leads the recent files.
  TForm1& window = fixture.start({QStringLiteral("/Z=") + list});
  QVERIFY(fixture.dialogs.unexpected.isEmpty());
  QCOMPARE(window.queryPage()->dbConnection()->text(), QStringLiteral("source b"));
  QCOMPARE(window.recentFiles().entries(),
           (std::vector<std::string>{b.toStdString(), a.toStdString()}));
}

void MainWindowTest::aFileThatCannotBeReadEndsTheCommandLine() {
  WindowFixture fixture;
  const QString missing = fixture.path(QStringLiteral("missing.rsm"));
  const QString b = fixture.writeJob(QStringLiteral("b.rsm"), "source b");
  // The expected error message is the missing file's own path.
  fixture.dialogs.expectMessage(missing);
  // The failing first file stops the rest: b is never opened, recent files stay empty and the
  // title stays Untitled.
  TForm1& window = fixture.start({QStringLiteral("/F=") + missing, QStringLiteral("/F=") + b});
  QVERIFY(fixture.dialogs.unexpected.isEmpty());
  QCOMPARE(fixture.dialogs.lastKind, DialogService::Kind::Error);
  QCOMPARE(window.recentFiles().count(), std::size_t(0));
  QCOMPARE(window.windowTitle(), QStringLiteral("Untitled - Rowsmith by Morvane Software"));
}

void MainWindowTest::requestsFromOtherProgramsOpenFiles() {
  WindowFixture fixture;
  TForm1& window = fixture.start();
  const QString a = fixture.writeJob(QStringLiteral("a.rsm"), "source a");
  // The edit makes the document modified, yet no save prompt is queued: the request opens the file
  // without asking.
  window.queryPage()->dbConnection()->setText(QStringLiteral("modified, not asked about"));

  // The macro has the form [FileOpen("path")]; reply.processed tells whether the request was
  // handled.
  auto reply = window.RowsmithDDEExecuteMacro(("[FileOpen(\"" + a + "\")]").toStdString());
  QVERIFY(reply.processed);
  QCOMPARE(window.windowTitle(), QStringLiteral("a.rsm - Rowsmith by Morvane Software"));

  fixture.dialogs.expectMessage(QStringLiteral("Invalid DDE message [fileopen("));
  // Lower-case fileopen is not recognised: the request fails, the shown message starts with the
  // start of the macro, and the payload is "Invalid DDE message ", the whole macro and CR LF.
  reply = window.RowsmithDDEExecuteMacro(("[fileopen(\"" + a + "\")]").toStdString());
  QVERIFY(!reply.processed);
  QCOMPARE(reply.payload, "Invalid DDE message [fileopen(\"" + a.toStdString() + "\")]\r\n");

  const QString missing = fixture.path(QStringLiteral("missing.rsm"));
  fixture.dialogs.expectMessage(missing);
  // A missing file fails the request, the payload names its path, and the window keeps a.rsm open.
  reply = window.RowsmithDDEExecuteMacro(("[FileOpen(\"" + missing + "\")]").toStdString());
  QVERIFY(!reply.processed);
  QVERIFY(QString::fromStdString(reply.payload).contains(missing));
  QCOMPARE(window.windowTitle(), QStringLiteral("a.rsm - Rowsmith by Morvane Software"));
  QVERIFY(fixture.dialogs.unexpected.isEmpty());
  // stateText begins with "title=" followed by the window title.
  QVERIFY(window.stateText().find("title=a.rsm - ") == 0);
}

ROWSMITH_GUI_TEST(MainWindowTest)
#include "MainWindowTest.moc"
