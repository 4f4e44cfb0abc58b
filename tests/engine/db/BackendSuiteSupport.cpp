/*
 * Shared helpers and the backend-neutral parameterized tests that every database backend runs.
 * SetUp gets a connection from the target, and each test creates uniquely named tables through
 * createKeyedTable or plain execute. Each test registers those tables with dropLater so TearDown
 * removes them whatever the outcome. Writes go through record sets on the first connection, while
 * checks read through a lazily opened second connection (columnA, readColumn), so they see what
 * the database holds rather than the writer's own view. Backend differences reach the tests only
 * through target() fields such as keyColumn, textType, quote, countsRows and viewIsUpdatable.
 */
#include <gmock/gmock.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <utility>

#include "common/Error.h"
#include "document/Settings.h"
#include "engine/FieldText.h"
#include "engine/Preview.h"
#include "engine/db/BackendSuite.h"
#include "engine/db/ConnectionFactory.h"
#include "engine/db/api/Value.h"

// The backend-neutral suite. It is linked into every test executable of this
// folder; only the backend test files instantiate it.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(BackendSuite);

namespace rowsmith::db::testing {

namespace {

using ::testing::HasSubstr;
using Column = std::vector<std::optional<std::string>>;

// Renders an optional text as an SQL literal: nullopt becomes NULL, and each single quote is
// doubled, so "it's" becomes 'it''s'.
std::string literal(const std::optional<std::string>& value) {
  if (!value) return "NULL";
  std::string out = "'";
  for (char c : *value) {
    if (c == '\'') out += '\'';
    out += c;
  }
  return out + "'";
}

// Accepts any of the narrow or wide, fixed or variable text types, since backends differ in which
// one they report for the same textType column.
bool isTextType(DataType type) {
  switch (type) {
    case DataType::BSTR:
    case DataType::Char:
    case DataType::WChar:
    case DataType::VarChar:
    case DataType::LongVarChar:
    case DataType::VarWChar:
    case DataType::LongVarWChar:
      return true;
    default:
      return false;
  }
}

}  // namespace

// Runs the action and returns the message of the rowsmith::Error it throws. If nothing is thrown
// it records a non-fatal failure and returns an empty string, so checks like
// EXPECT_FALSE(...empty()) also fail; exceptions of other types propagate.
std::string errorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const Error& e) {
    return e.what();
  }
  ADD_FAILURE() << "no rowsmith::Error was raised";
  return {};
}

// Runs work in a forked child and kills it with SIGKILL once it has signalled, then waits
// afterSignal more. It returns the byte the child sent, or 0 if the child ended or could not be
// forked first.
char killAfterSignal(const std::function<void(const std::function<void(char)>& signal)>& work,
                     std::chrono::milliseconds afterSignal) {
  int channel[2];
  if (pipe(channel) != 0) {
    ADD_FAILURE() << "no pipe";
    return 0;
  }
  const pid_t child = fork();
  // In the child, the signal callback writes one byte into the pipe. _exit skips the parent's
  // atexit handlers and gtest teardown, which the copied process must not run.
  if (child == 0) {
    try {
      // The result of write is negated and cast to void only to silence the unused-result warning.
      work([&](char byte) { (void)!write(channel[1], &byte, 1); });
    } catch (...) {
      _exit(1);
    }
    _exit(0);
  }
  char byte = 0;
  // The parent must close its own write end, otherwise read would block forever when the child
  // exits without signalling instead of returning 0.
  close(channel[1]);
  if (child < 0 || read(channel[0], &byte, 1) != 1) {
    ADD_FAILURE() << "the child process ended before its signal";
    byte = 0;
  } else {
    // Gives the child afterSignal to carry on past its signal before it is killed mid-work.
    std::this_thread::sleep_for(afterSignal);
  }
  if (child > 0) {
    // Always killed and reaped, even on failure, so no child or zombie outlives the test.
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
  }
  close(channel[0]);
  return byte;
}

// Appends the process id and a per-process counter so parallel test executables and repeated calls
// never collide. For example, the first uniqueName("t") in process 4242 yields "t_4242_1".
std::string uniqueName(const std::string& stem) {
  static std::atomic<int> counter{0};
  return stem + "_" + std::to_string(::getpid()) + "_" + std::to_string(++counter);
}

// Reads one column of every row as text, keeping NULL apart from empty text as nullopt, and closes
// the record set before returning.
Column readColumn(Connection& connection, const std::string& sql, int column) {
  Column out;
  auto recordSet = connection.open(sql, OpenOptions{});
  for (; !recordSet->eof(); recordSet->moveNext()) {
    if (recordSet->value(column).isNull())
      out.emplace_back(std::nullopt);
    else
      out.emplace_back(readFieldText(*recordSet, column));
  }
  recordSet->close();
  return out;
}

// The target may supply its own connect; otherwise the generic factory opens the string. The
// string is kept so secondConnection opens the same database.
void BackendSuite::SetUp() {
  m_connectionString = target().connectionString();
  m_connection =
      target().connect ? target().connect(m_connectionString) : connect(m_connectionString);
}

// Drops in reverse order of registration, so a view registered after its base table is dropped
// before that table.
void BackendSuite::TearDown() {
  for (auto it = m_drops.rbegin(); it != m_drops.rend(); ++it) {
    try {
      m_connection->execute((it->second ? "DROP VIEW " : "DROP TABLE ") + it->first);
    } catch (const Error&) {
      // Dropping is tidying up; a table that never came to be is fine.
    }
  }
  // Statements registered with runAtEnd run after the drops, in the order added, with their errors
  // ignored as well.
  for (const auto& sql : m_atEnd) {
    try {
      m_connection->execute(sql);
    } catch (const Error&) {
    }
  }
  // The second connection is released before the first.
  m_second.reset();
  m_connection.reset();
}

// Opened on first use only, so tests that never check through it pay nothing for it.
Connection& BackendSuite::secondConnection() {
  if (!m_second)
    m_second =
        target().connect ? target().connect(m_connectionString) : connect(m_connectionString);
  return *m_second;
}

void BackendSuite::execute(const std::string& sql) { m_connection->execute(sql); }

// Creates a table with a key column id numbered 1..n and a text column a holding values in order.
// It registers the table for dropping and returns its unique name.
std::string BackendSuite::createKeyedTable(const Column& values, const std::string& stem) {
  const std::string name = uniqueName(stem);
  execute("CREATE TABLE " + name + " (id " + target().keyColumn + ", a " + target().textType + ")");
  dropLater(name);
  // Many rows to a statement: each statement may be a commit of its own.
  constexpr std::size_t kRowsPerInsert = 500;
  // Batches rows, e.g. 1200 values give three INSERTs of 500, 500 and 200 rows; the first row of
  // each batch opens with "(" and the others with ", (".
  for (std::size_t first = 0; first < values.size(); first += kRowsPerInsert) {
    std::string sql = "INSERT INTO " + name + " (id, a) VALUES ";
    for (std::size_t i = first; i < std::min(values.size(), first + kRowsPerInsert); ++i)
      sql += (i == first ? "(" : ", (") + std::to_string(i + 1) + ", " + literal(values[i]) + ")";
    execute(sql);
  }
  return name;
}

void BackendSuite::dropLater(const std::string& name, bool isView) {
  m_drops.emplace_back(name, isView);
}

void BackendSuite::runAtEnd(const std::string& sql) { m_atEnd.push_back(sql); }

// Reads column a in key order through the second connection, so the result reflects only what was
// actually written to the database.
Column BackendSuite::columnA(const std::string& table) {
  return readColumn(secondConnection(), "SELECT a FROM " + table + " ORDER BY id");
}

// A mistyped key is refused, named, with the keys the backend reads; it was
// ignored, so a setting the user meant silently did not apply. An ODBC
// driver reads keys of its own, which the driver manager passes on.
TEST_P(BackendSuite, AMistypedConnectionStringKeyIsRefusedAndNamed) {
  // The check below expects the backend's list of accepted keys, which ODBC cannot give.
  if (backendOf(ConnectionString(m_connectionString)) == Backend::Odbc)
    GTEST_SKIP() << "an ODBC driver reads keys of its own";
  // "Timout" is misspelled deliberately to trigger the refusal.
  const std::string message = errorOf([&] { connect(m_connectionString + ";Busy Timout=5"); });
  EXPECT_THAT(message, ::testing::HasSubstr("unknown key \"Busy Timout\" in the connection string; "
                                            "the keys are Provider, "));
  // The keys it does read, in any letter case, are taken.
  EXPECT_NO_THROW(connect(m_connectionString + ";provider=" +
                          ConnectionString(m_connectionString).get("Provider").value_or("")));
}

// Checks field names, types, values in order, rewinding after the end, and that the table appears
// in tableNames.
TEST_P(BackendSuite, OpensATableAndAQuery) {
  const auto table = createKeyedTable({"alpha", "beta", "gamma"});

  auto recordSet = connection().open("select * from " + table, OpenOptions{});
  ASSERT_TRUE(recordSet->isOpen());
  ASSERT_EQ(recordSet->fieldCount(), 2);
  EXPECT_EQ(recordSet->fieldName(0), "id");
  EXPECT_EQ(recordSet->fieldName(1), "a");
  EXPECT_TRUE(isTextType(recordSet->fieldType(1))) << static_cast<int>(recordSet->fieldType(1));
  EXPECT_TRUE(recordSet->supportsUpdates());
  const long long count = recordSet->recordCount();
  // Backends that do not count rows report a value below 1; any that do must report exactly 3.
  EXPECT_TRUE(count < 1 || count == 3) << count;

  Column ids, texts;
  for (; !recordSet->eof(); recordSet->moveNext()) {
    ids.emplace_back(readFieldText(*recordSet, 0));
    texts.emplace_back(readFieldText(*recordSet, 1));
  }
  EXPECT_EQ(ids, (Column{"1", "2", "3"}));
  EXPECT_EQ(texts, (Column{"alpha", "beta", "gamma"}));
  // moveFirst must rewind a record set that has already reached eof.
  recordSet->moveFirst();
  ASSERT_FALSE(recordSet->eof());
  EXPECT_EQ(readFieldText(*recordSet, 1), "alpha");
  recordSet->close();
  EXPECT_FALSE(recordSet->isOpen());

  // readColumn here uses the same connection whose record set was just closed, to show it can open
  // another.
  EXPECT_EQ(readColumn(connection(), "select a from " + table + " where id >= 2 order by id desc"),
            (Column{"gamma", "beta"}));
  const auto names = connection().tableNames();
  EXPECT_THAT(names, ::testing::Contains(table));
}

// Every row is written back as it is left, so all three upper-case values must reach the database.
TEST_P(BackendSuite, WritesEveryRowAndKeepsThemAfterClose) {
  const auto table = createKeyedTable({"alpha", "beta", "gamma"});

  auto recordSet = connection().open("select * from " + table, OpenOptions{});
  int rows = 0;
  for (; !recordSet->eof(); recordSet->moveNext()) {
    std::string text = readFieldText(*recordSet, 1);
    // Upper-cases in place, e.g. "beta" becomes "BETA", before writing it to field 1.
    std::transform(text.begin(), text.end(), text.begin(), ::toupper);
    recordSet->setValue(1, text);
    ++rows;
  }
  recordSet->close();

  EXPECT_EQ(rows, 3);
  EXPECT_EQ(columnA(table), (Column{"ALPHA", "BETA", "GAMMA"}));
}

// Leaving a record set on a row, by close() or by destroying it, keeps the
// rows moved past and discards the writes of the row it stands on.
TEST_P(BackendSuite, ClosingOnARowDiscardsThatRowsWrites) {
  // Runs the same scenario once closing explicitly and once only destroying the record set.
  for (const bool explicitClose : {true, false}) {
    SCOPED_TRACE(explicitClose ? "close()" : "destroyed");
    const auto table = createKeyedTable({"a1", "a2", "a3"});
    auto recordSet = connection().open("select * from " + table, OpenOptions{});
    // Row 1 is written because moveNext leaves it; "n2" on row 2 is pending when the set is closed
    // and must be lost.
    recordSet->setValue(1, "n1");
    recordSet->moveNext();
    recordSet->setValue(1, "n2");
    if (explicitClose) recordSet->close();
    recordSet.reset();
    EXPECT_EQ(columnA(table), (Column{"n1", "a2", "a3"}));
  }
}

// Walks three rows: NULL is set to empty text, empty text is set to NULL, and "x" is set to NULL,
// so both directions are checked.
TEST_P(BackendSuite, NullAndEmptyTextStayApartInAndOut) {
  const auto table = createKeyedTable({std::nullopt, "", "x"});

  auto recordSet = connection().open("select * from " + table + " order by id", OpenOptions{});
  // A NULL field reads as empty text through readFieldText, yet value() still reports it as null.
  EXPECT_TRUE(recordSet->value(1).isNull());
  EXPECT_EQ(readFieldText(*recordSet, 1), "");
  recordSet->setValue(1, "");
  recordSet->moveNext();
  EXPECT_FALSE(recordSet->value(1).isNull());
  EXPECT_EQ(recordSet->value(1).kind, Value::Kind::Text);
  EXPECT_EQ(recordSet->value(1).text, "");
  recordSet->setValue(1, std::nullopt);
  recordSet->moveNext();
  recordSet->setValue(1, std::nullopt);
  recordSet->moveNext();
  // Moving past the last row writes its pending NULL and reaches eof.
  EXPECT_TRUE(recordSet->eof());
  recordSet->close();

  EXPECT_EQ(columnA(table), (Column{"", std::nullopt, std::nullopt}));
}

// Inserts four bytes 00 01 02 FF and a NULL, and checks the raw bytes alongside the text form
// shown to users.
TEST_P(BackendSuite, BinaryColumnsReadAsBytesAndBlob) {
  const auto table = uniqueName("bin");
  execute("CREATE TABLE " + table + " (id " + target().keyColumn + ", b " + target().binaryType +
          ")");
  dropLater(table);
  execute("INSERT INTO " + table + " (id, b) VALUES (1, " + target().binaryLiteral("000102FF") +
          ")");
  execute("INSERT INTO " + table + " (id, b) VALUES (2, NULL)");

  auto recordSet = connection().open("select * from " + table + " order by id", OpenOptions{});
  const auto type = recordSet->fieldType(1);
  EXPECT_TRUE(type == DataType::VarBinary || type == DataType::LongVarBinary ||
              type == DataType::Binary)
      << static_cast<int>(type);
  ASSERT_EQ(recordSet->value(1).kind, Value::Kind::Binary);
  // The byte string is built with an explicit length of 4 because it contains a zero byte.
  EXPECT_EQ(recordSet->value(1).text, std::string("\x00\x01\x02\xff", 4));
  // Non-null binary data reads as the placeholder text "BLOB" and counts as opaque; a NULL binary
  // reads as empty text and is not opaque.
  EXPECT_EQ(readFieldText(*recordSet, 1), "BLOB");
  EXPECT_TRUE(fieldIsOpaque(*recordSet, 1));
  recordSet->moveNext();
  EXPECT_EQ(readFieldText(*recordSet, 1), "");
  EXPECT_FALSE(fieldIsOpaque(*recordSet, 1));
}

// A computed expression column and, where the target supports one, a generated table column both
// refuse writes and name the column. Edits to the plain column a still reach the table.
TEST_P(BackendSuite, ComputedColumnsAreReadOnly) {
  const auto table = createKeyedTable({"x", "y"});
  {
    auto recordSet = connection().open(
        "select id, a, " + target().concat("a", "'!'") + " as shout from " + table + " order by id",
        OpenOptions{});
    EXPECT_EQ(readFieldText(*recordSet, 2), "x!");
    // The refusal must name the column alias shout.
    EXPECT_THAT(errorOf([&] { recordSet->setValue(2, "z"); }), HasSubstr("shout"));
    recordSet->setValue(1, "new");
    recordSet->moveNext();
    recordSet->close();
  }
  EXPECT_EQ(columnA(table), (Column{"new", "y"}));

  // Targets that declare no generated column skip the second half.
  if (target().generatedColumn.empty()) return;
  const auto generated = uniqueName("gen");
  execute("CREATE TABLE " + generated + " (id " + target().keyColumn + ", a " + target().textType +
          ", echo " + target().generatedColumn + ")");
  dropLater(generated);
  execute("INSERT INTO " + generated + " (id, a) VALUES (1, 'x')");
  {
    auto recordSet = connection().open("select * from " + generated, OpenOptions{});
    // The expected "x!" relies on the target's generatedColumn definition yielding column a
    // followed by "!".
    EXPECT_EQ(readFieldText(*recordSet, 2), "x!");
    EXPECT_THAT(errorOf([&] { recordSet->setValue(2, "z"); }), HasSubstr("echo"));
    recordSet->moveNext();
    recordSet->close();
  }
  EXPECT_EQ(readColumn(secondConnection(), "select echo from " + generated), (Column{"x!"}));
}

// Two queries, one unfiltered and one filtered and sorted, check recordCount against the true row
// counts for targets that count.
TEST_P(BackendSuite, RecordCountIsTheNumberOfRowsWhenTheBackendCountsThem) {
  const auto table = createKeyedTable({"alpha", "beta", "gamma"});
  const std::pair<std::string, long long> cases[] = {
      {"select * from " + table, 3},
      {"select a from " + table + " where id >= 2 order by id desc", 2},
  };
  for (const auto& [sql, rows] : cases) {
    SCOPED_TRACE(sql);
    auto recordSet = connection().open(sql, OpenOptions{});
    if (target().countsRows)
      EXPECT_EQ(recordSet->recordCount(), rows);
    else
      EXPECT_LT(recordSet->recordCount(), 1);
    recordSet->close();
  }
}

// An empty result is still open and already at eof, with its fields known.
TEST_P(BackendSuite, QueryWithoutRowsIsOpenAndAtItsEnd) {
  const auto table = createKeyedTable({"x"});
  auto recordSet = connection().open("select * from " + table + " where id > 100", OpenOptions{});
  EXPECT_TRUE(recordSet->isOpen());
  EXPECT_TRUE(recordSet->eof());
  EXPECT_EQ(recordSet->fieldCount(), 2);
  EXPECT_LT(recordSet->recordCount(), 1);
  recordSet->close();
}

// Opening a statement that yields no result set fails with this exact message, and the update does
// not run.
TEST_P(BackendSuite, StatementWithoutResultSetFails) {
  const auto table = createKeyedTable({"x"});
  EXPECT_EQ(errorOf([&] { connection().open("update " + table + " set a = 'z'", OpenOptions{}); }),
            "CommandText does not return a result set");
}

// A user's statement is only ever read: one that would write, or a second
// statement after the first, is refused before anything runs. A ";" after a
// single statement is fine.
TEST_P(BackendSuite, StatementsThatWriteAreRefusedAndChangeNothing) {
  // After every refused statement the table is read again through the second connection to prove
  // nothing was changed.
  const auto table = createKeyedTable({"x", "y"});
  const std::string statements[] = {
      "delete from " + table + " returning *",
      "update " + table + " set a = 'z' returning *",
      "insert into " + table + " (id, a) values (9, 'z') returning *",
      "select * from " + table + "; delete from " + table,
      "select * from " + table + " ;; update " + table + " set a = 'z'",
      "with d as (delete from " + table + " returning *) select * from d",
  };
  for (const std::string& sql : statements) {
    SCOPED_TRACE(sql);
    EXPECT_FALSE(errorOf([&] { connection().open(sql, OpenOptions{}); }).empty());
    EXPECT_EQ(columnA(table), (Column{"x", "y"}));
  }
  // A single trailing ";" is accepted.
  EXPECT_EQ(readColumn(connection(), "select a from " + table + " order by id;"),
            (Column{"x", "y"}));
}

// "select * from " + a name with a blank is sent as typed and fails with the
// database's own error; quoted by the user, the same table opens and writes.
TEST_P(BackendSuite, TableNameWithABlankIsSentAsTyped) {
  // The stem contains a blank, so the table can only be created and dropped through
  // target().quote.
  const auto name = uniqueName("my table");
  const auto quoted = target().quote(name);
  execute("CREATE TABLE " + quoted + " (id " + target().keyColumn + ", a " + target().textType +
          ")");
  // Registered in quoted form, because TearDown splices the name into DROP TABLE as given.
  dropLater(quoted);
  execute("INSERT INTO " + quoted + " (id, a) VALUES (1, 'x')");

  // tableNames lists the raw name, without quotes.
  EXPECT_THAT(connection().tableNames(), ::testing::Contains(name));
  EXPECT_FALSE(errorOf([&] { connection().open("select * from " + name, OpenOptions{}); }).empty());

  auto recordSet = connection().open("select * from " + quoted, OpenOptions{});
  EXPECT_EQ(readFieldText(*recordSet, 1), "x");
  recordSet->setValue(1, "y");
  recordSet->moveNext();
  recordSet->close();
  EXPECT_EQ(readColumn(secondConnection(), "select a from " + quoted), (Column{"y"}));
}

// A job's table name with a blank reaches the table of that name, never the
// table before the blank (which "select * from t data" would read, with the
// alias data, and write). A name the database does not list is refused
// with the quoted form to type; one the user quoted is kept as typed.
TEST_P(BackendSuite, JobTableNameWithABlankReachesThatTableOrIsRefused) {
  // The base table shares the prefix of the name with a blank, so reading it through an alias
  // would show up as a change to base.
  const auto base = createKeyedTable({"base"});
  const auto name = base + " data";
  const auto quoted = target().quote(name);
  execute("CREATE TABLE " + quoted + " (id " + target().keyColumn + ", a " + target().textType +
          ")");
  dropLater(quoted);
  execute("INSERT INTO " + quoted + " (id, a) VALUES (1, 'x')");

  TSettings job;
  job.useTable = true;
  // On the first pass the unquoted name reads "x" and writes "y". On the second the quoted name
  // reads that "y" back, showing both forms reached the same table.
  for (const std::string& typed : {name, quoted}) {
    SCOPED_TRACE(typed);
    job.tableName = typed;
    auto recordSet = connection().open(jobStatement(job, connection()), OpenOptions{});
    ASSERT_EQ(readFieldText(*recordSet, 1), typed == name ? "x" : "y");
    recordSet->setValue(1, "y");
    recordSet->moveNext();
    recordSet->close();
  }
  EXPECT_EQ(readColumn(secondConnection(), "select a from " + quoted), (Column{"y"}));
  EXPECT_EQ(columnA(base), (Column{"base"}));

  // A name with a blank that the database does not list cannot be taken as one table, so the error
  // gives the quoted form to type instead.
  job.tableName = base + " other";
  EXPECT_EQ(errorOf([&] { jobStatement(job, connection()); }),
            "The table name '" + job.tableName +
                "' is not a table the database lists, and as typed it would not be read as one "
                "table name; if it names a table, type it quoted: " +
                target().quote(job.tableName));
  // A plain listed name passes through into the statement.
  job.tableName = base;
  EXPECT_THAT(jobStatement(job, connection()), HasSubstr(base));
}

// Another connection changes the row in hand after it was read: the write
// must not overwrite that change, and the error names the table and key.
TEST_P(BackendSuite, ConcurrentChangeIsNotOverwritten) {
  // Keys 7001 and 7002 give a distinctive key for the error message to be checked against.
  const auto table = uniqueName("t");
  execute("CREATE TABLE " + table + " (id " + target().keyColumn + ", a " + target().textType +
          ")");
  dropLater(table);
  for (const char* row : {"(7001, 'a1')", "(7002, 'a2')"})
    execute("INSERT INTO " + table + " (id, a) VALUES " + row);

  auto recordSet = connection().open("select * from " + table + " order by id", OpenOptions{});
  EXPECT_EQ(readFieldText(*recordSet, 1), "a1");
  recordSet->setValue(1, "mine");
  // The other connection commits its change after row 7001 was read and locally edited, but before
  // the write that moveNext performs.
  secondConnection().execute("UPDATE " + table + " SET a = 'theirs' WHERE id = 7001");
  const auto message = errorOf([&] { recordSet->moveNext(); });
  EXPECT_THAT(message, HasSubstr(table));
  EXPECT_THAT(message, HasSubstr("7001"));
  recordSet.reset();

  // The other connection's value survives, and row 7002 was never written.
  EXPECT_EQ(columnA(table), (Column{"theirs", "a2"}));
}

// A write the database refuses ends the run with its error; the rows moved
// past keep their new values and the failing row its old ones.
TEST_P(BackendSuite, FailedWriteKeepsEarlierRows) {
  // Column a is NOT NULL, so the NULL set on row 2 is refused by the database when moveNext writes
  // it.
  const auto table = uniqueName("t");
  execute("CREATE TABLE " + table + " (id " + target().keyColumn + ", a " + target().textType +
          " NOT NULL)");
  dropLater(table);
  for (const char* row : {"(1, 'a1')", "(2, 'a2')", "(3, 'a3')"})
    execute("INSERT INTO " + table + " (id, a) VALUES " + row);

  auto recordSet = connection().open("select * from " + table + " order by id", OpenOptions{});
  recordSet->setValue(1, "n1");
  recordSet->moveNext();
  recordSet->setValue(1, std::nullopt);
  EXPECT_THAT(errorOf([&] { recordSet->moveNext(); }), HasSubstr(table));
  recordSet.reset();

  // Row 1 keeps "n1" written before the failure, and row 2 keeps "a2".
  EXPECT_EQ(columnA(table), (Column{"n1", "a2", "a3"}));
}

// Writing the column the query filters and sorts on must not bring a row
// back (an index walk would meet "bz" again after "b").
TEST_P(BackendSuite, EveryRowIsVisitedOnceWhenTheSortColumnChanges) {
  const auto table = createKeyedTable({"b", "c", "d"});
  const auto index = uniqueName("ix");
  // The index on a invites a walk in index order, the case where a rewritten row could be met
  // again.
  execute("CREATE INDEX " + index + " ON " + table + " (a)");

  auto recordSet =
      connection().open("select id, a from " + table + " where a >= 'b' order by a", OpenOptions{});
  int visits = 0;
  // The visit cap stops the loop if a backend keeps returning rows, so the test fails on the count
  // instead of hanging.
  for (; !recordSet->eof() && visits < 10; recordSet->moveNext()) {
    recordSet->setValue(1, readFieldText(*recordSet, 1) + "z");
    ++visits;
  }
  recordSet->close();

  EXPECT_EQ(visits, 3);
  EXPECT_EQ(columnA(table), (Column{"bz", "cz", "dz"}));
}

// Whether a view accepts writes comes from target().viewIsUpdatable; either way the base table
// must match the outcome.
TEST_P(BackendSuite, ViewReadsAndWritesItsBaseTableOrRefuses) {
  const auto table = createKeyedTable({"x", "y"});
  const auto view = uniqueName("v");
  execute("CREATE VIEW " + view + " AS SELECT id, a FROM " + table);
  // Registered after its base table, so TearDown drops the view first.
  dropLater(view, true);

  EXPECT_THAT(connection().tableNames(), ::testing::IsSupersetOf({table, view}));
  auto recordSet = connection().open("select * from " + view + " order by id", OpenOptions{});
  EXPECT_EQ(readFieldText(*recordSet, 1), "x");
  if (target().viewIsUpdatable) {
    EXPECT_TRUE(recordSet->supportsUpdates());
    recordSet->setValue(1, "vx");
    recordSet->moveNext();
    recordSet->close();
    EXPECT_EQ(columnA(table), (Column{"vx", "y"}));
  } else {
    EXPECT_FALSE(recordSet->supportsUpdates());
    EXPECT_FALSE(errorOf([&] { recordSet->setValue(1, "vx"); }).empty());
    recordSet->moveNext();
    recordSet->close();
    EXPECT_EQ(columnA(table), (Column{"x", "y"}));
  }
}

// Two identical 'x' rows are told apart only by b, so a write must reach exactly its own row or be
// refused.
TEST_P(BackendSuite, TableWithoutKeyWritesByRowIdentityOrRefuses) {
  const auto table = uniqueName("nokey");
  execute("CREATE TABLE " + table + " (a " + target().textType + ", b " + target().textType + ")");
  dropLater(table);
  execute("INSERT INTO " + table + " (a, b) VALUES ('x', '1')");
  execute("INSERT INTO " + table + " (a, b) VALUES ('x', '2')");

  auto recordSet = connection().open("select * from " + table, OpenOptions{});
  const std::string check = "select a from " + table + " order by b";
  if (target().keylessTableIsUpdatable) {
    EXPECT_TRUE(recordSet->supportsUpdates());
    for (; !recordSet->eof(); recordSet->moveNext())
      recordSet->setValue(0, readFieldText(*recordSet, 0) + readFieldText(*recordSet, 1));
    recordSet->close();
    EXPECT_EQ(readColumn(secondConnection(), check), (Column{"x1", "x2"}));
  } else {
    EXPECT_FALSE(recordSet->supportsUpdates());
    EXPECT_FALSE(errorOf([&] { recordSet->setValue(0, "z"); }).empty());
    recordSet->close();
    EXPECT_EQ(readColumn(secondConnection(), check), (Column{"x", "x"}));
  }
}

// A table joined with itself, or read again in a column's subquery: the
// other appearance's value (the boss's name beside the employee's key) is
// never written into the employee's row, and the refusal of the join names
// the table. Where a backend tells the appearances apart, the employee's own
// columns may stay writable, and then reach the employee's row.
TEST_P(BackendSuite, TableReadTwiceNeverWritesThroughTheOtherAppearance) {
  // Employee 1 has no boss, 2 reports to 1, and 3 reports to 2, so the inner join and the subquery
  // both return rows 2 and 3 only.
  const auto emp = uniqueName("emp");
  execute("CREATE TABLE " + emp + " (id " + target().keyColumn + ", name " + target().textType +
          ", boss INTEGER)");
  dropLater(emp);
  execute("INSERT INTO " + emp + " (id, name, boss) VALUES (1, 'ann', NULL)");
  execute("INSERT INTO " + emp + " (id, name, boss) VALUES (2, 'bob', 1)");
  execute("INSERT INTO " + emp + " (id, name, boss) VALUES (3, 'cy', 2)");
  const std::string join = " from " + emp + " e join " + emp + " b on b.id = e.boss order by e.id";
  struct Case {
    std::string sql;
    // Field indexes are per case: bossName is where the other appearance's name sits, and ownName
    // is -1 where the employee's name is not selected.
    int bossName;  // the field of the other appearance
    int ownName;   // the employee's own name, or -1
    bool join;
  };
  const Case cases[] = {
      {"select e.id, b.name as boss_name" + join, 1, -1, true},
      {"select e.id, e.name, b.name as boss_name" + join, 2, 1, true},
      {"select (select b.name from " + emp + " b where b.id = e.boss) as boss_name, e.id from " +
           emp + " e where e.boss is not null order by e.id",
       0, -1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    // Names are reset before each case because an earlier case may have appended "!".
    execute("UPDATE " + emp +
            " SET name = CASE id WHEN 1 THEN 'ann' WHEN 2 THEN 'bob' ELSE 'cy' END");
    auto recordSet = connection().open(c.sql, OpenOptions{});
    const bool ownWritable = c.ownName >= 0 && recordSet->supportsUpdates();
    for (; !recordSet->eof(); recordSet->moveNext()) {
      const std::string refusal = errorOf([&] { recordSet->setValue(c.bossName, "X"); });
      // For the subquery case the expected substring is empty, which matches any message, so only
      // the joins must name the table.
      EXPECT_THAT(refusal, HasSubstr(c.join ? emp : ""));
      if (ownWritable) recordSet->setValue(c.ownName, readFieldText(*recordSet, c.ownName) + "!");
    }
    recordSet->close();
    EXPECT_EQ(readColumn(secondConnection(), "SELECT name FROM " + emp + " ORDER BY id"),
              ownWritable ? (Column{"ann", "bob!", "cy!"}) : (Column{"ann", "bob", "cy"}));
  }
}

// A comma join of two tables must refuse writes as a whole, leaving the left table's value
// unchanged.
TEST_P(BackendSuite, ResultFromTwoTablesRefusesWrites) {
  const auto left = createKeyedTable({"x"}, "l");
  const auto right = createKeyedTable({"y"}, "r");

  auto recordSet = connection().open("select " + left + ".a, " + right + ".a as b from " + left +
                                         ", " + right + " where " + left + ".id = " + right + ".id",
                                     OpenOptions{});
  EXPECT_FALSE(recordSet->supportsUpdates());
  EXPECT_FALSE(errorOf([&] { recordSet->setValue(0, "z"); }).empty());
  recordSet->moveNext();
  recordSet->close();
  EXPECT_EQ(columnA(left), (Column{"x"}));
}

}  // namespace rowsmith::db::testing
