/*
 * Keeps a new top-level window, frame included, inside its screen's available area. place picks
 * the anchor and the screen, estimates the frame from windows already shown, and passes the client
 * rectangle and the area less the frame to placed. placed does only the arithmetic, and place then
 * applies its result as a resize and a move.
 */
#include "ui/ScreenFit.h"

#include <QApplication>
#include <QScreen>
#include <QStyle>
#include <QWidget>

namespace rowsmith::gui {

QRect ScreenFit::placed(const QRect& window, const QRect& anchor, const QRect& screen) {
  if (!screen.isValid()) return window;
  // Shrinking first keeps the low end of each qBound below from ever passing its high end.
  QRect result(QPoint(), window.size().boundedTo(screen.size()));
  result.moveCenter(anchor.isValid() ? anchor.center() : screen.center());
  // QRect::right() is inclusive, hence the +1: on a screen from 0 to 1919, an 800-wide window may
  // start at 1120 at most.
  result.moveLeft(qBound(screen.left(), result.left(), screen.right() - result.width() + 1));
  result.moveTop(qBound(screen.top(), result.top(), screen.bottom() - result.height() + 1));
  return result;
}

namespace {

// The frame the window manager puts around windows: that of a visible
// window, the owner first; until one is seen, a title bar above.
QMargins frameAround(const QWidget& window, const QWidget* anchor) {
  // The anchor goes first, so its frame wins over the frames of other windows.
  QList<const QWidget*> seen;
  if (anchor) seen << anchor;
  for (const QWidget* other : QApplication::topLevelWidgets())
    if (other != &window && other->isVisible() && !(other->windowFlags() & Qt::FramelessWindowHint))
      seen << other;
  for (const QWidget* other : seen) {
    const QRect inner = other->geometry();
    const QRect outer = other->frameGeometry();
    if (outer != inner)
      return {inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
              outer.bottom() - inner.bottom()};
  }
  // With no framed window to copy from, assume only a title bar on top.
  return {0, window.style()->pixelMetric(QStyle::PM_TitleBarHeight), 0, 0};
}

}  // namespace

void ScreenFit::place(QWidget& window, const QWidget* owner) {
  const QWidget* anchor = owner && owner->window()->isVisible() ? owner->window() : nullptr;
  QScreen* screen = anchor ? anchor->screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect available = screen->availableGeometry();
  const QMargins frame = frameAround(window, anchor);
  const QRect target = placed(QRect(window.pos(), window.size()),
                              anchor ? anchor->geometry() : available, available - frame);
  window.resize(target.size());
  // A window's position is that of its frame.
  window.move(target.topLeft() - QPoint(frame.left(), frame.top()));
}

}  // namespace rowsmith::gui
