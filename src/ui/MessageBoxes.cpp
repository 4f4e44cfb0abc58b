/*
 * Shows the program's standard message boxes through whichever DialogService is in use. Their
 * caption is a title kept in one function-local string, which setApplicationTitle replaces.
 */
#include "ui/MessageBoxes.h"

#include <exception>

#include "common/Error.h"
#include "common/ErrorText.h"

namespace rowsmith::gui {

namespace {

QString& title() {
  // The string is initialised on first use, so a caption exists before any window sets one.
  static QString text = QStringLiteral("Rowsmith");
  return text;
}

}  // namespace

QString MessageBoxes::applicationTitle() { return title(); }

void MessageBoxes::setApplicationTitle(const QString& text) { title() = text; }

void MessageBoxes::showError(QWidget* parent, const std::string& message) {
  DialogService::instance().showMessage(parent, DialogService::Kind::Error, title(),
                                        QString::fromStdString(messageWithFullStop(message)));
}

void MessageBoxes::showPlain(QWidget* parent, const std::string& text) {
  DialogService::instance().showMessage(parent, DialogService::Kind::Information, title(),
                                        QString::fromStdString(text));
}

DialogService::Answer MessageBoxes::askSaveCurrentSettings(QWidget* parent) {
  return DialogService::instance().showMessage(parent, DialogService::Kind::Confirmation,
                                               QStringLiteral("Confirm"),
                                               QStringLiteral("Save current settings?"));
}

bool MessageBoxes::runGuarded(QWidget* parent, const std::function<void()>& command) {
  try {
    command();
    return true;
  } catch (const SilentAbort&) {
    return false;
  } catch (const std::exception& error) {
    // Any other standard exception shows its what() text; thrown values of other types are not
    // caught here.
    showError(parent, error.what());
    return false;
  }
}

}  // namespace rowsmith::gui
