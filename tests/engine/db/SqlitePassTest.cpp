// A whole SQLite table, or a result in runs of rowids, run through in passes
// (RecordSet::visitRows), each an UPDATE that reads and writes its rows at
// once: the rows visited, the rows written and what a conflict, an error, a
// stop or a killed process leaves are those of writing every row on its own.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <stdexcept>
#include <thread>

#include "common/Error.h"
#include "engine/FieldText.h"
#include "engine/db/BackendSuite.h"
#include "engine/db/ConnectionFactory.h"
#include "engine/db/SqliteScratch.h"

namespace rowsmith::db::testing {
namespace {

using ::testing::HasSubstr;
using Column = std::vector<std::optional<std::string>>;

constexpr int kRows = 3000;
constexpr int kRowOfInterest = 2100;

// Handles one row through the record set; false stops on it.
using RowHandler = std::function<bool(RecordSet&)>;

// What runRows saw.
struct RunSeen {
  long long rowsInPasses = 0;
  bool stopped = false;
};

// Runs the rows as the worker does: in passes where the record set can, the
// rest one by one. `fields` are the fields the handler reads and writes.
void runRows(RecordSet& recordSet, const std::vector<int>& fields, const RowHandler& handle,
             RunSeen& seen) {
  struct Visitor : RowVisitor {
    RecordSet* recordSet;
    const RowHandler* handle;
    RunSeen* seen;
    bool visitRow() override {
      ++seen->rowsInPasses;
      seen->stopped = !(*handle)(*recordSet);
      return !seen->stopped;
    }
  };
  Visitor visitor;
  visitor.recordSet = &recordSet;
  visitor.handle = &handle;
  visitor.seen = &seen;
  while (!recordSet.eof() && !seen.stopped) {
    if (recordSet.visitRows(visitor, fields)) continue;
    seen.stopped = !handle(recordSet);
    if (!seen.stopped) recordSet.moveNext();
  }
}

// The keys of the rows a record set tells of, in the order told.
struct KeySink : WrittenRowSink {
  std::vector<std::string> keys;
  void rowWritten(std::span<const std::string_view> key,
                  std::span<const WrittenField>) noexcept override {
    keys.emplace_back(key.front());
  }
};

class SqlitePassTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_file = newSqliteDatabase();
    m_connection = connect(connectionString());
  }
  std::string connectionString() const { return sqliteConnectionString(m_file); }
  void execute(const std::string& sql) { m_connection->execute(sql); }
  Column column(const std::string& sql) {
    auto other = connect(connectionString());
    return readColumn(*other, sql);
  }
  // A table "t (id INTEGER PRIMARY KEY, a TEXT, b TEXT)" of ids 1 to kRows,
  // a holding "a<id>" and b "b<id>"; `constraint` ends a's declaration.
  void createTable(const std::string& constraint = "") {
    execute("CREATE TABLE t (id INTEGER PRIMARY KEY, a TEXT" + constraint + ", b TEXT)");
    execute("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
            std::to_string(kRows) + ") INSERT INTO t SELECT i, 'a' || i, 'b' || i FROM n");
  }
  // Runs `query` (by default the whole table), writing a = "n<id>" until
  // `stopAt` (0: never) gives `atStop` its say; the error raised, if any.
  std::string writeUntil(int stopAt, const RowHandler& atStop, RunSeen* seen = nullptr,
                         const std::string& query = "select * from t") {
    auto recordSet = m_connection->open(query, OpenOptions{});
    std::string message;
    RunSeen run;
    try {
      runRows(
          *recordSet, {1},
          [&](RecordSet& rs) {
            const int id = std::stoi(readFieldText(rs, 0));
            if (id == stopAt && !atStop(rs)) return false;
            rs.setValue(1, "n" + std::to_string(id));
            return true;
          },
          run);
    } catch (const std::exception& e) {
      message = e.what();
    }
    if (stopAt != 0 && !recordSet->eof()) m_standingOn = readFieldText(*recordSet, 0);
    recordSet->close();
    if (seen != nullptr) *seen = run;
    return message;
  }
  // How many rows hold a = "n<id>".
  Column written() { return column("select count(*) from t where a = 'n' || id"); }

  std::string m_file;
  std::unique_ptr<Connection> m_connection;
  std::string m_standingOn;
};

// Every row is visited once, in rowid order, also across gaps in the rowids;
// only the rows written are told of and changed, each under its own key,
// whatever the key is, and each only in the fields it writes.
TEST_F(SqlitePassTest, APassVisitsEveryRowOnceAndWritesOnlyTheRowsWritten) {
  for (const char* columns : {"id INTEGER PRIMARY KEY, a TEXT, b TEXT",
                              "id INT PRIMARY KEY, a TEXT, b TEXT", "id INT, a TEXT, b TEXT"}) {
    SCOPED_TRACE(columns);
    execute("DROP TABLE IF EXISTS t");
    execute(std::string("CREATE TABLE t (") + columns + ")");
    // Ids from below zero, and far apart in the middle: the passes widen
    // their ranges of rowids, and narrow them again after.
    // The visitor knows a row by its a, which names its id.
    execute(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
        "INSERT INTO t (rowid, id, a, b) SELECT r, r, 'x' || r, 'b' FROM "
        "(SELECT CASE WHEN i < 1000 THEN i - 500 WHEN i <= 1400 THEN i * 100000 "
        "ELSE i + 200000000 END AS r FROM n)");
    auto recordSet = m_connection->open("select * from t", OpenOptions{});
    KeySink sink;
    ASSERT_TRUE(recordSet->reportWrittenRows(&sink));
    Column visited;
    std::vector<std::string> written;
    RunSeen seen;
    runRows(
        *recordSet, {1, 2},
        [&](RecordSet& rs) {
          visited.push_back(readFieldText(rs, 1));
          const std::string id = visited.back()->substr(1);
          // Every seventh row stays as it is; every third changes b too.
          const bool a = std::stoll(id) % 7 != 0, b = std::stoll(id) % 3 == 0;
          if (a) rs.setValue(1, "y" + id);
          if (b) rs.setValue(2, "c" + id);
          if (a || b) written.push_back(id);
          return true;
        },
        seen);
    recordSet->close();
    EXPECT_GT(seen.rowsInPasses, 2900);
    EXPECT_EQ(visited, column("select 'x' || id from t order by rowid"));
    EXPECT_EQ(sink.keys, written);
    EXPECT_EQ(column("select count(*) from t where a <> (case when id % 7 <> 0 then 'y' else "
                     "'x' end) || id or b <> (case when id % 3 = 0 then 'c' || id else 'b' end)"),
              (Column{"0"}));
  }
}

// A result whose rows come in runs of consecutive rowids, upwards or
// downwards, is run in passes along them, in its own order: rows removed
// since it was read are passed over, also the first row of a pass. A
// result in no such order, sorted
// or not, is read the usual way. Either way every row left is visited once,
// written and told of, in visit order.
TEST_F(SqlitePassTest, AResultInRunsOfRowidsIsRunInItsOwnOrder) {
  createTable();
  execute("DELETE FROM t WHERE id BETWEEN 1500 AND 1510");
  const struct {
    const char* query;
    bool inPasses;
  } cases[] = {
      {"select id, a, b from t order by id desc", true},
      {"select a, b from t where rowid between 100 and 2800 order by rowid", true},
      {"select b, a from t order by rowid desc", true},
      {"select id, a from t order by id % 3, id", false},
      {"select id, a from t where id % 2 = 0 order by id", false},
      {"select id, a from t order by (id * 7919) % 3001", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    execute("UPDATE t SET a = 'a' || id");
    auto recordSet = m_connection->open(c.query, OpenOptions{});
    const int a = recordSet->fieldName(0) == "a" ? 0 : 1;
    // Removed once the result is read: one row in the middle of the first
    // pass, and the row the second pass of the first query begins with.
    const Column expected =
        column("select a from (" + std::string(c.query) + ") where a not in ('a2500', 'a1984')");
    execute("DELETE FROM t WHERE id IN (2500, 1984)");
    KeySink sink;
    ASSERT_TRUE(recordSet->reportWrittenRows(&sink));
    Column visited;
    RunSeen seen;
    runRows(
        *recordSet, {a},
        [&](RecordSet& rs) {
          visited.push_back(readFieldText(rs, a));
          rs.setValue(a, "n" + visited.back()->substr(1));
          return true;
        },
        seen);
    recordSet->close();
    EXPECT_EQ(visited, expected);
    std::vector<std::string> keys;
    for (const auto& value : expected) keys.push_back(value->substr(1));
    EXPECT_EQ(sink.keys, keys);
    EXPECT_EQ(column("select count(*) from t where a = 'n' || id"),
              (Column{std::to_string(expected.size())}));
    if (c.inPasses)
      EXPECT_GT(seen.rowsInPasses, 2600);
    else
      EXPECT_EQ(seen.rowsInPasses, 0);
    execute("INSERT OR IGNORE INTO t VALUES (2500, 'a2500', 'b2500'), (1984, 'a1984', 'b1984')");
  }
}

// A trigger of one row writes a later row of the same pass: SQLite cannot
// write such a table in one pass, the rows are written the usual way, and
// the later row is met as changed since it was read, keeping what the
// trigger wrote.
TEST_F(SqlitePassTest, ARowATriggerWroteIsAConflictNotOverwritten) {
  createTable();
  execute(
      "CREATE TRIGGER theirs AFTER UPDATE OF a ON t WHEN new.id = 2101 "
      "BEGIN UPDATE t SET a = 'theirs' WHERE id = 2105; END");
  const std::string message = writeUntil(0, {});
  EXPECT_THAT(message, HasSubstr("key id=2105"));
  EXPECT_EQ(column("select a from t where id = 2105"), (Column{"theirs"}));
  EXPECT_EQ(written(), (Column{"2104"}));
  EXPECT_EQ(column("select count(*) from t where a = 'n' || id and id > 2105"), (Column{"0"}));
}

// Rows that nearly all change are rewritten whole, the rows left as they
// were too, but only while nothing watches the table's writes: a trigger
// made between two commits (here just before one) while rows are rewritten
// so, in the table's schema or as a temporary one, sees the rows that
// change, and no other.
TEST_F(SqlitePassTest, ATriggerMadeInTheMiddleOfARunSeesOnlyTheRowsThatChange) {
  for (const char* create : {"CREATE TEMP TRIGGER", "CREATE TRIGGER"}) {
    SCOPED_TRACE(create);
    execute("DROP TABLE IF EXISTS t");
    execute("DROP TABLE IF EXISTS seen");
    createTable();
    execute("CREATE TABLE seen (id INTEGER)");
    auto recordSet = m_connection->open("select * from t", OpenOptions{});
    bool made = false;
    recordSet->setBeforeCommit([&] {
      if (made) return;
      execute(std::string(create) +
              " watch AFTER UPDATE ON t BEGIN INSERT INTO seen VALUES (new.id); END");
      made = true;
    });
    RunSeen seen;
    runRows(
        *recordSet, {1},
        [&](RecordSet& rs) {
          const int id = std::stoi(readFieldText(rs, 0));
          // Slow enough in the second pass, the first to rewrite its rows, for
          // a commit in its middle.
          if (id > 1100 && id <= 2000) std::this_thread::sleep_for(std::chrono::microseconds(700));
          if (id % 100 != 0) rs.setValue(1, "n" + std::to_string(id));
          return true;
        },
        seen);
    recordSet->close();
    ASSERT_TRUE(made);
    EXPECT_GT(seen.rowsInPasses, 1000);
    EXPECT_EQ(column("select count(*) from t where a = case when id % 100 = 0 then 'a' else 'n' "
                     "end || id"),
              (Column{std::to_string(kRows)}));
    EXPECT_THAT(readColumn(*m_connection, "select count(*) from seen"),
                ::testing::Not(::testing::ElementsAre("0")));
    EXPECT_EQ(readColumn(*m_connection, "select count(*) from seen where id % 100 = 0"),
              (Column{"0"}));
  }
}

// A value that a unique column's own conflict clause answers by removing
// another row: the row removed is met as changed since it was read, as when
// every row is written on its own, not passed over.
TEST_F(SqlitePassTest, ARowRemovedByAConflictClauseIsAConflict) {
  createTable(" UNIQUE ON CONFLICT REPLACE");
  auto recordSet = m_connection->open("select * from t", OpenOptions{});
  std::string message;
  RunSeen seen;
  try {
    runRows(
        *recordSet, {1},
        [&](RecordSet& rs) {
          const int id = std::stoi(readFieldText(rs, 0));
          rs.setValue(1, id == 500 ? std::string("a505") : "n" + std::to_string(id));
          return true;
        },
        seen);
  } catch (const std::exception& e) {
    message = e.what();
  }
  recordSet->close();
  EXPECT_GT(seen.rowsInPasses, 400);
  EXPECT_THAT(message, HasSubstr("key id=505"));
  EXPECT_EQ(column("select count(*) from t where id = 505"), (Column{"0"}));
  EXPECT_EQ(column("select a from t where id = 500"), (Column{"a505"}));
  EXPECT_EQ(written(), (Column{"503"}));
}

// A value the table refuses in the middle of a pass: the rows before are
// kept, that row and the rows after are left as they were, and the error
// names the row.
TEST_F(SqlitePassTest, AnErrorInThePassKeepsTheRowsBefore) {
  createTable(" CHECK (a <> 'n" + std::to_string(kRowOfInterest) + "')");
  RunSeen seen;
  const std::string message = writeUntil(0, {}, &seen);
  EXPECT_GT(seen.rowsInPasses, 1000);
  EXPECT_THAT(message, HasSubstr("id=" + std::to_string(kRowOfInterest)));
  EXPECT_EQ(written(), (Column{std::to_string(kRowOfInterest - 1)}));
  EXPECT_EQ(column("select count(*) from t where a = 'n' || id and id >= " +
                   std::to_string(kRowOfInterest)),
            (Column{"0"}));
}

// A visitor that stops on a row (a cancel), or fails on it, in the middle
// of a pass, over the whole table or a result against the rowid: the rows
// moved past are kept, the row stopped on is the row in hand and keeps its
// value, as do the rows after it; a failure comes out as it was raised.
TEST_F(SqlitePassTest, StoppingInThePassKeepsTheRowsMovedPast) {
  const struct {
    const char* query;
    int stopAt;
    const char* rowsAfter;  // the rows after the row stopped on
  } cases[] = {
      {"select * from t", kRowOfInterest, "id > 2100"},
      {"select id, a, b from t order by id desc", 900, "id < 900"},
  };
  for (const auto& c : cases) {
    for (const bool throws : {false, true}) {
      SCOPED_TRACE(std::string(c.query) + (throws ? ", throws" : ", stops"));
      execute("DROP TABLE IF EXISTS t");
      createTable();
      RunSeen seen;
      const std::string message = writeUntil(
          c.stopAt,
          [&](RecordSet& rs) {
            rs.setValue(1, "dropped");
            if (throws) throw std::runtime_error("the filter failed");
            return false;
          },
          &seen, c.query);
      EXPECT_GT(seen.rowsInPasses, 1000);
      EXPECT_EQ(message, throws ? "the filter failed" : "");
      EXPECT_EQ(m_standingOn, std::to_string(c.stopAt));
      EXPECT_EQ(column("select a from t where id = " + std::to_string(c.stopAt)),
                (Column{"a" + std::to_string(c.stopAt)}));
      EXPECT_EQ(column("select count(*) from t where a = 'a' || id and not (" +
                       std::string(c.rowsAfter) + ")"),
                (Column{"1"}));
      EXPECT_EQ(column("select count(*) from t where a <> 'a' || id and (" +
                       std::string(c.rowsAfter) + ")"),
                (Column{"0"}));
      EXPECT_EQ(column("select count(*) from t where a <> 'n' || id and a <> 'a' || id"),
                (Column{"0"}));
    }
  }
}

// A process killed while it runs a table in passes, or a result against the
// rowid, leaves the rows of the passes committed before, the first ones in
// visit order, each wholly new.
TEST_F(SqlitePassTest, AKilledRunLeavesAPrefixOfNewRows) {
  constexpr int kMany = 20000;
  const struct {
    const char* query;
    bool upwards;
  } cases[] = {{"select * from t", true}, {"select id, a, b from t order by id desc", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    m_connection = connect(connectionString());
    execute("DROP TABLE IF EXISTS t");
    execute("CREATE TABLE t (id INTEGER PRIMARY KEY, a TEXT, b TEXT)");
    execute("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
            std::to_string(kMany) + ") INSERT INTO t SELECT i, 'old', 'old' FROM n");
    m_connection.reset();
    const char signal = killAfterSignal(
        [&](const std::function<void(char)>& ready) {
          auto connection = connect(connectionString());
          auto recordSet = connection->open(c.query, OpenOptions{});
          int row = 0;
          RunSeen seen;
          runRows(
              *recordSet, {1, 2},
              [&](RecordSet& rs) {
                rs.setValue(1, "new");
                rs.setValue(2, "new");
                if (++row == 1500) ready(seen.rowsInPasses > 0 ? 'x' : '-');
                std::this_thread::sleep_for(std::chrono::microseconds(500));
                return true;
              },
              seen);
        },
        std::chrono::milliseconds(1200));
    EXPECT_EQ(signal, 'x') << "the rows were not run in passes";

    auto check = connect(connectionString());
    EXPECT_EQ(readColumn(*check, "select count(*) from t where a <> b"), (Column{"0"}));
    const int kept = std::stoi(*readColumn(*check, "select count(*) from t where a = 'new'").at(0));
    EXPECT_GT(kept, 0);
    EXPECT_LT(kept, kMany);
    // The rows kept are the first ones from one end.
    const std::string notFirst =
        c.upwards ? "id > " + std::to_string(kept) : "id <= " + std::to_string(kMany - kept);
    EXPECT_EQ(readColumn(*check, "select count(*) from t where a = 'new' and " + notFirst),
              (Column{"0"}));
  }
}

}  // namespace
}  // namespace rowsmith::db::testing
