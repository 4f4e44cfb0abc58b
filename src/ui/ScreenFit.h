#pragma once

#include <QRect>

class QWidget;

namespace rowsmith::gui {

// Where a window opens: wholly on the screen, no larger than the part of it
// that windows may use, centred on its owner when it has one and otherwise
// on the screen.
//
// Threading: UI thread only.
class ScreenFit {
 public:
  // The place for a window of frame `window` (its size is what counts)
  // centred on `anchor` inside `screen`: shrunk to fit, then moved in.
  static QRect placed(const QRect& window, const QRect& anchor, const QRect& screen);
  // Places `window` before it is first shown: centred on `owner`'s window
  // when given and visible, else on the screen, with its frame (as the
  // window manager draws it around the windows already shown) on the screen
  // too.
  static void place(QWidget& window, const QWidget* owner);
};

}  // namespace rowsmith::gui
