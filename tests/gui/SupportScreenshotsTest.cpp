// The screenshots of the update dialog and the About box. With
// SCREENSHOT_FOLDER set they are written there to be looked at.
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include "TestClassRegistry.h"
#include "screenshots/SupportScreenshots.h"
#include "windows/AboutBox.h"
#include "windows/UpdateForm.h"

using rowsmith::gui::TABox;
using rowsmith::gui::TupdateForm;

class SupportScreenshotsTest : public QObject {
  Q_OBJECT

 private slots:
  void writesEveryPictureAtTheWindowsSize();
};

void SupportScreenshotsTest::writesEveryPictureAtTheWindowsSize() {
  QTemporaryDir scratch;
  // Without SCREENSHOT_FOLDER the pictures go to a scratch folder that is deleted when the test
  // ends.
  const QString folder = qEnvironmentVariableIsSet("SCREENSHOT_FOLDER")
                             ? qEnvironmentVariable("SCREENSHOT_FOLDER")
                             : scratch.path();
  renderSupportScreenshots(folder);

  const QImage update(folder + QStringLiteral("/update.png"));
  // The picture may be larger than the design size but never smaller.
  QVERIFY(update.width() >= TupdateForm::kDesignWidth);
  QVERIFY(update.height() >= TupdateForm::kDesignHeight);
  QSize aboutSize;
  for (const char* name : {"about-application.png", "about-notes.png", "about-licence.png"}) {
    const QImage page(folder + QLatin1Char('/') + QLatin1String(name));
    QVERIFY2(page.width() >= TABox::kDesignWidth, name);
    // The first About picture sets the size, and each of the three pages must match it exactly.
    if (aboutSize.isEmpty()) aboutSize = page.size();
    QCOMPARE(page.size(), aboutSize);
  }
}

// Registers the class with the shared test program, whose first argument picks it by name.
ROWSMITH_GUI_TEST(SupportScreenshotsTest)
#include "SupportScreenshotsTest.moc"
