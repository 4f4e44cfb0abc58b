/*
 * Stands in for the program's dialog service while an instance lives, answering message boxes and
 * file dialogs from a queue that expectMessage, expectOpen and expectSave fill in the order the
 * test expects. Each dialog goes through take, which logs it in shown and hands out the front
 * expectation only when its type matches; otherwise the dialog is logged in unexpected and the
 * queue is left as it was. The destructor reinstalls the service that was active before, so nested
 * instances must end in reverse order.
 */
#include "ScriptedDialogsSupport.h"

#include "ui/FileDialogComponent.h"

namespace rowsmith::gui_test {

// install hands back the service it replaces, kept here so the destructor can put it back.
ScriptedDialogs::ScriptedDialogs() : m_previous(gui::DialogService::install(this)) {}

ScriptedDialogs::~ScriptedDialogs() { gui::DialogService::install(m_previous); }

void ScriptedDialogs::expectMessage(const QString& contains, Answer answer) {
  m_expected.push_back({Type::Message, contains, answer, {}});
}

void ScriptedDialogs::expectOpen(const QString& path) {
  m_expected.push_back({Type::Open, {}, Answer::Ok, path});
}

void ScriptedDialogs::expectSave(const QString& path) {
  m_expected.push_back({Type::Save, {}, Answer::Ok, path});
}

std::optional<ScriptedDialogs::Expected> ScriptedDialogs::take(Type type,
                                                               const QString& description) {
  shown << description;
  // A mismatch consumes nothing: with a Save expected and a message shown, the message is logged
  // as unexpected and the Save still waits at the front.
  if (m_expected.empty() || m_expected.front().type != type) {
    unexpected << description;
    return std::nullopt;
  }
  Expected next = m_expected.front();
  m_expected.pop_front();
  return next;
}

gui::DialogService::Answer ScriptedDialogs::showMessage(QWidget*, Kind kind, const QString& caption,
                                                        const QString& text) {
  lastKind = kind;
  lastCaption = caption;
  const auto expected = take(Type::Message, QStringLiteral("message: %1: %2").arg(caption, text));
  // A message nobody expected is answered Cancel when it asks for confirmation and Ok otherwise.
  if (!expected) return kind == Kind::Confirmation ? Answer::Cancel : Answer::Ok;
  // Text without the expected words is noted as unexpected, yet the scripted answer is still
  // returned.
  if (!expected->contains.isEmpty() && !text.contains(expected->contains))
    unexpected << QStringLiteral("message without \"%1\": %2").arg(expected->contains, text);
  return expected->answer;
}

std::optional<QString> ScriptedDialogs::getOpenFileName(QWidget*,
                                                        const gui::FileDialogComponent& dialog) {
  const auto expected = take(Type::Open, QStringLiteral("open: ") + dialog.title());
  // An empty expected path stands for Cancel, the same as a dialog nobody expected.
  if (!expected || expected->path.isEmpty()) return std::nullopt;
  return expected->path;
}

std::optional<QString> ScriptedDialogs::getSaveFileName(QWidget*,
                                                        const gui::FileDialogComponent& dialog) {
  const auto expected = take(Type::Save, QStringLiteral("save: ") + dialog.title());
  if (!expected || expected->path.isEmpty()) return std::nullopt;
  return expected->path;
}

}  // namespace rowsmith::gui_test
