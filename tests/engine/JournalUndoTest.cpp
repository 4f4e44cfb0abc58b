// A run's undo journal and putting it back, against real SQLite files and
// the throwaway PostgreSQL server: what a run changed comes back byte for
// byte, rows changed since are left alone and named, and a commit never
// happens before the journal holds its rows.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "common/Error.h"
#include "document/Settings.h"
#include "engine/DataThread.h"
#include "engine/FieldText.h"
#include "engine/JournalUndo.h"
#include "engine/RunObserver.h"
#include "engine/db/ConnectionFactory.h"
#include "engine/journal/JournalFormat.h"
#include "engine/journal/JournalReader.h"

namespace rowsmith {
namespace {

namespace fs = std::filesystem;
using ::testing::AllOf;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using Cell = std::optional<std::string>;

// Collects what a run reports through RunObserver so each test can check it afterwards. showStatus
// and showNotice take m_mutex while writing; the other fields are set without it, and the tests
// read all of them only after waitFor has returned.
class Outcome : public RunObserver {
 public:
  void showStatus(const std::string& text) override {
    std::lock_guard lock(m_mutex);
    status = text;
  }
  void showProgress(int) override {}
  void attachThread(const std::shared_ptr<TDataThread>&) override {}
  void showNotice(const std::string& text) override {
    std::lock_guard lock(m_mutex);
    notices.push_back(text);
  }
  void showJournal(const std::string& path, long long rows) override {
    journalPath = path;
    journalRows = rows;
  }
  void setFinished() override { finished = true; }
  void showError(const RunErrorReport& report) override { error = report.message; }
  void releaseSettings(std::unique_ptr<TSettings>) override {}

  std::mutex m_mutex;
  std::string status;
  std::vector<std::string> notices;
  std::string journalPath;
  // Stays -1 unless showJournal was called, so a check against a row count also shows that a
  // journal was reported at all.
  long long journalRows = -1;
  bool finished = false;
  std::string error;
};

// Undoes the run whose journal is at `journal`.
std::shared_ptr<Outcome> undoRun(const std::string& journal, JournalUndo::Options options = {}) {
  // Builds a run whose RunOptions carry only the JournalUndo, and takes its settings from
  // undoSettings() instead of a saved job, so the undo needs nothing but the journal path and
  // options. waitFor blocks until the run is over, so the returned Outcome is complete.
  RunOptions run;
  run.undo = std::make_shared<JournalUndo>(journal, std::move(options));
  auto outcome = std::make_shared<Outcome>();
  TDataThread::create(run.undo->undoSettings(), outcome, {}, run)->waitFor();
  return outcome;
}

// name labels the instantiated suite through PrintTo and the name generator; connectionString gets
// the test's scratch folder and returns what db::connect and the job's dataSource take.
struct Backend {
  std::string name;
  std::function<std::string(const fs::path&)> connectionString;
};
void PrintTo(const Backend& backend, std::ostream* out) { *out << backend.name; }

const Backend kBackends[] = {
    {"Sqlite",
     [](const fs::path& dir) {
       // Constructing and dropping the stream creates an empty db.sqlite, or truncates one, so the
       // file exists before the connection string points at it.
       std::ofstream(dir / "db.sqlite");
       return "Provider=SQLite;Data Source=" + (dir / "db.sqlite").string();
     }},
    {"Postgres",
     [](const fs::path&) {
       // Reads the first line of the connection-string file under ROWSMITH_PG_DIR. If the file is
       // missing or empty, the line is empty and SetUp stops the test with "no PostgreSQL test
       // server".
       std::ifstream in(std::string(ROWSMITH_PG_DIR) + "/connection-string");
       std::string line;
       std::getline(in, line);
       return line;
     }},
};

class JournalUndoTest : public ::testing::TestWithParam<Backend> {
 protected:
  void SetUp() override {
    // The counter is shared by the tests of this process and the pid tells processes apart: in
    // process 4321 the third test gets suffix "4321_3", folder rowsmith-journal-4321_3 and table
    // ju_4321_3.
    static std::atomic<int> counter{0};
    const std::string suffix = std::to_string(::getpid()) + "_" + std::to_string(++counter);
    m_dir = fs::temp_directory_path() / ("rowsmith-journal-" + suffix);
    fs::create_directories(m_dir);
    m_source = GetParam().connectionString(m_dir);
    // An assertion failing in SetUp ends the test before its body runs, so no case runs against an
    // empty connection string.
    ASSERT_FALSE(m_source.empty()) << "no PostgreSQL test server";
    m_db = db::connect(m_source);
    m_table = "ju_" + suffix;
  }
  void TearDown() override {
    // Drops each table create() made; an Error from one drop is swallowed so the remaining drops
    // and the folder removal still happen.
    for (const auto& table : m_tables) {
      try {
        m_db->execute("DROP TABLE " + table);
      } catch (const Error&) {
      }
    }
    // The connection is released before the folder holding the SQLite file is removed.
    m_db.reset();
    fs::remove_all(m_dir);
  }

  void create(const std::string& table, const std::string& columns) {
    m_db->execute("CREATE TABLE " + table + " (" + columns + ")");
    // Recorded so TearDown drops the table, which matters on PostgreSQL where tables outlive the
    // scratch folder.
    m_tables.push_back(table);
  }

  std::string filter(const std::string& text) {
    // Each call numbers a new file (f1.fll, f2.fll, ...), so a job with several filters keeps
    // every path it was given valid.
    const auto path = m_dir / ("f" + std::to_string(++m_filters) + ".fll");
    std::ofstream(path) << text << "\n";
    return path.string();
  }

  // A saved job on `table` whose columns get `filters` in order.
  TSettings job(const std::string& table, const std::vector<std::string>& names,
                const std::vector<std::string>& filters) {
    // Table mode: the run reads tableName itself. filters is matched to names by position, and an
    // empty string leaves that column unfiltered, as the tests do for the key. fileName puts the
    // job in the scratch folder, and the run's journal is expected beside it.
    TSettings settings;
    settings.dataSource = m_source;
    settings.useTable = true;
    settings.tableName = table;
    settings.columnNames = names;
    settings.columnFilters = filters;
    settings.fileName = (m_dir / "move.rsm").string();
    return settings;
  }

  std::shared_ptr<Outcome> run(const TSettings& settings, RunOptions options = {}) {
    // A normal run always journals here; when options carry an undo, journal is left as the caller
    // set it.
    if (!options.undo) options.journal = true;
    auto outcome = std::make_shared<Outcome>();
    auto thread = TDataThread::create(std::make_unique<TSettings>(settings), outcome, {}, options);
    thread->waitFor();
    return outcome;
  }

  std::shared_ptr<Outcome> undo(const std::string& journal, bool dryRun = false,
                                std::vector<std::string>* lines = nullptr) {
    // dryRun makes the undo report what it would do without writing; lines, when given, receives
    // each listing line, such as "would put back id=1".
    JournalUndo::Options options;
    options.dryRun = dryRun;
    if (lines) options.listing = [lines](const std::string& line) { lines->push_back(line); };
    return undoRun(journal, std::move(options));
  }

  std::vector<std::vector<Cell>> rows(const std::string& table, const std::string& columns) {
    std::vector<std::vector<Cell>> out;
    // ORDER BY 1 sorts by the first column asked for, so index i maps to a known row: in the first
    // test at(3) is id 4.
    auto result = m_db->open("SELECT " + columns + " FROM " + table + " ORDER BY 1", {});
    // moveFirst is called only on a non-empty result; the loop then reads until eof.
    if (!result->eof()) result->moveFirst();
    for (; !result->eof(); result->moveNext()) {
      std::vector<Cell> row;
      for (int i = 0; i < result->fieldCount(); ++i) {
        const db::Value& value = result->value(i);
        // NULL becomes an empty optional, integers become decimal text and everything else is
        // taken as text, so rows from either backend compare directly with string literals.
        if (value.isNull())
          row.emplace_back();
        else if (value.kind == db::Value::Kind::Integer)
          row.emplace_back(std::to_string(value.integer));
        else
          row.emplace_back(value.text);
      }
      out.push_back(std::move(row));
    }
    return out;
  }

  fs::path m_dir;
  std::string m_source;
  std::unique_ptr<db::Connection> m_db;
  std::string m_table;
  std::vector<std::string> m_tables;
  int m_filters = 0;
};

TEST_P(JournalUndoTest, PutsBackWhatTheRunChangedAndLeavesRowsChangedSinceAlone) {
  create(m_table, "id INTEGER PRIMARY KEY, body TEXT, note TEXT");
  // Trace of the filters: body holds "old.example" in rows 1, 2, 4 and 5, and note is "N/A" in
  // rows 3 and 6, so every row changes and the journal gets 6 rows. Row 2 spans two lines and row
  // 4 holds non-ASCII text, so bytes must come back unaltered.
  m_db->execute("INSERT INTO " + m_table +
                " VALUES (1, 'see http://old.example/a', 'old.example'), "
                "(2, 'line one\nline two old.example', NULL), (3, 'untouched', 'N/A'), "
                "(4, 'é old.example ✓', 'x'), (5, 'old.example', 'old.example'), "
                "(6, '', 'N/A')");
  const auto before = rows(m_table, "id, body, note");
  const auto settings =
      job(m_table, {"id", "body", "note"},
          {"", filter("replace \"old.example\" \"new.example\""), filter("null-if \"N/A\"")});

  const auto ran = run(settings);
  ASSERT_TRUE(ran->finished) << ran->error;
  ASSERT_EQ(ran->journalRows, 6) << "row 3 only by its note, which becomes NULL";
  // The journal lands beside the job file move.rsm in m_dir, its name starting with the job file's
  // name up to the dot.
  EXPECT_EQ(fs::path(ran->journalPath).parent_path(), m_dir);
  EXPECT_THAT(fs::path(ran->journalPath).filename().string(),
              AllOf(::testing::StartsWith("move."), ::testing::EndsWith(".journal")));
  struct stat info {};
  ASSERT_EQ(::stat(ran->journalPath.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u) << "the journal holds the connection string";
  ASSERT_NE(rows(m_table, "id, body, note"), before);

  // Since the run: row 4 changed again, row 6 deleted.
  m_db->execute("UPDATE " + m_table + " SET body = 'edited by hand' WHERE id = 4");
  m_db->execute("DELETE FROM " + m_table + " WHERE id = 6");

  std::vector<std::string> planned;
  // A dry run lists each row's outcome through the listing callback: put back, left alone as
  // changed since the run, or not found.
  const auto dry = undo(ran->journalPath, true, &planned);
  ASSERT_TRUE(dry->finished) << dry->error;
  EXPECT_THAT(planned, Contains("would put back id=1"));
  EXPECT_THAT(planned, Contains("left alone, changed since the run: id=4"));
  EXPECT_THAT(planned, Contains("not found: id=6"));
  // at(3) is id 4 and at(0) is id 1: the hand edit and the run's change both survive the dry run.
  EXPECT_EQ(rows(m_table, "id, body").at(3)[1], Cell("edited by hand"))
      << "a dry run writes nothing";
  EXPECT_EQ(rows(m_table, "id, body").at(0)[1], Cell("see http://new.example/a"));

  // Trace of the counts: 6 rows journaled, row 4 left alone, row 6 not found, so 4 rows (ids 1, 2,
  // 3 and 5) are put back.
  const auto undone = undo(ran->journalPath);
  ASSERT_TRUE(undone->finished) << undone->error;
  EXPECT_THAT(undone->notices, Contains("4 rows put back as they were before the run."));
  EXPECT_THAT(undone->notices, Contains(HasSubstr("1 row were left alone: they were changed "
                                                  "since the run: id=4.")));
  EXPECT_THAT(undone->notices, Contains(HasSubstr("no longer in table")));
  // Expected end state: the table as before the run, except that row 4 keeps its hand edit and row
  // 6, the last one, stays deleted.
  auto expected = before;
  expected[3][1] = "edited by hand";
  expected.pop_back();
  EXPECT_EQ(rows(m_table, "id, body, note"), expected);

  // Undoing again finds every row already as it was.
  const auto again = undo(ran->journalPath);
  ASSERT_TRUE(again->finished) << again->error;
  // Rows already holding their old values are not counted as put back, so the second undo reports
  // 0 and changes nothing.
  EXPECT_THAT(again->notices, Contains("0 rows put back as they were before the run."));
  EXPECT_EQ(rows(m_table, "id, body, note"), expected);
}

TEST_P(JournalUndoTest, ARunEndedByAConflictUndoesExactlyTheRowsItKept) {
  create(m_table, "id INTEGER PRIMARY KEY, body TEXT");
  // 60 rows with bodies v1 to v60.
  for (int id = 1; id <= 60; ++id)
    m_db->execute("INSERT INTO " + m_table + " VALUES (" + std::to_string(id) + ", 'v" +
                  std::to_string(id) + "')");
  // A uniqueness rule the filter breaks at row 40: the rows before it are
  // kept; row 40 and any after it that were written with it are not.
  m_db->execute("UPDATE " + m_table + " SET body = 'blocker' WHERE id = 39");
  // The unique index is made after row 39 holds "blocker", so the table is valid before the run.
  m_db->execute("CREATE UNIQUE INDEX " + m_table + "_u ON " + m_table + " (body)");
  const auto before = rows(m_table, "id, body");
  // Trace: the first replace turns v1..v38 into w1..w38; row 39's "blocker" holds no v and stays;
  // row 40 becomes w40 and then "blocker", breaking the index. So 38 rows are kept, at(37) (id 38)
  // is w38 and at(39) (id 40) is still v40.
  const auto settings = job(m_table, {"id", "body"},
                            {"", filter("replace \"v\" \"w\"\nreplace \"w40\" \"blocker\"")});
  const auto ran = run(settings);
  // The run ends with the conflict as its error, yet still reports the journal path.
  ASSERT_FALSE(ran->error.empty());
  ASSERT_FALSE(ran->journalPath.empty()) << "a failed run keeps its journal";
  // Every row kept is in the journal (38 of them); a backend may also
  // record the row that failed, which undo then finds unchanged.
  EXPECT_GE(ran->journalRows, 38);
  const auto after = rows(m_table, "id, body");
  EXPECT_EQ(after.at(37)[1], Cell("w38"));
  EXPECT_EQ(after.at(39)[1], Cell("v40"));

  const auto undone = undo(ran->journalPath);
  ASSERT_TRUE(undone->finished) << undone->error;
  // Exactly 38 are counted, and afterwards the whole table equals before, rows after 40 included.
  EXPECT_THAT(undone->notices, Contains("38 rows put back as they were before the run."));
  EXPECT_EQ(rows(m_table, "id, body"), before);
}

TEST_P(JournalUndoTest, NoRowIsCommittedBeforeTheJournalHasItAndAFailingJournalStopsTheRun) {
  create(m_table, "id INTEGER PRIMARY KEY, body TEXT");
  m_db->execute("INSERT INTO " + m_table + " VALUES (1, 'a'), (2, 'b'), (3, 'c')");
  {
    // The query writes through setValue; setBeforeCommit installs a hook called before the query
    // commits, and here it fails with the journal's disk-full error.
    auto query = m_db->open("SELECT * FROM " + m_table, {});
    query->setBeforeCommit([] { throw Error("Cannot write the undo journal j: No space left"); });
    query->moveFirst();
    query->setValue(1, std::string_view("changed"));
    try {
      // Moving past the changed row, or closing, has to commit it; the hook's Error must come out
      // of one of these calls instead of the commit going through.
      query->moveNext();
      query->close();
      FAIL() << "the commit went ahead without the journal";
    } catch (const Error& e) {
      EXPECT_THAT(e.what(), HasSubstr("Cannot write the undo journal j: No space left"));
    }
  }
  // The table still holds a, b, c: the failing hook kept row 1's change from being committed.
  EXPECT_EQ(rows(m_table, "body"), (std::vector<std::vector<Cell>>{{"a"}, {"b"}, {"c"}}));

  // Rows written in groups: whatever was committed had been made durable.
  m_db->execute("DELETE FROM " + m_table);
  // The first row is id 11 from a SELECT, then ids 12 to 3000 follow, 2990 rows in all.
  m_db->execute("INSERT INTO " + m_table + " SELECT id + 10, 'v' FROM (SELECT 1 AS id) s");
  for (int id = 12; id <= 3000; ++id)
    m_db->execute("INSERT INTO " + m_table + " VALUES (" + std::to_string(id) + ", 'v')");
  long long written = 0, durable = 0;
  auto query = m_db->open("SELECT * FROM " + m_table + " ORDER BY id", {});
  // Each time the query is about to commit, the hook saves the number of rows written so far in
  // durable; once 1000 rows have been written it throws instead, so durable ends as the count at
  // the last allowed commit.
  query->setBeforeCommit([&] {
    if (written >= 1000) throw Error("Cannot write the undo journal j: No space left");
    durable = written;
  });
  bool failed = false;
  try {
    for (query->moveFirst(); !query->eof(); query->moveNext()) {
      query->setValue(1, std::string_view("w"));
      // A slow row now and then: groups are committed by time too.
      if (++written % 500 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(600));
    }
    query->close();
  } catch (const Error& e) {
    failed = true;
    EXPECT_THAT(e.what(), HasSubstr("No space left"));
  }
  // The failed query is released before the count is read on the same connection.
  query.reset();
  EXPECT_TRUE(failed);
  auto changed = m_db->open("SELECT count(*) FROM " + m_table + " WHERE body = 'w'", {});
  changed->moveFirst();
  // count(*) may come back as an integer or as text, depending on the backend, so both forms are
  // read.
  const long long kept = changed->value(0).kind == db::Value::Kind::Integer
                             ? changed->value(0).integer
                             : std::stoll(changed->value(0).text);
  changed->close();
  // kept above 0 shows some group was committed; kept at most durable shows no committed row went
  // beyond what was written at the last commit the hook allowed.
  EXPECT_GT(kept, 0);
  EXPECT_LE(kept, durable);
}

// The row in hand when a cancel came was written and recorded, but closing
// discards its writes: the journal voids its record, so an undo counts only
// the rows the run kept.
TEST_P(JournalUndoTest, TheRowInHandAtACancelIsNotCountedByTheUndo) {
  create(m_table, "id INTEGER PRIMARY KEY, body TEXT");
  m_db->execute("INSERT INTO " + m_table +
                " VALUES (1, 'old'), (2, 'old'), (3, 'old'), (4, 'old'), (5, 'old')");
  // Cancels the run from inside its own status report: attachThread hands the observer the running
  // thread, and the status for row 3 calls Terminate, so rows 1 and 2 are done and row 3 is in
  // hand.
  class CancelOnRowThree : public Outcome {
   public:
    void attachThread(const std::shared_ptr<TDataThread>& running) override { thread = running; }
    void showStatus(const std::string& text) override {
      Outcome::showStatus(text);
      if (text.starts_with("Processing row 3 of")) thread->Terminate();
    }
    std::shared_ptr<TDataThread> thread;
  };
  TSettings settings = job(m_table, {"id", "body"}, {"", filter("replace \"old\" \"new\"")});
  // Query mode instead of table mode; ORDER BY id fixes which row is third.
  settings.useTable = false;
  settings.query = "SELECT * FROM " + m_table + " ORDER BY id";
  RunOptions options;
  options.journal = true;
  auto ran = std::make_shared<CancelOnRowThree>();
  TDataThread::create(std::make_unique<TSettings>(settings), ran, {}, options)->waitFor();
  ASSERT_TRUE(ran->finished) << ran->error;
  // The status counts only the 2 rows completed.
  EXPECT_EQ(ran->status, "Terminated by user. 2 rows processed.");
  // Releases the observer's hold on the thread now that the run has finished.
  ran->thread.reset();
  ASSERT_FALSE(ran->journalPath.empty());
  // The reader counts 2 rows: row 3's record was voided.
  EXPECT_EQ(journal::JournalReader(ran->journalPath).rows(), 2);

  const auto undone = undo(ran->journalPath);
  ASSERT_TRUE(undone->finished) << undone->error;
  EXPECT_THAT(undone->notices, Contains("2 rows put back as they were before the run."));
  // A record left for row 3 would be found holding its old value; no notice may report such rows.
  for (const std::string& notice : undone->notices)
    EXPECT_THAT(notice, Not(HasSubstr("already held their old values"))) << notice;
}

// Runs each TEST_P once per backend; the generator takes Backend::name, so test names end in
// /Sqlite and /Postgres.
INSTANTIATE_TEST_SUITE_P(Backends, JournalUndoTest, ::testing::ValuesIn(kBackends),
                         [](const auto& suite) { return suite.param.name; });

// A scratch folder of the test's own, removed after it.
class ScratchFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    // Pid, suite name and test name keep the folder distinct per test and per process.
    m_dir = fs::temp_directory_path() / ("rowsmith-journal-" + std::to_string(::getpid()) + "-" +
                                         test->test_suite_name() + "-" + test->name());
    fs::create_directories(m_dir);
  }
  void TearDown() override { fs::remove_all(m_dir); }

  fs::path m_dir;
};

// The SQLite-only cases: an empty database file in the folder.
class JournalUndoSqliteTest : public ScratchFolderTest {
 protected:
  void SetUp() override {
    ScratchFolderTest::SetUp();
    m_source = "Provider=SQLite;Data Source=" + (m_dir / "db.sqlite").string();
    // The empty database file is created after the connection string is set; nothing connects
    // before SetUp ends.
    std::ofstream(m_dir / "db.sqlite");
  }

  // Each statement gets a connection of its own that ends with the statement, so this fixture
  // holds no connection open while a run works on the file.
  void execute(const std::string& sql) { db::connect(m_source)->execute(sql); }
  // A filter file of `text`.
  std::string filter(const std::string& text) {
    // Always the same f.fll, overwritten on each call, and no newline is added, so callers end the
    // text with "\n" themselves.
    const std::string path = (m_dir / "f.fll").string();
    std::ofstream(path) << text;
    return path;
  }
  TSettings job(const std::string& query, std::vector<std::string> columns,
                std::vector<std::string> filters) const {
    // Query mode: the run reads with query; useTable is left as TSettings has it.
    TSettings settings;
    settings.dataSource = m_source;
    settings.query = query;
    settings.columnNames = std::move(columns);
    settings.columnFilters = std::move(filters);
    return settings;
  }
  // Runs `settings` with its journal at `journal`.
  static std::shared_ptr<Outcome> run(const TSettings& settings, const std::string& journal) {
    // The journal goes to the given path, since these settings have no fileName to place it
    // beside.
    RunOptions options;
    options.journal = true;
    options.journalPath = journal;
    auto ran = std::make_shared<Outcome>();
    TDataThread::create(std::make_unique<TSettings>(settings), ran, {}, options)->waitFor();
    return ran;
  }

  std::string m_source;
};

TEST_F(JournalUndoSqliteTest, RowsFoundByRowidAndAKeyTheRunWroteAreFoundAgain) {
  execute("CREATE TABLE t (code TEXT PRIMARY KEY, body TEXT)");
  execute("INSERT INTO t VALUES ('k-old', 'x old'), ('m', 'old y')");
  const auto replace = filter("replace \"old\" \"new\"\n");
  // The first query has no key column, so rows are found by rowid; the second includes the key
  // code, which the filter rewrites from 'k-old' to 'k-new', so that row must be found by the key
  // the run wrote.
  for (const std::string query : {"SELECT body FROM t", "SELECT code, body FROM t"}) {
    const auto columns = query == "SELECT body FROM t" ? std::vector<std::string>{"body"}
                                                       : std::vector<std::string>{"code", "body"};
    // Journal names come from the query length: 18.journal and 24.journal.
    const std::string journal = (m_dir / (std::to_string(query.size()) + ".journal")).string();
    // Every selected column gets the replace filter; each iteration starts from the original rows,
    // because the previous iteration's undo put them back.
    const auto ran =
        run(job(query, columns, std::vector<std::string>(columns.size(), replace)), journal);
    ASSERT_TRUE(ran->finished) << ran->error;
    // Both rows hold "old" ('x old' and 'old y'), so 2 rows are journaled per query.
    ASSERT_EQ(ran->journalRows, 2);

    const auto undone = undoRun(journal);
    ASSERT_TRUE(undone->finished) << query << ": " << undone->error;
    EXPECT_THAT(undone->notices, Contains("2 rows put back as they were before the run.")) << query;
    auto db = db::connect(m_source);
    auto check = db->open("SELECT code || '|' || body FROM t ORDER BY code", {});
    check->moveFirst();
    // ORDER BY code puts 'k-old' first, so its code and body both show they came back.
    EXPECT_EQ(check->value(0).text, "k-old|x old") << query;
  }
}

// A key of real numbers is written the same way by the run and by the undo,
// which reads its first rows before it writes.
TEST_F(JournalUndoSqliteTest, RowsWithARealNumberKeyAreFoundAgain) {
  execute("CREATE TABLE t (k REAL PRIMARY KEY, body TEXT)");
  // Three bodies hold "old"; 'd' does not and gets no record. k is unfiltered, so the undo must
  // find each row by the text recorded for its REAL key, 0.1 and 1e300 included.
  execute("INSERT INTO t VALUES (0.1, 'old a'), (2.5, 'old b'), (1e300, 'old c'), (-3.0, 'd')");
  const std::string journal = (m_dir / "run.journal").string();
  const auto ran = run(
      job("select * from t", {"k", "body"}, {"", filter("replace \"old\" \"new\"\n")}), journal);
  ASSERT_TRUE(ran->finished) << ran->error;
  ASSERT_EQ(ran->journalRows, 3);

  const auto undone = undoRun(journal);
  ASSERT_TRUE(undone->finished) << undone->error;
  EXPECT_THAT(undone->notices, Contains("3 rows put back as they were before the run."));
  auto db = db::connect(m_source);
  std::vector<std::string> bodies;
  auto check = db->open("SELECT body FROM t ORDER BY k", {});
  for (check->moveFirst(); !check->eof(); check->moveNext()) bodies.push_back(check->value(0).text);
  // Ordered by k: -3.0, 0.1, 2.5, 1e300.
  EXPECT_EQ(bodies, (std::vector<std::string>{"d", "old a", "old b", "old c"}));
}

// The journal keeps each value in the form the run read it as text, numbers
// included, and only the rows written: a row the filter leaves as it was has
// no record, nor has a NULL that came back as the empty text it reached the
// filter as.
TEST_F(JournalUndoSqliteTest, TheJournalKeepsTheValuesAsTheRunReadThem) {
  execute("CREATE TABLE t (id INTEGER PRIMARY KEY, v)");
  execute(
      "INSERT INTO t VALUES (1, 7), (2, 2.5), (3, 'a7'), (4, NULL), (5, 'same'), "
      "(6, 0.1), (7, -12345678901)");
  const std::string journal = (m_dir / "run.journal").string();
  const auto ran =
      run(job("select * from t", {"id", "v"},
              {"", filter("replace \"7\" \"70\"\nreplace \"5\" \"50\"\nreplace \"1\" \"10\"\n")}),
          journal);
  ASSERT_TRUE(ran->finished) << ran->error;
  EXPECT_EQ(ran->journalRows, 5);

  journal::JournalReader reader(journal);
  const std::pair<Cell, Cell> expected[] = {{"7", "70"},
                                            {"2.5", "2.50"},
                                            {"a7", "a70"},
                                            {"0.1", "0.10"},
                                            {"-12345678901", "-102345067089010"}};
  // Keys in record order; each row has one change, at ordinal 1, the v column.
  const char* keys[] = {"1", "2", "3", "6", "7"};
  for (std::size_t i = 0; i < std::size(keys); ++i) {
    SCOPED_TRACE(keys[i]);
    journal::JournalReader::Row row;
    // take hands out each row once, so after all five untaken() is empty.
    ASSERT_TRUE(reader.take({keys[i]}, row));
    ASSERT_EQ(row.changes.size(), 1u);
    EXPECT_EQ(row.changes[0].ordinal, 1);
    EXPECT_EQ(row.changes[0].oldValue, expected[i].first);
    EXPECT_EQ(row.changes[0].newValue, expected[i].second);
  }
  EXPECT_TRUE(reader.untaken().empty());
}

// A journal that cannot be written (here: the process may not make files
// that large) ends the run with that error, and no row is committed that the
// journal does not hold. The run is made in a child process, whose limit
// spares the database and its own journal but not the undo journal.
TEST_F(JournalUndoSqliteTest, AJournalThatCannotBeWrittenEndsTheRunAndCommitsNothingWithoutIt) {
  execute("CREATE TABLE t (id INTEGER PRIMARY KEY, v TEXT)");
  // A recursive CTE inserts 40000 rows, ids 1 to 40000 with v 'old 1' to 'old 40000'.
  execute(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 40000) "
      "INSERT INTO t SELECT i, 'old ' || i FROM n");
  const TSettings settings =
      job("select * from t", {"id", "v"}, {"", filter("replace \"old\" \"new\"\n")});
  const std::string journal = (m_dir / "run.journal").string();
  const fs::path errorPath = m_dir / "error.txt";
  // Forked so the file size limit holds in the child only; the parent reads the results without
  // it.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The database is about 1 MB, the journal of its rows about 1.7 MB.
    const rlimit limit{1400 << 10, 1400 << 10};
    ::signal(SIGXFSZ, SIG_IGN);
    // With SIGXFSZ ignored, a write past 1400 KiB (1433600 bytes) fails with EFBIG, reported as
    // "File too large", instead of the signal killing the child. If setrlimit fails the child
    // exits with 2.
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(2);
    const auto ran = run(settings, journal);
    // The error text goes back through a file; _exit ends the child without running the atexit
    // handlers and static destructors it shares with the parent.
    std::ofstream(errorPath) << ran->error;
    ::_exit(ran->finished ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // WIFEXITED fails if the child died from a signal instead of exiting.
  ASSERT_TRUE(WIFEXITED(status));
  std::ifstream in(errorPath);
  const std::string error((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The message names the journal path and the system's reason.
  EXPECT_THAT(error, HasSubstr("Cannot write the undo journal " + journal));
  EXPECT_THAT(error, HasSubstr("File too large"));
  // Every row the run kept is in the journal.
  journal::JournalReader reader(journal);
  auto db = db::connect(m_source);
  auto changed = db->open("SELECT id FROM t WHERE v LIKE 'new%'", {});
  long long kept = 0;
  for (changed->moveFirst(); !changed->eof(); changed->moveNext()) {
    journal::JournalReader::Row row;
    // Each row the database holds as changed is looked up by its id text and must have a record.
    EXPECT_TRUE(reader.take({readFieldText(*changed, 0)}, row));
    ++kept;
  }
  changed->close();
  // Fewer than 40000 changed rows shows the run stopped early.
  EXPECT_LT(kept, 40000);
}

// Appends one journal record, as a run writes it, to a journal made by hand.
void appendRecord(std::string& text, char type, const std::vector<Cell>& fields) {
  // A record is its type letter, its fields as journal::appendField writes them, and a newline.
  text += type;
  for (const auto& field : fields) journal::appendField(text, field);
  text += '\n';
}

// Journals made by hand, in a scratch folder.
class JournalFileTest : public ScratchFolderTest {
 protected:
  // The start of a journal: its header and the run's record.
  static std::string started() {
    // "conn" is what connectionString() reads back later.
    std::string text(journal::kJournalHeader);
    appendRecord(text, 'S', {"conn", "job", "2026-12-11T00:00:00Z"});
    return text;
  }
  // Writes `text` to file `name` of the folder and gives its path.
  std::string write(const std::string& name, const std::string& text) const {
    const std::string path = (m_dir / name).string();
    std::ofstream(path) << text;
    return path;
  }
};

TEST_F(JournalFileTest, ARecordCutShortEndsTheJournalAndDamageIsNamed) {
  // What a run killed while it wrote its second row leaves.
  std::string head = started();
  // The T record names the table and its columns; R records for keys 7 and 8 follow. The first R
  // is read back as key 7 with old "a" and new NULL.
  appendRecord(head, 'T', {"\"t\"", "1", "id", "2", "id", "body"});
  appendRecord(head, 'R', {"7", "1", "1", "a", std::nullopt});
  appendRecord(head, 'R', {"8", "1", "1", "b", "c"});
  // Dropping the last three bytes cuts the second R record short, newline included.
  head.resize(head.size() - 3);
  journal::JournalReader cut(write("cut.journal", head));
  // The complete record survives, the cut one is not counted, and with no end record endStatus is
  // empty.
  EXPECT_EQ(cut.rows(), 1);
  EXPECT_EQ(cut.connectionString(), "conn");
  EXPECT_EQ(cut.endStatus(), "");
  journal::JournalReader::Row row;
  ASSERT_TRUE(cut.take({"7"}, row));
  ASSERT_EQ(row.changes.size(), 1u);
  EXPECT_EQ(row.changes[0].oldValue, Cell("a"));
  EXPECT_EQ(row.changes[0].newValue, std::nullopt);

  // The header line here is 19 bytes and the S record 16, so byte 35, counting from zero, is where
  // the R record with the length "x" starts.
  const std::string bad = write("bad.journal", "rowsmith-journal 1\nS4:conn3:job1:x\nRx:1\n");
  // The rethrowing try checks both that Error is thrown and what it says.
  EXPECT_THROW(
      {
        try {
          journal::JournalReader reader(bad);
        } catch (const Error& e) {
          EXPECT_THAT(e.what(), HasSubstr("is damaged at byte 35"));
          throw;
        }
      },
      Error);
  // A file that does not begin as a journal, here a job's settings, is refused.
  EXPECT_THROW(journal::JournalReader(write("job.rsm", "[Settings]\n")), Error);
}

// A field's length is written in decimal before its bytes, whatever the
// number of digits; NULL and empty text stay apart.
TEST_F(JournalFileTest, FieldsOfEveryLengthReadBackAsWritten) {
  std::string text = started();
  appendRecord(text, 'T', {"\"t\"", "1", "id", "2", "id", "body"});
  // Lengths 9 and 10, 99 and 100 cross a change in digit count; 12345 needs five digits. NULL and
  // "" both appear.
  const std::vector<Cell> values = {std::nullopt,           "",
                                    std::string(9, 'a'),    std::string(10, 'b'),
                                    std::string(99, 'c'),   std::string(100, 'd'),
                                    std::string(12345, 'e')};
  for (std::size_t i = 0; i < values.size(); ++i)
    appendRecord(text, 'R',
                 {std::to_string(i), "1", "1", values[i], values[values.size() - 1 - i]});
  journal::JournalReader reader(write("lengths.journal", text));
  ASSERT_EQ(reader.rows(), static_cast<long long>(values.size()));
  for (std::size_t i = 0; i < values.size(); ++i) {
    SCOPED_TRACE(i);
    journal::JournalReader::Row row;
    ASSERT_TRUE(reader.take({std::to_string(i)}, row));
    EXPECT_EQ(row.changes.at(0).oldValue, values[i]);
    EXPECT_EQ(row.changes.at(0).newValue, values[values.size() - 1 - i]);
  }
}

// Also when every key shares one hash, as two keys may by chance: the keys
// read back from the file tell the rows apart.
TEST_F(JournalFileTest, ARowRecordedTwiceIsTakenOnceFromItsFirstRecord) {
  std::string text = started();
  // Two key columns a and b. Key (1,x) is recorded twice, first with old "first"; key (1,y) has
  // old "" and new NULL.
  appendRecord(text, 'T', {"\"t\"", "2", "a", "b", "3", "a", "b", "body"});
  appendRecord(text, 'R', {"1", "x", "1", "2", "first", "mid"});
  appendRecord(text, 'R', {"2", "x", "1", "2", "other", "o2"});
  appendRecord(text, 'R', {"1", "x", "1", "2", "mid", "last"});
  appendRecord(text, 'R', {"1", "y", "1", "2", "", std::nullopt});
  const std::string path = write("twice.journal", text);
  // The second hash returns 7 for every key, so each lookup must compare the keys themselves.
  const journal::JournalReader::KeyHash hashes[] = {
      &journal::JournalReader::standardKeyHash,
      [](const std::vector<std::string>&) -> std::uint64_t { return 7; }};
  for (const auto hash : hashes) {
    SCOPED_TRACE(hash == hashes[0] ? "standard hash" : "one hash for all keys");
    journal::JournalReader reader(path, hash);
    // 3 distinct keys; the duplicate (1,x) counts once.
    EXPECT_EQ(reader.rows(), 3);
    journal::JournalReader::Row row;
    ASSERT_TRUE(reader.take({"1", "x"}, row));
    EXPECT_EQ(row.changes.at(0).oldValue, Cell("first"));
    // A row is taken once; a second take of (1,x) and a key never recorded both give false.
    EXPECT_FALSE(reader.take({"1", "x"}, row));
    EXPECT_FALSE(reader.take({"1", "z"}, row));
    ASSERT_TRUE(reader.take({"1", "y"}, row));
    EXPECT_EQ(row.changes.at(0).oldValue, Cell(""));
    EXPECT_EQ(row.key, (std::vector<std::string>{"1", "y"}));
    // untaken lists the keys never taken, here only (2,x).
    EXPECT_EQ(reader.untaken(), (std::vector<std::vector<std::string>>{{"2", "x"}}));
  }
}

}  // namespace
}  // namespace rowsmith
