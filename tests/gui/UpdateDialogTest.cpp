// The update dialog against the local test web server: the answers as the
// user sees them, putting the check off, closing during a transfer, and the
// hidden check at start-up.
#include <QAction>
#include <QDateTimeEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QThread>
#include <QUrl>

#include "TestClassRegistry.h"
#include "WindowFixtureSupport.h"
#include "common/DayNumber.h"
#include "document/Settings.h"
#include "help/HelpDispatch.h"
#include "help/HelpKeyFilter.h"
#include "shell/MainMenus.h"
#include "support/LocalHttpServer.h"
#include "support/UpdateCheck.h"
#include "windows/UpdateForm.h"

using rowsmith::PreferenceRoot;
using rowsmith::UpdateCheck;
using rowsmith::gui::DialogService;
using rowsmith::gui::HelpDispatch;
using rowsmith::gui::HelpKeyFilter;
using rowsmith::gui::TForm1;
using rowsmith::gui::TupdateForm;
using rowsmith::gui_test::WindowFixture;
using rowsmith::support_test::LocalHttpServer;
using Answer = DialogService::Answer;
using Kind = DialogService::Kind;

// Declaring the enums as metatypes lets QTest::addColumn and QFETCH carry Kind and Answer in the
// data tables.
Q_DECLARE_METATYPE(DialogService::Answer)
Q_DECLARE_METATYPE(DialogService::Kind)

namespace {

// The exact texts the scripted dialogs must record for each outcome.
const QString kUpToDate =
    QStringLiteral("You already have the latest version of Rowsmith - no download is necessary");
const QString kUpdate =
    QStringLiteral("A Rowsmith update is available - would you like to download it now?");
const QString kNotFound = QStringLiteral("Rowsmith update information not found");

// A single test server for the whole run, built on first use and kept until the program exits;
// each fixture points at it by address.
LocalHttpServer& server() {
  static LocalHttpServer instance;
  return instance;
}

// The update server's address that makes the test server answer with answer.
std::string answering(const std::string& answer) {
  // The answer goes into the path as hex digits, so bytes such as CR and LF survive in the URL.
  return server().hostAndPort() + "/answer/" + rowsmith::support_test::hexDigits(answer);
}

// Reads the value kept in the preference store, not the update check's date in memory; -1 means
// that nothing is stored.
std::int32_t storedNextCheckDate(WindowFixture& fixture) {
  return fixture.store().readInteger(PreferenceRoot::LocalMachine,
                                     rowsmith::TSettings::registryName(0), UpdateCheck::kDateValue,
                                     -1);
}

// Opens the dialog from the Help menu.
TupdateForm& openFromMenu(TForm1& window) {
  // The menu action runs at once, so the dialog is either open or missing when trigger returns.
  window.menus().checkWebForUpdates1->trigger();
  TupdateForm* dialog = window.updateForm();
  // qFatal ends the run, so callers never receive a reference to a missing dialog.
  if (!dialog || !dialog->isVisible()) qFatal("the update dialog did not open");
  return *dialog;
}

}  // namespace

class UpdateDialogTest : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();
  void theDialogAsItOpens();
  void eachAnswerIsReported_data();
  void eachAnswerIsReported();
  void aFailedRequestShowsOnTheStatusLine();
  void dontAskStoresTheDayAfterThePickedDate();
  void closingDuringATransferReportsNothing();
  void anAnswerWaitingWhenTheDialogClosesIsDropped();
  void theStartupCheckIsHidden_data();
  void theStartupCheckIsHidden();
  void aHiddenDialogAppearsFromTheMenuAsItIs();
  void aTextThatCannotBeReadStopsOnlyTheCommand();

 private:
  // URLs the program asked to open, recorded in place of starting a browser.
  QList<QUrl> m_opened;
};

// Runs before each test function and each data row, so m_opened only ever holds the current test's
// URLs.
void UpdateDialogTest::init() {
  m_opened.clear();
  // Opening a site only records the URL and reports success.
  HelpDispatch::setOpener([this](const QUrl& url) {
    m_opened << url;
    return true;
  });
}

// Restores the default opener so that nothing goes on using a lambda that captures this test
// object.
void UpdateDialogTest::cleanup() { HelpDispatch::setOpener({}); }

void UpdateDialogTest::theDialogAsItOpens() {
  WindowFixture fixture;
  // The fixture's stored date is kNeverDue, so start-up does not check.
  TForm1& window = fixture.start();
  // The check is not due: start-up asked nothing.
  QVERIFY(window.updateForm() == nullptr);
  window.updateCheck().setNextCheckDate(0);
  TupdateForm& dialog = openFromMenu(window);
  QCOMPARE(dialog.windowTitle(), QStringLiteral("Rowsmith update"));
  QCOMPARE(dialog.checkWeb()->text(), QStringLiteral("Check web for updates now"));
  QCOMPARE(dialog.checkWeb()->toolTip(),
           QStringLiteral("Access the internet to find out if Rowsmith needs updating"));
  QVERIFY(dialog.checkWeb()->isChecked());
  QCOMPARE(dialog.okButton()->text(), QStringLiteral("OK"));
  QVERIFY(dialog.okButton()->isDefault());
  // F1 anywhere in the dialog shows its help topic.
  QCOMPARE(HelpKeyFilter::contextFor(dialog.checkWeb(), window), 1350);
  // The dialog stays on top but is modeless, so the main window remains usable while it is open.
  QVERIFY(dialog.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  QVERIFY(!dialog.isModal());
  // Without a stored date the picker starts 30 days ahead, at the time of
  // day that every picked date keeps.
  const rowsmith::CalendarDate ahead = rowsmith::calendarDateOf(rowsmith::todayDayNumber() + 30);
  QCOMPARE(dialog.nextDate()->date(), QDate(ahead.year, ahead.month, ahead.day));
  QCOMPARE(dialog.nextDate()->time(), QTime(22, 7, 28));
  // The date picker is enabled only while dontAsk is chosen; clicking checkWeb disables it again.
  QVERIFY(!dialog.nextDate()->isEnabled());
  dialog.dontAsk()->click();
  QVERIFY(dialog.nextDate()->isEnabled());
  dialog.checkWeb()->click();
  QVERIFY(!dialog.nextDate()->isEnabled());
  // The dialog is never smaller than its design size.
  QVERIFY(dialog.width() >= TupdateForm::kDesignWidth);
  QVERIFY(dialog.height() >= TupdateForm::kDesignHeight);
}

// Each row gives the server's reply body, the kind and text of the one message expected, the
// scripted answer to it, and whether a site gets opened.
void UpdateDialogTest::eachAnswerIsReported_data() {
  QTest::addColumn<QByteArray>("answer");
  QTest::addColumn<Kind>("kind");
  QTest::addColumn<QString>("message");
  QTest::addColumn<Answer>("reply");
  QTest::addColumn<bool>("opensSite");

  // A stamp equal to the program's own counts as up to date.
  QTest::newRow("same stamp") << QByteArray("Rowsmith,37187.7920719907\r\n") << Kind::Information
                              << kUpToDate << Answer::Ok << false;
  // The other product's line is skipped, fields after the second one are ignored, and answering
  // Yes opens the site.
  QTest::newRow("greater, Yes") << QByteArray("Other,1\nRowsmith,37200,notes\n")
                                << Kind::Confirmation << kUpdate << Answer::Yes << true;
  // A reply with no line end at all is still read.
  QTest::newRow("greater, No") << QByteArray("Rowsmith,37200") << Kind::Confirmation << kUpdate
                               << Answer::No << false;
  // "2.3" is read as a day number below the program's own stamp, so it is reported as up to date.
  QTest::newRow("a version, not a day")
      << QByteArray("Rowsmith,2.3") << Kind::Information << kUpToDate << Answer::Ok << false;
  // The name must match in letter case, and a line with the name but no comma does not count, so
  // nothing is found.
  QTest::newRow("letter case, no comma") << QByteArray("rowsmith,37200\nRowsmith\n")
                                         << Kind::Information << kNotFound << Answer::Ok << false;
  // A blank before the number is accepted. Only Yes opens the site, so Cancel opens nothing.
  QTest::newRow("blank before") << QByteArray("Rowsmith, 37200") << Kind::Confirmation << kUpdate
                                << Answer::Cancel << false;
  // A blank after the number is rejected, and the message quotes the field with its blank.
  QTest::newRow("blank after") << QByteArray("Rowsmith,37200 \r\n") << Kind::Information
                               << QStringLiteral(
                                      "Rowsmith date information found in invalid format 37200 ")
                               << Answer::Ok << false;
}

void UpdateDialogTest::eachAnswerIsReported() {
  QFETCH(QByteArray, answer);
  QFETCH(Kind, kind);
  QFETCH(QString, message);
  QFETCH(Answer, reply);
  QFETCH(bool, opensSite);

  WindowFixture fixture;
  TForm1& window = fixture.start();
  // The address is set after start; the hanging and answering tests show that it is read from the
  // store when the check runs.
  fixture.setUpdateServer(answering(answer.toStdString()));
  TupdateForm& dialog = openFromMenu(window);
  // The expectation is set before the click so that the reply is scripted when the message
  // appears.
  fixture.dialogs.expectMessage(message, reply);
  // While the transfer runs, OK turns into a Close button that is not the default and the status
  // line shows progress.
  dialog.okButton()->click();
  QCOMPARE(dialog.okButton()->text(), QStringLiteral("&Close"));
  QVERIFY(!dialog.okButton()->isDefault());
  QCOMPARE(dialog.statusText(), QStringLiteral("Checking for update...please wait"));

  // Allows up to ten seconds for the round trip to the test server.
  QTRY_VERIFY_WITH_TIMEOUT(fixture.dialogs.allAnswered(), 10000);
  QVERIFY2(fixture.dialogs.unexpected.isEmpty(), qPrintable(fixture.dialogs.unexpected.join('\n')));
  QCOMPARE(fixture.dialogs.lastKind, kind);
  // Exactly one message appears, whatever the answer.
  QCOMPARE(fixture.dialogs.shown.size(), 1);
  // The site's address is the server's root, taken from the same host and port.
  QCOMPARE(m_opened.size(), opensSite ? 1 : 0);
  if (opensSite)
    QCOMPARE(m_opened[0].toString(),
             QString::fromStdString("http://" + server().hostAndPort() + "/"));
  // Any answer puts the automatic check off for three days, in memory.
  QCOMPARE(window.updateCheck().nextCheckDate(), rowsmith::todayDayNumber() + 3);
  // The status line is cleared once the answer is shown.
  QCOMPARE(dialog.statusText(), QString());

  // Close only closes; the menu then makes a new dialog with its OK button.
  QPointer<TupdateForm> closed(&dialog);
  dialog.okButton()->click();
  // Deletion is deferred, so the test waits for the event loop to run it.
  QTRY_VERIFY(closed.isNull());
  // Closing adds no message.
  QCOMPARE(fixture.dialogs.shown.size(), 1);
  QCOMPARE(openFromMenu(window).okButton()->text(), QStringLiteral("OK"));
}

void UpdateDialogTest::aFailedRequestShowsOnTheStatusLine() {
  WindowFixture fixture;
  TForm1& window = fixture.start();
  // A refused port makes the connection fail at once, with no server involved.
  fixture.setUpdateServer("127.0.0.1:" + std::to_string(LocalHttpServer::refusedPort()));
  // A failed request must leave the in-memory date as it was.
  const double before = window.updateCheck().nextCheckDate();
  TupdateForm& dialog = openFromMenu(window);
  // Enter presses the default button, OK.
  QTest::keyClick(dialog.checkWeb(), Qt::Key_Return);
  QCOMPARE(dialog.okButton()->text(), QStringLiteral("&Close"));
  QTRY_COMPARE_WITH_TIMEOUT(dialog.statusText(), QStringLiteral("Error connecting to web site"),
                            10000);
  // The failure shows only on the status line and opens no message box; the dialog stays open.
  QVERIFY(fixture.dialogs.shown.isEmpty());
  QCOMPARE(window.updateCheck().nextCheckDate(), before);
  QVERIFY(dialog.isVisible());
}

void UpdateDialogTest::dontAskStoresTheDayAfterThePickedDate() {
  WindowFixture fixture;
  TForm1& window = fixture.start();
  // The QPointer lets the test see the dialog deleted after OK.
  QPointer<TupdateForm> dialog(&openFromMenu(window));
  dialog->dontAsk()->click();
  dialog->nextDate()->setDate(QDate(2030, 1, 5));
  // Setting only the date keeps the fixed time of day.
  QCOMPARE(dialog->nextDate()->time(), QTime(22, 7, 28));
  dialog->okButton()->click();
  // Stored at once, as the whole day nearest to 5 January 22:07:28.
  QCOMPARE(storedNextCheckDate(fixture), std::int32_t(rowsmith::dayNumberOf({2030, 1, 6})));
  // The dialog is hidden at once and deleted later.
  QVERIFY(!dialog->isVisible());
  QTRY_VERIFY(dialog.isNull());
  QVERIFY(fixture.dialogs.shown.isEmpty());

  // The next start checks again from 6 January on.
  window.updateCheck().loadNextCheckDate();
  QCOMPARE(window.updateCheck().nextCheckDate(), rowsmith::dayNumberOf({2030, 1, 6}));
}

void UpdateDialogTest::closingDuringATransferReportsNothing() {
  WindowFixture fixture;
  TForm1& window = fixture.start();
  // The "/hang" path makes the test server never answer, so the transfer stays running.
  fixture.setUpdateServer(server().hostAndPort() + "/hang");
  const double before = window.updateCheck().nextCheckDate();
  QPointer<TupdateForm> dialog(&openFromMenu(window));
  dialog->okButton()->click();
  // The transfer is already running when the click returns.
  QVERIFY(dialog->transferRunning());
  // The second click is Close, which ends the dialog in the middle of the transfer.
  dialog->okButton()->click();
  QTRY_VERIFY(dialog.isNull());
  // Gives a late report time to arrive; none may show, and the date may not move.
  QTest::qWait(200);
  QVERIFY(fixture.dialogs.shown.isEmpty());
  QCOMPARE(window.updateCheck().nextCheckDate(), before);
}

void UpdateDialogTest::anAnswerWaitingWhenTheDialogClosesIsDropped() {
  WindowFixture fixture;
  TForm1& window = fixture.start();
  fixture.setUpdateServer(answering("Rowsmith,37200"));
  QPointer<TupdateForm> dialog(&openFromMenu(window));
  dialog->okButton()->click();
  // The answer arrives while the UI thread is busy: its report waits in
  // the event queue when the user closes the dialog.
  while (dialog->transferRunning()) QThread::msleep(10);
  dialog->close();
  QTRY_VERIFY(dialog.isNull());
  // Lets the queued report run; the closed dialog drops it without showing anything.
  QTest::qWait(100);
  QVERIFY(fixture.dialogs.shown.isEmpty());
}

void UpdateDialogTest::theStartupCheckIsHidden_data() {
  // Today or earlier makes the check due at start-up.
  QTest::addColumn<int>("nextCheck");  // days from today
  // An empty answer means the refused port is used instead of the test server.
  QTest::addColumn<QByteArray>("answer");
  QTest::addColumn<QString>("message");  // empty: none
  QTest::addColumn<bool>("dialogStays");

  // An available update is the only outcome the hidden check reports; the test answers No.
  QTest::newRow("update") << 0 << QByteArray("Rowsmith,37200") << kUpdate << true;
  QTest::newRow("up to date") << -5 << QByteArray("Rowsmith,37187.7920719907") << QString() << true;
  // A page that is not update information and a stamp that is not a number both stay silent.
  QTest::newRow("not found") << -1 << QByteArray("<html>Error</html>") << QString() << true;
  QTest::newRow("invalid stamp") << -1 << QByteArray("Rowsmith,soon") << QString() << true;
  // On a failed connection the hidden dialog goes away and the date stays as stored.
  QTest::newRow("no server") << -1 << QByteArray() << QString() << false;
}

void UpdateDialogTest::theStartupCheckIsHidden() {
  QFETCH(int, nextCheck);
  QFETCH(QByteArray, answer);
  QFETCH(QString, message);
  QFETCH(bool, dialogStays);

  WindowFixture fixture;
  const double today = rowsmith::todayDayNumber();
  // Stored before start, because start-up reads this date to decide whether to check.
  fixture.setNextCheckDate(static_cast<std::int32_t>(today) + nextCheck);
  fixture.setUpdateServer(answer.isEmpty()
                              ? "127.0.0.1:" + std::to_string(LocalHttpServer::refusedPort())
                              : answering(answer.toStdString()));
  if (!message.isEmpty()) fixture.dialogs.expectMessage(message, Answer::No);
  TForm1& window = fixture.start();
  // Start-up created the dialog for its check without showing it.
  QPointer<TupdateForm> dialog(window.updateForm());
  QVERIFY(dialog);
  QVERIFY(!dialog->isVisible());

  if (dialogStays) {
    // Any answer from the server, including an unreadable one, puts the next check off to three
    // days from today.
    QTRY_COMPARE_WITH_TIMEOUT(window.updateCheck().nextCheckDate(), today + 3, 10000);
    // A short wait for any message that comes late.
    QTest::qWait(50);
    QVERIFY(dialog);
    QVERIFY(!dialog->isVisible());
    QCOMPARE(dialog->okButton()->text(), QStringLiteral("OK"));
    QCOMPARE(dialog->statusText(), QString());
  } else {
    // On a connection failure the hidden dialog is destroyed and the in-memory date is not moved.
    QTRY_VERIFY_WITH_TIMEOUT(dialog.isNull(), 10000);
    QCOMPARE(window.updateCheck().nextCheckDate(), today + nextCheck);
  }
  QVERIFY(fixture.dialogs.allAnswered());
  QVERIFY2(fixture.dialogs.unexpected.isEmpty(), qPrintable(fixture.dialogs.unexpected.join('\n')));

  // The date in memory is stored when the main window goes.
  fixture.destroy();
  // Stored only at destruction: today + 3 after an answer, or the untouched date after a failure.
  QCOMPARE(storedNextCheckDate(fixture),
           static_cast<std::int32_t>(dialogStays ? today + 3 : today + nextCheck));
}

void UpdateDialogTest::aTextThatCannotBeReadStopsOnlyTheCommand() {
  // The answer "up to date" with its text (340) missing from a language file
  // that cannot be written: the hidden check at start-up shows nothing and
  // needs no text.
  WindowFixture fixture;
  // Also makes the language file read-only, so the missing text cannot be added.
  fixture.writeLanguageFileWithout(340);
  // Day 0 lies in the past, so the check is due at start-up.
  fixture.setNextCheckDate(0);
  // A stamp of 1 is below the program's own, so the answer is "up to date".
  fixture.setUpdateServer(answering("Rowsmith,1"));
  // Without the shipped flag, start keeps the file written above and does not copy over it.
  TForm1& window = fixture.start({}, false);
  QPointer<TupdateForm> hidden(window.updateForm());
  QVERIFY(hidden);
  QTRY_COMPARE_WITH_TIMEOUT(window.updateCheck().nextCheckDate(), rowsmith::todayDayNumber() + 3,
                            10000);
  QTest::qWait(50);
  QVERIFY2(fixture.dialogs.shown.isEmpty(), qPrintable(fixture.dialogs.shown.join('\n')));

  // Asked from the menu, the answer's text cannot be read: the error box
  // says why, and the dialog and the program go on.
  TupdateForm& dialog = openFromMenu(window);
  // Asking for the missing text tries to add it to the read-only file, and that fails with this
  // error naming the file.
  fixture.dialogs.expectMessage(QStringLiteral("Cannot create file ") + fixture.languageFile());
  dialog.okButton()->click();
  QTRY_VERIFY_WITH_TIMEOUT(fixture.dialogs.allAnswered(), 10000);
  // The failure is shown as an error box, after which the dialog stays open with an empty status
  // line.
  QCOMPARE(fixture.dialogs.lastKind, Kind::Error);
  QVERIFY(dialog.isVisible());
  QCOMPARE(dialog.statusText(), QString());
  QVERIFY2(fixture.dialogs.unexpected.isEmpty(), qPrintable(fixture.dialogs.unexpected.join('\n')));
}

// The dialog made hidden at start-up is the one the menu shows, with its transfer still running.
void UpdateDialogTest::aHiddenDialogAppearsFromTheMenuAsItIs() {
  WindowFixture fixture;
  fixture.setNextCheckDate(0);
  fixture.setUpdateServer(server().hostAndPort() + "/hang");
  TForm1& window = fixture.start();
  QPointer<TupdateForm> hidden(window.updateForm());
  QVERIFY(hidden);
  QVERIFY(hidden->transferRunning());
  TupdateForm& shown = openFromMenu(window);
  // The menu shows the existing dialog and does not build a new one.
  QCOMPARE(&shown, hidden.data());
  // The dialog still looks idle: OK and an empty status line, even though its transfer is running.
  QCOMPARE(shown.okButton()->text(), QStringLiteral("OK"));
  QCOMPARE(shown.statusText(), QString());
  // OK while the start-up transfer runs starts no second one.
  shown.okButton()->click();
  QVERIFY(shown.transferRunning());
  // The click only shows progress for the transfer that is already running.
  QCOMPARE(shown.statusText(), QStringLiteral("Checking for update...please wait"));
  // Closing the main window closes the dialog and abandons the transfer.
  QVERIFY(window.close());
  QTRY_VERIFY(hidden.isNull());
  // Abandoning the transfer shows no message.
  QVERIFY(fixture.dialogs.shown.isEmpty());
}

ROWSMITH_GUI_TEST(UpdateDialogTest)
#include "UpdateDialogTest.moc"
