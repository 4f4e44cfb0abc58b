/*
 * Provides the real Qt dialogs behind DialogService and the global switch between them and an
 * installed service. instance returns the installed service or, when none is installed, the static
 * QtDialogService. showMessage runs a box from createMessageBox modally and maps the clicked
 * button to an Answer. File dialogs are built from a FileDialogComponent, run modally, and give
 * the first selected path.
 */
#include "ui/QtDialogService.h"

#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

#include "ui/FileDialogComponent.h"

namespace rowsmith::gui {

namespace {

QtDialogService g_realDialogs;
// Not owned: install only stores the pointer, so the caller keeps the service alive while it is
// installed.
DialogService* g_installed = nullptr;

QFileDialog* makeFileDialog(QWidget* parent, const FileDialogComponent& component,
                            QFileDialog::AcceptMode mode) {
  auto* dialog = new QFileDialog(parent, component.title());
  // The dialog is deleted by the unique_ptr in runFileDialog after exec returns, not when it
  // closes.
  dialog->setAttribute(Qt::WA_DeleteOnClose, false);
  dialog->setAcceptMode(mode);
  dialog->setNameFilters(component.qtNameFilters());
  // An empty initial directory starts the dialog in the process's current directory.
  dialog->setDirectory(component.initialDirectory().isEmpty() ? QDir::currentPath()
                                                              : component.initialDirectory());
  if (!component.defaultExtension().isEmpty())
    dialog->setDefaultSuffix(component.defaultExtension());
  if (!component.fileName().isEmpty()) dialog->selectFile(component.fileName());
  // ExistingFile accepts only a file that exists; AnyFile also allows a new name.
  dialog->setFileMode(component.mustExist() ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
  // Overwrite confirmation is on only when the component asks for it.
  dialog->setOption(QFileDialog::DontConfirmOverwrite, !component.confirmOverwrite());
  return dialog;
}

std::optional<QString> runFileDialog(QWidget* parent, const FileDialogComponent& component,
                                     QFileDialog::AcceptMode mode) {
  std::unique_ptr<QFileDialog> dialog(makeFileDialog(parent, component, mode));
  // A cancelled dialog, or one accepted with no file, gives nothing.
  if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty()) return std::nullopt;
  return dialog->selectedFiles().first();
}

}  // namespace

DialogService& DialogService::instance() {
  // The cast gives both branches of the conditional the same base-reference type.
  return g_installed ? *g_installed : static_cast<DialogService&>(g_realDialogs);
}

DialogService* DialogService::install(DialogService* service) {
  // Returning the previous service lets a test put it back when it is done.
  DialogService* previous = g_installed;
  g_installed = service;
  return previous;
}

std::unique_ptr<QMessageBox> QtDialogService::createMessageBox(QWidget* parent, Kind kind,
                                                               const QString& caption,
                                                               const QString& text) {
  auto box = std::make_unique<QMessageBox>(parent);
  box->setWindowTitle(caption);
  box->setText(text);
  switch (kind) {
    case Kind::Information:
      box->setIcon(QMessageBox::NoIcon);
      break;
    case Kind::Warning:
      box->setIcon(QMessageBox::Warning);
      break;
    case Kind::Error:
      box->setIcon(QMessageBox::Critical);
      break;
    case Kind::Confirmation:
      // The caption passed in is replaced here, so every confirmation is titled "Confirm".
      box->setWindowTitle(QStringLiteral("Confirm"));
      box->setIcon(QMessageBox::Question);
      break;
  }
  if (kind != Kind::Confirmation) {
    box->setStandardButtons(QMessageBox::Ok);
    return box;
  }
  QPushButton* yes = box->addButton(QStringLiteral("&Yes"), QMessageBox::YesRole);
  box->addButton(QStringLiteral("&No"), QMessageBox::NoRole);
  QPushButton* cancel = box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
  // Enter answers Yes and Escape answers Cancel.
  box->setDefaultButton(yes);
  box->setEscapeButton(cancel);
  return box;
}

DialogService::Answer QtDialogService::showMessage(QWidget* parent, Kind kind,
                                                   const QString& caption, const QString& text) {
  const std::unique_ptr<QMessageBox> box = createMessageBox(parent, kind, caption, text);
  box->exec();
  // Boxes other than confirmation have only OK, so their answer is always Ok.
  if (kind != Kind::Confirmation) return Answer::Ok;
  switch (box->buttonRole(box->clickedButton())) {
    case QMessageBox::YesRole:
      return Answer::Yes;
    case QMessageBox::NoRole:
      return Answer::No;
    // Cancel's RejectRole, like any role other than Yes or No, gives Cancel.
    default:
      return Answer::Cancel;
  }
}

std::optional<QString> QtDialogService::getOpenFileName(QWidget* parent,
                                                        const FileDialogComponent& dialog) {
  return runFileDialog(parent, dialog, QFileDialog::AcceptOpen);
}

std::optional<QString> QtDialogService::getSaveFileName(QWidget* parent,
                                                        const FileDialogComponent& dialog) {
  return runFileDialog(parent, dialog, QFileDialog::AcceptSave);
}

}  // namespace rowsmith::gui
