// The real rowsmith executable, started as a user's desktop would start it
// (offscreen here), reached from another program through rowsmith-run dde.
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "TestClassRegistry.h"
#include "document/Settings.h"

namespace {

// Holds what one run of rowsmith-run gave back; when it does not finish within 30 seconds, runner
// returns this as it is, so status stays -1 and both texts stay empty.
struct RunResult {
  int status = -1;
  QString out;
  QString err;
};

class RealProgramTest : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();
  void ddeOpensAJobInTheRunningProgram();
  void ddeWithoutAProgramSaysSo();

 private:
  RunResult runner(const QStringList& args);
  QProcessEnvironment environment() const;

  // Each test function gets a new temporary folder from init, and cleanup deletes it, so no state
  // from one test reaches the next.
  std::unique_ptr<QTemporaryDir> m_folder;
  std::unique_ptr<QProcess> m_program;
};

void RealProgramTest::init() {
  m_folder = std::make_unique<QTemporaryDir>();
  // XDG_RUNTIME_DIR must be a folder open to its owner alone, hence the read, write and execute
  // owner permissions only.
  QDir(m_folder->path()).mkpath(QStringLiteral("runtime"));
  QFile::setPermissions(m_folder->filePath(QStringLiteral("runtime")),
                        QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

void RealProgramTest::cleanup() {
  // The program is killed and waited for before the folder is deleted, so its runtime, config and
  // data folders disappear only after it has stopped.
  if (m_program) {
    m_program->kill();
    m_program->waitForFinished(5000);
    m_program.reset();
  }
  m_folder.reset();
}

// The program and every rowsmith-run call get the same XDG runtime, config and data folders inside
// the test's temporary folder, and the offscreen platform, so no display is needed.
QProcessEnvironment RealProgramTest::environment() const {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_folder->filePath(QStringLiteral("runtime")));
  env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_folder->filePath(QStringLiteral("config")));
  env.insert(QStringLiteral("XDG_DATA_HOME"), m_folder->filePath(QStringLiteral("data")));
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  return env;
}

RunResult RealProgramTest::runner(const QStringList& args) {
  QProcess process;
  process.setProcessEnvironment(environment());
  process.start(QStringLiteral(ROWSMITH_BINARY_DIR "/rowsmith-run"), args);
  // A timed-out run yields status -1, which the retry loop treats as not yet answered.
  if (!process.waitForFinished(30000)) return {};
  return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
          QString::fromUtf8(process.readAllStandardError())};
}

void RealProgramTest::ddeOpensAJobInTheRunningProgram() {
  rowsmith::TSettings job;
  job.dataSource = "Provider=SQLite;Data Source=" ROWSMITH_SOURCE_DIR "/examples/demo.sqlite";
  job.useTable = true;
  job.tableName = "customers";
  const QString path = m_folder->filePath(QStringLiteral("demo job.rsm"));
  job.SaveToFile(path.toStdString());

  m_program = std::make_unique<QProcess>();
  m_program->setProcessEnvironment(environment());
  m_program->start(QStringLiteral(ROWSMITH_BINARY_DIR "/rowsmith"), QStringList());
  QVERIFY(m_program->waitForStarted(10000));

  RunResult state;
  // Right after start the program may not answer yet, so the query is retried until it exits with
  // 0 or 20 seconds pass; each try may itself wait up to 30 seconds.
  QTRY_VERIFY_WITH_TIMEOUT((state = runner({"dde", "--query-state"})).status == 0, 20000);
  QVERIFY2(state.out.contains(QStringLiteral("title=Untitled - Rowsmith by Morvane Software")),
           qPrintable(state.out));

  // The path is quoted inside the command because the job's file name holds a space.
  const RunResult opened = runner({"dde", QStringLiteral("[FileOpen(\"%1\")]").arg(path)});
  QCOMPARE(opened.status, 0);
  // A successful open prints nothing on standard output.
  QCOMPARE(opened.out, QString());
  state = runner({"dde", "--query-state"});
  QVERIFY2(state.out.contains(QStringLiteral("title=demo job.rsm - Rowsmith by Morvane Software")),
           qPrintable(state.out));
  QVERIFY(state.out.contains(QStringLiteral("page=0")));
}

void RealProgramTest::ddeWithoutAProgramSaysSo() {
  // No program was started in this test and init gave it an empty runtime folder, so the command
  // finds nothing to reach.
  const RunResult result = runner({"dde", "[FileOpen(\"/tmp/x.rsm\")]"});
  QCOMPARE(result.status, 1);
  QCOMPARE(result.err, QStringLiteral("rowsmith-run: Rowsmith is not running\n"));
}

}  // namespace

ROWSMITH_GUI_TEST(RealProgramTest)
#include "RealProgramTest.moc"
