/*
 * Implements one editor tab over a filter held by a server-side filter window. FilterFileText
 * turns the window's bytes into editable text and back. An edit is handed to the window only when
 * its bytes differ from m_pushed; it is then compiled, and the test input is run through the
 * compiled filter. A single-shot timer, restarted on each keystroke, turns bursts of typing into
 * one compile after a pause, while a change to the test input runs the test at once.
 * m_needsCompile and m_compiles hold the last compile result, so tests on unchanged text skip
 * compiling.
 */
#include "windows/FilterEditorTab.h"

#include <QFileInfo>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTimer>
#include <QVBoxLayout>
#include <exception>

#include "ui/DialogService.h"
#include "ui/FileDialogComponent.h"
#include "ui/MessageBoxes.h"
#include "windows/FilterHighlighter.h"
#include "wordmill/FilterServer.h"

namespace rowsmith::gui {

namespace {

// Pairs of a description and a pattern separated by bars, in the form handed to setFilter below.
constexpr const char* kFilterFiles = "Wordmill filters (*.fll)|*.fll|All files (*.*)|*.*";

// A box a few lines high for the test input and output.
QPlainTextEdit* testBox(QWidget* parent, const char* name, int lines) {
  auto* box = new QPlainTextEdit(parent);
  box->setObjectName(QString::fromLatin1(name));
  // Tab moves the focus to the next control instead of typing a tab character.
  box->setTabChangesFocus(true);
  // Lines plus the frame and document margin on both sides; with a line spacing of 16, a frame of
  // 1 and a margin of 4, three lines give 48 + 2 * (1 + 4) = 58 pixels.
  const int height = box->fontMetrics().lineSpacing() * lines +
                     2 * (box->frameWidth() + int(box->document()->documentMargin()));
  box->setFixedHeight(height);
  return box;
}

}  // namespace

FilterEditorTab::FilterEditorTab(std::shared_ptr<wordmill::FilterWindow> window,
                                 const QString& filePath, QWidget* parent)
    : QWidget(parent), m_window(std::move(window)), m_filePath(filePath) {
  buildControls();
  // m_pushed starts as the window's own bytes, so unedited text is never handed back to it.
  m_pushed = m_window->text();
  m_file = FilterFileText::fromBytes(m_pushed);
  m_text->setPlainText(m_file.text);
  // Loading the text is not an edit, so the title shows no "*".
  m_text->document()->setModified(false);
  // Text that could not be decoded cannot be edited or saved, so the window keeps its original
  // bytes.
  if (!m_file.editable) {
    m_text->setReadOnly(true);
    m_save->setEnabled(false);
  }

  // Each keystroke marks the text dirty and restarts the 300 ms timer, so steady typing compiles
  // nothing until the typing pauses.
  connect(m_text, &QPlainTextEdit::textChanged, this, [this] {
    m_needsCompile = true;
    m_recompile->start();
  });
  connect(m_text->document(), &QTextDocument::modificationChanged, this,
          &FilterEditorTab::titleChanged);
  connect(m_recompile, &QTimer::timeout, this, &FilterEditorTab::runTest);
  // A change to the test input runs the test at once; it recompiles only if the text changed.
  connect(m_input, &QPlainTextEdit::textChanged, this, &FilterEditorTab::runTest);
  connect(m_save, &QPushButton::clicked, this, &FilterEditorTab::save);
  connect(m_compile, &QPushButton::clicked, this, &FilterEditorTab::compile);
  // m_needsCompile starts true, so the first run compiles and fills the message line and the
  // output.
  runTest();
}

void FilterEditorTab::buildControls() {
  m_text = new QPlainTextEdit(this);
  m_text->setObjectName(QStringLiteral("filterText"));
  m_text->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  m_text->setLineWrapMode(QPlainTextEdit::NoWrap);
  // Tab stops every four spaces in the fixed-width font.
  m_text->setTabStopDistance(m_text->fontMetrics().horizontalAdvance(QLatin1Char(' ')) * 4);
  // The highlighter is parented to the document, which owns and deletes it.
  new FilterHighlighter(m_text->document());

  m_message = new QLabel(this);
  m_message->setObjectName(QStringLiteral("messageLine"));
  m_message->setWordWrap(true);
  m_message->setTextInteractionFlags(Qt::TextSelectableByMouse);
  // Plain text, so compiler messages are shown exactly as written and never read as markup.
  m_message->setTextFormat(Qt::PlainText);

  m_save = new QPushButton(QStringLiteral("&Save"), this);
  m_save->setObjectName(QStringLiteral("saveButton"));
  m_save->setToolTip(QStringLiteral("Write the filter to its file"));
  m_compile = new QPushButton(QStringLiteral("&Compile"), this);
  m_compile->setObjectName(QStringLiteral("compileButton"));
  m_compile->setToolTip(QStringLiteral("Check the filter as the preview and the run will"));
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(m_save);
  buttons->addWidget(m_compile);
  buttons->addStretch(1);

  auto* test = new QGroupBox(QStringLiteral("Test"), this);
  test->setObjectName(QStringLiteral("testBox"));
  m_input = testBox(test, "testInput", 3);
  m_input->setPlaceholderText(QStringLiteral("Type a value to try the filter on"));
  m_output = testBox(test, "testOutput", 3);
  m_output->setReadOnly(true);
  auto* inputLabel = new QLabel(QStringLiteral("&Input:"), test);
  inputLabel->setBuddy(m_input);
  auto* grid = new QGridLayout(test);
  grid->addWidget(inputLabel, 0, 0);
  grid->addWidget(new QLabel(QStringLiteral("Output:"), test), 0, 1);
  grid->addWidget(m_input, 1, 0);
  grid->addWidget(m_output, 1, 1);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_text, 1);
  layout->addWidget(m_message);
  layout->addLayout(buttons);
  layout->addWidget(test);

  m_recompile = new QTimer(this);
  m_recompile->setSingleShot(true);
  m_recompile->setInterval(kRecompileDelayMs);

  m_saveDialog = new FileDialogComponent(QStringLiteral("SaveFilterDialog"), this);
  m_saveDialog->setTitle(QStringLiteral("Save the filter as"));
  m_saveDialog->setFilter(QString::fromLatin1(kFilterFiles));
  m_saveDialog->setDefaultExtension(QStringLiteral("fll"));
  // The dialog asks before replacing an existing file.
  m_saveDialog->setConfirmOverwrite(true);
}

QString FilterEditorTab::fileName() const {
  return m_filePath.isEmpty() ? QStringLiteral("Untitled") : QFileInfo(m_filePath).fileName();
}

QString FilterEditorTab::title() const {
  // For example, "a.fll*" while there are unsaved edits, and "Untitled*" for a new filter.
  return isModified() ? fileName() + QLatin1Char('*') : fileName();
}

bool FilterEditorTab::isModified() const { return m_text->document()->isModified(); }

void FilterEditorTab::pushText() {
  // A file that is not UTF-8 text is never changed: the window keeps its
  // own bytes.
  if (!m_file.editable) return;
  std::string bytes = m_file.toBytes(m_text->toPlainText());
  // Identical bytes mean no replaceText call, and the compile result is not thrown away.
  if (bytes == m_pushed) return;
  m_window->replaceText(bytes);
  m_pushed = std::move(bytes);
  m_needsCompile = true;
}

bool FilterEditorTab::ensureCompiled() {
  // Unchanged text returns the cached result without compiling again.
  if (!m_needsCompile) return m_compiles;
  std::string message;
  // A failure from either pushing or compiling becomes the message, just like a compile error;
  // only an empty message counts as success.
  try {
    pushText();
    message = m_window->compileFilter();
  } catch (const std::exception& error) {
    message = error.what();
  }
  m_needsCompile = false;
  m_compiles = message.empty();
  QString text =
      m_compiles ? QStringLiteral("Compiled without errors.") : QString::fromStdString(message);
  if (!m_file.editable)
    text += QStringLiteral(
        "\nThe file is not UTF-8 text; it is shown read-only so that its "
        "bytes stay as they are.");
  showMessage(text, !m_compiles);
  return m_compiles;
}

void FilterEditorTab::runTest() {
  // Any run makes the pending timed compile unnecessary, whatever started it.
  m_recompile->stop();
  if (!ensureCompiled()) {
    m_output->clear();
    m_output->setPlaceholderText(QStringLiteral("The filter does not compile"));
    return;
  }
  try {
    const std::string output =
        m_window->processStringWithCompiledFilter(m_input->toPlainText().toStdString());
    m_output->setPlaceholderText(QString());
    m_output->setPlainText(QString::fromStdString(output));
  } catch (const std::exception& error) {
    m_output->clear();
    m_output->setPlaceholderText(QStringLiteral("The filter failed on this value"));
    // A failure on this input is shown as a fault but leaves m_compiles as it was, because the
    // filter itself still compiles.
    showMessage(QString::fromStdString(error.what()), true);
  }
}

void FilterEditorTab::compile() {
  // Forces a compile even of unchanged text, so the message line holds a fresh result.
  m_needsCompile = true;
  runTest();
  if (!m_compiles) {
    // The message of the last compile is on the message line.
    moveToFault(m_message->text().toStdString());
  }
}

void FilterEditorTab::moveToFault(const std::string& message) {
  // Expects messages that start with "line:column: ". For "3:5: unknown name", the cursor goes to
  // block 2, past four characters.
  static const QRegularExpression position(QStringLiteral("^(\\d+):(\\d+): "));
  const auto match = position.match(QString::fromStdString(message));
  if (!match.hasMatch()) return;
  const QTextBlock block = m_text->document()->findBlockByNumber(match.captured(1).toInt() - 1);
  if (!block.isValid()) return;
  // The column counts characters from 1; a QString counts UTF-16 units.
  const QString line = block.text();
  int offset = 0;
  // A surrogate pair counts as one column. For the line "😀ab" at column 3, the offset steps by 2
  // and then 1 to reach 3, at 'b'. A column past the end stops at the line's end, and a column of
  // 1 or less gives 0.
  for (int column = 1; column < match.captured(2).toInt() && offset < line.size(); ++column)
    offset += line[offset].isHighSurrogate() && offset + 1 < line.size() ? 2 : 1;
  QTextCursor cursor(block);
  cursor.setPosition(block.position() + offset);
  m_text->setTextCursor(cursor);
  m_text->setFocus();
}

void FilterEditorTab::showMessage(const QString& text, bool fault) {
  m_message->setText(text);
  m_message->setProperty("fault", fault);
  m_message->setStyleSheet(fault ? QStringLiteral("color: #b71c1c;")
                                 : QStringLiteral("color: #2e7d32;"));
}

bool FilterEditorTab::save() {
  // Read-only text is never saved; returning false reports that nothing was written.
  if (!m_file.editable) return false;
  QString path = m_filePath;
  if (path.isEmpty()) {
    const auto chosen = DialogService::instance().getSaveFileName(this, *m_saveDialog);
    // Cancelling the dialog leaves the path and the modified state as they were.
    if (!chosen) return false;
    path = *chosen;
  }
  // The latest text is pushed before the window writes it; an error is shown in a box, and the
  // function returns false.
  const bool written = MessageBoxes::runGuarded(this, [&] {
    pushText();
    m_window->save(path.toStdString());
  });
  if (!written) return false;
  if (path != m_filePath) {
    // Relative pairs tables are now found from the new folder.
    m_filePath = path;
    m_needsCompile = true;
  }
  // Cleared only after a successful write. titleChanged is also emitted directly because a new
  // name changes the title even when the text was already unmodified, and in that case
  // modificationChanged does not fire.
  m_text->document()->setModified(false);
  emit titleChanged();
  emit saved(path);
  // Recompiles here when the path changed, since m_needsCompile was set above.
  runTest();
  return true;
}

bool FilterEditorTab::maySaveChanges() {
  if (!isModified()) return true;
  // Yes saves and keeps the tab if the save fails, No drops the changes, and any other answer,
  // such as Cancel, keeps the tab.
  switch (DialogService::instance().showMessage(
      this, DialogService::Kind::Confirmation, QStringLiteral("Confirm"),
      QStringLiteral("Save changes to %1?").arg(fileName()))) {
    case DialogService::Answer::Yes:
      return save();
    case DialogService::Answer::No:
      return true;
    default:
      return false;
  }
}

void FilterEditorTab::closeWindow() {
  // Stops the timer, so no pending compile runs against a closed window.
  m_recompile->stop();
  MessageBoxes::runGuarded(this, [this] { m_window->close(); });
}

}  // namespace rowsmith::gui
