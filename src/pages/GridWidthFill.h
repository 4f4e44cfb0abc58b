#pragma once

#include <QObject>

class QTableView;

namespace rowsmith::gui {

// Gives a grid's spare width to its columns. While the columns at their
// default width leave part of the grid empty, they all stretch alike to
// fill it, so that a wider window shows more of each value rather than an
// empty band; once they no longer fit, they go back to their default width
// and the grid scrolls, as it does at the design size.
//
// Threading: UI thread only.
class GridWidthFill : public QObject {
  Q_OBJECT

 public:
  // Follows `grid` (and the models it is given) for the grid's life.
  explicit GridWidthFill(QTableView& grid);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void update();

  QTableView& m_grid;
  bool m_stretched = false;
};

}  // namespace rowsmith::gui
