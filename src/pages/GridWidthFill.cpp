#include "pages/GridWidthFill.h"

#include <QAbstractItemModel>
#include <QEvent>
#include <QHeaderView>
#include <QTableView>
#include <QTimer>
#include <algorithm>
#include <vector>

namespace rowsmith::gui {

namespace {

// A column never asks for more than this many default widths.
constexpr int kMostWidths = 4;

}  // namespace

GridWidthFill::GridWidthFill(QTableView& grid) : QObject(&grid), m_grid(grid) {
  grid.viewport()->installEventFilter(this);
  connect(grid.horizontalHeader(), &QHeaderView::sectionCountChanged, this, &GridWidthFill::update);
  if (QAbstractItemModel* model = grid.model()) {
    connect(model, &QAbstractItemModel::modelReset, this, &GridWidthFill::schedule);
    connect(model, &QAbstractItemModel::rowsInserted, this, &GridWidthFill::schedule);
    connect(model, &QAbstractItemModel::dataChanged, this, &GridWidthFill::schedule);
    connect(model, &QAbstractItemModel::layoutChanged, this, &GridWidthFill::schedule);
  }
  update();
}

bool GridWidthFill::eventFilter(QObject* watched, QEvent* event) {
  // A new size is followed at once, so that the grid is never drawn with
  // its old widths.
  if (watched == m_grid.viewport() && event->type() == QEvent::Resize) update();
  return QObject::eventFilter(watched, event);
}

void GridWidthFill::schedule() {
  if (m_scheduled) return;
  m_scheduled = true;
  QTimer::singleShot(0, this, [this] {
    m_scheduled = false;
    update();
  });
}

void GridWidthFill::update() {
  QHeaderView* header = m_grid.horizontalHeader();
  const int count = header->count();
  const int base = header->defaultSectionSize();
  const int room = m_grid.viewport()->width();
  if (count == 0) return;
  if (count * base > room) {
    if (m_stretched)
      for (int i = 0; i < count; ++i) header->resizeSection(i, base);
    m_stretched = false;
    return;
  }
  m_stretched = true;
  // The table's own measure of a column's values is reached through its base.
  const QAbstractItemView& view = m_grid;
  std::vector<int> wanted(static_cast<std::size_t>(count));
  long long allWanted = 0;
  for (int i = 0; i < count; ++i) {
    const int need = std::max(view.sizeHintForColumn(i), header->sectionSizeHint(i));
    wanted[static_cast<std::size_t>(i)] = std::clamp(need, base, kMostWidths * base) - base;
    allWanted += wanted[static_cast<std::size_t>(i)];
  }
  const int spare = room - count * base;
  std::vector<int> given(static_cast<std::size_t>(count));
  int left = spare;
  for (int i = 0; i < count; ++i) {
    const long long want = wanted[static_cast<std::size_t>(i)];
    const int give =
        allWanted <= spare ? static_cast<int>(want) : static_cast<int>(want * spare / allWanted);
    given[static_cast<std::size_t>(i)] = give;
    left -= give;
  }
  // What no column needs goes to all alike; the last takes the remainder.
  for (int i = 0; i < count; ++i) {
    const int share = i == count - 1 ? left : left / (count - i);
    given[static_cast<std::size_t>(i)] += share;
    left -= share;
  }
  for (int i = 0; i < count; ++i)
    header->resizeSection(i, base + given[static_cast<std::size_t>(i)]);
}

}  // namespace rowsmith::gui
