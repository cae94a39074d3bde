// Tool windows opened for the first time sit below the main window's title and menu, not on
// them; a stored place still wins.
#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>

#include "market_data/_tslist.h"
#include "shell/explorerlogic.h"
#include "platform/inifile.h"
#include "market_data/settings.h"
#include "shell/forms/CustomCaption.h"
#include "shell/forms/indicesform.h"
#include "shell/forms/sourceexplorer.h"
#include "shell/forms/sourcemenu.h"
#include "shell/quickactions.h"
#include "tests/shell/explorer_fixture.h"
#include "tests/support/tempdir.h"

namespace quorin::test {
namespace {

// A stand-in main window at a known place: only its name and geometry matter here.
struct MainWindowStandIn {
  QWidget w;
  MainWindowStandIn() {
    w.setObjectName(QStringLiteral("Tmaster"));
    w.setGeometry(100, 60, 900, 600);
    w.show();
  }
  int MenuBottom() const { return w.geometry().top() + 30; }
};

class FirstPlaceTest : public ExplorerTreeTest {
 protected:
  void SetUp() override {
    ExplorerTreeTest::SetUp();
    CreateSymbolLists();
  }
  void TearDown() override {
    FreeSymbolLists();
    ExplorerTreeTest::TearDown();
  }
  TQuickActions actions;
  MainWindowStandIn master;
};

TEST_F(FirstPlaceTest, ExplorersOpenBelowTheMainMenuOneAfterAnother) {
  TSource a(actions), b(actions);
  a.Init(0);
  b.Init(3);
  a.show();
  b.show();
  for (TSource* e : {&a, &b}) {
    EXPECT_GE(e->y(), master.MenuBottom()) << "root " << int(e->RootIndex) << " covers the main menu";
    EXPECT_GE(e->x(), master.w.x());
  }
  EXPECT_NE(a.pos(), b.pos()) << "two explorers opened one after another hide each other";
}

TEST_F(FirstPlaceTest, AStoredPlaceWins) {
  WindowsIni = std::make_unique<TIniFile>(Paths.Environment + "windows");
  {
    TSource e(actions);
    e.Init(0);
    e.show();
    e.move(10, 5);
    e.SaveState();
  }
  TSource again(actions);
  again.Init(0);
  again.LoadState();
  EXPECT_TRUE(again.isVisible());
  EXPECT_EQ(again.pos(), QPoint(10, 5)) << "the stored place gave way to the first one";
  WindowsIni.reset();
}

TEST_F(FirstPlaceTest, IndicesPanelDoesNotCoverTheMainTitle) {
  TempDir dir;
  TIndicesForm form(dir.File("indices.cfg"));
  form.show();
  EXPECT_GE(form.y(), master.MenuBottom());
}

}  // namespace
}  // namespace quorin::test
