/*
 * Checks how a source address is turned into stocks, and how sources are dropped, pasted, removed
 * and reused as temporary lists. SetUp builds a small tree of node files, the tests act on it by
 * address, and the results are read back from the files and from the fixture's records of
 * notifications: added, deleted and contents. Transfers also depend on the global SharedSources,
 * which holds the drag and clipboard state, so a test sets that state before the call. Choosing a
 * temporary list depends on file times and on the global SymbolLists.
 */
#include "market_data/SourceProvider.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "market_data/_tslist.h"
#include "market_data/croutines.h"
#include "tests/market_data/sourcetree_fixture.h"

namespace quorin {
namespace {

using namespace test;
namespace fs = std::filesystem;
using V = std::vector<std::uint16_t>;

// Portfolios: 0,0 "Tech" {0,0,0 "Chips" [1,2,3], 0,0,1 "Soft" [4,5]}, 0,1 "Energy" {0,1,0 "Oil" [6,7]}.
// Scans: 1,0 "Scans" {1,0,0 "Breakout" {Files, Criteria: "cond A", "cond B"},
//                     1,0,1 "Dip" {Files, Criteria: "cond C"}}.
// System evaluations: 8,0 {8,0,0 Definition {8,0,0,0 Buy Criteria, 8,0,0,1 Sell Criteria}}.
class SourceProviderTest : public SourceTreeTest {
 protected:
  // Child takes the next free index below its parent, so the order of these calls fixes the
  // addresses used in all tests. Inserting a node before another shifts the later ones.
  void SetUp() override {
    SourceTreeTest::SetUp();
    const TSourceAddress tech = Child(User({0}), "Tech");
    Child(tech, "Chips", {1, 2, 3});
    Child(tech, "Soft", {4, 5});
    const TSourceAddress energy = Child(User({0}), "Energy");
    Child(energy, "Oil", {6, 7});
    const TSourceAddress scans = Child(User({1}), "Scans");
    for (const auto& [name, lines] : std::vector<std::pair<std::string, TStringList>>{
             {"Breakout", {"cond A", "cond B"}}, {"Dip", {"cond C"}}}) {
      const TSourceAddress scan = Child(scans, name);
      // Files comes first so that Criteria becomes child 1, which is why the conditions of
      // Breakout are found below {1,0,0,1}.
      Child(scan, "Files");
      SaveLines(SourceFileName(Child(scan, "Criteria"), false), lines);
    }
    const TSourceAddress eval = Child(User({8}), "Eval");
    const TSourceAddress def = Child(eval, "Definition");
    SaveLines(SourceFileName(Child(def, "Buy Criteria"), false), {"buy"});
    SaveLines(SourceFileName(Child(def, "Sell Criteria"), false), {"sell"});
  }
};

TEST_F(SourceProviderTest, ResolvesEveryScope) {
  MakeList({9, 8})->SaveToFile(Paths.Indices + "_3");
  // Sector 0 owns two industries, 0 and 1, and sector 1 owns one, industry 2. Industries are
  // numbered across the sectors, so industry 2 is addressed as {0,1,2} and not as {0,1,0}.
  SectorIndustryCounts = {2, 1};
  for (int i = 0; i < kStocks; ++i) db_->Industry[i] = static_cast<std::uint8_t>(i % 4);  // 3 = no sector
  for (int i : {2, 5, 11}) SetFiltered(*db_, i, true);
  // Overwrites the list of Soft. An unreadable file is the one case here that fails and gives an
  // error text. A missing file, or a stock index past the end of its list, resolves to an empty
  // list and counts as success.
  test::WriteFileBytes(SourceFileName(User({0, 1, 1}), false), "no list image");
  V all;
  for (int i = 0; i < kStocks; ++i) all.push_back(static_cast<std::uint16_t>(i));
  struct Case {
    const char* name;
    TSourceAddress address;
    V stocks;
    bool ok;
  };
  // A sector lists its stocks industry by industry and not in numerical order: first those with i
  // % 4 equal to 0, then those with 1.
  const std::vector<Case> cases = {
      {"index list 3", Addr(ssBuiltIn, {3}), {9, 8}, true},
      {"missing index list", Addr(ssBuiltIn, {4}), {}, true},
      {"sector 0: industries 0 then 1", Addr(ssBuiltIn, {0, 0}), {0, 4, 8, 12, 16, 1, 5, 9, 13, 17}, true},
      {"industry 2", Addr(ssBuiltIn, {0, 1, 2}), {2, 6, 10, 14, 18}, true},
      {"user list", User({0, 0, 0}), {1, 2, 3}, true},
      {"a stock inside a list", User({0, 0, 0, 1}), {2}, true},
      {"a stock past the list", User({0, 0, 0, 7}), {}, true},
      {"missing node file", User({0, 1}), {}, true},
      {"damaged node file", User({0, 1, 1}), {}, false},
      {"whole database", Addr(ssDatabase, {0}), all, true},
      {"filtered database", Addr(ssFiltered, {0}), {2, 5, 11}, true},
      {"temporary", Addr(ssTemp, {0}), {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The list starts with a stale entry and a stale Origin. Resolving must empty it even on
    // failure and set Origin to -1, but leave the caller's AllowDuplicates setting alone.
    auto list = MakeList({77});
    list->AllowDuplicates = 1;
    list->Origin = 5;
    std::string error;
    EXPECT_EQ(ResolveSourceStocks(c.address, *list, &error), c.ok);
    EXPECT_EQ(Entries(*list), c.stocks);
    EXPECT_EQ(list->Origin, -1);
    EXPECT_EQ(list->AllowDuplicates, 1);
    EXPECT_EQ(error.empty(), c.ok);
  }
}

TEST_F(SourceProviderTest, DraggedSourceIsResolvedOnlyForAWholeSource) {
  SharedSources.DragSource = User({0, 0, 1});
  SharedSources.DragList = *MakeList({9});
  // With an Origin of 2 the list already holds the dragged stocks and must be kept. An Origin of
  // -1 marks a whole source, whose stocks are read from its node and replace the 9.
  SharedSources.DragList.Origin = 2;
  ResolveDraggedSource();
  EXPECT_EQ(Entries(SharedSources.DragList), V{9});
  SharedSources.DragList.Origin = -1;
  ResolveDraggedSource();
  EXPECT_EQ(Entries(SharedSources.DragList), (V{4, 5}));
}

TEST_F(SourceProviderTest, WhichDropsAreAllowed) {
  struct Case {
    const char* name;
    TSourceAddress dragged, target;
    bool allowed;
  };
  // A list fits onto another list or into a portfolio one level above lists, but not at the root
  // two levels up. A single condition may go onto any of these criteria nodes, while whole
  // criteria may not. Index lists and the database can be dragged but never receive anything here.
  const std::vector<Case> cases = {
      {"stock list onto stock list", User({0, 0, 0}), User({0, 1, 0}), true},
      {"stock list onto Portfolios", User({0, 0, 0}), User({0}), false},
      {"stock list onto a List Portfolio", User({0, 0, 0}), User({0, 1}), true},
      {"stock list onto an index list", User({0, 0, 0}), Addr(ssBuiltIn, {1}), false},
      {"index list onto an index list", Addr(ssBuiltIn, {0}), Addr(ssBuiltIn, {1}), false},
      {"stock list onto the database", User({0, 0, 0}), Addr(ssDatabase, {0}), false},
      {"index list onto a stock list", Addr(ssBuiltIn, {0}), User({0, 1, 0}), true},
      {"index list onto a List Portfolio", Addr(ssBuiltIn, {0}), User({0, 1}), true},
      {"index list onto Portfolios", Addr(ssBuiltIn, {0}), User({0}), false},
      {"database onto a List Portfolio", Addr(ssDatabase, {0}), User({0, 1}), true},
      {"List Portfolio onto Portfolios", User({0, 0}), User({0}), true},
      {"stock onto a stock list", User({0, 0, 0, 1}), User({0, 1, 0}), true},
      {"stock onto a stock in a list", User({0, 0, 0, 1}), User({0, 1, 0, 0}), true},
      {"condition onto criteria", User({1, 0, 0, 1, 0}), User({1, 0, 1, 1}), true},
      {"condition onto buy criteria", User({1, 0, 0, 1, 0}), User({8, 0, 0, 0}), true},
      {"criteria onto criteria", User({1, 0, 0, 1}), User({1, 0, 1, 1}), false},
      {"buy criteria onto sell criteria", User({8, 0, 0, 0}), User({8, 0, 0, 1}), false},
      {"criteria onto buy criteria", User({1, 0, 0, 1}), User({8, 0, 0, 0}), false},
      {"scan onto a scan (several child kinds)", User({1, 0, 0}), User({1, 0, 1}), false},
      {"onto a condition line", User({1, 0, 0, 1, 0}), User({1, 0, 1, 1, 0}), false},
      {"onto an invalid node", User({0, 0, 0}), User({4, 0}), false},
  };
  const auto before = DynamicFiles();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The last argument false only asks whether the drop is allowed, so the checks after the loop
    // expect unchanged files and no notifications.
    EXPECT_EQ(DropSourceOnto(c.dragged, c.target, false), c.allowed);
  }
  EXPECT_EQ(DynamicFiles(), before);
  EXPECT_TRUE(added.empty() && contents.empty());
}

TEST_F(SourceProviderTest, RefusedCriteriaDropWritesNothing) {
  const auto before = DynamicFiles();
  // With true the drop would be carried out, so the refusal has to come before anything is
  // written.
  EXPECT_FALSE(DropSourceOnto(User({1, 0, 0, 1}), User({1, 0, 1, 1}), true));
  EXPECT_FALSE(DropSourceOnto(User({8, 0, 0, 0}), User({8, 0, 0, 1}), true));
  EXPECT_EQ(DynamicFiles(), before);
  EXPECT_TRUE(added.empty());
}

TEST_F(SourceProviderTest, StockListOntoStockListAddsThroughTheLists) {
  EXPECT_TRUE(DropSourceOnto(User({0, 0, 0}), User({0, 1, 0}), true));
  ASSERT_EQ(contents.size(), 1u);
  // The text form is LOC1 for a user source followed by two digits for each index: {0,1,0} gives
  // 00, 01 and 00.
  EXPECT_EQ(contents[0].Address, "LOC1000100");
  EXPECT_EQ(contents[0].Flags, 5);
  EXPECT_EQ(contents[0].Stocks, (V{1, 2, 3}));
  // The transfer only announces the stocks. The file still holds its old entries because nothing
  // in this test applies the announcement.
  EXPECT_EQ(ReadList(User({0, 1, 0})), (V{6, 7}));  // the hub's list applies and saves

  // Onto a stock inside a list: that list receives them.
  EXPECT_TRUE(DropSourceOnto(User({0, 0, 1}), User({0, 1, 0, 1}), true));
  ASSERT_EQ(contents.size(), 2u);
  EXPECT_EQ(contents[1].Address, "LOC1000100");
  EXPECT_EQ(contents[1].Stocks, (V{4, 5}));
}

TEST_F(SourceProviderTest, StockListOntoAPortfolioBecomesANewList) {
  EXPECT_TRUE(DropSourceOnto(User({0, 0, 0}), User({0, 1}), true));
  // Oil is child 0 of Energy, so the new list becomes child 1. It is written at once and reported
  // as added, and no contents message is sent because no existing list grew.
  const TSourceAddress made = User({0, 1, 1});
  EXPECT_EQ(SourceCaption(made), "Chips");
  EXPECT_EQ(ReadList(made), (V{1, 2, 3}));
  EXPECT_EQ(added, std::vector<std::string>{"LOC1000101"});
  EXPECT_TRUE(contents.empty());
}

TEST_F(SourceProviderTest, DropTakesTheDragStateByOrigin) {
  struct Case {
    const char* name;
    int origin;
    V dragList;
    std::string caption;
    V stocks;
  };
  // Origin decides what is copied. At 3 and at -1 the stocks come from the source node and the 9
  // in the drag list is ignored, but only the former also brings the caption. At -2 the drag list
  // itself is taken, and its repeated 9 is stored once.
  const std::vector<Case> cases = {
      {"from a symbol list", 3, {9}, "Soft", {4, 5}},
      {"a whole source", -1, {9}, "", {4, 5}},
      {"the drag list itself", -2, {9, 9, 12, 9}, "", {9, 12}},
  };
  // Starts after Oil, which is child 0. Each drop then creates the next child, so the cases must
  // run in order.
  int child = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SharedSources.DragSource = User({0, 0, 1});
    SharedSources.DragList = *MakeList(c.dragList);
    SharedSources.DragList.Origin = c.origin;
    // The dragged address equals DragSource, which is what makes the transfer look at the drag
    // state at all.
    EXPECT_TRUE(DropSourceOnto(User({0, 0, 1}), User({0, 1}), true));
    const TSourceAddress made = User({0, 1, static_cast<std::uint8_t>(child++)});
    EXPECT_EQ(SourceCaption(made), c.caption);
    EXPECT_EQ(ReadList(made), c.stocks);
  }
}

TEST_F(SourceProviderTest, PasteNeverTakesTheStocksOfTheLastDrag) {
  // A drag of a selection from "Soft" left its stocks behind.
  SharedSources.DragSource = User({0, 0, 1});
  SharedSources.DragList = *MakeList({9});
  SharedSources.DragList.Origin = -2;

  // Pasting the same source copies its own stocks.
  SharedSources.ClipboardSource = User({0, 0, 1});
  SharedSources.SourceClipboard.Init();
  // Origin 0 stands for a whole copied source, so caption and stocks are read from the copy below
  // the clipboard root and not from the clipboard list.
  SharedSources.SourceClipboard.Origin = 0;
  const TSourceAddress copy = ClipboardCopy();
  // The copy has an extra stock, 13, which Soft itself lacks. Finding it in the result proves that
  // the paste read the copy and neither the original nor the drag list with its 9.
  Child(Child(ClipboardRoot(), "clip"), "Soft copy", {4, 5, 13});
  EXPECT_EQ(SourceToText(copy), "LOC1090000");
  EXPECT_TRUE(DropSourceOnto(User({0, 0, 1}), User({0, 1}), true, TTransferMode::Paste));
  EXPECT_EQ(SourceCaption(User({0, 1, 1})), "Soft copy");
  EXPECT_EQ(ReadList(User({0, 1, 1})), (V{4, 5, 13}));

  // Copied stocks on the clipboard.
  SharedSources.SourceClipboard = *MakeList({11, 12});
  // Origin 1 means the clipboard list itself holds the stocks, and the new list takes its name
  // from ClipboardCaption.
  SharedSources.SourceClipboard.Origin = 1;
  SharedSources.ClipboardCaption = "Picked";
  EXPECT_TRUE(DropSourceOnto(User({0, 0, 1}), User({0, 1}), true, TTransferMode::Paste));
  EXPECT_EQ(SourceCaption(User({0, 1, 2})), "Picked");
  EXPECT_EQ(ReadList(User({0, 1, 2})), (V{11, 12}));

  // A source neither dragged nor on the clipboard stands for itself, in both modes.
  for (TTransferMode mode : {TTransferMode::Drop, TTransferMode::Paste}) {
    contents.clear();
    EXPECT_TRUE(TransferSource(User({0, 0, 0}), User({0, 1, 0}), mode));
    ASSERT_EQ(contents.size(), 1u);
    EXPECT_EQ(contents[0].Stocks, (V{1, 2, 3}));
  }
}

TEST_F(SourceProviderTest, LineItemIsAppendedToTheReceivingFile) {
  EXPECT_TRUE(DropSourceOnto(User({1, 0, 0, 1, 1}), User({1, 0, 1, 1}), true));
  EXPECT_EQ(LoadLines(SourceFileName(User({1, 0, 1, 1}), false)), (TStringList{"cond C", "cond B"}));
  EXPECT_EQ(added, std::vector<std::string>{"LOC10100010101"});
  // Onto a condition of the same criteria (a drop the popup offers through the parent).
  EXPECT_TRUE(TransferSource(User({1, 0, 0, 1, 0}), User({1, 0, 1, 1, 0})));
  EXPECT_EQ(LoadLines(SourceFileName(User({1, 0, 1, 1}), false)), (TStringList{"cond C", "cond B", "cond A"}));
  EXPECT_EQ(added.back(), "LOC10100010102");
}

TEST_F(SourceProviderTest, PortfolioIsCopiedWithItsSubtree) {
  EXPECT_TRUE(DropSourceOnto(User({0, 0}), User({0}), true));
  EXPECT_EQ(SourceCaption(User({0, 2})), "Tech");
  EXPECT_EQ(ReadList(User({0, 2, 0})), (V{1, 2, 3}));
  EXPECT_EQ(ReadList(User({0, 2, 1})), (V{4, 5}));
  // Parents are reported before their children, so a listener already knows the new portfolio when
  // its lists arrive.
  EXPECT_EQ(added, (std::vector<std::string>{"LOC10002", "LOC1000200", "LOC1000201"}));
  EXPECT_EQ(ReadList(User({0, 0, 0})), (V{1, 2, 3}));  // a copy: the caller removes for a move
}

TEST_F(SourceProviderTest, RemoveSourceByKind) {
  // A condition line leaves its criteria file.
  EXPECT_TRUE(RemoveSource(User({1, 0, 0, 1, 0})));
  EXPECT_EQ(LoadLines(SourceFileName(User({1, 0, 0, 1}), false)), TStringList{"cond B"});
  EXPECT_EQ(deleted, std::vector<std::string>{"LOC10100000100"});

  // A stock leaves its list image (never edited as text), and the lists showing it are told.
  deleted.clear();
  // The last index is a position in the list, not a stock number: position 1 of {1, 2, 3} holds
  // stock 2. The contents message names the list and the stock, while the deleted record names the
  // position.
  EXPECT_TRUE(RemoveSource(User({0, 0, 0, 1})));
  EXPECT_EQ(ReadList(User({0, 0, 0})), (V{1, 3}));
  ASSERT_EQ(contents.size(), 1u);
  EXPECT_EQ(contents[0].Address, "LOC1000000");
  EXPECT_EQ(contents[0].Flags, 2);
  EXPECT_EQ(contents[0].Stocks, V{2});
  EXPECT_EQ(deleted, std::vector<std::string>{"LOC100000001"});

  // A node goes with its files; its later sibling takes its place.
  deleted.clear();
  // Soft moves from {0,0,1} to {0,0,0}, so an address kept for a later sibling no longer points at
  // the same node after a removal.
  EXPECT_TRUE(RemoveSource(User({0, 0, 0})));
  EXPECT_EQ(ReadList(User({0, 0, 0})), (V{4, 5}));
  EXPECT_EQ(SourceCaption(User({0, 0, 0})), "Soft");
  EXPECT_EQ(deleted, std::vector<std::string>{"LOC1000000"});

  // Index lists and the database are not user nodes, so removing them is refused.
  EXPECT_FALSE(RemoveSource(Addr(ssBuiltIn, {0})));
  EXPECT_FALSE(RemoveSource(Addr(ssDatabase, {0})));
}

TEST_F(SourceProviderTest, TemporaryListsAreReusedOldestFirst) {
  EXPECT_EQ(SourceToText(NewTempSource()), "LOC10700");
  const auto base = fs::file_time_type::clock::now() - std::chrono::hours(100);
  for (int i = 0; i < MaxTempSources; ++i) {
    const TSourceAddress a = Child(User({7}), "t" + std::to_string(i), {1}, true);
    // With children 0 and 1 present, the free index 2 is chosen although child 0 is already 100
    // hours old. Reuse begins only when all MaxTempSources places are taken.
    if (i == 1) {
      EXPECT_EQ(SourceToText(NewTempSource()), "LOC10702");
    }
    // Set after the file is created, since creating it gives it the current time. Equal times make
    // the result depend on the index alone.
    fs::last_write_time(SourceFileName(a, false), base);
  }
  // All equally old: child 0.
  EXPECT_EQ(SourceToText(NewTempSource()), "LOC10700");
  // Child 57 becomes one hour older than the others, so age has to win over the lower index.
  for (int i = 0; i < MaxTempSources; ++i)
    fs::last_write_time(SourceFileName(User({7, static_cast<std::uint8_t>(i)}), false),
                        base + std::chrono::hours(i == 57 ? 0 : 1));
  EXPECT_EQ(SourceToText(NewTempSource()), "LOC10757");

  // A temporary list that a window still shows through a bound symbol list is skipped, even
  // when it is the oldest; an unbound list holds on to nothing.
  tslist shown, unbound;
  shown.Source = User({7, 57});
  shown.Bound = true;
  unbound.Source = User({7, 3});
  // The global table is about to point at local objects, so it has to be restored before they go
  // out of scope. The checks in between use EXPECT, which carries on after a failure and so still
  // reaches the restore.
  const auto saved = SymbolLists;
  SymbolLists[4] = &shown;
  SymbolLists[5] = &unbound;
  // Makes child 3 the second oldest, half an hour after 57 and half an hour before the rest. With
  // 57 held by the bound list, 3 is next, and the unbound list showing it does not protect it.
  fs::last_write_time(SourceFileName(User({7, 3}), false), base + std::chrono::minutes(30));
  EXPECT_EQ(SourceToText(NewTempSource()), "LOC10703");
  // The two lists swap sources and both are now bound, so 57 and 3 are skipped. The others share
  // one time, and the lowest index, 0, is taken.
  unbound.Source = User({7, 57});
  unbound.Bound = true;
  shown.Source = User({7, 3});
  EXPECT_EQ(SourceToText(NewTempSource()), "LOC10700");  // both shown: the rest are equally old
  unbound.Bound = false;
  shown.Bound = false;
  // Once neither list is bound, both places can be reused again and 57 is the oldest.
  EXPECT_EQ(SourceToText(NewTempSource()), "LOC10757");
  SymbolLists = saved;
}

}  // namespace
}  // namespace quorin
