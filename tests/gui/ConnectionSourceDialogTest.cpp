// The connection source dialog: where a connection string comes from, and
// the string it gives back.
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

#include "ModalDialogSupport.h"
#include "ScriptedDialogsSupport.h"
#include "TestClassRegistry.h"
#include "WindowFixtureSupport.h"
#include "engine/db/DataLinkFile.h"
#include "engine/db/DataLinksFolder.h"
#include "help/HelpBrowser.h"
#include "help/HelpContexts.h"
#include "help/HelpDispatch.h"
#include "help/HelpKeyFilter.h"
#include "pages/ConnectionBuilder.h"
#include "pages/ConnectionFieldsPanel.h"
#include "pages/ConnectionSourceDialog.h"
#include "pages/QueryPage.h"
#include "shell/DocumentCommands.h"

using rowsmith::gui::ConnectionBuilder;
using rowsmith::gui::HelpContexts;
using rowsmith::gui::HelpDispatch;
using rowsmith::gui::HelpKeyFilter;
using rowsmith::gui::TConnEditForm;
using rowsmith::gui_test::onNextModal;
using rowsmith::gui_test::ScriptedDialogs;
using rowsmith::gui_test::WindowFixture;

// QtTest runs the slots in declaration order, so the list test sees only the three files made in
// initTestCase, before the build test adds another.
class ConnectionSourceDialogTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void loadsAndGivesBackTheSourceByItsRules_data();
  void loadsAndGivesBackTheSourceByItsRules();
  void onlyTheCheckedSourceCanBeEdited();
  void pickAnswersWhetherTheStringChanged();
  void theListHoldsTheDataLinksFolderSorted();
  void browsePicksAFileAndCancelKeepsTheText();
  void buildEditsTheTypedString();
  void theDataSourcePagesBuildPicksTheSource();
  void helpShowsTheDialogsPage();

 private:
  // Because initTestCase sets XDG_DATA_HOME first, this path lies under m_home, and files written
  // there appear in the dialog's list.
  QString folder() const { return QString::fromStdString(rowsmith::db::DataLinksFolder::path()); }
  QTemporaryDir m_home;
};

void ConnectionSourceDialogTest::initTestCase() {
  QVERIFY(m_home.isValid());
  qputenv("XDG_DATA_HOME", m_home.path().toUtf8());
  QDir().mkpath(folder());
  // Three data link files are written out of name order, all holding the same string.
  for (const char* name : {"shop.udl", "Archive.udl", "billing.udl"})
    rowsmith::db::DataLinkFile::write((folder() + "/" + name).toStdString(),
                                      "Provider=SQLite;Data Source=/data/x.db");
}

// Each row holds the loaded string, whether the data link choice should be checked, and the text
// the checked control should show.
void ConnectionSourceDialogTest::loadsAndGivesBackTheSourceByItsRules_data() {
  QTest::addColumn<QString>("input");
  QTest::addColumn<bool>("dataLink");
  QTest::addColumn<QString>("shown");
  const QString inFolder = folder() + "/shop.udl";
  const QString longPath = "/data/" + QString(300, QLatin1Char('x')) + "/far.udl";
  // A file directly in the data links folder is shown by its bare name; a file in a subfolder or
  // elsewhere is shown by its full path.
  QTest::newRow("file in the data links folder, by its bare name")
      << "FILE NAME=" + inFolder << true << "shop.udl";
  QTest::newRow("file elsewhere, by its path")
      << "FILE NAME=/srv/links/shop.udl" << true << "/srv/links/shop.udl";
  QTest::newRow("file below the folder, by its path")
      << "FILE NAME=" + folder() + "/old/shop.udl" << true << folder() + "/old/shop.udl";
  // A 300-character path is shown whole, not cut short.
  QTest::newRow("a path longer than 260 characters, whole")
      << "FILE NAME=" + longPath << true << longPath;
  // Only the exact upper-case prefix "FILE NAME=" marks a data link; any other case makes it a
  // typed string.
  QTest::newRow("prefix in other letters: a typed string")
      << "File Name=" + inFolder << false << "File Name=" + inFolder;
  QTest::newRow("a typed string") << "Provider=SQLite;Data Source=/x.db" << false
                                  << "Provider=SQLite;Data Source=/x.db";
  QTest::newRow("empty") << "" << false << "";
}

// The dialog shows where the string comes from, and OK without a change
// gives the very same string back.
void ConnectionSourceDialogTest::loadsAndGivesBackTheSourceByItsRules() {
  QFETCH(QString, input);
  QFETCH(bool, dataLink);
  QFETCH(QString, shown);
  TConnEditForm dialog;
  dialog.loadSource(input.toStdString());
  QCOMPARE(dialog.useDataLinkFile()->isChecked(), dataLink);
  QCOMPARE(dialog.useConnectionString()->isChecked(), !dataLink);
  QCOMPARE(dataLink ? dialog.dataLinkFile()->currentText() : dialog.connectionString()->text(),
           shown);
  // Loading and giving back must return the exact input for every kind of source, with no change
  // made in between.
  QCOMPARE(QString::fromStdString(dialog.resultSource()), input);
}

void ConnectionSourceDialogTest::onlyTheCheckedSourceCanBeEdited() {
  TConnEditForm dialog;
  // The dialog is shown and activated so that the focus checks below can pass; QTRY_VERIFY waits
  // for focus to arrive.
  dialog.show();
  dialog.activateWindow();
  dialog.loadSource("FILE NAME=/srv/shop.udl");
  QVERIFY(dialog.dataLinkFile()->isEnabled() && dialog.browse()->isEnabled());
  QVERIFY(!dialog.connectionString()->isEnabled() && !dialog.build()->isEnabled());
  QTRY_VERIFY(dialog.dataLinkFile()->hasFocus());
  // Clicks 8 pixels from the radio button's left edge, halfway down.
  const auto onIndicator = [](QWidget* button) { return QPoint(8, button->height() / 2); };
  QTest::mouseClick(dialog.useConnectionString(), Qt::LeftButton, {},
                    onIndicator(dialog.useConnectionString()));
  QVERIFY(!dialog.dataLinkFile()->isEnabled() && !dialog.browse()->isEnabled());
  QVERIFY(dialog.connectionString()->isEnabled() && dialog.build()->isEnabled());
  QTRY_VERIFY(dialog.connectionString()->hasFocus());
  // Switching the source leaves both texts; the checked one is the result.
  QCOMPARE(dialog.resultSource(), std::string());
  dialog.connectionString()->setText("Provider=SQLite;Data Source=/y.db");
  QCOMPARE(dialog.resultSource(), std::string("Provider=SQLite;Data Source=/y.db"));
  QTest::mouseClick(dialog.useDataLinkFile(), Qt::LeftButton, {},
                    onIndicator(dialog.useDataLinkFile()));
  QCOMPARE(dialog.resultSource(), std::string("FILE NAME=/srv/shop.udl"));
}

// PickConnectionSource answers true only for a different string, and
// leaves the string alone otherwise.
void ConnectionSourceDialogTest::pickAnswersWhetherTheStringChanged() {
  const std::string start = "FILE NAME=" + folder().toStdString() + "/shop.udl";
  const struct {
    const char* what;
    std::function<void(TConnEditForm&)> act;
    bool changed;
    std::string result;
  } cases[] = {
      {"OK without a change", [](TConnEditForm& d) { d.okButton()->click(); }, false, start},
      {"Cancel after a change",
       [](TConnEditForm& d) {
         d.dataLinkFile()->setEditText("billing.udl");
         d.cancelButton()->click();
       },
       false, start},
      {"Esc after a change",
       [](TConnEditForm& d) {
         d.dataLinkFile()->setEditText("billing.udl");
         QTest::keyClick(&d, Qt::Key_Escape);
       },
       false, start},
      {"another file of the list",
       [](TConnEditForm& d) {
         d.dataLinkFile()->setCurrentIndex(d.dataLinkFile()->findText("billing.udl"));
         d.okButton()->click();
       },
       true, "FILE NAME=" + folder().toStdString() + "/billing.udl"},
      {"an empty file name",
       [](TConnEditForm& d) {
         // Clearing the file name gives an empty result, not "FILE NAME=", and counts as a change.
         d.dataLinkFile()->setEditText(QString());
         d.okButton()->click();
       },
       true, ""},
      {"a typed string",
       [](TConnEditForm& d) {
         d.useConnectionString()->click();
         QTest::keyClicks(d.connectionString(), "Provider=SQLite;Data Source=/z.db");
         // Return in the string field accepts the dialog just as OK does.
         QTest::keyClick(d.connectionString(), Qt::Key_Return);
       },
       true, "Provider=SQLite;Data Source=/z.db"},
  };
  // Each case starts from the same data link string. onNextModal runs the case's action on the
  // next modal TConnEditForm, which PickConnectionSource opens.
  for (const auto& c : cases) {
    std::string text = start;
    QString caption;
    onNextModal<TConnEditForm>([&](TConnEditForm& dialog) {
      caption = dialog.windowTitle();
      c.act(dialog);
    });
    const bool changed = TConnEditForm::PickConnectionSource(nullptr, text);
    QVERIFY2(changed == c.changed, c.what);
    QVERIFY2(text == c.result, c.what);
    // The caption is checked in every case, whichever way the dialog was closed.
    QCOMPARE(caption, QStringLiteral("Form1.ADOConnection ConnectionString"));
  }
}

void ConnectionSourceDialogTest::theListHoldsTheDataLinksFolderSorted() {
  TConnEditForm dialog;
  QStringList items;
  for (int i = 0; i < dialog.dataLinkFile()->count(); ++i)
    items << dialog.dataLinkFile()->itemText(i);
  // The list holds only the names in the folder, ordered by name.
  QCOMPARE(items, (QStringList{"Archive.udl", "billing.udl", "shop.udl"}));
}

void ConnectionSourceDialogTest::browsePicksAFileAndCancelKeepsTheText() {
  ScriptedDialogs dialogs;
  TConnEditForm dialog;
  dialog.loadSource("FILE NAME=/srv/links/shop.udl");
  // The first answer picks a file; the empty answer after it acts as Cancel and keeps that file's
  // path.
  dialogs.expectOpen("/srv/other/main.udl");
  dialog.browse()->click();
  QCOMPARE(dialog.dataLinkFile()->currentText(), QStringLiteral("/srv/other/main.udl"));
  dialogs.expectOpen(QString());
  dialog.browse()->click();
  QCOMPARE(dialog.dataLinkFile()->currentText(), QStringLiteral("/srv/other/main.udl"));
  QVERIFY(dialogs.unexpected.isEmpty());
  // ScriptedDialogs records an open dialog as "open: " followed by its title.
  QCOMPARE(dialogs.shown.first(), QStringLiteral("open: Select Data Link File"));
}

// Build opens the builder on the typed string; its OK puts the new string
// in the field, its Cancel leaves the field. A data link file saved there
// joins the list.
void ConnectionSourceDialogTest::buildEditsTheTypedString() {
  ScriptedDialogs dialogs;
  TConnEditForm dialog;
  dialog.loadSource("Provider=PostgreSQL;Host=db");
  // The builder opens on the typed string; the port typed in it and OK put the longer string into
  // the field.
  onNextModal<ConnectionBuilder>([](ConnectionBuilder& builder) {
    auto* port = qobject_cast<QLineEdit*>(builder.fieldsPanel(rowsmith::db::Backend::PostgreSQL)
                                              ->control(rowsmith::db::ConnectionFieldId::PgPort));
    QTest::keyClicks(port, "5433");
    builder.accept();
  });
  dialog.build()->click();
  QCOMPARE(dialog.connectionString()->text(),
           QStringLiteral("Provider=PostgreSQL;Host=db;Port=5433"));

  const QString saved = folder() + "/new link.udl";
  dialogs.expectSave(saved);
  // Saving inside the builder and then cancelling leaves the field unchanged but adds the new file
  // to the dialog's list by its bare name.
  onNextModal<ConnectionBuilder>([](ConnectionBuilder& builder) {
    builder.saveButton()->click();
    builder.reject();
  });
  dialog.build()->click();
  QCOMPARE(dialog.connectionString()->text(),
           QStringLiteral("Provider=PostgreSQL;Host=db;Port=5433"));
  QVERIFY(dialogs.unexpected.isEmpty());
  QVERIFY(dialog.dataLinkFile()->findText("new link.udl") >= 0);
  QCOMPARE(rowsmith::db::DataLinkFile::read(saved.toStdString()),
           std::string("Provider=PostgreSQL;Host=db;Port=5433"));
}

// Build on the data source page opens the dialog on the data source box:
// a new string goes into the box and marks the job modified; Cancel
// changes nothing.
void ConnectionSourceDialogTest::theDataSourcePagesBuildPicksTheSource() {
  WindowFixture fixture;
  rowsmith::gui::TForm1& window = fixture.start();
  rowsmith::gui::QueryPage& page = *window.queryPage();
  page.setDataSource("Provider=SQLite;Data Source=/a.db");
  // Clearing the modified flag first means the checks below see only what the dialog does.
  window.document().setModified(false);

  onNextModal<TConnEditForm>([](TConnEditForm& dialog) {
    dialog.connectionString()->setText(QStringLiteral("Provider=SQLite;Data Source=/b.db"));
    dialog.cancelButton()->click();
  });
  page.buildConnection()->click();
  // Cancel leaves both the data source and the modified flag untouched, even after the text was
  // changed.
  QCOMPARE(page.dataSource(), std::string("Provider=SQLite;Data Source=/a.db"));
  QVERIFY(!window.document().modified());

  onNextModal<TConnEditForm>([](TConnEditForm& dialog) {
    dialog.connectionString()->setText(QStringLiteral("Provider=SQLite;Data Source=/b.db"));
    dialog.okButton()->click();
  });
  page.buildConnection()->click();
  QCOMPARE(page.dataSource(), std::string("Provider=SQLite;Data Source=/b.db"));
  // OK with a new string updates the data source and marks the job modified.
  QVERIFY(window.document().modified());
  QVERIFY(fixture.dialogs.unexpected.isEmpty());
}

// Help and F1 show the dialog's page; the builder inside it has its own.
void ConnectionSourceDialogTest::helpShowsTheDialogsPage() {
  WindowFixture fixture;
  rowsmith::gui::TForm1& window = fixture.start();
  TConnEditForm dialog(&window);
  // contextFor maps a widget to the help context of the dialog that holds it; a builder placed
  // inside the dialog resolves to its own context.
  QCOMPARE(HelpKeyFilter::contextFor(dialog.connectionString(), window),
           int(HelpContexts::kConnectionSource));
  ConnectionBuilder builder("", &dialog);
  QCOMPARE(HelpKeyFilter::contextFor(builder.resultLine(), window),
           int(HelpContexts::kConnectionBuilder));
  // The Help button opens the help browser on the dialog's own page.
  dialog.helpButton()->click();
  QVERIFY(HelpDispatch::browser());
  QCOMPARE(HelpDispatch::browser()->currentPage(), QStringLiteral("connection-source.html"));
}

ROWSMITH_GUI_TEST(ConnectionSourceDialogTest)
#include "ConnectionSourceDialogTest.moc"
