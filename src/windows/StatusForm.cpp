/*
 * Shows the progress of one data run and moves the window through its states as the run reports
 * in. While the run goes on, showStatus, showProgress and showRows update the labels, and the rate
 * and time left come from a clock started by attachThread. setFinished or setFailed then drop the
 * thread, write a summary of rows changed, rate and time, and turn the single button into OK or
 * Close. They may also reveal Undo once a journal with changed rows is known. Cancel terminates
 * the attached thread, or, before one is attached, records the request for attachThread. Undo
 * starts a second run in a new form of the same class.
 */
#include "windows/StatusForm.h"

#include <QCloseEvent>
#include <QDir>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "document/Settings.h"
#include "engine/DataThread.h"
#include "engine/JournalUndo.h"
#include "help/HelpContexts.h"
#include "ui/DialogService.h"
#include "ui/FormTranslator.h"
#include "ui/MessageBoxes.h"
#include "ui/ScreenFit.h"
#include "windows/StatusFormObserver.h"

namespace rowsmith::gui {

namespace {

// Whole seconds to a short text; past an hour the seconds are dropped: 45 gives "45 s", 125 gives
// "2 min 5 s", 3725 gives "1 h 2 min".
QString duration(long long seconds) {
  if (seconds < 60) return QStringLiteral("%1 s").arg(seconds);
  if (seconds < 3600) return QStringLiteral("%1 min %2 s").arg(seconds / 60).arg(seconds % 60);
  return QStringLiteral("%1 h %2 min").arg(seconds / 3600).arg((seconds % 3600) / 60);
}

}  // namespace

TTstatusForm::TTstatusForm(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName(QStringLiteral("TstatusForm"));
  // The form is destroyed once it closes.
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(QStringLiteral("Processing data rows..."));
  setProperty("helpContext", HelpContexts::kProgressWindow);

  m_statusText = new QLabel(QStringLiteral("Processing record 0 of 0:"), this);
  m_statusText->setObjectName(QStringLiteral("statusText"));
  m_taskProgress = new QProgressBar(this);
  m_taskProgress->setObjectName(QStringLiteral("taskProgress"));
  m_taskProgress->setRange(0, 100);
  m_taskProgress->setValue(0);
  m_taskProgress->setTextVisible(false);
  m_taskProgress->setFixedHeight(12);
  m_rateText = new QLabel(this);
  m_rateText->setObjectName(QStringLiteral("rateText"));
  // Remarks on the outcome; hidden until there is one.
  m_noticeText = new QLabel(this);
  m_noticeText->setObjectName(QStringLiteral("noticeText"));
  m_noticeText->setWordWrap(true);
  m_noticeText->setTextInteractionFlags(Qt::TextSelectableByMouse);
  m_noticeText->hide();
  m_cancelButton = new QPushButton(QStringLiteral("&Cancel"), this);
  m_cancelButton->setObjectName(QStringLiteral("cancelButton"));
  m_cancelButton->setMinimumSize(88, 25);
  m_cancelButton->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));

  // Offered once a run that kept an undo journal has ended.
  m_undoButton = new QPushButton(QStringLiteral("&Undo this run"), this);
  m_undoButton->setObjectName(QStringLiteral("undoButton"));
  m_undoButton->setMinimumHeight(25);
  m_undoButton->setIcon(QIcon::fromTheme(QStringLiteral("edit-undo")));
  m_undoButton->hide();

  // The rate line has a row of its own: at the end of a run it also tells
  // the rows changed and the time taken, more than fits beside the buttons.
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(m_undoButton);
  buttons->addWidget(m_cancelButton);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(8, 8, 8, 8);
  layout->setSpacing(6);
  layout->addWidget(m_statusText);
  layout->addWidget(m_taskProgress);
  layout->addWidget(m_rateText);
  layout->addWidget(m_noticeText);
  layout->addLayout(buttons);
  setMinimumWidth(351);
  // The height comes from the layout's hint, so the hidden notice and Undo button take no room
  // until they are shown.
  resize(351, sizeHint().height());

  connect(m_cancelButton, &QPushButton::clicked, this, &TTstatusForm::cancelButtonClick);
  connect(m_undoButton, &QPushButton::clicked, this, &TTstatusForm::undoButtonClick);
  // Translation runs inside runGuarded, as the other calls here that can throw do.
  MessageBoxes::runGuarded(this, [this] { FormTranslator::TranslateForm(*this); });
  // Centred on the screen, wherever the main window is.
  ScreenFit::place(*this, nullptr);
}

TTstatusForm::~TTstatusForm() = default;

QList<QObject*> TTstatusForm::ownedComponents() const {
  return {m_statusText, m_taskProgress, m_cancelButton, m_rateText};
}

void TTstatusForm::attachThread(const std::shared_ptr<TDataThread>& thread) {
  // The clock starts when the thread attaches, so rates and the time taken count from here. A
  // Cancel pressed earlier is passed on at once.
  m_dataThread = thread;
  m_clock.start();
  if (m_cancelRequested) m_dataThread->Terminate();
}

void TTstatusForm::showStatus(const QString& text) { m_statusText->setText(text); }

void TTstatusForm::showNotice(const QString& text) {
  const QString shown = m_noticeText->text();
  // Remarks accumulate, one per line.
  m_noticeText->setText(shown.isEmpty() ? text : shown + QLatin1Char('\n') + text);
  m_noticeText->show();
  // Grows the window to fit the new line, but never shrinks it below its current height.
  resize(width(), qMax(height(), sizeHint().height()));
}

// Out-of-range values are clamped: 130 shows 100, and -5 shows 0.
void TTstatusForm::showProgress(int percent) { m_taskProgress->setValue(qBound(0, percent, 100)); }

void TTstatusForm::showRows(long long row, long long total) {
  // Nothing is shown before a thread attached or for a row of 0 or less. The first 0.2 s are
  // skipped too, so a tiny elapsed time does not give a huge rate.
  if (!m_clock.isValid() || row <= 0) return;
  const double seconds = m_clock.elapsed() / 1000.0;
  if (seconds < 0.2) return;
  // Example: 5000 rows in 2.5 s is 2000 rows/s. With a total of 65000, the 60000 rows left take 30
  // s, shown as "2000 rows/s, about 30 s left". There is no estimate when the total is unknown or
  // already reached.
  const double rate = row / seconds;
  // m_rate keeps the last rate for the end-of-run summary.
  m_rate = QStringLiteral("%1 rows/s").arg(qRound64(rate));
  QString text = m_rate;
  if (total > row && rate > 0)
    text += QStringLiteral(", about %1 left").arg(duration(qRound64((total - row) / rate)));
  m_rateText->setText(text);
}

// Only stored; setFinished and setFailed read it, so it counts only when told before them.
void TTstatusForm::showRowsChanged(long long rows) { m_rowsChanged = rows; }

void TTstatusForm::setFinished() {
  m_ended = true;
  // With the thread released, a later close no longer tries to terminate it.
  m_dataThread.reset();
  // The bar is filled only when the last status begins with "Complete."; a cancelled run keeps its
  // bar where it stopped.
  if (m_statusText->text().startsWith(QStringLiteral("Complete.")))
    m_taskProgress->setValue(m_taskProgress->maximum());
  showTimeTaken();
  setButtonKind(ButtonKind::Ok);
  offerUndo();
}

void TTstatusForm::setFailed(const QString& firstLine) {
  m_ended = true;
  m_dataThread.reset();
  m_statusText->setText(firstLine);
  showTimeTaken();
  setButtonKind(ButtonKind::Close);
  offerUndo();
}

void TTstatusForm::showJournal(const QString& path, long long rows) {
  m_journalPath = path;
  m_journalRows = rows;
  // The journal may arrive before or after the end. If before, setFinished or setFailed make the
  // offer; if after, it is made here.
  if (m_ended) offerUndo();
}

void TTstatusForm::offerUndo() {
  // A run whose rows were all rolled back left nothing to put back.
  if (m_journalPath.isEmpty() || m_journalRows <= 0 || m_rowsChanged == 0) return;
  m_undoButton->setToolTip(QStringLiteral("Puts back the values this run changed, from %1")
                               .arg(QDir::toNativeSeparators(m_journalPath)));
  m_undoButton->show();
}

void TTstatusForm::undoButtonClick() {
  MessageBoxes::runGuarded(this, [this] {
    // One row gets singular wording; 3 gives "the 3 rows".
    const QString rows = m_journalRows == 1 ? QStringLiteral("the row")
                                            : QStringLiteral("the %1 rows").arg(m_journalRows);
    const auto answer = DialogService::instance().showMessage(
        this, DialogService::Kind::Confirmation, QStringLiteral("Confirm"),
        QStringLiteral("Put back the old values of %1 this run changed?\n\nRows changed since "
                       "the run are left alone and listed.")
            .arg(rows));
    if (answer != DialogService::Answer::Yes) return;
    // The undo is a run of its own: the journal supplies the settings, and a new parentless form
    // reports its progress through a StatusFormObserver.
    RunOptions options;
    options.undo =
        std::make_shared<JournalUndo>(m_journalPath.toStdString(), JournalUndo::Options{});
    auto settings = options.undo->undoSettings();
    auto* form = new TTstatusForm;
    form->setWindowTitle(QStringLiteral("Undoing a run..."));
    form->show();
    TDataThread::create(std::move(settings), std::make_shared<StatusFormObserver>(form), {},
                        options);
    // Disabled once an undo has started, so this form cannot start a second one.
    m_undoButton->setEnabled(false);
  });
}

void TTstatusForm::showTimeTaken() {
  // Missing parts are left out: no row count if never told, no rate if showRows never got past 0.2
  // s, and no time if no thread attached. With no parts, the rate line keeps its last text.
  QStringList parts;
  if (m_rowsChanged >= 0)
    parts << (m_rowsChanged == 1 ? QStringLiteral("1 row changed")
                                 : QStringLiteral("%1 rows changed").arg(m_rowsChanged));
  if (!m_rate.isEmpty()) parts << m_rate;
  if (m_clock.isValid())
    parts << QStringLiteral("took %1").arg(duration(qRound64(m_clock.elapsed() / 1000.0)));
  if (!parts.isEmpty()) m_rateText->setText(parts.join(QStringLiteral(", ")));
}

void TTstatusForm::cancelButtonClick() {
  // While the run goes on, the first press stops it and turns the button into Close without
  // closing. After the end, or when the button reads Close or OK, the form closes.
  if (m_kind == ButtonKind::Cancel && !m_ended) {
    stopRun();
    setButtonKind(ButtonKind::Close);
    return;
  }
  close();
}

void TTstatusForm::stopRun() {
  // Before attachThread there is no thread to stop, so the request is stored and carried out when
  // the thread attaches.
  if (m_dataThread)
    m_dataThread->Terminate();
  else
    m_cancelRequested = true;
}

void TTstatusForm::setButtonKind(ButtonKind kind) {
  m_kind = kind;
  switch (kind) {
    case ButtonKind::Cancel:
      m_cancelButton->setText(QStringLiteral("&Cancel"));
      m_cancelButton->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
      break;
    case ButtonKind::Close:
      m_cancelButton->setText(QStringLiteral("&Close"));
      m_cancelButton->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
      break;
    case ButtonKind::Ok:
      m_cancelButton->setText(QStringLiteral("&OK"));
      m_cancelButton->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
      // Only OK becomes the default button and takes focus, so Enter confirms a finished run.
      m_cancelButton->setDefault(true);
      m_cancelButton->setFocus();
      break;
  }
}

void TTstatusForm::keyPressEvent(QKeyEvent* event) {
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  // Esc presses Cancel or Close, and Enter presses only OK; other keys go on to QWidget.
  if ((event->key() == Qt::Key_Escape && m_kind != ButtonKind::Ok) ||
      (enter && m_kind == ButtonKind::Ok)) {
    m_cancelButton->click();
    return;
  }
  QWidget::keyPressEvent(event);
}

void TTstatusForm::closeEvent(QCloseEvent* event) {
  // A run whose window is gone could not be stopped any more: stop it.
  if (!m_ended && m_kind == ButtonKind::Cancel) stopRun();
  QWidget::closeEvent(event);
}

}  // namespace rowsmith::gui
