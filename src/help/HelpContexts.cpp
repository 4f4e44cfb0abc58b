/*
 * Maps a help context number to its page by a linear search of a fixed table; any number not in
 * the table, including kNone, gets the contents page.
 */
#include "help/HelpContexts.h"

namespace rowsmith::gui {

QString HelpContexts::pageOf(int context) {
  struct Topic {
    int context;
    const char* page;
  };
  // Entries keep their anchors, so kFileMenu yields "main-window.html#file-menu" and the help
  // window opens at that section of the page.
  static constexpr Topic kTopics[] = {
      {kHelpMenu, "main-window.html#help-menu"},
      {kFileMenu, "main-window.html#file-menu"},
      {kQueryPage, "page-query.html"},
      {kSamplePage, "page-sample.html"},
      {kTransformsPage, "page-transforms.html"},
      {kPreviewPage, "page-preview.html"},
      {kGoPage, "page-go.html"},
      {kProgressWindow, "progress-window.html"},
      {kUpdateDialog, "update-dialog.html"},
      {kConnectionBuilder, "connection-builder.html"},
      {kConnectionSource, "connection-source.html"},
      {kFilterEditor, "filter-editor.html"},
  };
  for (const Topic& topic : kTopics) {
    if (topic.context == context) return QString::fromLatin1(topic.page);
  }
  return QString::fromLatin1(kContentsPage);
}

}  // namespace rowsmith::gui
