/*
 * Shows the filter server's windows as tabs of one top-level window, with New and Open buttons and
 * shortcuts above a stack. The stack shows a help label when no tab is open and the tab widget
 * otherwise. Each way into a tab (openFile, newFilter and adoptPending) gets a server window and
 * ends in addTab, which wires the tab's titleChanged and saved signals to updateTitles and
 * filterSaved. The server is held weakly and locked on each use through server(), so a released
 * server becomes a thrown Error. closeTab and saveChangesFirst are the two places that ask to save
 * unsaved changes.
 */
#include "windows/FilterEditorWindow.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "common/Error.h"
#include "help/HelpContexts.h"
#include "ui/DialogService.h"
#include "ui/FileDialogComponent.h"
#include "ui/MessageBoxes.h"
#include "ui/ScreenFit.h"
#include "windows/FilterEditorLink.h"
#include "windows/FilterEditorTab.h"
#include "wordmill/FilterServer.h"

namespace rowsmith::gui {

namespace {

constexpr const char* kTitle = "Wordmill Pro";

// Two names of one file: the same file when both resolve to it, else the
// same absolute path (for files that do not exist yet).
QString fileKey(const QString& path) {
  // canonicalFilePath is empty for a file that does not exist, so the key falls back to the
  // cleaned absolute path. For example, "a/../b.fll" and "./b.fll" in the same directory give one
  // key. Symlinks are resolved only for existing files.
  const QFileInfo info(path);
  const QString canonical = info.canonicalFilePath();
  return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

}  // namespace

FilterEditorLink* FilterEditorWindow::attach(std::shared_ptr<wordmill::FilterApplication> server,
                                             QWidget& owner) {
  return new FilterEditorLink(std::move(server), owner);
}

// Qt::Window makes the editor a separate top-level window that still has owner as its parent.
// m_server is weak, so the editor never keeps the server alive.
FilterEditorWindow::FilterEditorWindow(std::weak_ptr<wordmill::FilterApplication> server,
                                       QWidget* owner)
    : QWidget(owner, Qt::Window), m_server(std::move(server)) {
  setObjectName(QStringLiteral("FilterEditor"));
  setProperty("helpContext", HelpContexts::kFilterEditor);
  buildControls();
  // Called once here so the window carries the bare title before any tab exists.
  updateTitles();
  resize(720, 560);
}

void FilterEditorWindow::buildControls() {
  m_new = new QPushButton(QStringLiteral("&New"), this);
  m_new->setObjectName(QStringLiteral("newButton"));
  m_new->setToolTip(QStringLiteral("Start a new filter (Ctrl+N)"));
  m_open = new QPushButton(QStringLiteral("&Open..."), this);
  m_open->setObjectName(QStringLiteral("openButton"));
  m_open->setToolTip(QStringLiteral("Open a filter file (Ctrl+O)"));
  auto* band = new QHBoxLayout;
  band->addWidget(m_new);
  band->addWidget(m_open);
  band->addStretch(1);

  m_tabs = new QTabWidget(this);
  m_tabs->setObjectName(QStringLiteral("filterTabs"));
  m_tabs->setTabsClosable(true);
  m_tabs->setMovable(true);
  m_tabs->setDocumentMode(true);
  // Index 0 of the stack. addTab swaps it for m_tabs, and closeTab swaps it back when the last tab
  // goes.
  m_empty = new QLabel(QStringLiteral("No filter is open.\n\nNew starts a filter; Open... opens a "
                                      "filter file; Edit... on the Transforms page opens the "
                                      "filter of a column."),
                       this);
  m_empty->setAlignment(Qt::AlignCenter);
  m_empty->setWordWrap(true);
  m_stack = new QStackedWidget(this);
  m_stack->addWidget(m_empty);
  m_stack->addWidget(m_tabs);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(band);
  layout->addWidget(m_stack, 1);

  // Built once and reused for every Open. setMustExist keeps Open from returning a missing file,
  // unlike openFile, which accepts one.
  m_openDialog = new FileDialogComponent(QStringLiteral("OpenFilterDialog"), this);
  m_openDialog->setTitle(QStringLiteral("Open a Wordmill Pro filter"));
  m_openDialog->setFilter(QStringLiteral("Wordmill filters (*.fll)|*.fll|All files (*.*)|*.*"));
  m_openDialog->setMustExist(true);

  // Each shortcut is an action added to this widget, so it fires while the editor window is
  // active, not from the main window.
  auto shortcut = [this](const QKeySequence& keys, auto command) {
    auto* action = new QAction(this);
    action->setShortcut(keys);
    addAction(action);
    connect(action, &QAction::triggered, this, command);
  };
  // New goes through runGuarded because server() and newFilter throw Error; openClick guards
  // itself.
  shortcut(QKeySequence::New, [this] { MessageBoxes::runGuarded(this, [this] { newFilter(); }); });
  shortcut(QKeySequence::Open, [this] { openClick(); });
  shortcut(QKeySequence::Save, [this] {
    // Save with no tab open does nothing.
    if (FilterEditorTab* current = currentTab()) current->save();
  });
  shortcut(QKeySequence::Close, [this] {
    // closeTab's result is dropped here: a tab kept after Cancel simply stays.
    if (m_tabs->count() > 0) closeTab(m_tabs->currentIndex());
  });

  connect(m_new, &QPushButton::clicked, this,
          [this] { MessageBoxes::runGuarded(this, [this] { newFilter(); }); });
  connect(m_open, &QPushButton::clicked, this, &FilterEditorWindow::openClick);
  connect(m_tabs, &QTabWidget::tabCloseRequested, this, &FilterEditorWindow::closeTab);
  // Switching tabs retitles the window after the new current tab.
  connect(m_tabs, &QTabWidget::currentChanged, this, &FilterEditorWindow::updateTitles);
}

int FilterEditorWindow::tabCount() const { return m_tabs->count(); }

// Null for an index out of range, because QTabWidget::widget returns null then; closeTab relies on
// that.
FilterEditorTab* FilterEditorWindow::tab(int index) const {
  return qobject_cast<FilterEditorTab*>(m_tabs->widget(index));
}

FilterEditorTab* FilterEditorWindow::currentTab() const {
  return qobject_cast<FilterEditorTab*>(m_tabs->currentWidget());
}

std::shared_ptr<wordmill::FilterApplication> FilterEditorWindow::server() const {
  // Locked on every call: once the server is gone, each caller gets an Error instead of a null
  // pointer.
  auto server = m_server.lock();
  if (!server) throw Error("The filter server has been released");
  return server;
}

void FilterEditorWindow::showAndRaise() {
  // The window is placed only on its first show, so a window the user moved keeps its position
  // when hidden and shown again.
  if (!m_placed) {
    ScreenFit::place(*this, parentWidget());
    m_placed = true;
  }
  // show alone does not restore a minimized window.
  if (isMinimized()) showNormal();
  show();
  raise();
  activateWindow();
}

void FilterEditorWindow::openFile(const QString& path) {
  if (path.isEmpty()) return;
  const QString key = fileKey(path);
  // Compares keys, not strings, so the same file reached by another relative path raises the
  // existing tab. Tabs without a path (new filters) are skipped, since they cannot match.
  for (int i = 0; i < m_tabs->count(); ++i) {
    if (!tab(i)->filePath().isEmpty() && fileKey(tab(i)->filePath()) == key) {
      m_tabs->setCurrentIndex(i);
      return;
    }
  }
  // The tab stores the cleaned absolute path, so later keys and the tooltip do not depend on the
  // current directory.
  const QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
  std::shared_ptr<wordmill::FilterWindow> window = server()->newWindow();
  if (!window) throw Error("The filter server did not create a window for " + path.toStdString());
  // A missing file gets a window with empty text, and its path goes to the tab so that Save can
  // create the file.
  if (!QFileInfo::exists(absolute)) {
    window->replaceText({});
  } else if (!window->openFilter(absolute.toStdString())) {
    // The server window is closed before throwing, so a failed open leaves no window without a
    // tab.
    window->close();
    throw Error("Couldn't open " + path.toStdString());
  }
  addTab(window, absolute);
}

void FilterEditorWindow::newFilter() {
  std::shared_ptr<wordmill::FilterWindow> window = server()->newWindow();
  if (!window) throw Error("The filter server did not create a window");
  // Like openFile for a missing file, but with no path, so the tab has no file yet.
  window->replaceText({});
  addTab(window, QString());
}

void FilterEditorWindow::adoptLater(const std::shared_ptr<wordmill::FilterWindow>& window) {
  if (!window) return;
  // Only the first window pushed into an empty queue schedules the zero-delay timer. Several
  // windows made in one pass of the event loop are then adopted together, in order. A null window
  // is dropped.
  if (m_pending.empty()) QTimer::singleShot(0, this, &FilterEditorWindow::adoptPending);
  m_pending.push_back(window);
}

void FilterEditorWindow::adoptPending() {
  // Moving the queue out lets adoptLater calls made during adoption start a new batch with its own
  // timer. The clear makes the moved-from vector certainly empty, which is what adoptLater's empty
  // check tests.
  const auto pending = std::move(m_pending);
  m_pending.clear();
  for (const auto& window : pending) {
    // Windows this editor made itself have their tabs already.
    if (window->isClosed() || hasTabFor(window.get())) continue;
    // Each window is guarded on its own, so a throw for one window does not stop the rest being
    // adopted.
    MessageBoxes::runGuarded(this, [&] {
      // A window nobody has put a filter in starts as an empty filter.
      if (window->path().empty() && window->text().empty()) window->replaceText({});
      addTab(window, QString::fromStdString(window->path()));
    });
  }
}

bool FilterEditorWindow::hasTabFor(const wordmill::FilterWindow* window) const {
  for (int i = 0; i < m_tabs->count(); ++i) {
    // Compares raw pointers to the server window; this is what keeps a window from getting a
    // second tab.
    if (tab(i)->filterWindow().get() == window) return true;
  }
  return false;
}

FilterEditorTab* FilterEditorWindow::addTab(const std::shared_ptr<wordmill::FilterWindow>& window,
                                            const QString& path) {
  // The tab widget is the parent. The title read here is refreshed later by updateTitles when the
  // tab emits titleChanged.
  auto* page = new FilterEditorTab(window, path, m_tabs);
  const int index = m_tabs->addTab(page, page->title());
  connect(page, &FilterEditorTab::titleChanged, this, &FilterEditorWindow::updateTitles);
  connect(page, &FilterEditorTab::saved, this, &FilterEditorWindow::filterSaved);
  m_tabs->setCurrentIndex(index);
  // A new tab always becomes current and replaces the empty label. Focus goes into its text so
  // that typing starts at once.
  m_stack->setCurrentWidget(m_tabs);
  updateTitles();
  page->textEdit()->setFocus();
  return page;
}

void FilterEditorWindow::openClick() {
  MessageBoxes::runGuarded(this, [this] {
    // An empty optional (the dialog was cancelled) opens nothing.
    if (const auto path = DialogService::instance().getOpenFileName(this, *m_openDialog))
      openFile(*path);
  });
}

bool FilterEditorWindow::closeTab(int index) {
  FilterEditorTab* page = tab(index);
  if (!page) return true;
  // Makes the tab current so the user sees which filter the save question is about. A false from
  // maySaveChanges (Cancel or a failed save) keeps the tab and returns false. An index with no tab
  // counts as closed.
  m_tabs->setCurrentIndex(index);
  if (!page->maySaveChanges()) return false;
  page->closeWindow();
  // Looks up the page's index again rather than reusing index after the question.
  m_tabs->removeTab(m_tabs->indexOf(page));
  // deleteLater defers destruction to the event loop, so the page outlives any signal still being
  // delivered.
  page->deleteLater();
  if (m_tabs->count() == 0) m_stack->setCurrentWidget(m_empty);
  updateTitles();
  return true;
}

bool FilterEditorWindow::saveChangesFirst() {
  for (int i = 0; i < m_tabs->count(); ++i) {
    FilterEditorTab* page = tab(i);
    // Unmodified tabs are skipped without showing the window. The first Cancel or failed save
    // stops the loop, and later tabs are not asked.
    if (!page->isModified()) continue;
    // The user sees the filter the question is about.
    showAndRaise();
    m_tabs->setCurrentIndex(i);
    if (!page->maySaveChanges()) return false;
  }
  return true;
}

void FilterEditorWindow::updateTitles() {
  for (int i = 0; i < m_tabs->count(); ++i) {
    // Every tab is refreshed, because one slot serves all tabs and the tab change. A tab without a
    // file gets an empty tooltip.
    m_tabs->setTabText(i, tab(i)->title());
    m_tabs->setTabToolTip(i, tab(i)->filePath());
  }
  const FilterEditorTab* current = currentTab();
  // For example, a current tab titled "x.fll" gives "x.fll - " followed by the fixed title; with
  // no tab the fixed title stands alone.
  setWindowTitle(current ? current->title() + QStringLiteral(" - ") + QString::fromLatin1(kTitle)
                         : QString::fromLatin1(kTitle));
}

}  // namespace rowsmith::gui
