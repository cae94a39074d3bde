/*
 * Checks which index tiles are visible, how that choice is kept in a file, and how the tiles are
 * captioned, placed and filled. The file holds one tile number per line, and the tests compare its
 * exact bytes. The values come from the process-wide index tables, which the fixture fills anew
 * for each test.
 */
#include "shell/indicesconfig.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/shell/indices_fixture.h"
#include "tests/support/tempdir.h"

namespace quorin {
namespace {

class IndicesConfigTest : public test::IndexTablesFixture {
 protected:
  test::TempDir dir;
  std::string cfg = dir.File("indices.cfg");
};

TEST_F(IndicesConfigTest, MissingOrEmptyFileShowsTheFirstIndexAndWritesIt) {
  // The second round overwrites the file the first one created, so an empty file is tested as well
  // as a missing one.
  for (const char* content : {static_cast<const char*>(nullptr), ""}) {
    SCOPED_TRACE(content == nullptr ? "missing" : "empty");
    if (content != nullptr) test::WriteFileBytes(cfg, content);
    TWordList visible;
    ASSERT_TRUE(LoadVisibleIndices(cfg, IndexTileCount(), visible));
    ASSERT_EQ(visible.Count, 1);
    EXPECT_EQ(visible.GetItem(0), 0);
    EXPECT_EQ(test::ReadFileBytes(cfg), "0\r\n");
  }
}

TEST_F(IndicesConfigTest, RoundTripKeepsTheExactText) {
  TWordList visible;
  // Added out of numerical order on purpose: the order of the tiles must survive saving and
  // loading.
  visible.Add(2);
  visible.Add(0);
  SaveVisibleIndices(cfg, visible);
  EXPECT_EQ(test::ReadFileBytes(cfg), "2\r\n0\r\n");
  TWordList back;
  ASSERT_TRUE(LoadVisibleIndices(cfg, IndexTileCount(), back));
  EXPECT_EQ(back.Items, visible.Items);
  EXPECT_EQ(test::ReadFileBytes(cfg), "2\r\n0\r\n");
}

TEST_F(IndicesConfigTest, NumbersWithoutATileAndRepeatsAreLeftOut) {
  // With three tiles the valid numbers are 0 to 2, so 7 is dropped, and the second 1 is a repeat.
  test::WriteFileBytes(cfg, "7\r\n1\r\n1\r\n2\r\n");
  TWordList visible;
  ASSERT_TRUE(LoadVisibleIndices(cfg, IndexTileCount(), visible));
  EXPECT_EQ(visible.Items, (std::vector<std::uint16_t>{1, 2}));
}

TEST_F(IndicesConfigTest, DamagedFileIsReportedAndShowsTheFirstIndex) {
  test::WriteFileBytes(cfg, "1\r\nxyz\r\n");
  TWordList visible;
  std::string error;
  EXPECT_FALSE(LoadVisibleIndices(cfg, IndexTileCount(), visible, &error));
  EXPECT_NE(error.find("indices.cfg"), std::string::npos);
  // The valid 1 before the damaged line is discarded too; the result is the first index, not a
  // partial list.
  EXPECT_EQ(visible.Items, std::vector<std::uint16_t>{0});
}

// Toggling off the last visible index is refused and returns false. To switch from 1 to 0, index 0
// has to be added first.
TEST_F(IndicesConfigTest, TheOnlyVisibleIndexStays) {
  TWordList visible;
  visible.Add(1);
  EXPECT_FALSE(ToggleVisibleIndex(visible, 1));
  EXPECT_EQ(visible.Items, std::vector<std::uint16_t>{1});
  EXPECT_TRUE(ToggleVisibleIndex(visible, 0));
  EXPECT_TRUE(ToggleVisibleIndex(visible, 1));
  EXPECT_EQ(visible.Items, std::vector<std::uint16_t>{0});
}

// A single ampersand in a menu caption marks the shortcut letter, so each one is doubled to be
// shown.
TEST_F(IndicesConfigTest, MenuCaptionsShowAmpersandsAsWritten) {
  EXPECT_EQ(IndexMenuCaption("S&P 500"), "S&&P 500");
  EXPECT_EQ(IndexMenuCaption("A&&B"), "A&&&&B");
  EXPECT_EQ(IndexMenuCaption("Dow"), "Dow");
}

TEST_F(IndicesConfigTest, TilesShareOnePixelColumn) {
  // A tile starts on the last pixel column of the visible one before it: 0 + 80 - 1 = 79, then 79
  // + 60 - 1 = 138. The hidden tile gets -1 and takes no room.
  std::vector<int> lefts = ArrangeTileLefts({80, 100, 60, 90}, {true, false, true, true});
  EXPECT_EQ(lefts, (std::vector<int>{0, -1, 79, 138}));
}

TEST_F(IndicesConfigTest, TileValuesAreCurrencyOfTheStockCloseAndTheChange) {
  // Values are integers scaled by 10000: 1100.125 becomes 11001250.
  EXPECT_EQ(IndexLastScaled(1), 11001250);
  EXPECT_EQ(IndexLastScaled(0), static_cast<std::int64_t>(std::nearbyint(double(10234.56f) * 10000)));
  EXPECT_EQ(IndexChangeScaled(1), -32500);
  EXPECT_EQ(IndexChangeScaled(0), 125000);
  // Lists of different lengths are bounded, never read past.
  IndexChanges.resize(1);
  // Only one change is left, so index 2 has none and reads as 0.
  EXPECT_EQ(IndexChangeScaled(2), 0);
  IndexStocks.Clear();
  IndexStocks.Add(9);  // beyond the database's last stock
  EXPECT_EQ(IndexLastScaled(0), 0);
  // The stock list now has a single entry, so index 1 has no stock at all.
  EXPECT_EQ(IndexLastScaled(1), 0);
  IndexNames.pop_back();
  // The count follows the names, even though just one stock and one change remain.
  EXPECT_EQ(IndexTileCount(), 2);
}

}  // namespace
}  // namespace quorin
