#pragma once

#include <QObject>

class QTableView;

namespace rowsmith::gui {

// Gives a grid's spare width to its columns. While the columns at their
// default width leave part of the grid empty, they widen to fill it: the
// columns whose values need more room get it first, in proportion to what
// they need, and what is left goes to all alike. Once the columns no longer
// fit at their default width, they go back to it and the grid scrolls, as
// it does at the design size. The widths follow the grid's size and its
// values as they change.
//
// Threading: UI thread only.
class GridWidthFill : public QObject {
  Q_OBJECT

 public:
  // Follows `grid` and the model it has now, for the grid's life.
  explicit GridWidthFill(QTableView& grid);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // After a change of the values: the widths are worked out once control is
  // back in the event loop, however many changes came before. A new size or
  // a new set of columns is followed at once.
  void schedule();
  void update();

  QTableView& m_grid;
  bool m_stretched = false;
  bool m_scheduled = false;
};

}  // namespace rowsmith::gui
