/*
 * A dialog that edits a database connection string through per-provider fields or a table of name
 * and value pairs, both backed by one editor object. Every change goes into m_editor first, then
 * refresh pushes the editor's state back out to the provider box, the panel stack, the pair table
 * and the read-only result line. The test button starts a probe that a 50 ms timer polls until it
 * finishes, with a busy cursor held meanwhile; endTest undoes all of that and runs again in the
 * destructor. build runs the dialog modally and returns the string only on OK.
 */
#include "pages/ConnectionBuilder.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <iterator>

#include "common/Error.h"
#include "engine/db/DataLinkFile.h"
#include "engine/db/DataLinksFolder.h"
#include "engine/db/odbc/OdbcInstallation.h"
#include "help/HelpContexts.h"
#include "help/HelpDispatch.h"
#include "pages/ConnectionFieldsPanel.h"
#include "pages/ConnectionPairsModel.h"
#include "pages/DialogButton.h"
#include "ui/DialogService.h"
#include "ui/FileDialogComponent.h"
#include "ui/MessageBoxes.h"

namespace rowsmith::gui {

namespace {

using db::Backend;

// The provider list, in its order; the panel of fields has the same index.
constexpr Backend kProviders[] = {Backend::SQLite, Backend::PostgreSQL, Backend::MariaDB,
                                  Backend::Odbc};
// Matches kProviders entry for entry, so the combo box index, the panel stack index and the array
// index are the same number.
constexpr const char* kProviderNames[] = {"SQLite", "PostgreSQL", "MySQL/MariaDB", "ODBC"};
// The stack page after the four panels, index 4, which holds the label for strings no provider can
// show.
constexpr int kUnknownPage = static_cast<int>(std::size(kProviders));

int providerIndexOf(Backend backend) {
  const auto* found = std::find(std::begin(kProviders), std::end(kProviders), backend);
  // -1 for a backend not in the list, which refresh turns into the unknown page.
  return found == std::end(kProviders) ? -1 : static_cast<int>(found - std::begin(kProviders));
}

// The drop-downs of ODBC offer what unixODBC knows; when it cannot say,
// names can still be typed.
QStringList odbcList(std::vector<std::string> (*list)()) {
  QStringList names;
  // An exception from the ODBC listing gives an empty list, leaving the names to be typed by hand.
  try {
    for (const std::string& name : list()) names << QString::fromStdString(name);
  } catch (const std::exception&) {
  }
  return names;
}

}  // namespace

ConnectionBuilder::ConnectionBuilder(const std::string& connectionString, QWidget* parent)
    : QDialog(parent), m_editor(connectionString) {
  setObjectName(QStringLiteral("ConnectionBuilder"));
  setWindowTitle(QStringLiteral("Connection Builder"));
  // Lets F1, through HelpKeyFilter's walk up to the window, open this dialog's topic.
  setProperty("helpContext", HelpContexts::kConnectionBuilder);
  // With a parent, the dialog blocks that window and its ancestors rather than the whole program.
  if (parent) setWindowModality(Qt::WindowModal);

  m_provider = new QComboBox(this);
  m_provider->setObjectName(QStringLiteral("provider"));
  for (const char* name : kProviderNames) m_provider->addItem(QString::fromLatin1(name));
  auto* providerLabel = new QLabel(QStringLiteral("P&rovider:"), this);
  providerLabel->setBuddy(m_provider);

  // The fields of each provider, and a page for strings they cannot show.
  m_panels = new QStackedWidget(this);
  const QStringList dataSources = odbcList(&db::odbc::OdbcInstallation::dataSourceNames);
  const QStringList drivers = odbcList(&db::odbc::OdbcInstallation::driverNames);
  for (Backend backend : kProviders) {
    auto* panel = new ConnectionFieldsPanel(backend, dataSources, drivers, m_panels);
    // Panel edits arrive in fieldEdited together with the id of the edited field.
    connect(panel, &ConnectionFieldsPanel::fieldEdited, this,
            [this](db::ConnectionFieldId id, const QString& value) { fieldEdited(id, value); });
    m_panels->addWidget(panel);
  }
  auto* unknown = new QLabel(
      QStringLiteral("The fields cannot show this connection string. It is kept as it is: "
                     "change it in the All tab, or choose a provider above to start a new one."),
      m_panels);
  unknown->setObjectName(QStringLiteral("unknownString"));
  unknown->setWordWrap(true);
  unknown->setAlignment(Qt::AlignTop | Qt::AlignLeft);
  m_panels->addWidget(unknown);

  auto* connectionPage = new QWidget(this);
  connectionPage->setObjectName(QStringLiteral("connectionTab"));
  auto* connectionLayout = new QVBoxLayout(connectionPage);
  connectionLayout->addWidget(m_panels);
  connectionLayout->addStretch(1);

  m_pairs = new ConnectionPairsModel(m_editor, this);
  m_pairsView = new QTableView(this);
  m_pairsView->setObjectName(QStringLiteral("pairs"));
  m_pairsView->setModel(m_pairs);
  m_pairsView->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_pairsView->horizontalHeader()->setStretchLastSection(true);
  m_pairsView->horizontalHeader()->resizeSection(ConnectionPairsModel::NameColumn, 150);
  // Rows are the font height plus 8 pixels of padding.
  m_pairsView->verticalHeader()->setDefaultSectionSize(m_pairsView->fontMetrics().height() + 8);
  auto* remove = makeDialogButton(QStringLiteral("R&emove pair"), "removePair", this);
  auto* allPage = new QWidget(this);
  allPage->setObjectName(QStringLiteral("allTab"));
  auto* allLayout = new QVBoxLayout(allPage);
  allLayout->addWidget(m_pairsView, 1);
  auto* allButtons = new QHBoxLayout;
  allButtons->addStretch(1);
  allButtons->addWidget(remove);
  allLayout->addLayout(allButtons);

  m_tabs = new QTabWidget(this);
  m_tabs->setObjectName(QStringLiteral("tabs"));
  m_tabs->addTab(connectionPage, QStringLiteral("Co&nnection"));
  m_tabs->addTab(allPage, QStringLiteral("&All"));

  m_result = new QLineEdit(this);
  m_result->setObjectName(QStringLiteral("result"));
  m_result->setReadOnly(true);
  auto* resultLabel = new QLabel(QStringLiteral("Connection strin&g:"), this);
  resultLabel->setBuddy(m_result);

  m_testButton = makeDialogButton(QStringLiteral("&Test connection"), "testConnection", this);
  m_saveButton = makeDialogButton(QStringLiteral("Sa&ve as data link..."), "saveAsDataLink", this);
  m_status = new QLabel(this);
  m_status->setObjectName(QStringLiteral("status"));
  // The ignored horizontal policy keeps a long status text, such as a saved path, from widening
  // the dialog.
  m_status->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  auto* ok = makeDialogButton(QStringLiteral("OK"), "OkButton", this);
  ok->setDefault(true);
  auto* cancel = makeDialogButton(QStringLiteral("Cancel"), "CancelButton", this);
  auto* help = makeDialogButton(QStringLiteral("&Help"), "HelpButton", this);

  auto* providerRow = new QHBoxLayout;
  providerRow->addWidget(providerLabel);
  providerRow->addWidget(m_provider);
  providerRow->addStretch(1);
  auto* actions = new QHBoxLayout;
  actions->addWidget(m_testButton);
  actions->addWidget(m_saveButton);
  actions->addWidget(m_status, 1);
  auto* closing = new QHBoxLayout;
  closing->addStretch(1);
  closing->addWidget(ok);
  closing->addWidget(cancel);
  closing->addWidget(help);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(providerRow);
  layout->addWidget(m_tabs, 1);
  layout->addWidget(resultLabel);
  layout->addWidget(m_result);
  layout->addLayout(actions);
  layout->addSpacing(4);
  layout->addLayout(closing);
  // At least 560 by 430, larger if the layout needs more.
  resize(QSize(560, 430).expandedTo(sizeHint()));

  m_testTimer = new QTimer(this);
  m_testTimer->setInterval(50);

  connect(m_provider, &QComboBox::activated, this, [this](int index) { providerChosen(index); });
  // Edits from the table have already changed the editor, so refresh is told not to reload the
  // table.
  connect(m_pairs, &ConnectionPairsModel::edited, this, [this] { refresh(std::nullopt, true); });
  connect(m_pairs, &ConnectionPairsModel::refused, this,
          [this](const QString& message) { MessageBoxes::showError(this, message.toStdString()); });
  connect(remove, &QPushButton::clicked, this, [this] { removeSelectedPairs(); });
  connect(m_testButton, &QPushButton::clicked, this, [this] { testConnectionClick(); });
  connect(m_testTimer, &QTimer::timeout, this, [this] { pollTest(); });
  connect(m_saveButton, &QPushButton::clicked, this, [this] { saveAsDataLinkClick(); });
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(help, &QPushButton::clicked, this,
          [] { HelpDispatch::ShowHelpContext(HelpContexts::kConnectionBuilder); });

  // The controls are filled before the tab is picked; a string the editor does not understand
  // opens on the All tab.
  refresh();
  m_tabs->setCurrentIndex(m_editor.understood() ? 0 : 1);
}

// Stops a running test so the timer and the override cursor do not outlive the dialog.
ConnectionBuilder::~ConnectionBuilder() { endTest(); }

std::optional<std::string> ConnectionBuilder::build(QWidget* parent,
                                                    const std::string& connectionString) {
  ConnectionBuilder builder(connectionString, parent);
  // Cancel or closing the window gives nullopt, and the caller keeps its old string.
  if (builder.exec() != QDialog::Accepted) return std::nullopt;
  return builder.connectionString();
}

QWidget* ConnectionBuilder::connectionTab() const { return m_tabs->widget(0); }

QWidget* ConnectionBuilder::allTab() const { return m_tabs->widget(1); }

ConnectionFieldsPanel* ConnectionBuilder::fieldsPanel(Backend backend) const {
  const int index = providerIndexOf(backend);
  // The cast holds because stack pages 0 to 3 are the panels, added in kProviders order.
  return index < 0 ? nullptr : static_cast<ConnectionFieldsPanel*>(m_panels->widget(index));
}

void ConnectionBuilder::providerChosen(int index) {
  if (index < 0 || index >= static_cast<int>(std::size(kProviders))) return;
  // Switching provider goes through the editor; refresh then loads the new panel and reloads the
  // pairs.
  m_editor.setBackend(kProviders[index]);
  refresh();
}

void ConnectionBuilder::fieldEdited(db::ConnectionFieldId id, const QString& value) {
  m_editor.setField(id, value.toStdString());
  // The edited field's id goes to refresh, which passes it on to the panel's load.
  refresh(id);
}

void ConnectionBuilder::removeSelectedPairs() {
  QList<int> rows;
  for (const QModelIndex& index : m_pairsView->selectionModel()->selectedRows())
    rows << index.row();
  // Rows go from the bottom up so each removal leaves the rows still to remove in place: for rows
  // 1 and 3, removing 3 first keeps 1 valid, while removing 1 first would move 3 to 2.
  std::sort(rows.begin(), rows.end(), std::greater<int>());
  // The empty last row is not a pair and stays.
  for (int row : rows) m_pairs->removeRows(row, 1);
}

void ConnectionBuilder::refresh(std::optional<db::ConnectionFieldId> editingField,
                                bool editingPairs) {
  const int index = providerIndexOf(m_editor.backend());
  // An index of -1 leaves the combo box showing no provider.
  m_provider->setCurrentIndex(index);
  m_panels->setCurrentIndex(index < 0 ? kUnknownPage : index);
  if (index >= 0) fieldsPanel(kProviders[index])->load(m_editor, editingField);
  // The table is reloaded only when the change came from somewhere other than the table itself.
  if (!editingPairs) m_pairs->reload();
  const QString text = QString::fromStdString(m_editor.text());
  // The text is set only when it changed, and the cursor goes back to 0 so the start of a long
  // string stays in view.
  if (m_result->text() != text) {
    m_result->setText(text);
    m_result->setCursorPosition(0);
  }
}

void ConnectionBuilder::testConnectionClick() {
  // A probe in progress means a test is already running, so the click is ignored.
  if (m_probe) return;
  MessageBoxes::runGuarded(this, [this] {
    m_probe = std::make_unique<db::ConnectionProbe>(m_editor.text(), m_testTimeLimit);
  });
  // If creating the probe threw, m_probe is still null and nothing else changes.
  if (!m_probe) return;
  m_testButton->setEnabled(false);
  m_status->setText(QStringLiteral("Connecting..."));
  // The window answers while the worker waits: a busy cursor, not a frozen one.
  QGuiApplication::setOverrideCursor(Qt::BusyCursor);
  m_testTimer->start();
}

void ConnectionBuilder::pollTest() {
  if (!m_probe) return;
  const auto state = m_probe->state();
  // Still connecting: the timer calls again in 50 ms.
  if (state == db::ConnectionProbe::State::Connecting) return;
  // The message is copied before endTest destroys the probe.
  const std::string message = m_probe->message();
  // endTest runs before the message box, so the cursor and the button are back to normal while the
  // box is open.
  endTest();
  if (state == db::ConnectionProbe::State::Succeeded)
    MessageBoxes::showPlain(this, "Test connection succeeded.\n\nConnected to " + message + ".");
  else
    MessageBoxes::showError(this, message);
}

void ConnectionBuilder::endTest() {
  // Without a probe there is nothing to undo, so extra calls, such as the destructor's, do
  // nothing.
  if (!m_probe) return;
  m_testTimer->stop();
  m_probe.reset();
  QGuiApplication::restoreOverrideCursor();
  m_testButton->setEnabled(true);
  m_status->clear();
}

void ConnectionBuilder::saveAsDataLinkClick() {
  MessageBoxes::runGuarded(this, [this] {
    const std::string text = m_editor.text();
    // An empty problem string means the text can be written as a data link file.
    const std::string problem = db::DataLinkFile::problemWith(text);
    if (!problem.empty())
      throw Error("Cannot save the connection string as a data link file: " + problem);
    // The folder the connection source dialog lists, made on first use.
    const std::string folder = db::DataLinksFolder::path();
    std::error_code ignored;
    // A failure to create the folder is ignored, and the save dialog opens anyway.
    if (!folder.empty()) std::filesystem::create_directories(folder, ignored);
    FileDialogComponent dialog(QStringLiteral("SaveDataLinkDialog"), this);
    dialog.setTitle(QStringLiteral("Save as Data Link File"));
    // The filter is written as pairs of a description and a pattern, separated by bars.
    dialog.setFilter(QStringLiteral("Data Link Files (*.udl)|*.udl|All Files (*.*)|*.*"));
    dialog.setDefaultExtension(QStringLiteral("udl"));
    dialog.setInitialDirectory(QString::fromStdString(folder));
    dialog.setConfirmOverwrite(true);
    const auto path = DialogService::instance().getSaveFileName(this, dialog);
    // The user cancelled the save dialog; nothing is written.
    if (!path) return;
    // A failing write throws, so the status line below is not updated.
    db::DataLinkFile::write(path->toStdString(), text);
    m_status->setText(QStringLiteral("Saved as %1").arg(*path));
    // The label may clip a long path, so the full path is also its tooltip.
    m_status->setToolTip(*path);
  });
}

}  // namespace rowsmith::gui
