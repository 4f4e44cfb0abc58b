// Window placement kept between sessions, and help: F1, the Help menu and
// the help window.
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTest>
#include <QTextBrowser>

#include "TestClassRegistry.h"
#include "WindowFixtureSupport.h"
#include "help/HelpBrowser.h"
#include "help/HelpContexts.h"
#include "help/HelpDispatch.h"
#include "help/HelpKeyFilter.h"
#include "placement/FormInfo.h"
#include "shell/MainMenus.h"
#include "ui/ScreenFit.h"
#include "windows/FilterEditorWindow.h"

using rowsmith::gui::HelpContexts;
using rowsmith::gui::HelpDispatch;
using rowsmith::gui::HelpKeyFilter;
using rowsmith::gui::TForm1;
using rowsmith::gui::TFormInfo;
using rowsmith::gui_test::WindowFixture;

// Slots that need the main window build their own WindowFixture; the pure placement checks call
// the static placing functions with made-up screens instead.
class PlacementAndHelpTest : public QObject {
  Q_OBJECT

 private slots:
  void firstStartIsCentredAtTheDesignSize();
  void theWindowComesBackWhereItWas();
  void aMaximizedWindowComesBackMaximized();
  void placesOffEveryScreenComeBackOnScreen();
  void f1ShowsTheTopicOfWhatTheUserIsLookingAt();
  void helpMenuItemsDispatchByTag();
  void theHelpWindowShowsTheShippedPages();
  void windowsOpenWhollyOnTheScreen();
  void theHelpWindowClosesWithEscCtrlWAndTheProgram();
};

void PlacementAndHelpTest::firstStartIsCentredAtTheDesignSize() {
  WindowFixture fixture;
  TForm1& window = fixture.start();
  // With nothing stored, the window opens at 479x366, centred horizontally within a pixel on the
  // primary screen's available area.
  QCOMPARE(window.size(), QSize(479, 366));
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  QVERIFY(qAbs(window.geometry().center().x() - screen.center().x()) <= 1);
}

void PlacementAndHelpTest::theWindowComesBackWhereItWas() {
  WindowFixture fixture;
  {
    TForm1& window = fixture.start();
    window.show();
    // The geometry set before closing is stored at close and restored by the next start() in the
    // same fixture; the main key then holds five values.
    window.setGeometry(40, 50, 600, 420);
    QVERIFY(window.close());
    fixture.destroy();
  }
  TForm1& next = fixture.start();
  QCOMPARE(next.geometry(), QRect(40, 50, 600, 420));
  const auto& values = fixture.store().values(rowsmith::PreferenceRoot::CurrentUser,
                                              "Software\\Morvane Software\\Rowsmith\\main");
  QCOMPARE(values.size(), std::size_t(5));
}

void PlacementAndHelpTest::aMaximizedWindowComesBackMaximized() {
  WindowFixture fixture;
  {
    TForm1& window = fixture.start();
    window.show();
    // The first session closes normal at 500 wide; the second closes maximized.
    window.setGeometry(30, 30, 500, 400);
    QVERIFY(window.close());
    fixture.destroy();
  }
  {
    TForm1& window = fixture.start();
    window.showMaximized();
    QVERIFY(window.close());
    fixture.destroy();
  }
  TForm1& next = fixture.start();
  // The maximized state comes back, while the stored Width below is still 500 from the normal
  // close.
  QVERIFY(next.windowState() & Qt::WindowMaximized);
  // The normal bounds stay those of the last normal close.
  QCOMPARE(fixture.store().readInteger(rowsmith::PreferenceRoot::CurrentUser,
                                       "Software\\Morvane Software\\Rowsmith\\main", "Width", 0),
           500);
}

void PlacementAndHelpTest::placesOffEveryScreenComeBackOnScreen() {
  // Two screens side by side: 1280x1024 at the origin and 1920x1080 starting at x 1280.
  const QList<QRect> screens{QRect(0, 0, 1280, 1024), QRect(1280, 0, 1920, 1080)};
  struct Case {
    QRect stored;
    QRect placed;
  };
  const Case cases[] = {
      {QRect(100, 100, 479, 366), QRect(100, 100, 479, 366)},    // on the first screen
      {QRect(1400, 200, 800, 600), QRect(1400, 200, 800, 600)},  // on the second
      {QRect(4000, 3000, 479, 366), QRect(801, 658, 479, 366)},  // a screen that is gone
      {QRect(-900, 100, 479, 366), QRect(0, 100, 479, 366)},     // left of every screen
      {QRect(500, 900, 479, 366), QRect(500, 658, 479, 366)},    // past the bottom edge
      {QRect(10, 10, 3000, 2000), QRect(1280, 0, 1920, 1080)},   // larger than any screen
  };
  // Worked cases: (4000,3000) lies on no screen and goes to the first screen's bottom-right
  // corner, x 1280-479=801 and y 1024-366=658. x -900 is moved right to 0 with y kept. (500,900)
  // overhangs the bottom, so y becomes 1024-366=658 and x stays. A 3000x2000 rect fits no screen
  // and takes the whole second screen.
  for (const Case& c : cases) QCOMPARE(TFormInfo::placeOnScreens(c.stored, screens), c.placed);
}

void PlacementAndHelpTest::f1ShowsTheTopicOfWhatTheUserIsLookingAt() {
  WindowFixture fixture;
  TForm1& window = fixture.start();
  window.show();
  // The topics are listed in tab order, so page index i maps to pages[i].
  const int pages[] = {HelpContexts::kQueryPage, HelpContexts::kSamplePage,
                       HelpContexts::kTransformsPage, HelpContexts::kPreviewPage,
                       HelpContexts::kGoPage};
  for (int i = 0; i < 5; ++i) {
    window.pageControl()->setCurrentIndex(i);
    // With the Go button as the widget, contextFor gives the topic of whichever page is current.
    QCOMPARE(HelpKeyFilter::contextFor(window.goButton(), window), pages[i]);
  }
  // F1 on the page opens that page's help.
  window.pageControl()->setCurrentIndex(TForm1::GoIndex);
  // F1 opens the help browser on the Go page's file.
  QTest::keyClick(window.goButton(), Qt::Key_F1);
  QVERIFY(HelpDispatch::browser());
  QCOMPARE(HelpDispatch::browser()->currentPage(), QStringLiteral("page-go.html"));
  // A window with no topic of its own shows nothing; one with a topic shows it.
  QWidget plain;
  // A widget with no helpContext property gives -1; setting the property makes contextFor return
  // its value.
  QCOMPARE(HelpKeyFilter::contextFor(&plain, window), -1);
  plain.setProperty("helpContext", HelpContexts::kProgressWindow);
  QCOMPARE(HelpKeyFilter::contextFor(&plain, window), int(HelpContexts::kProgressWindow));
}

void PlacementAndHelpTest::helpMenuItemsDispatchByTag() {
  WindowFixture fixture;
  TForm1& window = fixture.start();
  QList<QUrl> opened;
  // The opener is swapped for one that records each URL and reports success, so no browser starts;
  // it is reset to an empty function afterwards.
  HelpDispatch::setOpener([&](const QUrl& url) {
    opened << url;
    return true;
  });
  window.menus().productHomePage1->trigger();
  window.menus().morvaneSoftwareHomePage1->trigger();
  window.menus().technicalsupport1->trigger();
  window.menus().subscribeToUpdateList1->trigger();
  QPushButton otherProducts;
  // The about button with tag 4 leads to a local Products.Txt file, and the button's tag property
  // reads 4 afterwards.
  HelpDispatch::onAboutButton(&otherProducts, 4);
  HelpDispatch::setOpener({});
  QCOMPARE(opened.size(), 5);
  QCOMPARE(opened[0].path(), QStringLiteral("/rowsmith.html"));
  QCOMPARE(opened[0].query(), QStringLiteral("referrer=rowsmith-2.2"));
  QCOMPARE(opened[1].path(), QStringLiteral("/"));
  QCOMPARE(opened[2].path(), QStringLiteral("/support.html"));
  QCOMPARE(opened[3].path(), QStringLiteral("/subscribe/rowsmith"));
  QVERIFY(opened[4].isLocalFile());
  QVERIFY(opened[4].toLocalFile().endsWith(QStringLiteral("/Products.Txt")));
  QCOMPARE(otherProducts.property("tag").toInt(), 4);
  // None of them leaves the reserved example domain.
  for (int i = 0; i < 4; ++i) QVERIFY(opened[i].host().endsWith(QStringLiteral(".example")));

  // Index and Contents go to the help browser, not through the opener.
  window.menus().index1->trigger();
  QCOMPARE(HelpDispatch::browser()->currentPage(), QStringLiteral("keywords.html"));
  window.menus().contents1->trigger();
  QCOMPARE(HelpDispatch::browser()->currentPage(), QStringLiteral("index.html"));
}

void PlacementAndHelpTest::theHelpWindowShowsTheShippedPages() {
  for (int context :
       {HelpContexts::kHelpMenu, HelpContexts::kFileMenu, HelpContexts::kQueryPage,
        HelpContexts::kSamplePage, HelpContexts::kTransformsPage, HelpContexts::kPreviewPage,
        HelpContexts::kGoPage, HelpContexts::kProgressWindow, HelpContexts::kUpdateDialog,
        HelpContexts::kConnectionBuilder, HelpContexts::kConnectionSource,
        HelpContexts::kFilterEditor}) {
    // pageOf may add a #anchor; section keeps the part before '#', and that file must exist under
    // resources/help in the source tree.
    const QString page = HelpContexts::pageOf(context).section(QLatin1Char('#'), 0, 0);
    QVERIFY2(QFile::exists(QStringLiteral(ROWSMITH_SOURCE_DIR "/resources/help/") + page),
             qPrintable(page));
  }
  // The query topic's text must not be the placeholder shown for a missing page.
  HelpDispatch::ShowHelpContext(HelpContexts::kQueryPage);
  const QString text = HelpDispatch::browser()->view()->toPlainText();
  QVERIFY2(!text.contains(QStringLiteral("Help page missing")), qPrintable(text));
  QCOMPARE(HelpDispatch::browser()->currentPage(), QStringLiteral("page-query.html"));
  // The page of the Go! page tells that a run can be undone.
  HelpDispatch::ShowHelpContext(HelpContexts::kGoPage);
  QVERIFY(HelpDispatch::browser()->view()->toPlainText().contains(QStringLiteral("Undo this run")));
}

void PlacementAndHelpTest::windowsOpenWhollyOnTheScreen() {
  // On an 800x600 screen a 400x300 window with no anchor centres at ((800-400)/2, (600-300)/2) =
  // (200,150). A 720x560 window centred on the owner at (500,400,300,200) would start at (290,220)
  // and overhang, so it moves to (800-720, 600-560) = (80,40). 1000x700 is shrunk to 800x600 at
  // the origin.
  const QRect screen(0, 0, 800, 600);
  const struct {
    QRect window;
    QRect anchor;
    QRect placed;
  } cases[] = {
      // centred on the screen, or on the owner
      {{0, 0, 400, 300}, {}, {200, 150, 400, 300}},
      {{0, 0, 200, 100}, {100, 100, 200, 100}, {100, 100, 200, 100}},
      // an owner near an edge: moved in, wholly on the screen
      {{0, 0, 720, 560}, {500, 400, 300, 200}, {80, 40, 720, 560}},
      {{900, 900, 300, 200}, {-200, -100, 100, 100}, {0, 0, 300, 200}},
      // larger than the screen: shrunk to it
      {{0, 0, 1000, 700}, {}, {0, 0, 800, 600}},
  };
  for (const auto& c : cases)
    QCOMPARE(rowsmith::gui::ScreenFit::placed(c.window, c.anchor, screen), c.placed);

  // The help window opens centred on the screen, with room for a title bar.
  const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
  HelpDispatch::ShowHelpContents();
  QWidget* help = HelpDispatch::browser();
  // frameGeometry includes the title bar, so the whole frame must fit the available area, and the
  // window has to be centred within 4 pixels.
  QVERIFY(available.contains(help->frameGeometry()));
  QVERIFY2(qAbs(help->geometry().center().x() - available.center().x()) <= 4,
           qPrintable(QStringLiteral("%1 on a screen centred at %2")
                          .arg(help->geometry().center().x())
                          .arg(available.center().x())));
  help->close();

  // The filter editor opens over the main window, wholly on the screen.
  WindowFixture fixture;
  TForm1& window = fixture.start();
  window.show();
  // Moving the main window into the bottom-right corner means an editor centred on it would
  // overhang; it must be moved onto the screen yet still overlap the main window.
  window.move(available.right() - window.width(), available.bottom() - window.height());
  window.menus().showWordmillPro1->trigger();
  auto* editor = window.findChild<rowsmith::gui::FilterEditorWindow*>();
  QVERIFY(editor && editor->isVisible());
  QVERIFY2(available.contains(editor->frameGeometry()), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                                       .arg(editor->x())
                                                                       .arg(editor->y())
                                                                       .arg(editor->width())
                                                                       .arg(editor->height())));
  QVERIFY(editor->geometry().intersects(window.geometry()));
}

void PlacementAndHelpTest::theHelpWindowClosesWithEscCtrlWAndTheProgram() {
  // Escape and the platform's standard Close keys each have to hide the help window; the loop
  // reopens it for each.
  for (const QKeySequence& keys :
       {QKeySequence(Qt::Key_Escape), QKeySequence(QKeySequence::Close)}) {
    HelpDispatch::ShowHelpContents();
    QWidget* help = HelpDispatch::browser();
    QVERIFY(help->isVisible());
    // The keys go to the browser's view, the widget inside it that holds the text.
    QTest::keySequence(HelpDispatch::browser()->view(), keys);
    QVERIFY2(!help->isVisible(), qPrintable(keys.toString()));
  }

  // Exit takes the help window along, so that nothing keeps the program
  // running once its main window has closed.
  WindowFixture fixture;
  TForm1& window = fixture.start();
  window.show();
  HelpDispatch::ShowHelpContents();
  QVERIFY(HelpDispatch::browser()->isVisible());
  // Closing the main window hides the help window, and then no top-level widget may stay visible;
  // each widget's objectName goes into the failure message.
  QVERIFY(window.close());
  QVERIFY(!HelpDispatch::browser()->isVisible());
  for (QWidget* widget : QApplication::topLevelWidgets())
    QVERIFY2(!widget->isVisible(), qPrintable(widget->objectName()));
}

ROWSMITH_GUI_TEST(PlacementAndHelpTest)
#include "PlacementAndHelpTest.moc"
