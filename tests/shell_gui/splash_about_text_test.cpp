// The splash and the about box are never blank: without shipped pictures their picture places
// name the product and its version.
#include <gtest/gtest.h>

#include <QLabel>
#include <QProgressBar>

#include "shell/aboutlogic.h"
#include "shell/forms/_about.h"
#include "shell/forms/intro.h"

namespace quorin {
namespace {

// Both windows are built without being shown and their labels are read directly, so the test needs
// no painted pixels and no event loop.
TEST(SplashAboutTextTest, PicturePlacesShowTheProductAndVersion) {
  const QString title = QString::fromLatin1(ProgramTitle);
  const QString version = QString::fromLatin1(ProgramVersion);
  {
    // The splash lives in its own block and is destroyed before the about box is built.
    Tintro intro;
    auto* picture = intro.findChild<QLabel*>("Image1");
    // findChild gives null when no child has this name and type, so the test must stop here before
    // it reads the text.
    ASSERT_NE(picture, nullptr);
    EXPECT_TRUE(picture->text().contains(title)) << picture->text().toStdString();
    EXPECT_TRUE(picture->text().contains(version)) << picture->text().toStdString();
    auto* progress = intro.findChild<QProgressBar*>("progress");
    ASSERT_NE(progress, nullptr);
    EXPECT_TRUE(progress->styleSheet().contains(QStringLiteral("border"))) << "the bar needs a visible frame";
  }
  Taboutform about;
  QString shown;
  for (const char* name : {"Image1", "Image2", "Image3"}) {
    auto* label = about.findChild<QLabel*>(name);
    ASSERT_NE(label, nullptr) << name;
    // The three texts are joined, so the checks below hold whichever of the labels carries the
    // title, the version or the edition. The line break keeps a match from spanning two labels.
    shown += label->text() + "\n";
  }
  EXPECT_TRUE(shown.contains(title)) << shown.toStdString();
  EXPECT_TRUE(shown.contains(QStringLiteral("Version ") + version)) << shown.toStdString();
  EXPECT_TRUE(shown.contains(QString::fromLatin1(EditionText))) << shown.toStdString();
}

}  // namespace
}  // namespace quorin
