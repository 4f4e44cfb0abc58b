/*
 * Builds the transforms page: a grid bound to a TransformGridModel over a band of Preview, Clear
 * and Copy to all buttons. Rows are selected whole, several at a time, and any edit trigger opens
 * a cell editor. Any dataChanged from the model is forwarded as the page's changed signal.
 * components() lists the grid and the three buttons.
 */
#include "pages/TransformsPage.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include "pages/TransformGridModel.h"
#include "ui/PageText.h"

namespace rowsmith::gui {

TransformsPage::TransformsPage(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("transformPage"));

  m_model = new TransformGridModel(this);
  m_transformGrid = new QTableView(this);
  m_transformGrid->setObjectName(QStringLiteral("transformGrid"));
  setHint(m_transformGrid, "The filters to apply to each column");
  m_transformGrid->setModel(m_model);
  m_transformGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_transformGrid->setSelectionMode(QAbstractItemView::ExtendedSelection);
  // A cell enters editing on any trigger, not only on a double-click.
  m_transformGrid->setEditTriggers(QAbstractItemView::AllEditTriggers);
  QHeaderView* header = m_transformGrid->horizontalHeader();
  // The name column keeps its 118-pixel start width and the user can resize it. The filter column
  // takes the remaining width, and the Browse and Edit columns shrink to fit their contents.
  header->setSectionResizeMode(TransformGridModel::NameColumn, QHeaderView::Interactive);
  header->setSectionResizeMode(TransformGridModel::FilterColumn, QHeaderView::Stretch);
  header->setSectionResizeMode(TransformGridModel::BrowseColumn, QHeaderView::ResizeToContents);
  header->setSectionResizeMode(TransformGridModel::EditColumn, QHeaderView::ResizeToContents);
  m_transformGrid->setColumnWidth(TransformGridModel::NameColumn, 118);

  m_clearAll = new QPushButton(QStringLiteral("Clear"), this);
  m_clearAll->setObjectName(QStringLiteral("clearAll"));
  setHint(m_clearAll, "Clear the filter from all selected rows");

  m_copyToAll = new QPushButton(QStringLiteral("Copy to all"), this);
  m_copyToAll->setObjectName(QStringLiteral("copyToAll"));
  setHint(m_copyToAll, "Copy the current line's filter to every row");

  m_preview = new QPushButton(QStringLiteral("&Preview"), this);
  m_preview->setObjectName(QStringLiteral("preview"));
  setHint(m_preview, "Display the preview data with the transforms applied");

  auto* band = new QHBoxLayout;
  // In the band the order is Preview, Clear, Copy to all, each at least 75 pixels wide. The
  // trailing stretch packs them to the left.
  for (QPushButton* button : {m_preview, m_clearAll, m_copyToAll}) {
    button->setMinimumWidth(75);
    band->addWidget(button);
  }
  band->addStretch(1);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(8, 8, 8, 8);
  layout->addWidget(m_transformGrid, 1);
  layout->addLayout(band);

  // Every dataChanged the model emits is forwarded as changed, whoever changed the data.
  connect(m_model, &TransformGridModel::dataChanged, this, &TransformsPage::changed);
}

QList<QObject*> TransformsPage::components() const {
  return {m_transformGrid, m_clearAll, m_copyToAll, m_preview};
}

}  // namespace rowsmith::gui
