// The filter editor, driven through the filter server as the main window and
// the Transforms page drive it: tabs per file, new filters, Save, Compile,
// the test box and the questions before unsaved work is lost.
#include <QAction>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <memory>

#include "ScriptedDialogsSupport.h"
#include "TestClassRegistry.h"
#include "WindowFixtureSupport.h"
#include "common/Error.h"
#include "document/RecentStrings.h"
#include "help/HelpBrowser.h"
#include "help/HelpContexts.h"
#include "help/HelpDispatch.h"
#include "help/HelpKeyFilter.h"
#include "pages/TransformCommands.h"
#include "pages/TransformGridModel.h"
#include "pages/TransformsPage.h"
#include "shell/DocumentCommands.h"
#include "shell/MainMenus.h"
#include "windows/FilterEditorLink.h"
#include "windows/FilterEditorTab.h"
#include "windows/FilterEditorWindow.h"
#include "windows/FilterHighlighter.h"
#include "wordmill/FilterServer.h"

using rowsmith::gui::DialogService;
using rowsmith::gui::FilterEditorLink;
using rowsmith::gui::FilterEditorTab;
using rowsmith::gui::FilterEditorWindow;
using rowsmith::gui::FilterHighlighter;
using rowsmith::gui_test::ScriptedDialogs;
namespace wordmill = rowsmith::wordmill;

namespace {

// A server of the built-in engine with the editor linked to it, files in a
// folder of their own, and the dialogs scripted.
struct EditorFixture {
  // The server is created from the built-in engine's class id and the editor is attached to it
  // with owner passed in; the editor itself is not made here, so the tests can check that
  // link->editor() is still null before anything shows it.
  EditorFixture() : server(wordmill::createObject(wordmill::kWordmillProgId)) {
    link = FilterEditorWindow::attach(server, owner);
  }
  // The warning is given in the destructor body, while the dialogs member is still alive, so a
  // test that fails early still reports any dialog nobody scripted.
  ~EditorFixture() {
    if (!dialogs.unexpected.isEmpty())
      qWarning("unexpected: %s", qPrintable(dialogs.unexpected.join(" | ")));
  }

  // Any failure to create the file aborts the run through qFatal rather than letting a test go on
  // against a missing file; the full path inside the temporary folder is returned so it can go
  // straight to findWindow.
  QString write(const QString& name, const QByteArray& bytes) const {
    QFile file(dir.filePath(name));
    if (!file.open(QIODevice::WriteOnly)) qFatal("cannot write %s", qPrintable(name));
    file.write(bytes);
    return file.fileName();
  }
  // A file that cannot be opened reads as an empty array, so comparing it with the expected bytes
  // fails instead of throwing.
  QByteArray read(const QString& path) const {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }
  FilterEditorWindow& editor() const { return *link->editor(); }
  FilterEditorTab& current() const { return *editor().currentTab(); }
  // Types over the whole text of the current tab, as a person would.
  void retype(const QString& text) const {
    QPlainTextEdit* edit = current().textEdit();
    edit->selectAll();
    edit->insertPlainText(text);
  }
  // True only when no unscripted dialog appeared and every queued answer was used up, so it
  // catches both extra and missing questions.
  bool dialogsAsScripted() const { return dialogs.unexpected.isEmpty() && dialogs.allAnswered(); }

  // The members are built in this order and destroyed in reverse, so the server and the owner
  // widget go before the scripted dialogs and the folder.
  QTemporaryDir dir;
  ScriptedDialogs dialogs;
  std::shared_ptr<wordmill::FilterApplication> server;
  QWidget owner;
  FilterEditorLink* link = nullptr;
};

}  // namespace

// Each slot drives the editor through the calls the main window and the Transforms page make:
// findWindow, show and newWindow on the filter server, then the tab's Save, Compile and test box,
// and the close questions asked through scripted dialogs. The highlighter and help checks run
// against a plain document or the full main window set up by WindowFixture.
class FilterEditorTest : public QObject {
  Q_OBJECT

 private slots:
  void findWindowOpensOrRaisesTheTabOfThatFile();
  void findWindowOfAFileThatCannotBeReadIsAnError();
  void newWindowAfterShowGivesAnEmptyUnsavedTab();
  void windowsCompiledForOthersGetNoTab();
  void saveWritesTheFileAndANewFilterAsksForAName();
  void saveKeepsLineBreaksAndRefusesFilesThatAreNotText();
  void compileShowsTheFaultAndPutsTheCursorOnIt();
  // QtTest runs the test slot once for each row its _data slot adds, fetching the row's columns by
  // name.
  void testBoxFollowsTheInputAndTheText_data();
  void testBoxFollowsTheInputAndTheText();
  void unsavedChangesAreOfferedForSavingBeforeATabCloses();
  void unsavedChangesAreOfferedBeforeTheMainWindowCloses();
  void highlighterColoursStepsTextsOptionsAndComments_data();
  void highlighterColoursStepsTextsOptionsAndComments();
  void mainWindowShowsTheEditorWithItsHelpContext();
  void editOnARowWithoutAFilterTakesTheNewFilterOnceSaved();
  void showWithoutAServerReportsTheFailedCall();
};

void FilterEditorTest::findWindowOpensOrRaisesTheTabOfThatFile() {
  EditorFixture f;
  const QString names = f.write("names.fll", "trim\ntitle\n");
  const QString phones = f.write("phones.fll", "regex \"\\D\" \"\"\n");
  // The editor is made only when something asks for it, so before the first call there is none.
  QVERIFY(f.link->editor() == nullptr);

  // The Transforms page's order for a row with a filter: findWindow, show.
  f.server->findWindow(names.toStdString());
  // After show the editor is visible with the one tab that findWindow opened, titled by file name
  // and with the file's text loaded unchanged.
  f.server->show();
  QVERIFY(f.editor().isVisible());
  QCOMPARE(f.editor().tabCount(), 1);
  QCOMPARE(f.current().filePath(), names);
  QCOMPARE(f.current().textEdit()->toPlainText(), QStringLiteral("trim\ntitle\n"));
  QCOMPARE(f.editor().tabs()->tabText(0), QStringLiteral("names.fll"));
  QCOMPARE(f.editor().windowTitle(), QStringLiteral("names.fll - Wordmill Pro"));

  // A second file gets a second tab, which becomes the current one.
  f.server->findWindow(phones.toStdString());
  QCOMPARE(f.editor().tabCount(), 2);
  QCOMPARE(f.current().filePath(), phones);

  // The same file by another name raises its tab instead of opening it twice.
  QDir(f.dir.path()).mkdir(QStringLiteral("sub"));
  // The sub folder has to exist for sub/../names.fll to resolve, and the link gives a third
  // spelling of the same file.
  QFile::link(names, f.dir.filePath(QStringLiteral("link.fll")));
  for (const QString& sameFile : {names, f.dir.filePath(QStringLiteral("sub/../names.fll")),
                                  f.dir.filePath(QStringLiteral("link.fll"))}) {
    // Tab 1 is made current before each call, so the tab of names.fll becoming current again
    // proves it was raised and not opened a second time.
    f.editor().tabs()->setCurrentIndex(1);
    f.server->findWindow(sameFile.toStdString());
    QCOMPARE(f.editor().tabCount(), 2);
    QCOMPARE(f.current().filePath(), names);
  }

  // A file that does not exist yet gets an empty tab; Save creates it.
  const QString fresh = f.dir.filePath(QStringLiteral("fresh.fll"));
  // The missing file opens as a third, empty tab instead of failing.
  f.server->findWindow(fresh.toStdString());
  QCOMPARE(f.editor().tabCount(), 3);
  QCOMPARE(f.current().filePath(), fresh);
  QVERIFY(f.current().textEdit()->toPlainText().isEmpty());
  f.retype(QStringLiteral("upper\n"));
  QVERIFY(f.current().save());
  QCOMPARE(f.read(fresh), QByteArray("upper\n"));

  // The tabs are the server's windows.
  QCOMPARE(int(f.server->windows().size()), 3);
  QVERIFY(f.dialogsAsScripted());
}

void FilterEditorTest::findWindowOfAFileThatCannotBeReadIsAnError() {
  EditorFixture f;
  // A folder exists but cannot be read as a filter.
  QDir(f.dir.path()).mkdir(QStringLiteral("folder.fll"));
  const QString folder = f.dir.filePath(QStringLiteral("folder.fll"));
  try {
    // A folder named like a filter cannot be read, so findWindow must throw instead of opening an
    // empty tab.
    f.server->findWindow(folder.toStdString());
    QFAIL("no error");
  } catch (const rowsmith::Error& error) {
    QCOMPARE(QString::fromUtf8(error.what()), QStringLiteral("Couldn't open ") + folder);
  }
  // The failed open leaves neither a tab nor a window on the server.
  QCOMPARE(f.editor().tabCount(), 0);
  QVERIFY(f.server->windows().empty());
}

void FilterEditorTest::newWindowAfterShowGivesAnEmptyUnsavedTab() {
  EditorFixture f;
  // The Transforms page's order for a row without a filter: show, newWindow.
  f.server->show();
  // The tab for newWindow arrives later, so the count is polled until it reaches 1.
  f.server->newWindow();
  QTRY_COMPARE(f.editor().tabCount(), 1);
  QCOMPARE(f.current().filePath(), QString());
  // An unnamed tab has an empty path, is titled Untitled, starts unmodified and shows the compile
  // result of its empty text.
  QCOMPARE(f.current().title(), QStringLiteral("Untitled"));
  QVERIFY(!f.current().isModified());
  QCOMPARE(f.current().messageLine()->text(), QStringLiteral("Compiled without errors."));

  // The editor's own New makes one tab, although the server tells of the
  // window it made as well.
  f.editor().newButton()->click();
  QCOMPARE(f.editor().tabCount(), 2);
  // Pending events are processed so that any notice from the server about the window New made has
  // arrived; the count must still be 2.
  QCoreApplication::processEvents();
  QCOMPARE(f.editor().tabCount(), 2);
  QVERIFY(f.dialogsAsScripted());
}

void FilterEditorTest::windowsCompiledForOthersGetNoTab() {
  EditorFixture f;
  const QString names = f.write("names.fll", "upper\n");
  // A caller other than the editor opens, compiles, runs and closes a window on its own: an empty
  // compile result means no fault, and upper turns "a" into "A".
  auto compileAndRelease = [&] {
    auto window = f.server->newWindow();
    QVERIFY(window->openFilter(names.toStdString()));
    QCOMPARE(window->compileFilter(), std::string());
    QCOMPARE(window->processStringWithCompiledFilter("a"), std::string("A"));
    window->close();
  };
  // Out of sight: the editor is not even made.
  compileAndRelease();
  // Letting queued events run gives any late notice of the window a chance to create the editor.
  QCoreApplication::processEvents();
  QVERIFY(f.link->editor() == nullptr);

  // In sight: a preview's windows are closed before they could get a tab.
  f.server->show();
  compileAndRelease();
  // Even with the editor shown, a window already closed by its caller leaves no tab behind.
  QCoreApplication::processEvents();
  QCOMPARE(f.editor().tabCount(), 0);
}

void FilterEditorTest::saveWritesTheFileAndANewFilterAsksForAName() {
  EditorFixture f;
  const QString names = f.write("names.fll", "trim\n");
  f.server->findWindow(names.toStdString());
  f.retype(QStringLiteral("trim\nupper\n"));
  QVERIFY(f.current().isModified());
  // A modified tab's title gets a trailing asterisk, which Save removes.
  QCOMPARE(f.editor().tabs()->tabText(0), QStringLiteral("names.fll*"));
  f.current().saveButton()->click();
  QCOMPARE(f.read(names), QByteArray("trim\nupper\n"));
  QVERIFY(!f.current().isModified());
  QCOMPARE(f.editor().tabs()->tabText(0), QStringLiteral("names.fll"));
  // Nothing but the file itself is left in the folder.
  QCOMPARE(QDir(f.dir.path()).entryList(QDir::Files | QDir::Hidden),
           QStringList{QStringLiteral("names.fll")});

  // A new filter asks for a name; Cancel writes nothing.
  f.editor().newFilter();
  f.retype(QStringLiteral("lower\n"));
  // An empty answer to the save dialog stands for Cancel: save returns false, nothing is written
  // and the tab stays modified.
  f.dialogs.expectSave(QString());
  QVERIFY(!f.current().save());
  QVERIFY(f.current().isModified());
  const QString chosen = f.dir.filePath(QStringLiteral("chosen.fll"));
  f.dialogs.expectSave(chosen);
  QVERIFY(f.current().save());
  QCOMPARE(f.read(chosen), QByteArray("lower\n"));
  QCOMPARE(f.current().filePath(), chosen);
  QCOMPARE(f.editor().tabs()->tabText(1), QStringLiteral("chosen.fll"));
  // The dialog log records the kind and title of each dialog shown.
  QCOMPARE(f.dialogs.shown.last(), QStringLiteral("save: Save the filter as"));
  // Saved once, it keeps its name.
  f.retype(QStringLiteral("lower\ntrim\n"));
  QVERIFY(f.current().save());
  QCOMPARE(f.read(chosen), QByteArray("lower\ntrim\n"));

  // A file that cannot be written is reported and stays modified.
  QFile::setPermissions(chosen, QFile::ReadOwner);
  f.retype(QStringLiteral("upper\n"));
  f.dialogs.expectMessage(QStringLiteral("Cannot save the filter ") + chosen +
                          QStringLiteral(": the file is read-only"));
  QVERIFY(!f.current().save());
  QCOMPARE(f.dialogs.lastKind, DialogService::Kind::Error);
  QVERIFY(f.current().isModified());
  QCOMPARE(f.read(chosen), QByteArray("lower\ntrim\n"));
  // Write permission is given back before the test ends.
  QFile::setPermissions(chosen, QFile::ReadOwner | QFile::WriteOwner);
  QVERIFY(f.dialogsAsScripted());
}

void FilterEditorTest::saveKeepsLineBreaksAndRefusesFilesThatAreNotText() {
  EditorFixture f;
  // The file starts with extra leading bytes and uses CRLF line ends; the editor shows plain LF
  // lines, and Save must write the leading bytes and CRLF ends back as they were.
  const QString crlf = f.write("crlf.fll", "\xEF\xBB\xBFtrim\r\nupper\r\n");
  f.server->findWindow(crlf.toStdString());
  QCOMPARE(f.current().textEdit()->toPlainText(), QStringLiteral("trim\nupper\n"));
  f.retype(QStringLiteral("trim\nlower\n"));
  QVERIFY(f.current().save());
  QCOMPARE(f.read(crlf), QByteArray("\xEF\xBB\xBFtrim\r\nlower\r\n"));

  // Bytes that are not UTF-8: shown, compiled and tested, never rewritten.
  const QString latin1 = f.write("latin1.fll", "replace \"caf\xE9\" \"cafe\"\n");
  f.server->findWindow(latin1.toStdString());
  QVERIFY(f.current().textEdit()->isReadOnly());
  QVERIFY(!f.current().saveButton()->isEnabled());
  QVERIFY(f.current().messageLine()->text().contains(QStringLiteral("not UTF-8")));
  f.current().testInput()->setPlainText(QStringLiteral("x"));
  // The test box still runs the filter: "x" holds nothing the replace step matches, so it comes
  // out unchanged, and the file on disk stays byte for byte as written.
  QCOMPARE(f.current().testOutput()->toPlainText(), QStringLiteral("x"));
  QCOMPARE(f.read(latin1), QByteArray("replace \"caf\xE9\" \"cafe\"\n"));
}

void FilterEditorTest::compileShowsTheFaultAndPutsTheCursorOnIt() {
  EditorFixture f;
  const QString broken = f.write("broken.fll", "trim\n  \"x\" uper\n");
  f.server->findWindow(broken.toStdString());
  FilterEditorTab& tab = f.current();
  // The cursor is put at the end first so that its move to the fault can be seen.
  tab.textEdit()->moveCursor(QTextCursor::End);
  tab.compileButton()->click();
  QVERIFY2(tab.messageLine()->text().startsWith(QStringLiteral("2:3: ")),
           qPrintable(tab.messageLine()->text()));
  QVERIFY(tab.messageLine()->property("fault").toBool());
  QCOMPARE(tab.textEdit()->textCursor().blockNumber(), 1);
  QCOMPARE(tab.textEdit()->textCursor().positionInBlock(), 2);
  QCOMPARE(tab.testOutput()->toPlainText(), QString());

  // The column counts characters, not bytes nor UTF-16 units.
  f.retype(QStringLiteral("append \"\U0001F600é\" frist\n"));
  tab.compileButton()->click();
  QVERIFY2(tab.messageLine()->text().startsWith(QStringLiteral("1:13: append takes no options")),
           qPrintable(tab.messageLine()->text()));
  QCOMPARE(tab.textEdit()->textCursor().positionInBlock(), 13);

  f.retype(QStringLiteral("trim\nupper\n"));
  tab.compileButton()->click();
  QCOMPARE(tab.messageLine()->text(), QStringLiteral("Compiled without errors."));
  // A clean compile clears the fault property the message line carried before.
  QVERIFY(!tab.messageLine()->property("fault").toBool());
  // Compiling never saves.
  QCOMPARE(f.read(broken), QByteArray("trim\n  \"x\" uper\n"));
}

void FilterEditorTest::testBoxFollowsTheInputAndTheText_data() {
  QTest::addColumn<QString>("filter");
  QTest::addColumn<QString>("input");
  QTest::addColumn<QString>("output");
  // Trim, collapse-spaces and title turn "  aNNA   SMITH " into "Anna Smith".
  QTest::newRow("steps") << "trim\ncollapse-spaces\ntitle\n"
                         << "  aNNA   SMITH "
                         << "Anna Smith";
  // Three spaces are trimmed to an empty string, which null-if-empty turns into NULL, shown as
  // <NULL>.
  QTest::newRow("null") << "trim\nnull-if-empty\n"
                        << "   "
                        << "<NULL>";
  QTest::newRow("null-if") << "null-if \"N/A\"\n"
                           << "N/A"
                           << "<NULL>";
  // null-if matches case by case: "n/a" is not "N/A" and passes through.
  QTest::newRow("not null") << "null-if \"N/A\"\n"
                            << "n/a"
                            << "n/a";
  QTest::newRow("empty input") << "regex \"^$\" \"unknown\"\n"
                               << ""
                               << "unknown";
  // With multiline, ^ matches at the start of each line, so both lines get the prefix.
  QTest::newRow("line breaks") << "regex \"^\" \"> \" multiline\n"
                               << "a\nb"
                               << "> a\n> b";
}

void FilterEditorTest::testBoxFollowsTheInputAndTheText() {
  QFETCH(QString, filter);
  QFETCH(QString, input);
  QFETCH(QString, output);
  EditorFixture f;
  f.server->findWindow(f.write("f.fll", filter.toUtf8()).toStdString());
  FilterEditorTab& tab = f.current();
  // Each keystroke of the input gives its output at once.
  tab.testInput()->setPlainText(QStringLiteral("x") + input);
  tab.testInput()->setPlainText(input);
  QCOMPARE(tab.testOutput()->toPlainText(), output);

  // A change of the filter shows after a pause in typing, compiled again.
  f.retype(filter + QStringLiteral("append \"!\"\n"));
  const QString changed = output == QStringLiteral("<NULL>") ? output : output + QLatin1Char('!');
  QTRY_COMPARE(tab.testOutput()->toPlainText(), changed);
  // The misspelled step is a fault once compiled, and a faulty filter shows no output at all.
  f.retype(filter + QStringLiteral("apend \"!\"\n"));
  QTRY_VERIFY(tab.messageLine()->property("fault").toBool());
  QCOMPARE(tab.testOutput()->toPlainText(), QString());
}

void FilterEditorTest::unsavedChangesAreOfferedForSavingBeforeATabCloses() {
  EditorFixture f;
  const QString names = f.write("names.fll", "trim\n");
  f.server->findWindow(names.toStdString());
  // The server's window is kept so that the test can check that closing the tab closes it too.
  std::shared_ptr<wordmill::FilterWindow> window = f.current().filterWindow();

  // Unchanged: closes without a question.
  QVERIFY(f.editor().closeTab(0));
  QVERIFY(window->isClosed());
  QCOMPARE(f.editor().tabCount(), 0);

  f.server->findWindow(names.toStdString());
  f.retype(QStringLiteral("upper\n"));
  f.dialogs.expectMessage(QStringLiteral("Save changes to names.fll?"),
                          DialogService::Answer::Cancel);
  // The signal is emitted as the tab's close button would emit it; answering Cancel keeps the tab,
  // and the question is a confirmation.
  emit f.editor().tabs()->tabCloseRequested(0);
  QCOMPARE(f.editor().tabCount(), 1);
  QCOMPARE(f.dialogs.lastKind, DialogService::Kind::Confirmation);

  // No closes the tab without writing, so the file keeps its old text.
  f.dialogs.expectMessage(QStringLiteral("Save changes to names.fll?"), DialogService::Answer::No);
  QVERIFY(f.editor().closeTab(0));
  QCOMPARE(f.read(names), QByteArray("trim\n"));

  f.server->findWindow(names.toStdString());
  f.retype(QStringLiteral("lower\n"));
  // Yes saves the text and then closes the tab.
  f.dialogs.expectMessage(QStringLiteral("Save changes"), DialogService::Answer::Yes);
  QVERIFY(f.editor().closeTab(0));
  QCOMPARE(f.read(names), QByteArray("lower\n"));

  // A new filter whose name is not given stays open.
  f.editor().newFilter();
  f.retype(QStringLiteral("title\n"));
  f.dialogs.expectMessage(QStringLiteral("Save changes to Untitled?"), DialogService::Answer::Yes);
  // Yes on an unnamed filter leads to the save dialog, and cancelling that keeps the tab open:
  // closeTab returns false.
  f.dialogs.expectSave(QString());
  QVERIFY(!f.editor().closeTab(0));
  QCOMPARE(f.editor().tabCount(), 1);
  QVERIFY(f.dialogsAsScripted());
}

void FilterEditorTest::unsavedChangesAreOfferedBeforeTheMainWindowCloses() {
  EditorFixture f;
  f.owner.show();
  const QString names = f.write("names.fll", "trim\n");
  f.server->findWindow(names.toStdString());
  f.server->findWindow(f.write("other.fll", "upper\n").toStdString());
  // Switching to tab 1 and back makes names.fll the current tab before it is changed; other.fll is
  // left unchanged, so only one question is expected.
  f.editor().tabs()->setCurrentIndex(1);
  f.editor().tabs()->setCurrentIndex(0);
  f.retype(QStringLiteral("lower\n"));

  f.dialogs.expectMessage(QStringLiteral("Save changes to names.fll?"),
                          DialogService::Answer::Cancel);
  // Cancel stops the owner from closing, and the editor stays on screen.
  QVERIFY(!f.owner.close());
  QVERIFY(f.owner.isVisible());
  QVERIFY(f.editor().isVisible());  // shown, so the user sees what is asked about

  f.dialogs.expectMessage(QStringLiteral("Save changes to names.fll?"), DialogService::Answer::Yes);
  // Yes saves names.fll, and the owner then closes.
  QVERIFY(f.owner.close());
  QCOMPARE(f.read(names), QByteArray("lower\n"));
  QVERIFY(f.dialogsAsScripted());
}

void FilterEditorTest::highlighterColoursStepsTextsOptionsAndComments_data() {
  using Part = FilterHighlighter::Part;
  QTest::addColumn<QString>("line");
  QTest::addColumn<int>("position");
  QTest::addColumn<int>("part");
  // The character positions in this line are: r at 0, the first quote at 8, the backslash of \n at
  // 10, the backslash of \d at 15, first at 19, # at 25 and the comment's space at 26.
  const QString replace = QStringLiteral(R"(replace "a\n" "\d" first # "not a text")");
  QTest::newRow("step") << replace << 0 << int(Part::Step);
  QTest::newRow("text") << replace << 8 << int(Part::Text);
  QTest::newRow("escape") << replace << 10 << int(Part::Escape);
  // The \d pair at position 15 is coloured as part of the text, while \n at 10 is coloured as an
  // escape.
  QTest::newRow("kept pair") << replace << 15 << int(Part::Text);
  QTest::newRow("option") << replace << 19 << int(Part::Option);
  QTest::newRow("comment") << replace << 26 << int(Part::Comment);
  QTest::newRow("hash in text") << QStringLiteral(R"(append "#1")") << 8 << int(Part::Text);
  // The escaped quote does not end the text, so x at position 12 is read as an option.
  QTest::newRow("quote in text") << QStringLiteral(R"(append "\"" x)") << 12 << int(Part::Option);
  QTest::newRow("unknown step") << QStringLiteral("uper") << 1 << int(Part::UnknownStep);
  // Position 9 is the b of an opened text that never closes.
  QTest::newRow("unterminated") << QStringLiteral(R"(append "abc)") << 9
                                << int(Part::UnterminatedText);
  QTest::newRow("indented step") << QStringLiteral("\ttrim") << 1 << int(Part::Step);
  // Here keys starts at 13, upper at 19 right after {, and x at 25 right before }.
  const QString structured = QStringLiteral("json-strings keys {upper x}");
  QTest::newRow("structured step") << structured << 0 << int(Part::Step);
  QTest::newRow("its option") << structured << 13 << int(Part::Option);
  QTest::newRow("step after {") << structured << 19 << int(Part::Step);
  QTest::newRow("option before }") << structured << 25 << int(Part::Option);
}

void FilterEditorTest::highlighterColoursStepsTextsOptionsAndComments() {
  QFETCH(QString, line);
  QFETCH(int, position);
  QFETCH(int, part);
  QTextDocument document;
  FilterHighlighter highlighter(&document);
  document.setPlainText(line);
  // The highlighter is run over the whole document now, before the format ranges of the first
  // block are read.
  highlighter.rehighlight();
  const QTextCharFormat expected = highlighter.format(FilterHighlighter::Part(part));
  // The first range that covers the position is compared on colour, weight and underline with the
  // highlighter's own format for the expected part.
  for (const QTextLayout::FormatRange& range : document.firstBlock().layout()->formats()) {
    if (position >= range.start && position < range.start + range.length) {
      QCOMPARE(range.format.foreground(), expected.foreground());
      QCOMPARE(range.format.fontWeight(), expected.fontWeight());
      QCOMPARE(range.format.underlineStyle(), expected.underlineStyle());
      return;
    }
  }
  // Reached only when no range covers the position.
  QFAIL("no format at that position");
}

void FilterEditorTest::mainWindowShowsTheEditorWithItsHelpContext() {
  rowsmith::gui_test::WindowFixture fixture;
  rowsmith::gui::TForm1& window = fixture.start();
  const QString names = fixture.writeFile(QStringLiteral("names.fll"), "trim\n");
  // The main window's menu action shows the editor, which is found as a child of the main window
  // and carries the filter editor's help context.
  fixture.window().menus().showWordmillPro1->trigger();
  auto* editor = window.findChild<FilterEditorWindow*>();
  QVERIFY(editor && editor->isVisible());
  QCOMPARE(editor->property("helpContext").toInt(), rowsmith::gui::HelpContexts::kFilterEditor);

  // Edit on the Transforms page, for a row with a filter and one without.
  window.filterServer()->findWindow(names.toStdString());
  window.filterServer()->show();
  QCOMPARE(editor->currentTab()->filePath(), names);
  // A second show and then newWindow follow the order used for a row without a filter; the new tab
  // arrives later and is polled.
  window.filterServer()->show();
  window.filterServer()->newWindow();
  QTRY_COMPARE(editor->tabCount(), 2);
  QCOMPARE(editor->currentTab()->filePath(), QString());
  // F1 anywhere in the editor opens its page.
  QCOMPARE(rowsmith::gui::HelpKeyFilter::contextFor(editor->currentTab()->testInput(), window),
           rowsmith::gui::HelpContexts::kFilterEditor);
  QVERIFY(fixture.dialogs.unexpected.isEmpty());
}

void FilterEditorTest::editOnARowWithoutAFilterTakesTheNewFilterOnceSaved() {
  rowsmith::gui_test::WindowFixture fixture;
  rowsmith::gui::TForm1& window = fixture.start();
  rowsmith::gui::TransformGridModel& model = *window.transformsPage()->model();
  // Two rows without a filter; Edit is run on the second row.
  model.setEntries({{"id", ""}, {"name", ""}});
  window.transformCommands().edit(1);
  auto* editor = window.findChild<FilterEditorWindow*>();
  QVERIFY(editor && editor->isVisible());
  QTRY_COMPARE(editor->tabCount(), 1);
  FilterEditorTab* tab = editor->currentTab();
  QCOMPARE(tab->filePath(), QString());
  tab->textEdit()->setPlainText(QStringLiteral("trim\n"));
  const QString path = fixture.path(QStringLiteral("new.fll"));
  fixture.dialogs.expectSave(path);
  // The first save of the new filter fills row 1 with its path, marks the document modified and
  // puts the path first among the filter files, while row 0 is untouched.
  QVERIFY(tab->save());
  QCOMPARE(model.entries()[1].filter, path.toStdString());
  QCOMPARE(model.entries()[0].filter, std::string());
  QVERIFY(window.document().modified());
  QCOMPARE(window.filterFiles().entries().front(), path.toStdString());

  // Only that first save of that filter fills the row: a filter put in the
  // row meanwhile stays, and other filters saved later change nothing.
  model.setEntries({{"id", ""}, {"name", ""}});
  window.transformCommands().edit(1);
  QTRY_COMPARE(editor->tabCount(), 2);
  // The row is given a filter by hand while the new tab is open, so the later save must leave it
  // alone.
  model.setFilter(1, "/chosen/by/hand.fll");
  const QString other = fixture.path(QStringLiteral("other.fll"));
  fixture.dialogs.expectSave(other);
  QVERIFY(editor->currentTab()->save());
  QCOMPARE(model.entries()[1].filter, std::string("/chosen/by/hand.fll"));
  QCOMPARE(model.entries()[0].filter, std::string());

  // F1 in the editor opens its page.
  QTest::keyClick(editor->currentTab()->textEdit(), Qt::Key_F1);
  QVERIFY(rowsmith::gui::HelpDispatch::browser());
  QCOMPARE(rowsmith::gui::HelpDispatch::browser()->currentPage(),
           QStringLiteral("filter-editor.html"));
  QVERIFY(fixture.dialogs.unexpected.isEmpty() && fixture.dialogs.allAnswered());
}

void FilterEditorTest::showWithoutAServerReportsTheFailedCall() {
  // No filter server can be made: start-up reports it and leaves none.
  struct ClassTakenOut {
    wordmill::FilterApplicationFactory real =
        wordmill::registerClass(wordmill::kWordmillProgId, {});
    ~ClassTakenOut() { wordmill::registerClass(wordmill::kWordmillProgId, real); }
  } takenOut;
  rowsmith::gui_test::WindowFixture fixture;
  // Starting up without the class shows this message once and leaves the window with no filter
  // server.
  fixture.dialogs.expectMessage(QStringLiteral("Invalid class string"));
  rowsmith::gui::TForm1& window = fixture.start();
  QVERIFY(window.filterServer() == nullptr);

  fixture.dialogs.expectMessage(QStringLiteral("Wordmill Pro has not been started."));
  // The menu then reports an error instead of showing an editor, and no editor window is made.
  window.menus().showWordmillPro1->trigger();
  QCOMPARE(fixture.dialogs.lastKind, DialogService::Kind::Error);
  QVERIFY(window.findChild<FilterEditorWindow*>() == nullptr);
  QVERIFY(fixture.dialogs.unexpected.isEmpty() && fixture.dialogs.allAnswered());
}

ROWSMITH_GUI_TEST(FilterEditorTest)
#include "FilterEditorTest.moc"
