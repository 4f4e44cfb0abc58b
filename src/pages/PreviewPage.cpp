/*
 * Sets up the page that shows the preview data with the transforms applied: a read-only table over
 * a TextGridModel, selecting whole rows, with a null-mark delegate, a header sort helper and
 * GridWidthFill attached.
 */
#include "pages/PreviewPage.h"

#include <QHeaderView>
#include <QTableView>
#include <QVBoxLayout>

#include "pages/GridWidthFill.h"
#include "pages/HeadingSortCycle.h"
#include "pages/NullMarkDelegate.h"
#include "pages/TextGridModel.h"
#include "ui/PageText.h"

namespace rowsmith::gui {

PreviewPage::PreviewPage(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("previewChangesSheet"));
  m_model = new TextGridModel(this);
  m_previewTest = new QTableView(this);
  m_previewTest->setObjectName(QStringLiteral("previewTest"));
  setHint(m_previewTest, "This grid shows the preview data with the transforms applied");
  m_previewTest->setModel(m_model);
  m_previewTest->setEditTriggers(QAbstractItemView::NoEditTriggers);
  m_previewTest->setSelectionBehavior(QAbstractItemView::SelectRows);
  // With the scroll bar always shown, the viewport width that GridWidthFill divides does not
  // change as rows come and go.
  m_previewTest->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  m_previewTest->setItemDelegate(new NullMarkDelegate(m_previewTest));
  new HeadingSortCycle(*m_previewTest->horizontalHeader());
  // GridWidthFill parents itself to the table and lives as long as it.
  new GridWidthFill(*m_previewTest);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(8, 8, 8, 8);
  layout->addWidget(m_previewTest);
}

QList<QObject*> PreviewPage::components() const { return {m_previewTest}; }

}  // namespace rowsmith::gui
