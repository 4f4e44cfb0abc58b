// The About box: what it shows, its buttons, and its two text pages read
// afresh on every selection.
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QUrl>
#include <functional>

#include "TestClassRegistry.h"
#include "WindowFixtureSupport.h"
#include "common/ResourcePath.h"
#include "help/HelpDispatch.h"
#include "help/RtfText.h"
#include "help/ShippedDocument.h"
#include "help/WebAddresses.h"
#include "pages/QueryPage.h"
#include "shell/DocumentCommands.h"
#include "shell/MainMenus.h"
#include "windows/AboutBox.h"

using rowsmith::gui::HelpDispatch;
using rowsmith::gui::RtfText;
using rowsmith::gui::ShippedDocument;
using rowsmith::gui::TABox;
using rowsmith::gui::TForm1;
using rowsmith::gui::WebAddresses;
using rowsmith::gui_test::WindowFixture;

namespace {

// Runs check on the About box that the Help menu opens, then closes it.
void withBoxFromMenu(TForm1& window, const std::function<void(TABox&)>& check) {
  // `seen` is set only inside the timer, so it is false unless the callback actually found the
  // box. A zero timer fires once the event loop next runs. When trigger() opens the box modally,
  // that is the box's own loop, so the check runs while trigger() is still waiting.
  bool seen = false;
  QTimer::singleShot(0, &window, [&] {
    auto* box = qobject_cast<TABox*>(QApplication::activeModalWidget());
    // A timer that finds no modal widget, or a modal widget of another class, returns without
    // running the check, leaving `seen` false.
    if (!box) return;
    seen = true;
    check(*box);
    // Closing the box ends its modal loop, so trigger() returns and the helper can report whether
    // the box was seen.
    box->close();
  });
  window.menus().about1->trigger();
  // On failure QVERIFY2 records it and returns from this helper, not from the calling slot, which
  // goes on to its own checks.
  QVERIFY2(seen, "the About box did not open modally");
}

// Reads the whole file as UTF-8. A file that cannot be opened gives an empty string, so a
// comparison against it fails instead of the test stopping.
QString fileText(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Makes a scratch folder the current one for the life of the object.
class CurrentFolder {
 public:
  // m_previous is taken in the initialiser, before setCurrent changes the folder. The destructor
  // body runs before the members are destroyed, so the process leaves the scratch folder before
  // QTemporaryDir deletes it.
  CurrentFolder() : m_previous(QDir::currentPath()) { QDir::setCurrent(m_folder.path()); }
  ~CurrentFolder() { QDir::setCurrent(m_previous); }
  // Opening with WriteOnly replaces any earlier content, which lets a test rewrite a file between
  // selections. A file that cannot be opened ends the whole run with qFatal.
  void write(const QString& name, const QByteArray& bytes) const {
    QFile file(m_folder.filePath(name));
    if (!file.open(QIODevice::WriteOnly)) qFatal("cannot write %s", qPrintable(name));
    file.write(bytes);
  }
  // The result of the removal is not checked, so removing a missing file does nothing.
  void remove(const QString& name) const { QFile::remove(m_folder.filePath(name)); }

 private:
  QTemporaryDir m_folder;
  QString m_previous;
};

}  // namespace

// QtTest runs each private slot as one test, in declaration order; the `_data` slot supplies the
// rows for the slot of the same name.
class AboutBoxTest : public QObject {
  Q_OBJECT

 private slots:
  void theBoxFromTheHelpMenu();
  void theTitleComesFromNumber190();
  void aTitleThatCannotBeReadStopsOnlyTheCommand();
  void theButtonsLeadToTheSiteAndTheProductList();
  void thePagesReadTheirFileOnEverySelection();
  void aMissingDocumentSaysSo();
  void rtfIsShownAsItsText_data();
  void rtfIsShownAsItsText();
};

void AboutBoxTest::theBoxFromTheHelpMenu() {
  WindowFixture fixture;
  TForm1& window = fixture.start();
  withBoxFromMenu(window, [](TABox& box) {
    QCOMPARE(box.windowTitle(), QStringLiteral("About Rowsmith"));
    QCOMPARE(box.productName()->text(), QStringLiteral("Rowsmith v2.2"));
    // The box opens on the application page; tabs 1 and 2 are the two text pages checked below.
    QCOMPARE(box.pageControl()->currentIndex(), int(TABox::ApplicationIndex));
    QCOMPARE(box.pageControl()->tabText(1), QStringLiteral("Release Notes"));
    QCOMPARE(box.pageControl()->tabText(2), QStringLiteral("License Agreement"));
    QVERIFY(!box.banner()->pixmap().isNull());
    QVERIFY(!box.programIcon()->pixmap().isNull());
    QCOMPARE(box.webSiteButton()->text(), QStringLiteral("&Web site"));
    QCOMPARE(box.otherProductsButton()->toolTip(),
             QStringLiteral("Information about other Morvane Software applications"));
    QCOMPARE(box.webSiteButton()->cursor().shape(), Qt::PointingHandCursor);
    QVERIFY(box.whatsNew()->isReadOnly());
    QCOMPARE(box.whatsNew()->focusPolicy(), Qt::ClickFocus);
    QVERIFY(box.width() >= TABox::kDesignWidth);
  });
  // Opening the box must not have raised any message through the fixture's dialogs.
  QVERIFY(fixture.dialogs.shown.isEmpty());
}

// The language file is written before start(), so the box built afterwards reads it. The `%s`
// under key 190 in [global] receives the program name, turning "A propos de %s" into "A propos de
// Rowsmith", and the [TABox] section supplies the button caption.
void AboutBoxTest::theTitleComesFromNumber190() {
  WindowFixture fixture;
  fixture.writeFile(QStringLiteral("Languages/English.ini"),
                    "[global]\r\n190=A propos de %s\r\n[TABox]\r\nButton1.Caption=Site &web\r\n");
  TForm1& window = fixture.start({}, false);
  TABox box(&window);
  QCOMPARE(box.windowTitle(), QStringLiteral("A propos de Rowsmith"));
  QCOMPARE(box.webSiteButton()->text(), QStringLiteral("Site &web"));
}

void AboutBoxTest::aTitleThatCannotBeReadStopsOnlyTheCommand() {
  WindowFixture fixture;
  // With key 190 missing from the language file, the About command must fail with an error box
  // that names the file.
  fixture.writeLanguageFileWithout(190);
  TForm1& window = fixture.start({}, false);
  QVERIFY(fixture.dialogs.shown.isEmpty());
  // An unsaved edit is made first, so the test can show that the failed command leaves it and the
  // modified state alone.
  window.queryPage()->dbConnection()->setText(QStringLiteral("unsaved edit"));
  // The error box names the file; the program and its edits stay.
  fixture.dialogs.expectMessage(QStringLiteral("Cannot create file ") + fixture.languageFile());
  window.menus().about1->trigger();
  QVERIFY(fixture.dialogs.allAnswered());
  QCOMPARE(fixture.dialogs.lastKind, rowsmith::gui::DialogService::Kind::Error);
  // No modal widget remains after the error, so the failure did not leave a half-built box open.
  QVERIFY(QApplication::activeModalWidget() == nullptr);
  QVERIFY(window.document().modified());
  QCOMPARE(window.queryPage()->dbConnection()->text(), QStringLiteral("unsaved edit"));
}

void AboutBoxTest::theButtonsLeadToTheSiteAndTheProductList() {
  WindowFixture fixture;
  TForm1& window = fixture.start();
  QList<QUrl> opened;
  // The stub opener records each URL instead of launching anything, and returns true to report
  // success.
  HelpDispatch::setOpener([&](const QUrl& url) {
    opened << url;
    return true;
  });
  TABox box(&window);
  box.webSiteButton()->click();
  box.otherProductsButton()->click();
  // The opener is reset before the comparisons. A failing QCOMPARE returns early, and this order
  // keeps the stub, which refers to a local list, from outliving the slot.
  HelpDispatch::setOpener({});
  QCOMPARE(opened.size(), 2);
  QCOMPARE(opened[0], QUrl(WebAddresses::homePage()));
  // The other-products button opens a local file among the program's resources, not a web address.
  QCOMPARE(opened[1],
           QUrl::fromLocalFile(QString::fromStdString(rowsmith::resourcePath("Products.Txt"))));
  QCOMPARE(box.webSiteButton()->property("tag").toInt(), 7);
}

void AboutBoxTest::thePagesReadTheirFileOnEverySelection() {
  WindowFixture fixture;
  TForm1& window = fixture.start();
  CurrentFolder folder;
  folder.write(QStringLiteral("whatsnew.txt"), "First notes\r\nline two");
  folder.write(QStringLiteral("licence.txt"),
               "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 Licence terms\\par Second line}");
  TABox box(&window);
  // Before any tab is selected the release notes page is empty, because the box reads a page's
  // file only when that page is selected.
  QCOMPARE(box.whatsNew()->toPlainText(), QString());

  box.pageControl()->setCurrentIndex(TABox::WhatsNewIndex);
  // The CRLF in the file comes out as a single line break in the plain text.
  QCOMPARE(box.whatsNew()->toPlainText(), QStringLiteral("First notes\nline two"));
  box.pageControl()->setCurrentIndex(TABox::LicenceIndex);
  // The licence file is RTF and is shown as its text: the font table and control words give no
  // text, and \par becomes a line break.
  QCOMPARE(box.licence()->toPlainText(), QStringLiteral("Licence terms\nSecond line"));

  folder.write(QStringLiteral("whatsnew.txt"), "Edited notes");
  // setCurrentIndex on the tab already shown signals no change, so the test moves away and back to
  // force a fresh read.
  box.pageControl()->setCurrentIndex(TABox::ApplicationIndex);
  box.pageControl()->setCurrentIndex(TABox::WhatsNewIndex);
  QCOMPARE(box.whatsNew()->toPlainText(), QStringLiteral("Edited notes"));

  // Without a copy in the current folder, the program's own copy is shown.
  folder.remove(QStringLiteral("whatsnew.txt"));
  box.pageControl()->setCurrentIndex(TABox::LicenceIndex);
  box.pageControl()->setCurrentIndex(TABox::WhatsNewIndex);
  const QString shipped =
      fileText(QString::fromStdString(rowsmith::resourcePath(TABox::kWhatsNewFile)));
  // This check makes sure the comparison below is against real release notes, so it cannot pass on
  // two empty strings.
  QVERIFY(shipped.startsWith(QStringLiteral("Rowsmith 2.2 - Release Notes")));
  QCOMPARE(box.whatsNew()->toPlainText(), shipped);
}

// read() looks in the current folder first and then among the program's files. When both miss, it
// returns a message naming the file rather than an empty string.
void AboutBoxTest::aMissingDocumentSaysSo() {
  CurrentFolder folder;
  // No copy in the current folder and none among the program's files.
  QCOMPARE(ShippedDocument::read(QStringLiteral("no-such-notes.txt")),
           QStringLiteral("Cannot open file no-such-notes.txt"));
  // Once a copy exists in the current folder, that copy is returned as it is.
  folder.write(QStringLiteral("no-such-notes.txt"), "found");
  QCOMPARE(ShippedDocument::read(QStringLiteral("no-such-notes.txt")), QStringLiteral("found"));
}

void AboutBoxTest::rtfIsShownAsItsText_data() {
  QTest::addColumn<QByteArray>("rtf");
  QTest::addColumn<QString>("text");

  // The font and colour tables give no text, \b and \b0 only change style, \par and \line become
  // line breaks and \tab a tab. The CRLF in the source is not text.
  QTest::newRow("paragraphs and tabs")
      << QByteArray(
             "{\\rtf1\\ansi\\deff0 {\\fonttbl{\\f0\\fswiss Arial;}}"
             "{\\colortbl;\\red0\\green0\\blue0;}\\pard\\b Title\\b0\\par\r\n"
             "one\\tab two\\line three\\par}")
      << QStringLiteral("Title\none\ttwo\nthree\n");
  // Escaped braces and an escaped backslash come out as the literal characters.
  QTest::newRow("escapes") << QByteArray("{\\rtf1 a \\{b\\} c\\\\d}")
                           << QStringLiteral("a {b} c\\d");
  QTest::newRow("bytes and unicode")
      << QByteArray("{\\rtf1\\ansi caf\\'e9 \\'93q\\'94 \\u8212\\'97 \\uc0\\u8364 ; end}")
      << QString::fromUtf8("caf\u00e9 \u201cq\u201d \u2014 \u20ac; end");
  // Groups opened with \*, and the \info group, are dropped with all their content, leaving only
  // "Body.".
  QTest::newRow("hidden destinations")
      << QByteArray("{\\rtf1{\\*\\generator Writer;}{\\info{\\title T}}Body{\\*\\x hidden}.}")
      << QStringLiteral("Body.");
}

// Each row must be recognised as RTF and must convert to exactly the expected text.
void AboutBoxTest::rtfIsShownAsItsText() {
  QFETCH(QByteArray, rtf);
  QFETCH(QString, text);
  QVERIFY(RtfText::isRtf(rtf));
  QCOMPARE(RtfText::toPlainText(rtf), text);
}

ROWSMITH_GUI_TEST(AboutBoxTest)
#include "AboutBoxTest.moc"
