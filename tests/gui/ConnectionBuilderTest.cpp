// The connection builder: fields and pairs that make a string the database
// layer reads, and Test connection against real databases without holding
// up the window.

#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <fstream>

#include "ScriptedDialogsSupport.h"
#include "TestClassRegistry.h"
#include "engine/db/ConnectionFactory.h"
#include "engine/db/ConnectionProbe.h"
#include "engine/db/DataLinkFile.h"
#include "engine/db/DataLinksFolder.h"
#include "engine/db/SilentServerSupport.h"
#include "pages/ConnectionBuilder.h"
#include "pages/ConnectionFieldsPanel.h"
#include "pages/ConnectionPairsModel.h"
#include "screenshots/ConnectionScreenshots.h"
#include "support/MariadbTestServer.h"

using rowsmith::db::Backend;
using rowsmith::db::ConnectionFieldId;
using rowsmith::db::testing::SilentServer;
using rowsmith::gui::ConnectionBuilder;
using rowsmith::gui::ConnectionFieldsPanel;
using rowsmith::gui_test::ScriptedDialogs;
using namespace std::chrono_literals;

namespace {

// A field can be an editable combo box or a plain line edit. For a combo, its embedded line edit
// is returned, so keyClicks and text() work the same on both; any other control gives null.
QLineEdit* lineOf(ConnectionBuilder& builder, Backend backend, ConnectionFieldId id) {
  QWidget* control = builder.fieldsPanel(backend)->control(id);
  if (auto* combo = qobject_cast<QComboBox*>(control)) return combo->lineEdit();
  return qobject_cast<QLineEdit*>(control);
}

// Reads only the first line of the fixture file in the folder named by ROWSMITH_PG_DIR. A missing
// file gives an empty string.
std::string postgresFixtureString() {
  std::ifstream in(ROWSMITH_PG_DIR "/connection-string");
  std::string line;
  std::getline(in, line);
  return line;
}

}  // namespace

// QtTest runs the slots in declaration order. initTestCase runs once before all of them, and
// m_folder keeps its files for the whole class.
class ConnectionBuilderTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void givesTheStringBackAsItCame_data();
  void givesTheStringBackAsItCame();
  void fieldsMakeAStringTheDatabaseLayerReads();
  void theFileButtonPicksTheDatabase();
  void theAllTabEditsPairsAndTheFieldsFollow();
  void anotherProviderStartsAfreshAndComesBack();
  void mariadbFieldsKeepTheOtherPairs();
  void odbcOffersUnixOdbcsDriversAndConnects();
  void testConnectionReportsSuccessAndErrors();
  void testConnectionNeverHoldsUpTheWindow();
  void aServerThatDoesNotAnswerRunsOutOfTime();
  void closingDuringATestDropsIt();
  void savesTheStringAsADataLinkFile();
  void screenshotsAreWritten();

 private:
  // The SQLite file that initTestCase creates with a single table `t`. Later tests recognise a
  // working connection by that one table name.
  QString databaseFile() const { return m_folder.filePath(QStringLiteral("shop.sqlite")); }
  // Clicks Test connection and waits for the box it ends with.
  QString testAndWait(ConnectionBuilder& builder, ScriptedDialogs& dialogs);

  QTemporaryDir m_folder;
};

void ConnectionBuilderTest::initTestCase() {
  QVERIFY(m_folder.isValid());
  // XDG_DATA_HOME is pointed into the temporary folder before any builder exists, so the data
  // links folder used by the save test lies inside it.
  qputenv("XDG_DATA_HOME", m_folder.filePath(QStringLiteral("data")).toUtf8());
  // Mode=ReadWriteCreate lets the database layer create the file, which does not exist yet.
  rowsmith::db::connect("Provider=SQLite;Mode=ReadWriteCreate;Data Source=" +
                        databaseFile().toStdString())
      ->execute("CREATE TABLE t (a TEXT)");
}

// The count of boxes is taken before the click because the test connection ends later, off the
// window's path. The wait is up to 30 s; on time-out the result is an empty string, which callers
// treat as failure.
QString ConnectionBuilderTest::testAndWait(ConnectionBuilder& builder, ScriptedDialogs& dialogs) {
  const auto before = dialogs.shown.size();
  builder.testButton()->click();
  if (!QTest::qWaitFor([&] { return dialogs.shown.size() > before; }, 30000)) return {};
  return dialogs.shown.last();
}

// Each row holds a string, the provider index the box must show (-1 for none), and whether the
// builder opens on the All tab.
void ConnectionBuilderTest::givesTheStringBackAsItCame_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<int>("provider");
  QTest::addColumn<bool>("onAllTab");
  // Spaces around names and values, quoted values and the case of the provider name are all kept
  // as written.
  QTest::newRow("SQLite") << "Provider=SQLite; Data Source = '/a b/x.db' ;Mode=ReadOnly" << 0
                          << false;
  QTest::newRow("PostgreSQL") << "provider=postgresql;Server=db;Password=\"a;b\"" << 1 << false;
  QTest::newRow("MySQL") << "Provider=MySQL;Server=db;Password='a;b';Compress=1" << 2 << false;
  QTest::newRow("MariaDB") << "provider=mariadb; Socket = /run/mysqld/mysqld.sock" << 2 << false;
  QTest::newRow("ODBC driver") << "Driver={SQLite3};Database=/x.db;StepAPI=1" << 3 << false;
  QTest::newRow("ODBC with provider") << "Provider=MSDASQL.1;DSN=shop;PWD={a;}}b}" << 3 << false;
  // A provider missing from the list, a data link file reference, a string with no provider and an
  // empty string all leave the provider box at -1.
  QTest::newRow("unknown provider") << "Provider=Jet.4.0;Data Source=x.mdb" << -1 << true;
  QTest::newRow("data link file") << "FILE NAME=/srv/shop.udl" << -1 << true;
  QTest::newRow("no provider") << "Data Source=x.db;junk" << -1 << true;
  // A known provider still selects its entry, but a part that is not a name=value pair sends the
  // builder to the All tab.
  QTest::newRow("parts that are not pairs") << "Provider=SQLite;Data Source=x.db;junk" << 0 << true;
  QTest::newRow("empty") << "" << -1 << true;
}

// Whatever the string, OK without a change gives it back byte for byte;
// one the fields cannot show opens on the All tab.
void ConnectionBuilderTest::givesTheStringBackAsItCame() {
  QFETCH(QString, text);
  QFETCH(int, provider);
  QFETCH(bool, onAllTab);
  ConnectionBuilder builder(text.toStdString());
  QCOMPARE(builder.providerBox()->currentIndex(), provider);
  QCOMPARE(builder.tabs()->currentWidget(), onAllTab ? builder.allTab() : builder.connectionTab());
  QCOMPARE(builder.resultLine()->text(), text);
  // Looking at the other tab changes nothing.
  builder.tabs()->setCurrentIndex(onAllTab ? 0 : 1);
  // Even after visiting the other tab, the string comes back byte for byte: no spacing, quoting or
  // case is normalised.
  QCOMPARE(builder.connectionString(), text.toStdString());
}

void ConnectionBuilderTest::fieldsMakeAStringTheDatabaseLayerReads() {
  ConnectionBuilder builder("");
  builder.providerBox()->setCurrentIndex(0);
  // setCurrentIndex does not emit activated, which Qt sends only for user choices, so the test
  // emits it to run the builder's provider handling.
  emit builder.providerBox()->activated(0);
  QCOMPARE(builder.tabs()->currentWidget(), builder.allTab());  // where it opened
  // Typed fields append their pairs after Provider in field order: Data Source, then Busy Timeout.
  QTest::keyClicks(lineOf(builder, Backend::SQLite, ConnectionFieldId::SqliteFile), databaseFile());
  QTest::keyClicks(lineOf(builder, Backend::SQLite, ConnectionFieldId::SqliteBusyTimeout), "500");
  const std::string made = builder.connectionString();
  QCOMPARE(made,
           "Provider=SQLite;Data Source=" + databaseFile().toStdString() + ";Busy Timeout=500");
  QCOMPARE(builder.resultLine()->text().toStdString(), made);
  // The built string is handed to the real database layer, which must open the file from
  // initTestCase and find its table `t`.
  QCOMPARE(rowsmith::db::connect(made)->tableNames(), std::vector<std::string>{"t"});

  // The PostgreSQL fixture's string shows in the fields; a port typed over
  // it goes into its own pair.
  ConnectionBuilder postgres(postgresFixtureString());
  QLineEdit* user = lineOf(postgres, Backend::PostgreSQL, ConnectionFieldId::PgUser);
  QCOMPARE(user->text(), QStringLiteral("postgres"));
  QLineEdit* password = lineOf(postgres, Backend::PostgreSQL, ConnectionFieldId::PgPassword);
  QCOMPARE(password->echoMode(), QLineEdit::Password);
  // A value containing a semicolon is written in double quotes, so it stays one value when the
  // string is read back.
  QTest::keyClicks(password, "a;b");
  QVERIFY(postgres.resultLine()->text().endsWith(QStringLiteral(";Password=\"a;b\"")));
}

void ConnectionBuilderTest::theFileButtonPicksTheDatabase() {
  ScriptedDialogs dialogs;
  ConnectionBuilder builder("Provider=SQLite;Data Source=/old/x.db");
  // The file button is found by its object name, "pickFile".
  auto* pick = builder.fieldsPanel(Backend::SQLite)->findChild<QPushButton*>("pickFile");
  // An empty answer to the open dialog acts as Cancel and leaves the Data Source as it was.
  dialogs.expectOpen(QString());
  pick->click();
  QCOMPARE(builder.connectionString(), std::string("Provider=SQLite;Data Source=/old/x.db"));
  dialogs.expectOpen(databaseFile());
  pick->click();
  QCOMPARE(builder.connectionString(),
           "Provider=SQLite;Data Source=" + databaseFile().toStdString());
  // No dialog appeared beyond the two that were scripted.
  QVERIFY(dialogs.unexpected.isEmpty());
}

void ConnectionBuilderTest::theAllTabEditsPairsAndTheFieldsFollow() {
  ScriptedDialogs dialogs;
  ConnectionBuilder builder("Provider=PostgreSQL;Host=db;Port=5432");
  QAbstractItemModel* pairs = builder.pairsView()->model();
  QCOMPARE(pairs->rowCount(), 4);  // three pairs and the empty row
  // Row 0 is Provider and row 1 is Host, so editing the value column of row 1 must update the Host
  // field.
  QVERIFY(pairs->setData(pairs->index(1, 1), "other"));
  QCOMPARE(lineOf(builder, Backend::PostgreSQL, ConnectionFieldId::PgHost)->text(),
           QStringLiteral("other"));
  // A name typed into the empty row adds a pair; its value follows.
  QVERIFY(pairs->setData(pairs->index(3, 0), "sslmode"));
  QVERIFY(pairs->setData(pairs->index(3, 1), "require"));
  // The added pair takes the old empty row, and a new empty row follows it.
  QCOMPARE(pairs->rowCount(), 5);
  QCOMPARE(lineOf(builder, Backend::PostgreSQL, ConnectionFieldId::PgSslMode)->text(),
           QStringLiteral("require"));
  // A name no string can carry is refused with a box.
  dialogs.expectMessage(QStringLiteral("cannot be a name"));
  // A name containing '=' could not be read back from the string, so setData refuses it and row 2
  // keeps Port.
  QVERIFY(!pairs->setData(pairs->index(2, 0), "po=rt"));
  QVERIFY(dialogs.allAnswered());
  // Remove: the selected pairs go, the empty row stays.
  builder.pairsView()->selectRow(2);
  builder.findChild<QPushButton*>("removePair")->click();
  // Pressing Remove with the empty last row selected leaves it in place. The earlier removal of
  // row 2 took out Port, as the string below shows.
  builder.pairsView()->selectRow(pairs->rowCount() - 1);
  builder.findChild<QPushButton*>("removePair")->click();
  QCOMPARE(builder.connectionString(),
           std::string("Provider=PostgreSQL;Host=other;sslmode=require"));
  // The Port field empties along with its pair.
  QCOMPARE(lineOf(builder, Backend::PostgreSQL, ConnectionFieldId::PgPort)->text(), QString());
  // A field typed into shows in the pairs.
  QTest::keyClicks(lineOf(builder, Backend::PostgreSQL, ConnectionFieldId::PgDatabase), "shop");
  // A field typed into adds its pair at the end of the pairs, here row 3 after Provider, Host and
  // sslmode.
  QCOMPARE(pairs->data(pairs->index(3, 0), Qt::DisplayRole).toString(), QStringLiteral("Database"));
  QVERIFY(dialogs.unexpected.isEmpty());
}

void ConnectionBuilderTest::anotherProviderStartsAfreshAndComesBack() {
  ConnectionBuilder builder("Provider=SQLite;Data Source=/data/shop.db");
  builder.providerBox()->setCurrentIndex(1);
  emit builder.providerBox()->activated(1);
  // Choosing another provider starts a string that holds only its Provider pair.
  QCOMPARE(builder.connectionString(), std::string("Provider=PostgreSQL"));
  QCOMPARE(lineOf(builder, Backend::PostgreSQL, ConnectionFieldId::PgHost)->text(), QString());
  builder.providerBox()->setCurrentIndex(0);
  emit builder.providerBox()->activated(0);
  // Going back to the first provider restores its earlier string whole.
  QCOMPARE(builder.connectionString(), std::string("Provider=SQLite;Data Source=/data/shop.db"));
}

// A MariaDB string opens on its fields, synonyms included; pairs without a
// field stay in the All tab; a socket replaces the server and its port.
void ConnectionBuilderTest::mariadbFieldsKeepTheOtherPairs() {
  ScriptedDialogs dialogs;
  const auto field = [](ConnectionBuilder& builder, ConnectionFieldId id) {
    return lineOf(builder, Backend::MariaDB, id);
  };
  // Host, DB and UID are read into the Server, Database and User fields. Compress has no field and
  // stays only among the pairs.
  ConnectionBuilder builder("Provider=MariaDB;Host=db;Port=3306;DB=shop;UID=anna;Compress=1");
  // MySQL and MariaDB share one list entry.
  QCOMPARE(builder.providerBox()->currentText(), QStringLiteral("MySQL/MariaDB"));
  QCOMPARE(builder.tabs()->currentWidget(), builder.connectionTab());
  QCOMPARE(field(builder, ConnectionFieldId::MariadbServer)->text(), QStringLiteral("db"));
  QCOMPARE(field(builder, ConnectionFieldId::MariadbPort)->text(), QStringLiteral("3306"));
  QCOMPARE(field(builder, ConnectionFieldId::MariadbDatabase)->text(), QStringLiteral("shop"));
  QCOMPARE(field(builder, ConnectionFieldId::MariadbUser)->text(), QStringLiteral("anna"));
  QLineEdit* password = field(builder, ConnectionFieldId::MariadbPassword);
  QCOMPARE(password->echoMode(), QLineEdit::Password);
  QTest::keyClicks(password, "a;b");
  // Typing a socket clears the Server and Port fields and drops their pairs. The remaining pairs
  // keep their written names and order, and new pairs are appended.
  QTest::keyClicks(field(builder, ConnectionFieldId::MariadbSocket), "/run/mysqld/mysqld.sock");
  QCOMPARE(field(builder, ConnectionFieldId::MariadbServer)->text(), QString());
  QCOMPARE(field(builder, ConnectionFieldId::MariadbPort)->text(), QString());
  QCOMPARE(builder.connectionString(),
           std::string("Provider=MariaDB;DB=shop;UID=anna;Compress=1;Password=\"a;b\";"
                       "Socket=/run/mysqld/mysqld.sock"));
  QAbstractItemModel* pairs = builder.pairsView()->model();
  // Compress sits at row 3, after Provider, DB and UID.
  QCOMPARE(pairs->data(pairs->index(3, 0), Qt::DisplayRole).toString(), QStringLiteral("Compress"));

  // Chosen from the list, it starts a string of its own.
  ConnectionBuilder fresh("Provider=SQLite;Data Source=/data/shop.db");
  fresh.providerBox()->setCurrentIndex(2);
  emit fresh.providerBox()->activated(2);
  QTest::keyClicks(field(fresh, ConnectionFieldId::MariadbServer), "db.example");
  // A provider chosen from the list is written as MySQL, and the server goes under the name
  // Server.
  QCOMPARE(fresh.connectionString(), std::string("Provider=MySQL;Server=db.example"));
  QVERIFY(dialogs.unexpected.isEmpty());
}

// The drop-downs list what unixODBC knows; a driver with its attributes
// reaches the database through the driver manager.
void ConnectionBuilderTest::odbcOffersUnixOdbcsDriversAndConnects() {
  ScriptedDialogs dialogs;
  ConnectionBuilder builder("Provider=MSDASQL");
  auto* driver = qobject_cast<QComboBox*>(
      builder.fieldsPanel(Backend::Odbc)->control(ConnectionFieldId::OdbcDriver));
  // The driver list must contain an SQLite3 driver at an index above 0, so this test needs that
  // driver installed for unixODBC.
  const int sqlite3 = driver->findText(QStringLiteral("SQLite3"));
  QVERIFY(sqlite3 > 0);
  driver->setCurrentIndex(sqlite3);
  // As with the provider box, activated is emitted by hand so the builder adds the Driver pair.
  emit driver->activated(sqlite3);
  QTest::keyClicks(lineOf(builder, Backend::Odbc, ConnectionFieldId::OdbcAttributes),
                   "Database=" + databaseFile());
  QCOMPARE(builder.connectionString(),
           "Provider=MSDASQL;Driver={SQLite3};Database=" + databaseFile().toStdString());
  // The expected box is scripted before the click because it appears only when the test connection
  // ends.
  dialogs.expectMessage(QStringLiteral("Connected to ODBC Driver={SQLite3}"));
  QVERIFY(testAndWait(builder, dialogs).contains(QStringLiteral("Test connection succeeded")));
  QVERIFY(dialogs.unexpected.isEmpty());
}

void ConnectionBuilderTest::testConnectionReportsSuccessAndErrors() {
  ScriptedDialogs dialogs;
  const struct {
    QString text;
    QString says;
    ScriptedDialogs::Kind kind;
  } cases[] = {
      {"Provider=SQLite;Data Source=" + databaseFile(),
       "Connected to SQLite database \"" + databaseFile() + "\".",
       ScriptedDialogs::Kind::Information},
      {QString::fromStdString(postgresFixtureString()), "Connected to PostgreSQL, ",
       ScriptedDialogs::Kind::Information},
      {QString::fromStdString(rowsmith::test::mariadbNativeConnectionString()),
       "Connected to MariaDB, host 127.0.0.1, port ", ScriptedDialogs::Kind::Information},
      {"Provider=MySQL;Server=127.0.0.1;Port=" +
           QString::fromStdString(rowsmith::test::mariadbServerEnv()["MARIADB_PORT"]) +
           ";Database=rowsmith;User ID=nobody;Password=sekrit",
       "Cannot connect to MySQL, host 127.0.0.1", ScriptedDialogs::Kind::Error},
      {"Provider=SQLite;Data Source=" + databaseFile() + ".gone", "the file does not exist",
       ScriptedDialogs::Kind::Error},
      {"FILE NAME=" + m_folder.filePath("none.udl"), "Cannot open data link file",
       ScriptedDialogs::Kind::Error},
  };
  // Each case gets a fresh builder. Whether the test succeeds or fails, the button must be enabled
  // again and no override cursor left behind.
  for (const auto& c : cases) {
    ConnectionBuilder builder(c.text.toStdString());
    dialogs.expectMessage(c.says);
    const QString shown = testAndWait(builder, dialogs);
    // An empty answer means no box appeared within 30 s; the case's string is printed to identify
    // it.
    QVERIFY2(!shown.isEmpty(), qPrintable(c.text));
    // The error text must not repeat the password from the connection string.
    QVERIFY(!shown.contains(QStringLiteral("sekrit")));
    QCOMPARE(dialogs.lastKind, c.kind);
    QVERIFY2(dialogs.unexpected.isEmpty(), qPrintable(dialogs.unexpected.join('\n')));
    QVERIFY(builder.testButton()->isEnabled());
    QVERIFY(!QGuiApplication::overrideCursor());
  }
}

// While the database takes its time the window goes on: a busy cursor, the
// button off until the answer, events handled.
void ConnectionBuilderTest::testConnectionNeverHoldsUpTheWindow() {
  ScriptedDialogs dialogs;
  const SilentServer server;
  // The SilentServer string leads to a connection that ends only with a time-out, as the box
  // expected below shows.
  ConnectionBuilder builder(server.postgresString(2));
  QElapsedTimer clock;
  clock.start();
  builder.testButton()->click();
  // click() returns in under a second, so the connection attempt runs without blocking the caller.
  QVERIFY(clock.elapsed() < 1000);
  QVERIFY(builder.testRunning());
  QVERIFY(!builder.testButton()->isEnabled());
  QCOMPARE(builder.statusLabel()->text(), QStringLiteral("Connecting..."));
  QVERIFY(QGuiApplication::overrideCursor());
  QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::BusyCursor);
  bool ticked = false;
  // A timer firing 200 ms later proves the event loop keeps handling events while the test
  // connection is still running.
  QTimer::singleShot(200, &builder, [&] { ticked = true; });
  QTRY_VERIFY(ticked);
  QVERIFY(builder.testRunning());
  dialogs.expectMessage(QStringLiteral("timeout"));
  // Allows up to 15 s for the connection to give up and report its time-out.
  QTRY_VERIFY_WITH_TIMEOUT(!builder.testRunning(), 15000);
  QTRY_VERIFY(dialogs.allAnswered());
  QCOMPARE(dialogs.lastKind, ScriptedDialogs::Kind::Error);
  QVERIFY(!QGuiApplication::overrideCursor());
  QVERIFY(builder.testButton()->isEnabled());
  QVERIFY(dialogs.unexpected.isEmpty());
}

void ConnectionBuilderTest::aServerThatDoesNotAnswerRunsOutOfTime() {
  ScriptedDialogs dialogs;
  const SilentServer server;
  ConnectionBuilder builder(server.postgresString(3));
  // With a 300 ms limit, the builder stops waiting and reports the message below; the connection
  // itself is left running.
  builder.setTestTimeLimit(300ms);
  dialogs.expectMessage(QStringLiteral("The database did not answer within 1 second"));
  QVERIFY(!testAndWait(builder, dialogs).isEmpty());
  QVERIFY(dialogs.unexpected.isEmpty());
  QVERIFY(!builder.testRunning());
  // The dropped worker ends with libpq's own time-out, reaching nothing.
  QVERIFY(rowsmith::db::ConnectionProbe::waitForAllWorkers(60s));
}

void ConnectionBuilderTest::closingDuringATestDropsIt() {
  ScriptedDialogs dialogs;
  const SilentServer server;
  {
    ConnectionBuilder builder(server.postgresString(2));
    builder.testButton()->click();
    QVERIFY(builder.testRunning());
    // Rejecting while the test runs drops it; the builder is then destroyed at the end of the
    // block with the connection still open.
    builder.reject();
  }
  // Closing the builder restores the cursor even though no result arrived.
  QVERIFY(!QGuiApplication::overrideCursor());
  // Once the dropped worker has ended, nothing it left behind may show.
  QVERIFY(rowsmith::db::ConnectionProbe::waitForAllWorkers(60s));
  // The short wait lets any queued result be delivered, so an empty `shown` proves nothing reached
  // the destroyed builder.
  QTest::qWait(50);
  QVERIFY(dialogs.shown.isEmpty());
}

void ConnectionBuilderTest::savesTheStringAsADataLinkFile() {
  ScriptedDialogs dialogs;
  const std::string text = "Provider=SQLite;Data Source=" + databaseFile().toStdString();
  ConnectionBuilder builder(text);
  const QString folder = QString::fromStdString(rowsmith::db::DataLinksFolder::path());
  const QString path = folder + "/shop.udl";
  // The save dialog is answered with a path inside the data links folder, which lies under the
  // XDG_DATA_HOME set in initTestCase.
  dialogs.expectSave(path);
  builder.saveButton()->click();
  QVERIFY(dialogs.unexpected.isEmpty());
  // The file must read back as exactly the string that was saved.
  QCOMPARE(rowsmith::db::DataLinkFile::read(path.toStdString()), text);
  QVERIFY(builder.statusLabel()->text().contains(path));
  // The saved file is a data source of its own.
  QCOMPARE(rowsmith::db::connect("FILE NAME=" + path.toStdString())->tableNames(),
           std::vector<std::string>{"t"});

  // A string that could not be read back is refused before any dialog.
  ConnectionBuilder empty("");
  // An empty string is refused with a message before any save dialog, so only that box is
  // scripted.
  dialogs.expectMessage(QStringLiteral("the connection string is empty"));
  empty.saveButton()->click();
  QVERIFY(dialogs.allAnswered());
  QVERIFY(dialogs.unexpected.isEmpty());
}

void ConnectionBuilderTest::screenshotsAreWritten() {
  QTemporaryDir folder;
  rowsmith::gui_test::renderConnectionScreenshots(folder.path());
  // Both images must load and be at least 472 by 185 pixels.
  for (const char* name : {"connection-source.png", "connection-builder.png"}) {
    const QImage image(folder.filePath(QLatin1String(name)));
    QVERIFY2(!image.isNull(), name);
    QVERIFY(image.width() >= 472 && image.height() >= 185);
  }
}

ROWSMITH_GUI_TEST(ConnectionBuilderTest)
#include "ConnectionBuilderTest.moc"
