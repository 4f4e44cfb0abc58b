/*
 * Builds the main window and drives it from start-up to shutdown. buildFrame makes the tab pages,
 * the button panel, the menus and the file dialogs, and records every component in creation order
 * for translation. connectCommands wires menus, buttons and page signals to DocumentCommands,
 * SampleCommands and TransformCommands, running most commands through MessageBoxes::runGuarded,
 * whose result tells whether the command completed. The constructor restores the placement and
 * runs FormCreate; afterCreate follows from the event loop. Closing runs FormCloseQuery and
 * FormClose once, and FormDestroy saves the lists and the check date.
 */
#include "shell/MainWindow.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "common/Error.h"
#include "document/DdeChannel.h"
#include "document/DdeRequest.h"
#include "document/LaunchParameter.h"
#include "document/PreferenceStore.h"
#include "engine/DataThread.h"
#include "engine/db/ConnectionStringEditor.h"
#include "help/HelpContexts.h"
#include "help/HelpDispatch.h"
#include "help/HelpKeyFilter.h"
#include "help/WebAddresses.h"
#include "localisation/LangString.h"
#include "localisation/StringLoader.h"
#include "pages/ConnectionSourceDialog.h"
#include "pages/GoPage.h"
#include "pages/OptionsPage.h"
#include "pages/PreviewPage.h"
#include "pages/QueryPage.h"
#include "pages/SampleCommands.h"
#include "pages/SamplePage.h"
#include "pages/TableNameBox.h"
#include "pages/TransformCommands.h"
#include "pages/TransformsPage.h"
#include "placement/FormInfo.h"
#include "shell/DocumentCommands.h"
#include "shell/MainMenus.h"
#include "shell/RecentFilesMenu.h"
#include "support/UpdateCheck.h"
#include "ui/FileDialogComponent.h"
#include "ui/FormTranslator.h"
#include "ui/MessageBoxes.h"
#include "ui/PageText.h"
#include "windows/AboutBox.h"
#include "windows/FilterEditorLink.h"
#include "windows/FilterEditorWindow.h"
#include "windows/StatusForm.h"
#include "windows/StatusFormObserver.h"
#include "wordmill/FilterServer.h"

namespace rowsmith::gui {

namespace {

// The open and save dialogs share this filter, so both offer the same file types, with job files
// first.
constexpr const char* kRowsFilter = "Rowsmith Files (*.rsm)|*.rsm|All files (*.*)|*.*";

// Every panel button gets its object name, hint and minimum width here; the minimum height of 25
// is the same for all four.
QPushButton* frameButton(QWidget* parent, const char* name, const char* caption, const char* hint,
                         int width) {
  auto* button = new QPushButton(QString::fromUtf8(caption), parent);
  button->setObjectName(QString::fromLatin1(name));
  setHint(button, hint);
  button->setMinimumWidth(width);
  button->setMinimumHeight(25);
  return button;
}

}  // namespace

// The order matters. connectCommands needs the widgets made by buildFrame, and FormCreate needs
// m_document from connectCommands. FormCreate also needs m_updateCheck, which the initialiser
// makes first.
TForm1::TForm1(PreferenceStore& store, StartOptions options, QWidget* parent)
    : QMainWindow(parent),
      m_store(store),
      m_options(std::move(options)),
      m_updateCheck(std::make_unique<UpdateCheck>(store)) {
  buildFrame();
  connectCommands();
  // The window's placement is restored as soon as it has been built.
  m_formInfo = new TFormInfo(*this, m_store);
  m_formInfo->AppName = QStringLiteral("Rowsmith");
  m_formInfo->FormName = QStringLiteral("main");
  // Appended after buildFrame's list, so the placement component comes last in creation order.
  m_components << m_formInfo;
  m_formInfo->Load();
  FormCreate();
}

// FormDestroy runs whether or not the window was ever closed.
TForm1::~TForm1() { FormDestroy(); }

// Returns a copy of the creation-order list that buildFrame and the constructor filled.
QList<QObject*> TForm1::ownedComponents() const { return m_components; }

void TForm1::buildFrame() {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QStringLiteral("Rowsmith"));
  setWindowIcon(QIcon(QStringLiteral(":/icons/rowsmith.png")));

  auto* central = new QWidget(this);
  m_pageControl = new QTabWidget(central);
  m_pageControl->setObjectName(QStringLiteral("PageControl"));
  // Every tab stays in sight: the window is never narrower than its tabs.
  m_pageControl->setUsesScrollButtons(false);
  m_queryPage = new QueryPage;
  m_samplePage = new SamplePage;
  m_transformsPage = new TransformsPage;
  m_previewPage = new PreviewPage;
  m_goPage = new GoPage;
  m_optionsPage = new OptionsPage;
  m_pageControl->addTab(m_queryPage, QStringLiteral("&1 Query"));
  m_pageControl->addTab(m_samplePage, QStringLiteral("&2 Sample data"));
  m_pageControl->addTab(m_transformsPage, QStringLiteral("&3 Transforms"));
  m_pageControl->addTab(m_previewPage, QStringLiteral("&4 Preview changes"));
  m_pageControl->addTab(m_goPage, QStringLiteral("&5 Go!"));
  // This tab is hidden in FormCreate, and eventFilter's Ctrl+Tab skips it.
  m_pageControl->addTab(m_optionsPage, QStringLiteral("optionsTab"));
  // Lets eventFilter see the tab widget's key presses, for Ctrl+Tab paging.
  m_pageControl->installEventFilter(this);
  // There is one entry per tab, in addTab order, and the loop indexes it by tab position. A new
  // tab needs a new entry here, or the loop reads past the array.
  const int contexts[] = {HelpContexts::kQueryPage,      HelpContexts::kSamplePage,
                          HelpContexts::kTransformsPage, HelpContexts::kPreviewPage,
                          HelpContexts::kGoPage,         HelpContexts::kNone};
  for (int i = 0; i < m_pageControl->count(); ++i)
    m_pageControl->widget(i)->setProperty("helpContext", contexts[i]);

  auto* panel = new QWidget(central);
  panel->setObjectName(QStringLiteral("Panel1"));
  m_goButton = frameButton(panel, "goButton", "&Go", "Transform live data now", 73);
  m_goButton->setIcon(style()->standardIcon(QStyle::SP_DialogYesButton));
  // keyPressEvent also sends Enter to this button when the focused control does not use Enter
  // itself.
  m_goButton->setDefault(true);
  m_prevButton = frameButton(panel, "prevButton", "< &Back", "Display the previous tab", 75);
  m_nextButton = frameButton(panel, "nextButton", "&Next >", "Display the next tab", 75);
  m_bitBtn1 = frameButton(panel, "BitBtn1", "Exit", "Leave Rowsmith", 73);
  m_bitBtn1->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
  auto* buttons = new QHBoxLayout(panel);
  // The buttons keep their places from the right edge when the window grows
  // (at the design size they start 155 pixels from the left edge).
  buttons->setContentsMargins(8, 8, 13, 11);
  buttons->setSpacing(5);
  // The stretch takes all spare width, so the buttons sit at the right end.
  buttons->addStretch(1);
  // From left to right the buttons are Back, Next, Go, Exit.
  for (QPushButton* button : {m_prevButton, m_nextButton, m_goButton, m_bitBtn1})
    buttons->addWidget(button);

  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(0, 2, 0, 0);
  layout->setSpacing(0);
  // Stretch factor 1 gives the tab widget all extra height; the panel keeps its own height.
  layout->addWidget(m_pageControl, 1);
  layout->addWidget(panel);
  setCentralWidget(central);
  statusBar()->setObjectName(QStringLiteral("StatusBar1"));

  m_menus = new MainMenus(*this);

  m_openDialog = new FileDialogComponent(QStringLiteral("OpenDialog"), this);
  m_openDialog->setTitle(QStringLiteral("Load Rowsmith settings"));
  m_openDialog->setFilter(QString::fromLatin1(kRowsFilter));
  m_openDialog->setMustExist(true);
  m_saveDialog = new FileDialogComponent(QStringLiteral("SaveDialog"), this);
  m_saveDialog->setTitle(QStringLiteral("Save Rowsmith settings"));
  m_saveDialog->setFilter(QString::fromLatin1(kRowsFilter));
  m_saveDialog->setDefaultExtension(QStringLiteral("rsm"));
  m_saveDialog->setConfirmOverwrite(true);
  // This dialog is handed to TransformCommands in connectCommands, for picking filter files.
  m_browseFilter = new FileDialogComponent(QStringLiteral("BrowseFilter"), this);
  m_browseFilter->setTitle(QStringLiteral("Browse for a Wordmill Pro filter to use"));
  m_browseFilter->setFilter(QStringLiteral("Wordmill filters (*.fll)|*.fll|All files (*.*)|*.*"));
  m_browseFilter->setDefaultExtension(QStringLiteral("fll"));

  // The design size, centred on the screen; showEvent makes room for
  // larger fonts.
  setMinimumSize(kDesignWidth, kDesignHeight);
  resize(kDesignWidth, kDesignHeight);
  // The window's top-left goes half the design size (239, 183) from the screen centre. On a
  // 1920x1040 available area, centred at (960, 520), it lands at (721, 337). With no primary
  // screen, the window is not moved.
  if (QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - QPoint(kDesignWidth / 2, kDesignHeight / 2));

  // Creation order, which is the order the language file lists the texts in.
  m_components << m_pageControl << m_queryPage << m_queryPage->components() << m_samplePage
               << m_samplePage->components() << m_transformsPage << m_transformsPage->components()
               << m_previewPage << m_previewPage->components() << m_goPage << m_goPage->components()
               << m_optionsPage << m_optionsPage->components() << panel << m_goButton
               << m_prevButton << m_nextButton << m_bitBtn1 << statusBar() << m_menus->components()
               << m_openDialog << m_saveDialog << m_browseFilter;
}

void TForm1::connectCommands() {
  DocumentCommands::Controls controls{m_queryPage, m_samplePage, m_transformsPage, m_openDialog,
                                      m_saveDialog};
  // The Controls give DocumentCommands the pages and dialogs it moves settings between.
  // m_recentFiles is passed by reference, so both objects share the one list.
  m_document = new DocumentCommands(*this, controls, m_recentFiles);
  connect(m_document, &DocumentCommands::titleChanged, this, &QWidget::setWindowTitle);
  // A click on a recent file opens that path through runGuarded, so a failed open shows its error
  // and the window goes on.
  m_recentFilesMenu =
      new RecentFilesMenu(*m_menus->recentfiles1, m_recentFiles, [this](const std::string& path) {
        MessageBoxes::runGuarded(this, [&] { m_document->recentFilesClick(path); });
      });
  connect(m_document, &DocumentCommands::recentFilesChanged, m_recentFilesMenu,
          &RecentFilesMenu::rebuild);

  // Edits on any of the three pages mark the job as changed.
  auto changed = [this] { m_document->changeOccured(); };
  connect(m_queryPage, &QueryPage::changed, this, changed);
  connect(m_samplePage, &SamplePage::changed, this, changed);
  connect(m_transformsPage, &TransformsPage::changed, this, changed);

  // Turns a command into a slot that runs it under runGuarded; each slot keeps its own copy of the
  // command lambda.
  auto guarded = [this](auto command) {
    return [this, command] { MessageBoxes::runGuarded(this, command); };
  };
  const MainMenus& m = *m_menus;
  connect(m.open1, &QAction::triggered, this, guarded([this] { m_document->Open1Click(); }));
  connect(m.openButton, &QToolButton::clicked, this, guarded([this] { m_document->Open1Click(); }));
  connect(m.save1, &QAction::triggered, this, guarded([this] { m_document->Save1Click(); }));
  connect(m.saveButton, &QToolButton::clicked, this, guarded([this] { m_document->Save1Click(); }));
  connect(m.saveas1, &QAction::triggered, this, guarded([this] { m_document->Saveas1Click(); }));
  // Exit goes through close(), so closeEvent's save prompt runs for the menu and for the button
  // alike.
  connect(m.exit1, &QAction::triggered, this, &QWidget::close);
  connect(m_bitBtn1, &QPushButton::clicked, this, &QWidget::close);
  // Help senders may be actions or tool buttons, and each one is passed to Usermanual1Click. A
  // sender of any other type is not connected.
  for (QObject* sender : m.helpSenders()) {
    auto dispatch = [sender] { HelpDispatch::Usermanual1Click(sender); };
    if (auto* action = qobject_cast<QAction*>(sender))
      connect(action, &QAction::triggered, this, dispatch);
    else if (auto* button = qobject_cast<QToolButton*>(sender))
      connect(button, &QToolButton::clicked, this, dispatch);
  }
  // The commands get a getter, not the pointer. m_filterServer is still null here and is only made
  // later, in afterCreate's startFilterServer.
  auto server = [this] { return m_filterServer.get(); };
  m_sampleCommands = new SampleCommands(
      *this, {m_queryPage, m_samplePage, m_transformsPage, m_previewPage},
      [this](int index) { showPage(index); }, server);
  // The changed callback lets filter edits mark the job as modified.
  m_transformCommands = new TransformCommands(*this, *m_transformsPage, m_filterFiles,
                                              *m_browseFilter, server, changed);
  // A sample still on its way is not shown over another job or new filters.
  connect(m_document, &DocumentCommands::jobReplaced, this,
          [this] { m_sampleCommands->supersede(); });
  // TransformsPage::changed also marks the job changed, through the connection above; both slots
  // run on every change.
  connect(m_transformsPage, &TransformsPage::changed, this,
          [this] { m_sampleCommands->supersede(); });
  connect(m_queryPage->previewData(), &QPushButton::clicked, this,
          [this] { m_sampleCommands->execute(); });
  // The connection string is edited as a copy and written back only when PickConnectionSource
  // returns true.
  connect(m_queryPage->buildConnection(), &QPushButton::clicked, this, guarded([this] {
            std::string text = m_queryPage->dataSource();
            if (TConnEditForm::PickConnectionSource(this, text)) m_queryPage->setDataSource(text);
          }));
  connect(m_queryPage->queryCheckErrors(), &QPushButton::clicked, this,
          [this] { m_sampleCommands->queryCheckErrorsClick(); });
  connect(m_queryPage->tableNameBox(), &TableNameBox::dropDown, this,
          [this] { m_sampleCommands->tableNameDropDown(); });
  connect(m_transformsPage->previewButton(), &QPushButton::clicked, this,
          [this] { m_sampleCommands->startTestClick(); });
  connect(m.refresh1, &QAction::triggered, this, &TForm1::refreshButtonClick);
  connect(m.refreshButton, &QToolButton::clicked, this, &TForm1::refreshButtonClick);
  connect(m.showWordmillPro1, &QAction::triggered, this, &TForm1::ShowWordmillPro1Click);
  connect(m_goButton, &QPushButton::clicked, this, &TForm1::goButtonClick);
  connect(m.checkWebForUpdates1, &QAction::triggered, this, &TForm1::CheckWebForUpdates1Click);
  connect(m.about1, &QAction::triggered, this, &TForm1::About1Click);
  connect(m_prevButton, &QPushButton::clicked, this, &TForm1::prevButtonClick);
  connect(m_nextButton, &QPushButton::clicked, this, &TForm1::nextButtonClick);
  // showPage, Back and Next also call PageControlChange themselves, because setting the index that
  // is already current emits no currentChanged.
  connect(m_pageControl, &QTabWidget::currentChanged, this, &TForm1::PageControlChange);
}

void TForm1::FormCreate() {
  m_language = TStringLoader::kLanguage;
  loadNextCheckDate();

  // An empty language option means the default file for m_language.
  const std::filesystem::path languageFile =
      m_options.languageFile.isEmpty()
          ? TStringLoader::languageFilePath(m_language)
          : std::filesystem::path(m_options.languageFile.toStdString());
  m_stringLoader = std::make_unique<TStringLoader>(languageFile);
  // The loader is installed before TranslateForm reads any text. FormClose uninstalls it before
  // freeing it.
  setStringLoader(m_stringLoader.get());
  // A bad text in the language file stops the translation where it is; the
  // window is complete all the same, with its built-in texts from there on.
  MessageBoxes::runGuarded(this, [this] { FormTranslator::TranslateForm(*this); });

  m_pageControl->setCurrentIndex(QueryIndex);
  m_pageControl->setTabVisible(OptionsIndex, false);
  // Called directly because the Query tab is already current, so setCurrentIndex emitted nothing.
  PageControlChange();

  HelpKeyFilter::install(*this);

  // FormDestroy saves these lists under the same keys. They must be loaded before rebuild so the
  // menu shows them.
  m_recentFiles.load(m_store, TSettings::registryName(6));
  m_filterFiles.load(m_store, TSettings::registryName(7));
  m_recentFilesMenu->rebuild();

  // Defaults are loaded into the document's settings, then copied into the controls; the title is
  // set from the result.
  m_document->settings().LoadDefaults(m_store);
  m_document->settingsToControls();
  m_document->setTitle();

  // The request server exists only when a socket was given. Its handler forwards every request to
  // answerRequest.
  if (m_options.ddeSocket) {
    m_dde = new DdeServer(
        [this](char kind, const std::string& payload) { return answerRequest(kind, payload); },
        this);
    m_dde->listen(*m_options.ddeSocket);
  }
  // A zero-delay timer runs afterCreate from the event loop after the constructor returns, so the
  // window can be shown first.
  QTimer::singleShot(0, this, &TForm1::afterCreate);
}

void TForm1::afterCreate() {
  // Both steps share one guard. If the filter server cannot be made, the command line is skipped.
  // The update check runs only when both steps complete, and started is emitted either way.
  const bool done = MessageBoxes::runGuarded(this, [this] {
    startFilterServer();
    processCommandLine();
  });
  if (done) startupUpdateCheck();
  emit started();
}

void TForm1::loadNextCheckDate() { m_updateCheck->loadNextCheckDate(); }

void TForm1::saveNextCheckDate() { m_updateCheck->saveNextCheckDate(); }

void TForm1::startupUpdateCheck() {
  // m_updateForm is a QPointer, so it turns null once the dialog is deleted, and a later check can
  // make a new one.
  if (!m_updateCheck->isDue() || m_updateForm) return;
  // The dialog is not shown here; CheckWebForUpdates1Click shows it if the user asks.
  m_updateForm = new TupdateForm(*m_updateCheck, this);
  m_updateForm->fetchPage();
}

void TForm1::CheckWebForUpdates1Click() {
  // A dialog left hidden by the start-up check appears as it is.
  if (!m_updateForm) m_updateForm = new TupdateForm(*m_updateCheck, this);
  m_updateForm->show();
  m_updateForm->raise();
  m_updateForm->activateWindow();
}

void TForm1::About1Click() {
  // The box's title is a numbered text: one that cannot be read stops the
  // command with its error, and the program goes on.
  MessageBoxes::runGuarded(this, [this] {
    TABox box(this);
    box.exec();
  });
}

void TForm1::startFilterServer() {
  // An exception from createObject or attach leaves this method and is handled by afterCreate's
  // guard.
  m_filterServer = wordmill::createObject(wordmill::kWordmillProgId);
  // The server's own window: the filter editor, made when first needed.
  FilterEditorLink* link = FilterEditorWindow::attach(m_filterServer, *this);
  connect(link, &FilterEditorLink::filterSaved, m_transformCommands,
          &TransformCommands::filterSaved);
  // If hide or calledFrom throws, the download page is opened first, then the message explains
  // what is needed.
  try {
    m_filterServer->hide();
    m_filterServer->calledFrom("Rowsmith");
  } catch (const std::exception&) {
    HelpDispatch::ShellOpen(WebAddresses::filterEnginePage());
    MessageBoxes::showPlain(
        this,
        "Wordmill Pro has not been installed - it is required by Rowsmith\r\n\r\n"
        "Please go to " +
            WebAddresses::site().toStdString() +
            " to download and install Wordmill Pro.\r\n"
            "Wordmill Pro is included in the purchase price of Rowsmith");
  }
}

void TForm1::processCommandLine() {
  // Arguments are handled in order, none of them as a list-file line.
  for (const QString& argument : m_options.arguments)
    processParameter(argument.toStdString(), false);
}

void TForm1::processListFile(const std::string& path) {
  // Each line is classified with fromListFile set. A line classified as a list file recurses into
  // processListFile.
  for (const std::string& line : LaunchParameter::readListFile(path)) processParameter(line, true);
}

void TForm1::processParameter(const std::string& text, bool fromListFile) {
  const LaunchParameter parameter = LaunchParameter::classify(text, fromListFile);
  switch (parameter.kind) {
    case LaunchParameter::Kind::OpenFile:
      // An exception from openFile stops the remaining parameters; at start-up it reaches
      // afterCreate's guard.
      m_document->openFile(parameter.text);
      break;
    case LaunchParameter::Kind::ListFile:
      processListFile(parameter.text);
      break;
    // An invalid parameter is reported, and the next one is still processed.
    case LaunchParameter::Kind::Invalid:
      MessageBoxes::showPlain(this, LaunchParameter::invalidMessage(parameter.text));
      break;
    case LaunchParameter::Kind::Ignored:
      break;
  }
}

DdeServer::Reply TForm1::RowsmithDDEExecuteMacro(const std::string& request) {
  // The handler sees the request as lines, each followed by CR LF.
  std::string text;
  std::string line;
  // Each CR, LF or CR LF ends one line, and every line is re-ended with CR LF. A trailing
  // separator adds no extra empty line. For example, "a\rb\r\nc" becomes "a\r\nb\r\nc\r\n", and
  // "\n\n" becomes two empty lines.
  for (std::size_t i = 0; i <= request.size(); ++i) {
    if (i < request.size() && request[i] != '\r' && request[i] != '\n') {
      line += request[i];
      continue;
    }
    if (i < request.size() || !line.empty()) text += line + "\r\n";
    line.clear();
    if (i + 1 < request.size() && request[i] == '\r' && request[i + 1] == '\n') ++i;
  }
  const auto path = DdeRequest::fileOpenPath(text);
  // When the request names no file to open, the message is shown here and also returned to the
  // caller.
  if (!path) {
    const std::string message = DdeRequest::invalidMessage(text);
    MessageBoxes::showPlain(this, message);
    return {false, message};
  }
  std::string failure;
  // The handler records the error text for the reply, then rethrows so runGuarded still handles
  // it. opened is then false, and failure carries the text.
  const bool opened = MessageBoxes::runGuarded(this, [&] {
    try {
      m_document->openFile(*path);
    } catch (const std::exception& error) {
      failure = error.what();
      throw;
    }
  });
  return {opened, failure};
}

DdeServer::Reply TForm1::answerRequest(char kind, const std::string& payload) {
  if (kind == DdeChannel::kExecute) return RowsmithDDEExecuteMacro(payload);
  if (kind == DdeChannel::kQueryState) return {true, stateText()};
  // Any other kind gets a failure reply, with no message box.
  return {false, "Unknown request"};
}

// With the title Job, page 2 and unsaved changes, the result is "title=Job\npage=2\nmodified=1\n".
// The page is the zero-based tab index.
std::string TForm1::stateText() const {
  return "title=" + windowTitle().toStdString() +
         "\npage=" + std::to_string(m_pageControl->currentIndex()) +
         "\nmodified=" + (m_document->modified() ? "1" : "0") + "\n";
}

// False when no socket was given, since no server was made.
bool TForm1::isDdeListening() const { return m_dde && m_dde->isListening(); }

void TForm1::goButtonClick() {
  MessageBoxes::runGuarded(this, [this] {
    // The job is built from the controls, not from the document's settings, so unsaved edits take
    // part in the run. The file name is copied across separately.
    auto job = std::make_unique<TSettings>();
    m_document->controlsToSettings(*job);
    job->fileName = m_document->settings().fileName;
    // An exception from Validate or from compiling the filters ends the command before any
    // progress window appears.
    job->Validate();
    if (!m_filterServer) throw Error("Wordmill Pro has not been started");
    // Every filter must open and compile before anything starts.
    auto filters = TDataThread::compileFilters(*m_filterServer, job->columnFilters);
    TDataThread::freeCompiledFilters(filters);
    auto* form = new TTstatusForm;
    form->show();
    // Every run keeps an undo journal, beside the job when it has a file.
    RunOptions options;
    options.journal = true;
    TDataThread::create(std::move(job), std::make_shared<StatusFormObserver>(form), {}, options);
  });
}

// Refresh acts on whichever page is current.
void TForm1::refreshButtonClick() { m_sampleCommands->refresh(m_pageControl->currentIndex()); }

void TForm1::ShowWordmillPro1Click() {
  MessageBoxes::runGuarded(this, [this] {
    if (!m_filterServer) throw Error("Wordmill Pro has not been started");
    m_filterServer->show();
  });
}

// PageControlChange is called directly, since an unchanged index emits nothing.
void TForm1::showPage(int index) {
  m_pageControl->setCurrentIndex(index);
  PageControlChange();
}

void TForm1::prevButtonClick() {
  const int index = m_pageControl->currentIndex();
  // At the first page nothing moves, but the buttons are still refreshed.
  if (index > 0) m_pageControl->setCurrentIndex(index - 1);
  PageControlChange();
}

void TForm1::nextButtonClick() {
  const int index = m_pageControl->currentIndex();
  // count includes the hidden options tab, so Next from the Go page (4) moves to 5.
  if (index < m_pageControl->count() - 1) m_pageControl->setCurrentIndex(index + 1);
  PageControlChange();
}

void TForm1::PageControlChange() {
  // A hint belongs to a control of the page it was shown for.
  statusBar()->clearMessage();
  const int index = m_pageControl->currentIndex();
  // With six tabs, Next is disabled only on the options page (5), and Back only on the Query page
  // (0).
  m_nextButton->setEnabled(index < m_pageControl->count() - 1);
  m_prevButton->setEnabled(index > 0);
}

void TForm1::closeEvent(QCloseEvent* event) {
  // m_closed makes the save question and FormClose run once. A close that comes after FormClose is
  // accepted without asking again.
  if (!m_closed) {
    if (!FormCloseQuery()) {
      event->ignore();
      return;
    }
    FormClose();
  }
  event->accept();
}

bool TForm1::FormCloseQuery() {
  // mayClose stays false if saveChangesFirst throws, so an error keeps the window open.
  bool mayClose = false;
  MessageBoxes::runGuarded(this, [&] { mayClose = m_document->saveChangesFirst(); });
  return mayClose;
}

void TForm1::FormClose() {
  m_closed = true;
  // The program's other windows go with it, so that nothing keeps the
  // program running once its main window has closed.
  if (m_updateForm) m_updateForm->close();
  HelpDispatch::closeBrowser();
  // Controls are copied into the settings before the copy below is taken.
  m_document->controlsToSettings(m_document->settings());
  // The data source is remembered without its password: only a job file
  // the user saves keeps that.
  TSettings remembered = m_document->settings();
  // Only the copy loses the password; the document's own settings keep it.
  remembered.dataSource = db::ConnectionStringEditor::withoutPassword(remembered.dataSource);
  MessageBoxes::runGuarded(this, [&] { remembered.SaveDefaults(m_store); });
  // The loader is uninstalled before it is freed, so nothing is left holding a freed loader.
  setStringLoader(nullptr);
  m_stringLoader.reset();
  m_formInfo->Save();
}

void TForm1::FormDestroy() {
  // The update dialog goes first, taking its transfer with it.
  delete m_updateForm.data();
  // This drops the window's reference. From here on, the getters handed to the command objects
  // return null.
  m_filterServer.reset();
  try {
    m_recentFiles.save(m_store, TSettings::registryName(6));
    m_filterFiles.save(m_store, TSettings::registryName(7));
  } catch (const std::exception&) {
    // Nothing can be shown any more: the window is going away.
  }
  saveNextCheckDate();
  // The loader is cleared only if it is still this window's own. After FormClose both pointers are
  // null, and setting null again does no harm.
  if (stringLoader() == m_stringLoader.get()) setStringLoader(nullptr);
}

void TForm1::showEvent(QShowEvent* event) {
  // Never smaller than the design size, nor than the controls need with the
  // fonts of this desktop (known only once the window is polished).
  const QSize least = minimumSizeHint().expandedTo(QSize(kDesignWidth, kDesignHeight));
  setMinimumSize(least);
  if (width() < least.width() || height() < least.height()) resize(size().expandedTo(least));
  QMainWindow::showEvent(event);
}

void TForm1::keyPressEvent(QKeyEvent* event) {
  // Go is the window's default button: Enter in a control that does not
  // use Enter itself starts a run. A focused push button uses Enter (it is
  // pressed), and so do the grids (Enter edits the current cell, or commits
  // the cell being edited).
  const auto modifiers = event->modifiers() & ~Qt::KeypadModifier;
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
      modifiers == Qt::NoModifier) {
    QWidget* focus = focusWidget();
    if (auto* button = qobject_cast<QPushButton*>(focus)) {
      button->click();
      return;
    }
    // The walk goes up from the focus to the window. If any ancestor is an item view, Enter
    // belongs to it, and only a focused view with a current cell starts editing. An editor inside
    // a grid gets no action here.
    for (QWidget* widget = focus; widget && widget != this; widget = widget->parentWidget()) {
      if (auto* grid = qobject_cast<QAbstractItemView*>(widget)) {
        if (grid == focus && grid->currentIndex().isValid()) grid->edit(grid->currentIndex());
        return;
      }
    }
    // Anywhere else, Enter works like clicking Go.
    m_goButton->click();
    return;
  }
  QMainWindow::keyPressEvent(event);
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  // Ctrl+Tab and Ctrl+Shift+Tab go round the pages a user can see; the
  // options page is reached only through Next.
  if (watched == m_pageControl && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    if ((key->modifiers() & Qt::ControlModifier) &&
        (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab)) {
      const bool backwards =
          key->key() == Qt::Key_Backtab || (key->modifiers() & Qt::ShiftModifier);
      const int count = m_pageControl->count();
      int page = m_pageControl->currentIndex();
      for (int tried = 0; tried < count; ++tried) {
        // Adding count-1 steps back one page modulo count. With six tabs, going forward from Go
        // (4) skips the hidden 5 and lands on 0; going back from 0 tries 5, then lands on 4.
        page = (page + (backwards ? count - 1 : 1)) % count;
        if (m_pageControl->isTabVisible(page) && m_pageControl->isTabEnabled(page)) {
          m_pageControl->setCurrentIndex(page);
          break;
        }
      }
      // The key is consumed even when no other page qualifies.
      return true;
    }
  }
  return QMainWindow::eventFilter(watched, event);
}

}  // namespace rowsmith::gui
