/*
 * Watches every key event in the application for a plain F1 and opens the help page of what the
 * user is looking at. F1 is claimed at the shortcut-override stage so no shortcut consumes it; on
 * the key press that follows, contextFor picks a topic and HelpDispatch shows it. The filter is a
 * child of the main window, so it is destroyed along with it.
 */
#include "help/HelpKeyFilter.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenu>
#include <QTabWidget>
#include <QVariant>

#include "help/HelpDispatch.h"

namespace rowsmith::gui {

namespace {

int contextOf(const QObject* object) {
  const QVariant context = object ? object->property("helpContext") : QVariant();
  // A missing property counts as 0, meaning no topic.
  return context.isValid() ? context.toInt() : 0;
}

// The highlighted item's topic, else that of the nearest menu that has one.
int menuContext(QMenu* menu) {
  if (QAction* item = menu->activeAction()) {
    if (const int context = contextOf(item)) return context;
  }
  // Starts at the menu itself and climbs QObject parents, so a submenu with no topic of its own
  // takes that of an enclosing menu.
  for (QObject* level = menu; level; level = level->parent()) {
    if (auto* parentMenu = qobject_cast<QMenu*>(level)) {
      if (const int context = contextOf(parentMenu)) return context;
    }
  }
  return 0;
}

}  // namespace

HelpKeyFilter::HelpKeyFilter(QMainWindow& mainWindow)
    : QObject(&mainWindow), m_mainWindow(mainWindow) {}

void HelpKeyFilter::install(QMainWindow& mainWindow) {
  qApp->installEventFilter(new HelpKeyFilter(mainWindow));
}

int HelpKeyFilter::contextFor(QObject* target, QMainWindow& mainWindow) {
  // An open popup menu wins over the event's target, since F1 then concerns the highlighted item.
  if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget()))
    return menuContext(menu);
  auto* widget = qobject_cast<QWidget*>(target);
  if (!widget) return -1;
  if (widget->window() == &mainWindow) {
    auto* pages = mainWindow.findChild<QTabWidget*>(QStringLiteral("PageControl"));
    // No page control, or a page without a topic, gives 0, which opens the contents page.
    return pages ? contextOf(pages->currentWidget()) : 0;
  }
  for (QWidget* level = widget; level; level = level->parentWidget()) {
    if (const int context = contextOf(level)) return context;
    // Stops at the window boundary, so a dialog never borrows a topic from the window that owns
    // it.
    if (level->isWindow()) break;
  }
  return -1;
}

bool HelpKeyFilter::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::ShortcutOverride && event->type() != QEvent::KeyPress) return false;
  auto* key = static_cast<QKeyEvent*>(event);
  if (key->key() != Qt::Key_F1 || key->modifiers() != Qt::NoModifier) return false;
  // Key events also reach objects that are not widgets; those are let through untouched.
  if (!qobject_cast<QWidget*>(watched)) return false;
  if (event->type() == QEvent::ShortcutOverride) {
    // Claim F1 so that no shortcut takes it; the key press that follows is
    // handled below.
    event->accept();
    return true;
  }
  const int context = contextFor(watched, m_mainWindow);
  // F1 is still swallowed when there is nothing to show.
  if (context < 0) return true;
  if (context == 0)
    HelpDispatch::ShowHelpContents();
  else
    HelpDispatch::ShowHelpContext(context);
  return true;
}

}  // namespace rowsmith::gui
