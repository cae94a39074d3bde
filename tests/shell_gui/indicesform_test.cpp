// The indices panel offscreen: a tile per index, the visible ones from indices.cfg side by
// side, their values from the database and the index changes, the menu that toggles them.
#include "shell/forms/indicesform.h"

#include <gtest/gtest.h>

#include <QMenu>

#include "components/widgets/IndicePanel.h"
#include "market_data/SourceProvider.h"
#include "market_data/indicesthread.h"
#include "tests/shell/indices_fixture.h"
#include "tests/support/tempdir.h"

namespace quorin {
namespace {

// Each test gets its own temporary folder, so no indices.cfg exists until a test or the form
// writes one. dir must stay declared before cfg, whose initializer uses it.
class IndicesFormTest : public test::IndexTablesFixture {
 protected:
  // The popup test leaves its source and selection in the global SharedSources; the reset keeps
  // them from leaking into the next test.
  void TearDown() override {
    SharedSources.Reset();
    test::IndexTablesFixture::TearDown();
  }
  test::TempDir dir;
  std::string cfg = dir.File("indices.cfg");
};

TEST_F(IndicesFormTest, TilePerIndexWithItsValues) {
  // One index number per line, here deliberately out of order: the tiles must still stand as 0,
  // then 2.
  test::WriteFileBytes(cfg, "2\r\n0\r\n");
  TIndicesForm form(cfg);
  ASSERT_EQ(form.IndexTiles.size(), 3u);
  EXPECT_EQ(form.IndexTiles[1]->Indice(), "S&P 500");
  EXPECT_FALSE(form.IndexTiles[0]->isHidden());
  EXPECT_TRUE(form.IndexTiles[1]->isHidden());
  EXPECT_FALSE(form.IndexTiles[2]->isHidden());
  // Construction alone loads no values; they arrive with RefreshTiles.
  EXPECT_EQ(form.IndexTiles[0]->Last().value, 0);

  form.RefreshTiles();
  // Tile 1 is hidden, yet it is refreshed like the visible ones.
  EXPECT_EQ(form.IndexTiles[1]->Last().value, 11001250);
  EXPECT_EQ(form.IndexTiles[1]->Change().value, -32500);
  EXPECT_EQ(form.IndexTiles[2]->Last().value, 20015000);
  EXPECT_EQ(form.IndexTiles[0]->Change().value, 125000);
  // Visible tiles side by side in index order, sharing one pixel column.
  EXPECT_EQ(form.IndexTiles[0]->x(), 0);
  // Hidden tile 1 takes up no room: if tile 0 were 100 pixels wide, tile 2 would start at 99.
  EXPECT_EQ(form.IndexTiles[2]->x(), form.IndexTiles[0]->width() - 1);
}

TEST_F(IndicesFormTest, MissingFileShowsTheFirstIndexAndMenuTogglesThem) {
  TIndicesForm form(cfg);
  // The constructor itself writes the default choice when the file is missing.
  EXPECT_EQ(test::ReadFileBytes(cfg), "0\r\n");
  QList<QAction*> items = form.IndicesMenu->actions();
  ASSERT_EQ(items.size(), 3);
  // Qt reads a single & in an action's text as a shortcut mark, so it has to be doubled.
  EXPECT_EQ(items[1]->text(), "S&&P 500");  // shows as written
  EXPECT_TRUE(items[0]->isChecked());
  // Triggering a checkable action flips its tick first, so the form has to set it again when it
  // refuses.
  items[0]->trigger();  // the only visible index stays
  EXPECT_TRUE(items[0]->isChecked());
  EXPECT_FALSE(form.IndexTiles[0]->isHidden());
  items[1]->trigger();
  EXPECT_TRUE(items[1]->isChecked());
  EXPECT_FALSE(form.IndexTiles[1]->isHidden());
  // The file follows each accepted toggle at once, without waiting for the form to close.
  EXPECT_EQ(test::ReadFileBytes(cfg), "0\r\n1\r\n");
  EXPECT_EQ(form.IndexTiles[1]->x(), form.IndexTiles[0]->width() - 1);
  items[0]->trigger();
  EXPECT_TRUE(form.IndexTiles[0]->isHidden());
  EXPECT_EQ(form.IndexTiles[1]->x(), 0);
  EXPECT_EQ(test::ReadFileBytes(cfg), "1\r\n");
}

TEST_F(IndicesFormTest, TileNamePopupSelectsTheIndexStock) {
  SetupIndexSource();
  TIndicesForm form(cfg);
  TSourceAddress built = ClearedSource();
  // The hook stands in for the real menu builder and records which source it was asked for.
  form.BuildSourceMenu = [&](QMenu* menu, const TSourceAddress& a) {
    built = a;
    menu->addAction("View");
  };
  form.ShowTilePopup(2, QPoint(5, 5), false);
  EXPECT_TRUE(SameSource(built, IndexSource));
  EXPECT_TRUE(SameSource(SharedSources.CurrentSource, IndexSource));
  ASSERT_EQ(SharedSources.Selection.Count, 1);
  EXPECT_EQ(SharedSources.Selection.Origin, 1);
  // The selection holds the stock number, 5, not the tile number, 2.
  EXPECT_EQ(SharedSources.Selection.GetItem(0), 5);
  EXPECT_EQ(form.SymPop->actions().size(), 1);
}

TEST_F(IndicesFormTest, ClosingOnlyHides) {
  TIndicesForm form(cfg);
  form.show();
  // close() returns false when the widget refuses the close event, so the form hides itself and
  // lives on.
  EXPECT_FALSE(form.close());
  EXPECT_FALSE(form.isVisible());
}

}  // namespace
}  // namespace quorin
