// Changes raised with flag 4 (scan results, drops, pastes, cuts, removes) reach the symbol list
// of their source and every window listening to it, and are saved to the source.
#include <gtest/gtest.h>

#include "market_data/_tslist.h"
#include "market_data/dataevents.h"
#include "market_data/sourcelists.h"
#include "market_data/sourceevents.h"
#include "shell/_active_grid_logic.h"
#include "shell/updateprovider.h"
#include "tests/shell/explorer_fixture.h"

namespace quorin::test {
namespace {

class ApplySourceChangeTest : public ExplorerTreeTest {
 protected:
  void SetUp() override {
    ExplorerTreeTest::SetUp();
    CreateSymbolLists();
    chips = ChildSource(ChildSource(User({0}), 0), 0);  // "Chips" [1, 2, 3]
    saved_ = UpdateProviderHooks;
    UpdateProviderHooks.TableApplyChange = ApplySourceChange;
    UpdateProviderHooks.ExplorerExists = [](int) { return false; };  // no explorer here
  }
  void TearDown() override {
    UpdateProviderHooks = saved_;
    FreeSymbolLists();
    ExplorerTreeTest::TearDown();
  }
  TSourceAddress chips;

 private:
  TUpdateProviderHooks saved_;
};

TEST_F(ApplySourceChangeTest, FlagFourChangesReachTheListTheWindowsAndTheFile) {
  struct Case {
    const char* what;
    std::uint8_t flags;
    std::vector<std::uint16_t> stocks;
    std::vector<std::uint16_t> shown;
  };
  const std::vector<Case> cases = {
      {"scan results", cfAdded | cfApply | 8, {7, 8}, {1, 2, 3, 7, 8}},
      {"a drop", cfAdded | cfApply, {9}, {1, 2, 3, 7, 8, 9}},
      {"a cut", cfRemoved | cfApply, {2, 8}, {1, 3, 7, 9}},
      {"a paste", cfAdded | cfApply, {2}, {1, 3, 7, 9, 2}},
  };
  // A table window shows the list; what it hears is recorded.
  const int list = OpenSymbolList(chips, -1);
  ASSERT_GE(list, 0);
  tslist& l = *SymbolLists[static_cast<std::size_t>(list)];
  std::vector<std::string> heard;
  l.AttachTable({nullptr,
                 [&](std::uint8_t flags, const TFixedWordList& s) {
                   std::string t = IntToStr(flags);
                   for (int i = 0; i < s.Count; ++i) t += "," + IntToStr(s.Items[i]);
                   heard.push_back(t);
                 },
                 nullptr, nullptr});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    heard.clear();
    Tupdprovider::SourceContentsChanged(chips, c.flags, *MakeList(c.stocks));
    EXPECT_EQ(l.Stocks().Items, c.shown);
    EXPECT_EQ(ReadList(chips), c.shown) << "saved to the list's file";
    ASSERT_EQ(heard.size(), 1u) << "the table hears the change once";
    EXPECT_EQ(heard[0].substr(0, heard[0].find(',')), IntToStr((c.flags & ~cfApply) | cfSave));
  }
}

// A scan publishes its results with flags 1 + 4 + 8 on the three lists of its result node: the
// list a table shows receives them, and so does the table.
TEST_F(ApplySourceChangeTest, ScanResultsLandInTheirListAndTable) {
  const TSourceAddress result = Child(User({1, 0, 0, 0}), "Run");  // a Result under Files
  const TSourceAddress passing = ChildSource(result, 0);
  ASSERT_EQ(SourceNodeOf(passing).Caption, "Results");
  const int list = OpenSymbolList(passing, -1);
  ASSERT_GE(list, 0);
  tslist& l = *SymbolLists[static_cast<std::size_t>(list)];
  std::vector<std::uint16_t> heard;
  l.AttachTable({nullptr, [&](std::uint8_t, const TFixedWordList& s) { heard = Entries(s); }, nullptr, nullptr});
  for (int k = 0; k < 3; ++k)
    Tupdprovider::SourceContentsChanged(ChildSource(result, k), cfAdded | cfApply | 8, *MakeList(k == 0 ? std::vector<std::uint16_t>{3, 4} : std::vector<std::uint16_t>{}));
  EXPECT_EQ(l.Stocks().Items, (std::vector<std::uint16_t>{3, 4}));
  EXPECT_EQ(heard, (std::vector<std::uint16_t>{3, 4}));
  Tupdprovider::SourceContentsChanged(passing, cfAdded | cfApply | 8, *MakeList({9}));
  EXPECT_EQ(l.Stocks().Items, (std::vector<std::uint16_t>{3, 4, 9})) << "a later portion adds to the first";
}

TEST_F(ApplySourceChangeTest, AListBoundForTheChangeIsReleasedAfterwards) {
  Tupdprovider::SourceContentsChanged(chips, cfAdded | cfApply, *MakeList({5}));
  EXPECT_EQ(ReadList(chips), (std::vector<std::uint16_t>{1, 2, 3, 5}));
  for (tslist* l : SymbolLists) EXPECT_FALSE(l->Bound) << "no list stays bound for nobody";
  // Every list taken: nothing is changed and the user is told.
  TSourceAddress database = ClearedSource();
  database.Scope = ssDatabase;
  for (tslist* l : SymbolLists) {
    l->Bind(0, database, true, false, -1);
    l->AttachChart({});
  }
  EXPECT_FALSE(ApplySourceChange(chips, cfAdded | cfApply, *MakeList({6})));
  EXPECT_EQ(ReadList(chips), (std::vector<std::uint16_t>{1, 2, 3, 5}));
  EXPECT_EQ(StatusText.Get(), NoFreeListText());
  StatusText.Set("");
}

// The stored chart windows: every entry is shown, and only a window that an entry brought up
// takes that entry's place.
TEST_F(ApplySourceChangeTest, RestoreGivesEachPlaceOnlyToTheWindowItsEntryOpened) {
  TSourceList entries;
  entries.Add(chips, 1, "PLACE A");
  entries.Add(chips, 2, "PLACE B");  // opens nothing
  entries.Add(chips, 3, "PLACE C");
  entries.SaveToFile(Paths.Environment + "sources");
  int window = 0;
  int shows = 0;
  OnShowSource.Bind(this, [&](const TSourceAddress&, std::uint8_t mode, std::uint8_t, const TStockDataRef& ref) {
    ++shows;
    EXPECT_EQ(mode, smChart);
    if (ref.Stock != 2) LastShownWindow = &window;
  });
  std::vector<std::string> placed;
  TShowSourceHooks saved = ShowSourceHooks;
  ShowSourceHooks.SetWindowPlace = [&](void* w, const std::string& place) {
    EXPECT_EQ(w, &window);
    placed.push_back(place);
    return true;
  };
  LastShownWindow = &window;  // left from an earlier request
  EXPECT_TRUE(RestoreSourceWindows(Paths.Environment + "sources"));
  EXPECT_EQ(shows, 3);
  EXPECT_EQ(placed, (std::vector<std::string>{"PLACE A", "PLACE C"}));
  EXPECT_EQ(LastShownWindow, nullptr);
  ShowSourceHooks = saved;
  OnShowSource.Unbind();
}

}  // namespace
}  // namespace quorin::test
