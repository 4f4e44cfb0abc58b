// The language file as the main window fills and reads it.
#include <QAction>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

#include "TestClassRegistry.h"
#include "WindowFixtureSupport.h"
#include "localisation/LangString.h"
#include "localisation/NumberedTexts.h"
#include "pages/QueryPage.h"
#include "shell/MainMenus.h"
#include "windows/AboutBox.h"
#include "windows/StatusForm.h"
#include "windows/UpdateForm.h"

using rowsmith::gui::TABox;
using rowsmith::gui::TForm1;
using rowsmith::gui::TupdateForm;
using rowsmith::gui_test::WindowFixture;

namespace {

// Every text of the main window, in the order it creates them.
const char* const kMainWindowKeys[] = {"Form1.Caption",
                                       "dataSourceTab.Caption",
                                       "query.Hint",
                                       "Label1.Caption",
                                       "dbConnection.Hint",
                                       "buildConnection.Caption",
                                       "buildConnection.Hint",
                                       "tableRadio.Caption",
                                       "queryRadio.Caption",
                                       "queryCheckErrors.Caption",
                                       "queryCheckErrors.Hint",
                                       "previewData.Caption",
                                       "previewData.Hint",
                                       "queryDataSheet.Caption",
                                       "Label3.Caption",
                                       "rowsReturned.Caption",
                                       "previewRows.Hint",
                                       "previewGrid.Hint",
                                       "transformPage.Caption",
                                       "transformGrid.Hint",
                                       "clearAll.Caption",
                                       "clearAll.Hint",
                                       "copyToAll.Caption",
                                       "copyToAll.Hint",
                                       "preview.Caption",
                                       "preview.Hint",
                                       "previewChangesSheet.Caption",
                                       "previewTest.Hint",
                                       "TabSheet3.Caption",
                                       "Label8.Caption",
                                       "optionsTab.Caption",
                                       "cursorType.Caption",
                                       "cursorLocation.Caption",
                                       "goButton.Caption",
                                       "goButton.Hint",
                                       "prevButton.Caption",
                                       "prevButton.Hint",
                                       "nextButton.Caption",
                                       "nextButton.Hint",
                                       "BitBtn1.Caption",
                                       "BitBtn1.Hint",
                                       "ToolBar1.Caption",
                                       "ToolButton2.Caption",
                                       "ToolButton2.Hint",
                                       "ToolButton3.Caption",
                                       "ToolButton3.Hint",
                                       "ToolButton6.Caption",
                                       "refreshButton.Caption",
                                       "refreshButton.Hint",
                                       "ToolButton4.Caption",
                                       "ToolButton5.Caption",
                                       "ToolButton5.Hint",
                                       "File1.Caption",
                                       "Open1.Caption",
                                       "Save1.Caption",
                                       "Saveas1.Caption",
                                       "N4.Caption",
                                       "Recentfiles1.Caption",
                                       "N2.Caption",
                                       "Exit1.Caption",
                                       "Exit1.Hint",
                                       "Tools1.Caption",
                                       "Refresh1.Caption",
                                       "ShowWordmillPro1.Caption",
                                       "Help1.Caption",
                                       "Contents1.Caption",
                                       "Contents1.Hint",
                                       "Index1.Caption",
                                       "N3.Caption",
                                       "ProductHomePage1.Caption",
                                       "MorvaneSoftwareHomePage1.Caption",
                                       "CheckWebForUpdates1.Caption",
                                       "SubscribeToUpdateList1.Caption",
                                       "Technicalsupport1.Caption",
                                       "N1.Caption",
                                       "About1.Caption",
                                       "About1.Hint",
                                       "OpenDialog.Title",
                                       "OpenDialog.Filter",
                                       "SaveDialog.Title",
                                       "SaveDialog.Filter",
                                       "BrowseFilter.Title",
                                       "BrowseFilter.Filter"};

// The texts of the update dialog and the About box, in the order they
// create them.
const QStringList kUpdateFormKeys = {"updateForm.Caption", "TabSheet1.Caption", "GroupBox1.Caption",
                                     "checkWeb.Caption",   "checkWeb.Hint",     "dontAsk.Caption",
                                     "dontAsk.Hint",       "nextDate.Hint",     "okButton.Caption"};
// theHelpWindowsAndNumberedTextsFollow compares this list to the [TABox] section as a whole, so a
// change in the About box's texts, their count or their order must be made here too.
const QStringList kAboutBoxKeys = {
    "ABox.Caption",        "ApplicationTab.Caption", "Comments.Caption", "ProductName.Caption",
    "Button1.Caption",     "Button1.Hint",           "Button2.Caption",  "Button2.Hint",
    "whatsNewTab.Caption", "licenceTab.Caption"};

// Creates each window of the Help menu once and asks for every numbered
// text, as a session that has used them all.
void useTheSupportWindows(TForm1& window) {
  // The texts are requested while the dialog is being built, so it is destroyed at once and never
  // shown; it gets the window's update check and the window as parent.
  delete new TupdateForm(window.updateCheck(), &window);
  { TABox box(&window); }
  // Built without a parent and deleted straight away, only for the texts its construction asks
  // for.
  delete new rowsmith::gui::TTstatusForm;
  // Each LangString temporary is thrown away: only the lookup matters, which adds any missing
  // numbered text to the [global] section of the file.
  for (const rowsmith::NumberedText& text : rowsmith::texts::kAll) rowsmith::LangString(text);
}

// Returns one section's keys in file order. The text is split on '\n' and each '\r' removed, a
// bracketed line switches sections, and in the chosen section each non-empty line gives the text
// before its first '='. For example, "[TForm1]\r\nForm1.Caption=Rowsmith\r\n" gives
// ["Form1.Caption"]; a line without '=' counts whole.
QStringList keysOf(const QByteArray& file, const QString& section) {
  QStringList keys;
  bool inSection = false;
  for (const QByteArray& raw : file.split('\n')) {
    const QString line = QString::fromUtf8(raw).remove(QLatin1Char('\r'));
    if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
      // The section name is compared without regard to letter case, and any later header ends the
      // section, so a section that appears twice contributes the keys of both parts.
      inSection = line.mid(1, line.size() - 2).compare(section, Qt::CaseInsensitive) == 0;
      continue;
    }
    // Empty lines are skipped, such as the blank line that separates sections and ends the file.
    if (inSection && !line.isEmpty()) keys << line.section(QLatin1Char('='), 0, 0);
  }
  return keys;
}

}  // namespace

// Each slot builds its own WindowFixture, so every test starts with a fresh temporary folder and
// no language file left over from another test.
class TranslationTest : public QObject {
  Q_OBJECT

 private slots:
  void firstStartWritesEveryTextInCreationOrder();
  void theShippedFileIsCompleteSoNothingIsWritten();
  void theHelpWindowsAndNumberedTextsFollow();
  void anEditedValueChangesTheText();
  void aBadEscapeIsShownAndTheWindowIsComplete();
};

// With no language file on disk, start-up writes every text it asks for, so the file shows exactly
// which keys the main window requests and in what order.
void TranslationTest::firstStartWritesEveryTextInCreationOrder() {
  WindowFixture fixture;
  TForm1& window = fixture.start({}, false);
  const QByteArray file = fixture.readFile(fixture.languageFile());
  // The file opens with the window class's section header, and every line ends in CR LF.
  QVERIFY(file.startsWith("[TForm1]\r\nForm1.Caption=Rowsmith\r\n"));
  QStringList expected;
  for (const char* key : kMainWindowKeys) expected << QString::fromLatin1(key);
  // Pins the length of the table, so adding or removing a text in the window also means editing
  // kMainWindowKeys.
  QCOMPARE(expected.size(), 83);
  QCOMPARE(keysOf(file, QStringLiteral("TForm1")), expected);
  // Multi-line texts are stored on one line with their escapes, separators as "-".
  QVERIFY(file.contains("Label8.Caption=Rowsmith has all the information it needs!\\r\\n\\r\\n"));
  // A menu separator's caption is stored as the single character "-".
  QVERIFY(file.contains("N4.Caption=-\r\n"));
  // After the last key comes one empty line.
  QVERIFY(file.endsWith("\r\n\r\n"));
  // Writing the missing texts shows no dialog.
  QVERIFY(fixture.dialogs.shown.isEmpty());
  // A text absent from the file takes its built-in value.
  QCOMPARE(window.menus().open1->text(), QStringLiteral("&Open..."));
}

// After the main window, the Help menu windows and every numbered text have all been used, the
// file must equal the shipped one byte for byte. Any text added to the program must therefore be
// added to resources/Languages/English.ini as well.
void TranslationTest::theShippedFileIsCompleteSoNothingIsWritten() {
  WindowFixture fixture;
  useTheSupportWindows(fixture.start({}, true));
  const QByteArray shipped =
      fixture.readFile(QStringLiteral(ROWSMITH_SOURCE_DIR "/resources/Languages/English.ini"));
  // readFile returns an empty array when it cannot open a file, so this stops two missing files
  // from comparing equal.
  QVERIFY(!shipped.isEmpty());
  QCOMPARE(fixture.readFile(fixture.languageFile()), shipped);
}

// Each window's texts go into a section named after its class, and the numbered texts go into
// [global] keyed by their number; the comparisons fix both the keys and their order.
void TranslationTest::theHelpWindowsAndNumberedTextsFollow() {
  WindowFixture fixture;
  useTheSupportWindows(fixture.start({}, false));
  const QByteArray file = fixture.readFile(fixture.languageFile());
  QCOMPARE(keysOf(file, QStringLiteral("TupdateForm")), kUpdateFormKeys);
  QCOMPARE(keysOf(file, QStringLiteral("TABox")), kAboutBoxKeys);
  QCOMPARE(keysOf(file, QStringLiteral("global")),
           QStringList({"190", "300", "310", "320", "330", "340", "350"}));
  // Patterns are stored as built in; the product name is filled in later.
  QVERIFY(file.contains("\r\n[TupdateForm]\r\nupdateForm.Caption=%s update\r\n"));
  // Leading and trailing blanks inside a value are written as they are.
  QVERIFY(file.contains("GroupBox1.Caption= This copy of %s may be out of date \r\n"));
  QVERIFY(file.contains("okButton.Caption=OK\r\n"));
  QVERIFY(file.contains("ABox.Caption=About\r\n"));
  QVERIFY(file.contains("190=About %s\r\n"));
  // None of these windows is shown, so no dialog appears.
  QVERIFY(fixture.dialogs.shown.isEmpty());
}

// The file is written before start so that the window reads it at start-up.
void TranslationTest::anEditedValueChangesTheText() {
  WindowFixture fixture;
  // A section and key in another letter case match; a blank before "="
  // does not, and an empty value keeps the built-in text.
  fixture.writeFile(QStringLiteral("Languages/English.ini"),
                    "; a translator's note\r\n[tform1]\r\nOPEN1.caption=&Load...\r\n"
                    "nextButton.Caption =&Forward\r\nprevButton.Caption=\r\n");
  TForm1& window = fixture.start({}, false);
  // "[tform1]" and "OPEN1.caption" still match, so the menu item takes the file's value.
  QCOMPARE(window.menus().open1->text(), QStringLiteral("&Load..."));
  // "nextButton.Caption " with its blank is a different key, so the built-in text stays.
  QCOMPARE(window.nextButton()->text(), QStringLiteral("&Next >"));
  QCOMPARE(window.prevButton()->text(), QStringLiteral("< &Back"));
  // The window then writes the file back in full.
  const QByteArray file = fixture.readFile(fixture.languageFile());
  // Comment lines are not kept when the file is rewritten.
  QVERIFY(!file.contains("translator's note"));
  // The key the window asked for is missing, so it is added with its built-in text.
  QVERIFY(file.contains("nextButton.Caption=&Next >\r\n"));
  // The line that matched nothing is kept unchanged next to the added one.
  QVERIFY(file.contains("nextButton.Caption =&Forward\r\n"));
}

// A value that is a lone backslash is reported once at start-up; start-up still completes and the
// window keeps its built-in texts.
void TranslationTest::aBadEscapeIsShownAndTheWindowIsComplete() {
  WindowFixture fixture;
  // The value of Label1.Caption is a single backslash right before CR LF.
  fixture.writeFile(QStringLiteral("Languages/English.ini"), "[TForm1]\r\nLabel1.Caption=\\\r\n");
  // The message is expected before start, because the error box appears during start-up.
  fixture.dialogs.expectMessage(
      QStringLiteral("Trailing \\ needs to be followed by another \\ or 3 Octal digits"));
  TForm1& window = fixture.start({}, false);
  // Exactly the expected message appeared, and it was answered.
  QVERIFY(fixture.dialogs.unexpected.isEmpty());
  QVERIFY(fixture.dialogs.allAnswered());
  // Everything is there, with its built-in texts.
  QCOMPARE(window.nextButton()->text(), QStringLiteral("&Next >"));
  QCOMPARE(window.menus().about1->text(), QStringLiteral("&About..."));
  // The title is built from the untitled document name once start-up has run past the bad text.
  QCOMPARE(window.windowTitle(), QStringLiteral("Untitled - Rowsmith by Morvane Software"));
  // Parts that start-up creates after reading the texts exist too.
  QVERIFY(window.filterServer() != nullptr);
}

ROWSMITH_GUI_TEST(TranslationTest)
#include "TranslationTest.moc"
