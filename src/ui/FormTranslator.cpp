/*
 * Walks a window and its components. Each translatable property is read through ComponentText,
 * passed to the string loader under the component's name, and written back when the loader's
 * answer differs. TranslateForm selects the language file's section before the walk, so the
 * section is set before any property of that window is looked up.
 */
#include "ui/FormTranslator.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QToolButton>
#include <QWidget>

#include "localisation/LangString.h"
#include "localisation/StringLoader.h"
#include "ui/ComponentOwner.h"
#include "ui/ComponentText.h"

namespace rowsmith::gui {

void FormTranslator::TranslateForm(QWidget& window) {
  TStringLoader* loader = stringLoader();
  auto* owner = dynamic_cast<ComponentOwner*>(&window);
  // Without an installed loader, or for a window that does not list its components, nothing is
  // translated.
  if (!loader || !owner) return;
  loader->setCurrentSection(owner->componentClassName().toStdString());
  TranslateComponent(window);
}

void FormTranslator::TranslateComponent(QObject& c) {
  if (qobject_cast<QToolButton*>(&c)) {
    TranslateProperty(c, QStringLiteral("Caption"));
    TranslateProperty(c, QStringLiteral("Hint"));
    return;
  }
  if (qobject_cast<QLabel*>(&c)) {
    TranslateProperty(c, QStringLiteral("Caption"));
    return;
  }
  if (qobject_cast<QAction*>(&c) || qobject_cast<QMenu*>(&c)) {
    TranslateProperty(c, QStringLiteral("Caption"));
    TranslateProperty(c, QStringLiteral("Hint"));
    return;
  }
  for (const char* property : {"Caption", "Title", "Filter", "Hint", "Text"})
    TranslateProperty(c, QString::fromLatin1(property));
  if (auto* owner = dynamic_cast<ComponentOwner*>(&c)) {
    // ownedComponents excludes the window itself, so the recursion ends; nested owners are walked
    // depth first.
    for (QObject* component : owner->ownedComponents()) TranslateComponent(*component);
  }
}

void FormTranslator::TranslateProperty(QObject& c, const QString& property) {
  TStringLoader* loader = stringLoader();
  if (!loader) return;
  const QString current = ComponentText::read(&c, property);
  const std::string translated = loader->TranslateProperty(
      c.objectName().toStdString(), property.toStdString(), current.toStdString());
  const QString text = QString::fromStdString(translated);
  // Only a text that differs from the current one is written back.
  if (text != current) ComponentText::write(&c, property, text);
}

}  // namespace rowsmith::gui
