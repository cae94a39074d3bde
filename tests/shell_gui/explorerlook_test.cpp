// How an explorer looks under the program's style sheet: its caption text and its popup menu
// must be drawn as the rest of the program draws them.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QToolBar>
#include <set>

#include "market_data/_tslist.h"
#include "shell/forms/CustomCaption.h"
#include "shell/forms/qtplatform.h"
#include "shell/forms/sourceexplorer.h"
#include "shell/quickactions.h"
#include "tests/shell/explorer_fixture.h"

namespace quorin::test {
namespace {

class ExplorerLookTest : public ExplorerTreeTest {
 protected:
  void SetUp() override {
    ExplorerTreeTest::SetUp();
    CreateSymbolLists();
    saved_ = qApp->styleSheet();
    qApp->setStyleSheet(ApplicationStyleSheet());
  }
  void TearDown() override {
    qApp->setStyleSheet(saved_);
    FreeSymbolLists();
    ExplorerTreeTest::TearDown();
  }
  TQuickActions actions;
  QString saved_;
};

TEST_F(ExplorerLookTest, CaptionTextIsDrawnOnTheBar) {
  TSource w(actions);
  w.Init(0);
  w.resize(430, 200);
  w.show();
  QLabel* label = w.FormCaption->captionLabel();
  ASSERT_FALSE(label->text().isEmpty());
  const QImage bar = w.FormCaption->grab().toImage();
  const QRect r = label->geometry().intersected(bar.rect());
  ASSERT_FALSE(r.isEmpty());
  std::set<QRgb> colours;
  int white = 0;
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x) {
      const QRgb c = bar.pixel(x, y) | 0xff000000u;
      colours.insert(c);
      if (c == 0xffffffffu) ++white;
    }
  EXPECT_GE(colours.size(), 2u) << "the caption shows no text";
  EXPECT_LT(white, r.width() * r.height() / 2) << "the caption text sits on a white box";
}

TEST_F(ExplorerLookTest, PopupMenuKeepsItsFrame) {
  TSource w(actions);
  w.Init(0);
  w.show();
  QMenu* menu = w.findChild<QMenu*>();
  ASSERT_NE(menu, nullptr);
  menu->addAction(QStringLiteral("New List Portfolio"));
  QMenu plain;
  plain.addAction(QStringLiteral("New List Portfolio"));
  menu->ensurePolished();
  plain.ensurePolished();
  // A menu of the window draws its frame and background as a free-standing one does.
  const QImage a = menu->grab().toImage();
  const QImage b = plain.grab().toImage();
  ASSERT_FALSE(a.isNull());
  EXPECT_EQ(a.pixel(0, 0), b.pixel(0, 0)) << "the explorer's menu lost its frame";
  EXPECT_EQ(a.pixel(a.width() / 2, a.height() - 2), b.pixel(b.width() / 2, b.height() - 2))
      << "the explorer's menu lost its background";
}

}  // namespace
}  // namespace quorin::test

namespace quorin::test {
namespace {

// The quick-action bar is too narrow for captions: each item is a picture with its whole
// caption as the tooltip.
TEST_F(ExplorerLookTest, QuickBarItemsArePicturesWithTheirCaptionsAsTips) {
  TSource w(actions);
  w.Init(0);
  const QList<QAction*> items = w.QuickBar()->actions();
  ASSERT_FALSE(items.isEmpty());
  EXPECT_EQ(w.QuickBar()->toolButtonStyle(), Qt::ToolButtonIconOnly);
  for (QAction* a : items) {
    EXPECT_FALSE(a->icon().isNull()) << a->text().toStdString();
    EXPECT_FALSE(a->toolTip().isEmpty());
    EXPECT_FALSE(a->toolTip().contains(QLatin1Char('&'))) << a->toolTip().toStdString();
    EXPECT_EQ(a->toolTip(), a->text().remove(QLatin1Char('&')));
  }
}

}  // namespace
}  // namespace quorin::test
