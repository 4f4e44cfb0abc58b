/*
 * Gives each test a main window inside a QTemporaryDir: the constructor creates a preference store
 * under the folder's "config" path and puts the automatic update check off. The setters write the
 * values that start-up reads, the file helpers read and write under the folder, and start builds
 * TForm1 and blocks until it emits started. For setNextCheckDate to affect start-up, it must be
 * called before start; destroy lets a test check what the window stores when it is destroyed.
 */
#include "WindowFixtureSupport.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include "document/Settings.h"
#include "support/UpdateCheck.h"

namespace rowsmith::gui_test {

// m_store's initializer uses m_folder, which works because m_folder is declared before m_store and
// so is constructed first.
WindowFixture::WindowFixture()
    : m_store(std::make_unique<PreferenceStore>(
          std::filesystem::path(m_folder.filePath(QStringLiteral("config")).toStdString()))) {
  // kNeverDue keeps start-up from checking unless a test sets an earlier date.
  setNextCheckDate(kNeverDue);
  // Undo journals of unsaved jobs go to the user's state folder.
  qputenv("XDG_STATE_HOME", m_folder.filePath(QStringLiteral("state")).toUtf8());
}

// The same root, key and value name that storedNextCheckDate reads back.
void WindowFixture::setNextCheckDate(std::int32_t dayNumber) {
  m_store->writeInteger(PreferenceRoot::LocalMachine, TSettings::registryName(0),
                        UpdateCheck::kDateValue, dayNumber);
}

void WindowFixture::setUpdateServer(const std::string& address) {
  m_store->writeText(PreferenceRoot::LocalMachine, TSettings::registryName(0),
                     UpdateCheck::kServerValue, address);
}

QString WindowFixture::writeFile(const QString& name, const QByteArray& bytes) const {
  const QString file = path(name);
  // Parent folders are created first, so names such as "Languages/English.ini" work in a new
  // folder; WriteOnly replaces any earlier content.
  QDir().mkpath(QFileInfo(file).absolutePath());
  QFile out(file);
  if (!out.open(QIODevice::WriteOnly)) qFatal("cannot write %s", qPrintable(file));
  out.write(bytes);
  return file;
}

QString WindowFixture::writeJob(const QString& name, const std::string& dataSource) const {
  TSettings job;
  job.dataSource = dataSource;
  job.useTable = true;
  job.tableName = "customers";
  job.previewRows = 50;
  job.columnNames = {"id", "name"};
  job.columnFilters = {"", "/filters/name.fll"};
  const QString file = path(name);
  job.SaveToFile(file.toStdString());
  return file;
}

// Returns an empty array when the file cannot be opened, so a missing file and an empty one look
// alike.
QByteArray WindowFixture::readFile(const QString& file) const {
  QFile in(file);
  if (!in.open(QIODevice::ReadOnly)) return {};
  return in.readAll();
}

gui::TForm1& WindowFixture::start(const QStringList& arguments, bool shippedLanguageFile) {
  // The shipped file is copied only when none exists yet, so a file a test wrote before start is
  // kept.
  if (shippedLanguageFile && !QFile::exists(languageFile())) {
    QDir().mkpath(QFileInfo(languageFile()).absolutePath());
    QFile::copy(QStringLiteral(ROWSMITH_SOURCE_DIR "/resources/Languages/English.ini"),
                languageFile());
  }
  gui::StartOptions options;
  options.arguments = arguments;
  options.languageFile = languageFile();
  // A second start replaces the previous window, which destroys it.
  m_window = std::make_unique<gui::TForm1>(*m_store, options);
  // The spy is attached after construction, so the test relies on started being emitted later from
  // the event loop; wait runs that loop for up to ten seconds.
  QSignalSpy started(m_window.get(), &gui::TForm1::started);
  if (!started.wait(10000)) qFatal("start-up did not finish");
  return *m_window;
}

void WindowFixture::writeLanguageFileWithout(int number) const {
  // The prefix includes '=', so 340 removes "340=…" but leaves a line such as "3400=…"; lines are
  // removed in every section.
  const QByteArray prefix = QByteArray::number(number) + '=';
  QByteArray text;
  for (const QByteArray& line :
       readFile(QStringLiteral(ROWSMITH_SOURCE_DIR "/resources/Languages/English.ini"))
           .split('\n')) {
    // Splitting on '\n' leaves each line's '\r' in place, so the CR LF endings survive.
    if (!line.startsWith(prefix)) text += line + '\n';
  }
  // Removes the '\n' added after the last piece, so the end of the text matches the source file.
  text.chop(1);
  writeFile(QStringLiteral("Languages/English.ini"), text);
  QFile::setPermissions(languageFile(),
                        QFile::ReadOwner | QFile::ReadUser | QFile::ReadGroup | QFile::ReadOther);
}

}  // namespace rowsmith::gui_test
