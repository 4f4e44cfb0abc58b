// The real rowsmith executable in a real X server (Xvfb), driven with
// xdotool as a person would drive it: what only real windows show, such as
// the program ending once its main window has closed.
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "TestClassRegistry.h"

namespace {

class RealWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();
  void exitAfterNoToTheFilterAndTheJobEndsTheProgram();
  void exitWithTheHelpWindowOpenEndsTheProgram();

 private:
  // Starts the program on the X server and waits for its main window.
  void startProgram();
  // Runs xdotool; its output without the last line break.
  QString xdotool(const QStringList& args);
  // Waits for a visible window whose title matches the regular expression
  // `title`; its id.
  QString waitForWindow(const QString& title);
  // Waits for a menu of the program to open; its id.
  QString waitForPopup();
  QSize size(const QString& window);
  // Raises the window and clicks at a point of it.
  void click(const QString& window, int x, int y);
  void focus(const QString& window);
  void keys(const QString& keys);
  bool programEnds();

  std::unique_ptr<QTemporaryDir> m_folder;
  std::unique_ptr<QProcess> m_server;
  std::unique_ptr<QProcess> m_program;
  QString m_display;
  QString m_main;
};

void RealWindowTest::init() {
  if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty() ||
      QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
    QSKIP("Xvfb and xdotool are needed (scripts/install-deps installs them)");
  m_folder = std::make_unique<QTemporaryDir>();
  QDir(m_folder->path()).mkpath(QStringLiteral("runtime"));
  QFile::setPermissions(m_folder->filePath(QStringLiteral("runtime")),
                        QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  // The server picks a free display and writes its number.
  m_server = std::make_unique<QProcess>();
  m_server->start(QStringLiteral("Xvfb"),
                  {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                   QStringLiteral("0"), QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"),
                   QStringLiteral("tcp")});
  QVERIFY(m_server->waitForStarted(10000));
  QTRY_VERIFY_WITH_TIMEOUT(m_server->canReadLine(), 20000);
  m_display = QLatin1Char(':') + QString::fromLatin1(m_server->readLine()).trimmed();
}

void RealWindowTest::cleanup() {
  for (auto* process : {&m_program, &m_server}) {
    if (!*process) continue;
    (*process)->kill();
    (*process)->waitForFinished(5000);
    process->reset();
  }
  m_folder.reset();
}

void RealWindowTest::startProgram() {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("DISPLAY"), m_display);
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
  env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_folder->filePath(QStringLiteral("runtime")));
  env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_folder->filePath(QStringLiteral("config")));
  env.insert(QStringLiteral("XDG_DATA_HOME"), m_folder->filePath(QStringLiteral("data")));
  env.insert(QStringLiteral("XDG_STATE_HOME"), m_folder->filePath(QStringLiteral("state")));
  m_program = std::make_unique<QProcess>();
  m_program->setProcessEnvironment(env);
  // What the program prints goes to a file: an unread pipe could stop it.
  m_program->setStandardOutputFile(m_folder->filePath(QStringLiteral("program.log")));
  m_program->setStandardErrorFile(m_folder->filePath(QStringLiteral("program.log")),
                                  QIODevice::Append);
  m_program->start(QStringLiteral(ROWSMITH_BINARY_DIR "/rowsmith"), QStringList());
  QVERIFY(m_program->waitForStarted(10000));
  m_main = waitForWindow(QStringLiteral("Rowsmith by"));
}

QString RealWindowTest::xdotool(const QStringList& args) {
  QProcess process;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("DISPLAY"), m_display);
  process.setProcessEnvironment(env);
  process.start(QStringLiteral("xdotool"), args);
  if (!process.waitForFinished(20000)) {
    process.kill();
    process.waitForFinished();
    return {};
  }
  return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

QString RealWindowTest::waitForWindow(const QString& title) {
  const QString found = xdotool({QStringLiteral("search"), QStringLiteral("--sync"),
                                 QStringLiteral("--onlyvisible"), QStringLiteral("--name"), title})
                            .section(QLatin1Char('\n'), 0, 0);
  if (found.isEmpty()) qWarning("no window titled %s", qPrintable(title));
  return found;
}

QString RealWindowTest::waitForPopup() {
  // A menu's window is titled with the program's name alone.
  for (int tries = 0; tries < 50; ++tries) {
    const QString windows =
        xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                 QString::number(m_program->processId())});
    for (const QString& window : windows.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
      if (xdotool({QStringLiteral("getwindowname"), window}) == QStringLiteral("Rowsmith"))
        return window;
    }
    QTest::qWait(200);
  }
  return {};
}

QSize RealWindowTest::size(const QString& window) {
  const QStringList size = xdotool({QStringLiteral("getwindowgeometry"), window})
                               .section(QStringLiteral("Geometry: "), 1)
                               .split(QLatin1Char('x'));
  return {size.value(0).trimmed().toInt(), size.value(1).trimmed().toInt()};
}

void RealWindowTest::click(const QString& window, int x, int y) {
  xdotool({QStringLiteral("windowraise"), window});
  xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), window, QString::number(x),
           QString::number(y), QStringLiteral("click"), QStringLiteral("1")});
  QTest::qWait(300);
}

void RealWindowTest::focus(const QString& window) {
  // Without a window manager a window is made active by a click in it: at
  // its bottom left corner (the status bar, or the edge of a text box).
  click(window, 3, size(window).height() - 3);
  xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window});
  QTest::qWait(300);
}

void RealWindowTest::keys(const QString& keys) {
  xdotool({QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("100"), keys});
  QTest::qWait(300);
}

bool RealWindowTest::programEnds() {
  // waitForFinished answers false for a program that has ended already.
  if (m_program->state() != QProcess::NotRunning && !m_program->waitForFinished(15000))
    return false;
  return m_program->exitStatus() == QProcess::NormalExit && m_program->exitCode() == 0;
}

void RealWindowTest::exitAfterNoToTheFilterAndTheJobEndsTheProgram() {
  startProgram();
  QVERIFY(!m_main.isEmpty());
  // Tools > Show Wordmill Pro, then a new filter with a step typed in.
  focus(m_main);
  click(m_main, 58, 9);  // Tools
  const QString menu = waitForPopup();
  QVERIFY(!menu.isEmpty());
  const QSize menuSize = size(menu);
  click(menu, 40, menuSize.height() * 3 / 4);  // the second of its two items
  const QString editor = waitForWindow(QStringLiteral("Wordmill Pro"));
  QVERIFY(!editor.isEmpty());
  // Side by side, so that each gets the keys meant for it.
  xdotool({QStringLiteral("windowmove"), QStringLiteral("--sync"), editor, QStringLiteral("0"),
           QStringLiteral("0")});
  xdotool({QStringLiteral("windowmove"), QStringLiteral("--sync"), m_main, QStringLiteral("750"),
           QStringLiteral("600")});
  focus(editor);
  keys(QStringLiteral("alt+n"));
  xdotool({QStringLiteral("type"), QStringLiteral("trim")});
  QVERIFY(!waitForWindow(QStringLiteral("Untitled\\* - Wordmill Pro")).isEmpty());
  // An edit of the job, then Exit: No to the filter, No to the job.
  focus(m_main);
  click(m_main, 200, 116);  // the data source
  xdotool({QStringLiteral("type"), QStringLiteral("x")});
  QVERIFY(!waitForWindow(QStringLiteral("\\(modified\\) - Rowsmith")).isEmpty());
  keys(QStringLiteral("alt+F4"));
  QVERIFY(!waitForWindow(QStringLiteral("Confirm")).isEmpty());
  keys(QStringLiteral("alt+n"));
  QTest::qWait(500);
  QVERIFY(!waitForWindow(QStringLiteral("Confirm")).isEmpty());
  keys(QStringLiteral("alt+n"));
  QVERIFY2(programEnds(), "the program was still running after its main window closed");
}

void RealWindowTest::exitWithTheHelpWindowOpenEndsTheProgram() {
  startProgram();
  QVERIFY(!m_main.isEmpty());
  focus(m_main);
  keys(QStringLiteral("F1"));
  QVERIFY(!waitForWindow(QStringLiteral("Rowsmith Help")).isEmpty());
  focus(m_main);
  keys(QStringLiteral("alt+F4"));
  QVERIFY2(programEnds(), "the program was still running after its main window closed");
}

}  // namespace

ROWSMITH_GUI_TEST(RealWindowTest)
#include "RealWindowTest.moc"
