/*
 * Carries out the commands of the transforms page grid. The constructor routes delegate button
 * clicks to browse or edit by column, current-cell moves to transformGridCellChanged, and the
 * Clear and Copy to all buttons to their handlers. It is parented to the page, so it lives as long
 * as the page does. Edit on a row without a filter remembers the new editor window weakly,
 * together with that row's column name. A later filterSaved call with the window's path writes the
 * path into the first matching row that is still empty. Every command calls m_changed before it
 * edits the model.
 */
#include "pages/TransformCommands.h"

#include <QItemSelectionModel>
#include <QPushButton>
#include <QTableView>
#include <set>

#include "common/Error.h"
#include "document/RecentStrings.h"
#include "pages/TransformGridDelegate.h"
#include "pages/TransformGridModel.h"
#include "pages/TransformsPage.h"
#include "ui/DialogService.h"
#include "ui/FileDialogComponent.h"
#include "ui/MessageBoxes.h"
#include "wordmill/FilterServer.h"

namespace rowsmith::gui {

TransformCommands::TransformCommands(QWidget& window, TransformsPage& page,
                                     TRecentStrings& filterFiles, FileDialogComponent& browseFilter,
                                     Server server, Changed changed)
    : QObject(&page),
      m_window(window),
      m_page(page),
      m_filterFiles(filterFiles),
      m_browseFilter(browseFilter),
      m_server(std::move(server)),
      m_changed(std::move(changed)) {
  QTableView* grid = page.transformGrid();
  // The delegate reads the recent filter files through this callback, so it gets the list as it is
  // at the time of the call rather than a copy taken here.
  auto* delegate = new TransformGridDelegate([this] { return m_filterFiles.entries(); }, grid);
  grid->setItemDelegate(delegate);
  // Clicks in any column other than Browse or Edit are ignored.
  connect(delegate, &TransformGridDelegate::buttonClicked, this, [this](int row, int column) {
    if (column == TransformGridModel::BrowseColumn) browse(row);
    if (column == TransformGridModel::EditColumn) edit(row);
  });
  connect(grid->selectionModel(), &QItemSelectionModel::currentChanged, this,
          &TransformCommands::transformGridCellChanged);
  connect(page.clearAll(), &QAbstractButton::clicked, this, &TransformCommands::clearAllClick);
  connect(page.copyToAll(), &QAbstractButton::clicked, this, &TransformCommands::copyToAllClick);
}

void TransformCommands::browse(int row) {
  TransformGridModel& model = *m_page.model();
  if (row < 0 || row >= model.rowCount()) return;
  // The file dialog opens on the row's current filter. If the dialog is cancelled, nothing
  // changes, not even the modified flag.
  m_browseFilter.setFileName(
      QString::fromStdString(model.entries()[static_cast<std::size_t>(row)].filter));
  const auto path = DialogService::instance().getOpenFileName(&m_window, m_browseFilter);
  if (!path) return;
  m_changed();
  m_filterFiles.add(path->toStdString());
  model.setFilter(row, path->toStdString());
}

void TransformCommands::edit(int row) {
  const TransformGridModel& model = *m_page.model();
  if (row < 0 || row >= model.rowCount()) return;
  // The filter is copied out of the model before the guarded callback runs.
  const std::string filter = model.entries()[static_cast<std::size_t>(row)].filter;
  MessageBoxes::runGuarded(&m_window, [&] {
    wordmill::FilterApplication* server = m_server();
    // If there is no server, an Error is thrown inside runGuarded's callback and the row is left
    // untouched.
    if (!server) throw Error("Wordmill Pro has not been started");
    if (!filter.empty()) {
      server->findWindow(filter);
      server->show();
    } else {
      server->show();
      // A second Edit on an empty row replaces the remembered window and column, so only the
      // latest new filter can be adopted.
      m_newFilter = server->newWindow();
      m_newFilterColumn = model.entries()[static_cast<std::size_t>(row)].columnName;
    }
  });
}

void TransformCommands::filterSaved(const QString& path) {
  const std::shared_ptr<wordmill::FilterWindow> window = m_newFilter.lock();
  // The call is ignored when the remembered window has expired, has no path yet, or was saved
  // somewhere else than `path`.
  if (!window || window->path().empty() || QString::fromStdString(window->path()) != path) return;
  // The window is forgotten before the search, so a later save of the same window assigns nothing.
  // This holds even when no row matches.
  m_newFilter.reset();
  TransformGridModel& model = *m_page.model();
  for (int row = 0; row < model.rowCount(); ++row) {
    const auto& entry = model.entries()[static_cast<std::size_t>(row)];
    // A filter the user has put in the row meanwhile stays.
    if (entry.columnName != m_newFilterColumn || !entry.filter.empty()) continue;
    m_changed();
    m_filterFiles.add(path.toStdString());
    model.setFilter(row, path.toStdString());
    return;
  }
}

// The job is marked modified even when there is nothing to clear.
void TransformCommands::clearAllClick() {
  m_changed();
  QTableView* grid = m_page.transformGrid();
  std::set<int> rows;
  for (const QModelIndex& index : grid->selectionModel()->selectedRows()) rows.insert(index.row());
  // With no selected rows, the current row is cleared instead. With neither, nothing is cleared.
  if (rows.empty() && grid->currentIndex().isValid()) rows.insert(grid->currentIndex().row());
  for (int row : rows) m_page.model()->setFilter(row, "");
}

// The job is marked modified before the check below, so it is marked even when there is no current
// cell.
void TransformCommands::copyToAllClick() {
  m_changed();
  const QModelIndex current = m_page.transformGrid()->currentIndex();
  TransformGridModel& model = *m_page.model();
  if (!current.isValid() || model.rowCount() == 0) return;
  const std::string filter = model.entries()[static_cast<std::size_t>(current.row())].filter;
  // The current row's filter is copied to every row, the current row included, even when that
  // filter is empty.
  for (int row = 0; row < model.rowCount(); ++row) model.setFilter(row, filter);
}

void TransformCommands::transformGridCellChanged(const QModelIndex& current,
                                                 const QModelIndex& /*previous*/) {
  // Every current-cell move marks the job modified, including a move to no cell.
  m_changed();
  if (!current.isValid() || current.column() != TransformGridModel::FilterColumn) return;
  m_filterFiles.add(m_page.model()->entries()[static_cast<std::size_t>(current.row())].filter);
}

}  // namespace rowsmith::gui
