/*
 * Routes help requests either to one help window, created on first use, or to an opener for
 * documents and web addresses. The window is held by a guarded pointer, so once it is destroyed
 * the next request builds a new one. The opener is a replaceable function that falls back to
 * QDesktopServices while it is empty. About box buttons rewrite the sender's tag and reuse the
 * Help menu's dispatch.
 */
#include "help/HelpDispatch.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QObject>
#include <QPointer>
#include <QVariant>

#include "common/ResourcePath.h"
#include "help/HelpBrowser.h"
#include "help/HelpContexts.h"
#include "help/WebAddresses.h"

namespace rowsmith::gui {

namespace {

// Empty until setOpener installs one, which makes ShellOpen use QDesktopServices.
HelpDispatch::Opener& opener() {
  static HelpDispatch::Opener installed;
  return installed;
}

QPointer<HelpBrowser>& openBrowser() {
  // QPointer turns null when the window is deleted, so the next request creates a fresh one.
  static QPointer<HelpBrowser> window;
  return window;
}

void showPage(const QString& page) {
  QPointer<HelpBrowser>& window = openBrowser();
  if (!window) {
    window = new HelpBrowser(HelpDispatch::helpFolder());
    // The window has no parent, so it is removed by deleteLater when the application is about to
    // quit.
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, window.data(), &QObject::deleteLater);
  }
  window->showPage(page);
}

}  // namespace

void HelpDispatch::setOpener(Opener replacement) { opener() = std::move(replacement); }

QString HelpDispatch::helpFolder() { return QString::fromStdString(resourcePath("help")); }

HelpBrowser* HelpDispatch::browser() { return openBrowser().data(); }

void HelpDispatch::closeBrowser() {
  if (HelpBrowser* window = openBrowser().data()) window->close();
}

void HelpDispatch::ShowHelpContext(int context) { showPage(HelpContexts::pageOf(context)); }

void HelpDispatch::ShowHelpContents() {
  showPage(QString::fromLatin1(HelpContexts::kContentsPage));
}

void HelpDispatch::ShowHelpIndex() { showPage(QString::fromLatin1(HelpContexts::kIndexPage)); }

void HelpDispatch::Usermanual1Click(QObject* sender) {
  const QVariant tag = sender ? sender->property("tag") : QVariant();
  // A sender without a tag becomes -1 and falls to the default case, doing nothing.
  switch (tag.isValid() ? tag.toInt() : -1) {
    case 0:
      return ShowHelpContents();
    case 4:
      ShellOpen(QString::fromStdString(resourcePath("Products.Txt")));
      return;
    case 6:
      ShellOpen(WebAddresses::productPage());
      return;
    case 7:
      ShellOpen(WebAddresses::homePage());
      return;
    case 8:
      ShellOpen(WebAddresses::supportPage());
      return;
    case 9:
      return ShowHelpIndex();
    case 10:
      ShellOpen(WebAddresses::subscribePage());
      return;
    default:
      return;
  }
}

void HelpDispatch::onAboutButton(QObject* sender, int code) {
  const int tag = code == 3 ? 7 : code == 4 ? 4 : 0;
  // The tag stays on the sender after this call, replacing any tag it had.
  sender->setProperty("tag", tag);
  Usermanual1Click(sender);
}

bool HelpDispatch::ShellOpen(const QString& target) {
  // Anything containing "://" is used as a URL as written; anything else, such as the Products.Txt
  // path, is made into a file URL.
  const QUrl url =
      target.contains(QStringLiteral("://")) ? QUrl(target) : QUrl::fromLocalFile(target);
  if (opener()) return opener()(url);
  return QDesktopServices::openUrl(url);
}

}  // namespace rowsmith::gui
