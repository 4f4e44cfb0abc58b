/*
 * Holds the job as a TSettings and keeps the page controls, the modified flag and the window title
 * in step with it. settingsToControls and controlsToSettings copy between the settings and the
 * query, sample and transforms pages. Open and save work on a copy of the settings and swap it in
 * only after the file call returns, so an exception leaves the current job as it was. The title is
 * rebuilt from the file name and the modified flag, then passed to MessageBoxes and emitted.
 */
#include "shell/DocumentCommands.h"

#include <QWidget>

#include "document/DocumentTitle.h"
#include "document/RecentStrings.h"
#include "pages/QueryPage.h"
#include "pages/RowsSpinBox.h"
#include "pages/SamplePage.h"
#include "pages/TransformGridModel.h"
#include "pages/TransformsPage.h"
#include "ui/DialogService.h"
#include "ui/MessageBoxes.h"

namespace rowsmith::gui {

DocumentCommands::DocumentCommands(QWidget& window, Controls controls, TRecentStrings& recentFiles)
    : QObject(&window), m_window(window), m_controls(controls), m_recentFiles(recentFiles) {}

void DocumentCommands::setModified(bool modified) {
  // Nothing happens unless the flag actually flips, so the title is not rebuilt or re-emitted for
  // repeated changes.
  if (modified == m_modified) return;
  m_modified = modified;
  setTitle();
}

// Callers that change the file name call this directly, because setModified rebuilds the title
// only when the flag flips.
void DocumentCommands::setTitle() {
  m_title = QString::fromStdString(documentTitle(m_settings.fileName, m_modified));
  MessageBoxes::setApplicationTitle(m_title);
  emit titleChanged(m_title);
}

void DocumentCommands::settingsToControls() {
  QueryPage& query = *m_controls.query;
  query.setDataSource(m_settings.dataSource);
  query.setUseTable(m_settings.useTable);
  query.setTableName(m_settings.tableName);
  query.setQueryText(m_settings.query);
  m_controls.sample->previewRows()->setClampedValue(m_settings.previewRows);
  std::vector<TransformGridModel::Entry> entries;
  // Column filters are paired with column names by position. Missing filters become "" and extra
  // filters are dropped. For example, names {A,B,C} with filters {f} give (A,f), (B,""), (C,"").
  for (std::size_t i = 0; i < m_settings.columnNames.size(); ++i) {
    entries.push_back({m_settings.columnNames[i],
                       i < m_settings.columnFilters.size() ? m_settings.columnFilters[i] : ""});
  }
  m_controls.transforms->model()->setEntries(std::move(entries));
  // The flag is cleared only after the controls are filled, so a job that has just been shown
  // counts as unmodified.
  setModified(false);
}

// Only the fields shown are overwritten. Others, such as fileName, keep target's values, which is
// why callers pass a copy of m_settings.
void DocumentCommands::controlsToSettings(TSettings& target) const {
  const QueryPage& query = *m_controls.query;
  target.dataSource = query.dataSource();
  target.useTable = query.useTable();
  target.tableName = query.tableName();
  target.query = query.queryText();
  target.previewRows = m_controls.sample->previewRows()->typedValue();
  // Both lists are rebuilt from the grid, so they stay the same length, one entry per row.
  target.columnNames.clear();
  target.columnFilters.clear();
  for (const auto& entry : m_controls.transforms->model()->entries()) {
    target.columnNames.push_back(entry.columnName);
    target.columnFilters.push_back(entry.filter);
  }
}

void DocumentCommands::openFile(const std::string& path) {
  // Read into a copy first: a failed load leaves the job exactly as it was.
  TSettings loaded = m_settings;
  loaded.LoadFromFile(path);
  m_settings = std::move(loaded);
  // The title, controls and recent files are updated only once the load has succeeded.
  setTitle();
  settingsToControls();
  emit jobReplaced();
  m_recentFiles.add(path);
  emit recentFilesChanged();
}

void DocumentCommands::Open1Click() {
  const auto path = DialogService::instance().getOpenFileName(&m_window, *m_controls.openDialog);
  // The file dialog comes first. Cancelling it asks nothing. If the user then cancels the save
  // question, nothing is opened.
  if (path && saveChangesFirst()) openFile(path->toStdString());
}

bool DocumentCommands::Save1Click() {
  // A job without a file name is saved through Save as, which also returns false when its dialog
  // is cancelled.
  if (m_settings.fileName.empty()) return Saveas1Click();
  TSettings saved = m_settings;
  controlsToSettings(saved);
  saved.SaveToFile(saved.fileName);
  m_settings = std::move(saved);
  setModified(false);
  return true;
}

// Only the file name in the title can change here, so setTitle is called even when the flag is
// already false.
bool DocumentCommands::Saveas1Click() {
  const auto path = DialogService::instance().getSaveFileName(&m_window, *m_controls.saveDialog);
  if (!path) return false;
  TSettings saved = m_settings;
  controlsToSettings(saved);
  saved.SaveToFile(path->toStdString());
  m_settings = std::move(saved);
  setTitle();
  setModified(false);
  return true;
}

void DocumentCommands::recentFilesClick(const std::string& path) {
  if (!saveChangesFirst()) return;
  openFile(path);
}

bool DocumentCommands::saveChangesFirst() {
  if (!m_modified) return true;
  switch (MessageBoxes::askSaveCurrentSettings(&m_window)) {
    case DialogService::Answer::Cancel:
      return false;
    case DialogService::Answer::Yes:
      return Save1Click();
    // No, and any other answer, lets the caller go on without saving.
    default:
      return true;
  }
}

}  // namespace rowsmith::gui
