#include "pages/GridWidthFill.h"

#include <QEvent>
#include <QHeaderView>
#include <QTableView>

namespace rowsmith::gui {

GridWidthFill::GridWidthFill(QTableView& grid) : QObject(&grid), m_grid(grid) {
  grid.viewport()->installEventFilter(this);
  // The header tells of every change of its columns, whatever the model.
  QHeaderView* header = grid.horizontalHeader();
  connect(header, &QHeaderView::sectionCountChanged, this, &GridWidthFill::update);
  update();
}

bool GridWidthFill::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_grid.viewport() && event->type() == QEvent::Resize) update();
  return QObject::eventFilter(watched, event);
}

void GridWidthFill::update() {
  QHeaderView* header = m_grid.horizontalHeader();
  const int count = header->count();
  const bool stretch =
      count > 0 && count * header->defaultSectionSize() <= m_grid.viewport()->width();
  if (stretch == m_stretched) return;
  m_stretched = stretch;
  header->setSectionResizeMode(stretch ? QHeaderView::Stretch : QHeaderView::Interactive);
  if (!stretch) {
    for (int i = 0; i < count; ++i) header->resizeSection(i, header->defaultSectionSize());
  }
}

}  // namespace rowsmith::gui
