/*
 * Runs quick actions and builds popup menus against a small tree of sources, then checks which
 * operator was called, which events were raised and what the stored lists hold. An action works on
 * SharedSources.CurrentSource and, where stocks are selected, on SharedSources.Selection, so tests
 * set these before calling Execute. The tree holds the portfolio "Tech" at {0, 0} with the lists
 * "Chips" (1, 2, 3) and "Soft" (4, 5), and "Energy" at {0, 1} with one list (6, 7); a scan sits at
 * {1, 0, 0} and a filter at {2, 0, 0}. Addresses are positions, so removing a node shifts the ones
 * after it.
 */
#include "shell/quickactions.h"

#include <gtest/gtest.h>

#include "market_data/SourceProvider.h"
#include "market_data/settings.h"
#include "tests/shell/explorer_fixture.h"

namespace quorin {
namespace {

using namespace test;
using V = std::vector<std::uint16_t>;
using S = std::vector<std::string>;

// Records the action hooks as text lines in the order they fire, next to the operator calls and
// tree events that the base fixture collects.
class QuickActionsTest : public ExplorerTreeTest {
 protected:
  void SetUp() override {
    ExplorerTreeTest::SetUp();
    // Activating a filter overwrites the global DefaultFilter, so it is kept here and put back in
    // TearDown.
    savedFilter_ = DefaultFilter;
    actions.Hooks.SourceVisited = [this](const TSourceAddress& a, const std::string& caption) {
      hooks.push_back("Visited " + SourceToText(a) + " " + caption);
    };
    actions.Hooks.UpdateExplorerMenu = [this](const void*) { hooks.push_back("UpdateExplorerMenu"); };
    actions.Hooks.UpdateFilterMenu = [this](const void*) { hooks.push_back("UpdateFilterMenu"); };
  }
  void TearDown() override {
    DefaultFilter = savedFilter_;
    ExplorerTreeTest::TearDown();
  }
  // Execute takes no address: the source has to be current before the call.
  void Run(const TSourceAddress& at, int action) {
    SharedSources.CurrentSource = at;
    actions.Execute(action);
  }
  // Origin is set after the assignment, which replaces the whole selection.
  void SelectStocks(const V& stocks) {
    SharedSources.Selection = *MakeList(stocks);
    SharedSources.Selection.Origin = 1;
  }
  std::vector<std::string> Captions(const std::vector<TSourceMenuItem>& items) {
    std::vector<std::string> c;
    for (const auto& i : items) c.push_back(i.Caption);
    return c;
  }

  // Declared ahead of scoped and actions, so that the scheduler outlives both the override that
  // refers to it and the actions that queue work on it.
  TManualScheduler scheduler;
  TScopedScheduler scoped{scheduler};
  TQuickActions actions;
  std::vector<std::string> hooks;

 private:
  TSourceAddress savedFilter_;
};

TEST_F(QuickActionsTest, OperatorActionsReachTheOperatorOfTheSourcesKind) {
  const TSourceAddress scan = User({1, 0, 0});
  const TSourceAddress filter = User({2, 0, 0});
  struct Case {
    const char* name;
    TSourceAddress at;
    int action;
    S calls;
    S hooks;
  };
  // The start and watch actions on the scan, the filter and the simulation also report the source
  // as visited, while halting and the design views do not. The simulation has an empty caption,
  // hence the trailing space in its line. Halting also queues a menu refresh, but it leaves no
  // trace here because the scheduler is not advanced. The last two rows check that an action
  // without effect and an index beyond the table are ignored.
  const std::vector<Case> cases = {
      {"scan through", scan, qaScanStart, {"Scan:Start LOC1010000"}, {"Visited LOC1010000 Breakout"}},
      {"halt scan", scan, qaScanStop, {"Scan:Halt LOC1010000"}, {}},
      {"watch", scan, qaScanWatch, {"Scan:ShowSource4 LOC1010000"}, {"Visited LOC1010000 Breakout"}},
      {"edit criterium", scan, qaScanDesign, {"Scan:ShowSource1 LOC1010000"}, {}},
      {"update stock data", filter, qaDbUpdate, {"SetData:Start LOC1020000"}, {"Visited LOC1020000 Mine"}},
      {"view filtered database", filter, qaDbFiltGrid, {"SetData:ShowSource2 LOC1020000"}, {}},
      {"price alert goes to the alert operator", User({0, 0, 0, 1}), qaStockPrcAlert, {"Reaction:Start LOC100000001"}, {}},
      {"set condition", User({0, 0, 0, 1}), qaPriceCondition, {"Reaction:ShowSource1 LOC100000001"}, {}},
      {"start simulation", User({8, 0}), qaStartSimulation, {"System:Start LOC10800"}, {"Visited LOC10800 "}},
      {"an action without effect", scan, qaScanView, {}, {}},
      {"an index past the table", scan, 41, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The rows share one fixture, so the records of the row before must go first.
    calls.clear();
    hooks.clear();
    Run(c.at, c.action);
    EXPECT_EQ(calls, c.calls);
    EXPECT_EQ(hooks, c.hooks);
  }
}

TEST_F(QuickActionsTest, HaltRefreshesTheBarsOneHundredMillisecondsLater) {
  Run(User({1, 0, 0}), qaScanStop);
  EXPECT_TRUE(actions.StatusUpdatePending());
  // 99 ms is just short of the delay; the single millisecond after it completes the 100 and fires
  // both hooks, explorer menu first.
  scheduler.Advance(99);
  EXPECT_TRUE(hooks.empty());
  scheduler.Advance(1);
  EXPECT_EQ(hooks, (S{"UpdateExplorerMenu", "UpdateFilterMenu"}));
  scheduler.Advance(500);  // one shot
  EXPECT_EQ(hooks.size(), 2u);
  EXPECT_FALSE(actions.StatusUpdatePending());
}

TEST_F(QuickActionsTest, NewChildGoesToTheOperatorForLineItemsAndAddsANodeOtherwise) {
  // qaListNew reads NewParent and NewCaption instead of the current source; building a popup menu
  // is what fills them otherwise.
  actions.NewParent = User({1, 0, 0, 1});  // criteria: conditions are lines of its file
  actions.Execute(qaListNew);
  EXPECT_EQ(calls, S{"Scan:NewChild LOC101000001"});
  actions.NewParent = User({0, 1});
  actions.NewCaption = "New Stock List";
  std::vector<std::string> shown;
  OnSourceAdded.Bind(this, [&](const TSourceAddress& a, const std::string& caption, int, std::uint8_t window) {
    shown.push_back(SourceToText(a) + " " + caption + " " + IntToStr(window));
  });
  actions.Execute(qaListNew);
  EXPECT_EQ(SourceCaption(User({0, 1, 1})), "New Stock List");
  // The event comes twice: first for the bare node, whose empty caption leaves two spaces in the
  // text, then again once the caption is set. "Energy" already had one list, so the new node gets
  // position 1.
  EXPECT_EQ(shown, (S{"LOC1000101  255", "LOC1000101 New Stock List 255"}));
}

TEST_F(QuickActionsTest, OpenChartsOpensAtMostFiftyOne) {
  V sixty;
  // The remainder keeps each number within the fixture's stocks.
  for (int i = 0; i < 60; ++i) sixty.push_back(static_cast<std::uint16_t>(i % kStocks));
  SelectStocks(sixty);
  std::vector<TStockDataRef> opened;
  OnShowSource.Bind(this, [&](const TSourceAddress&, std::uint8_t mode, std::uint8_t options, const TStockDataRef& r) {
    EXPECT_EQ(mode, smChart);
    EXPECT_EQ(options, 1);
    opened.push_back(r);
  });
  Run(User({0, 0, 0}), qaVisChart);
  ASSERT_EQ(opened.size(), 51u);
  // Position 50 is the last one opened, so it is the first 51 entries that are taken, in the order
  // of the selection.
  EXPECT_EQ(opened[50].Stock, sixty[50]);
  EXPECT_EQ(opened[0].Timeframe, 65535);
}

TEST_F(QuickActionsTest, RemoveTakesAStockLineOrANodeOrTheSelectedStocks) {
  Run(User({0, 0, 0, 1}), qaListDel);  // stock 2 inside "Chips"
  EXPECT_EQ(ReadList(User({0, 0, 0})), (V{1, 3}));
  ASSERT_EQ(contents.size(), 1u);
  EXPECT_EQ(contents[0].Flags, cfRemoved);
  EXPECT_EQ(contents[0].Stocks, V{2});

  Run(User({0, 0, 0}), qaListDel);  // the node "Chips": "Soft" moves up
  EXPECT_EQ(SourceChildCount(User({0, 0})), 1);
  EXPECT_EQ(SourceCaption(User({0, 0, 0})), "Soft");
  EXPECT_EQ(ReadList(User({0, 0, 0})), (V{4, 5}));

  contents.clear();
  // With a selection the same action at the same address no longer means the node. "Soft" now sits
  // at {0, 0, 0}, and stock 5 is one of its entries.
  SelectStocks({5});
  Run(User({0, 0, 0}), qaListDel);
  ASSERT_EQ(contents.size(), 1u);
  // The request to take out the stocks carries cfApply as well, unlike the single line removed
  // above.
  EXPECT_EQ(contents[0].Flags, cfRemoved | cfApply);
  EXPECT_EQ(SourceChildCount(User({0, 0})), 1) << "a stock selection never removes its list";
}

TEST_F(QuickActionsTest, CutAndPasteMovesANodeWithItsSubtree) {
  Run(User({0, 0}), qaListCut);  // "Tech" with its two lists
  // "Energy" has moved up from {0, 1} to {0, 0}, and the cut subtree now lives under the
  // clipboard.
  EXPECT_EQ(SourceChildCount(User({0})), 1);
  EXPECT_EQ(SourceCaption(User({0, 0})), "Energy");
  EXPECT_EQ(SourceCaption(ClipboardCopy()), "Tech");
  // Pasting appends below the target, so "Tech" comes back behind "Energy" at {0, 1} with its
  // lists in their old order.
  Run(User({0}), qaListPaste);
  ASSERT_EQ(SourceChildCount(User({0})), 2);
  EXPECT_EQ(SourceCaption(User({0, 1})), "Tech");
  EXPECT_EQ(SourceCaption(User({0, 1, 1})), "Soft");
  EXPECT_EQ(ReadList(User({0, 1, 0})), (V{1, 2, 3}));
  EXPECT_EQ(ReadList(User({0, 0, 0})), (V{6, 7})) << "Energy's list is untouched";
}

TEST_F(QuickActionsTest, CopyAndPasteOfAStockSelectionMakesAListOrAddsToOne) {
  SelectStocks({2, 3});
  Run(User({0, 0, 0}), qaListCopy);
  // Emptying the selection makes sure the paste takes its stocks from the clipboard.
  SharedSources.Selection.Init();
  Run(User({0, 1}), qaListPaste);  // onto a portfolio: a new list
  ASSERT_EQ(SourceChildCount(User({0, 1})), 2);
  EXPECT_EQ(ReadList(User({0, 1, 1})), (V{2, 3}));
  // The new list inherits the caption of the list that was current when the stocks were copied.
  EXPECT_EQ(SourceCaption(User({0, 1, 1})), "Chips");
  // A list as target gets no child: the stocks are reported as an addition to the list itself.
  Run(User({0, 1, 0}), qaListPaste);  // onto a list: added and saved
  ASSERT_FALSE(contents.empty());
  EXPECT_EQ(contents.back().Address, "LOC1000100");
  EXPECT_EQ(contents.back().Flags, cfAdded | cfApply);
  EXPECT_EQ(contents.back().Stocks, (V{2, 3}));
}

TEST_F(QuickActionsTest, PasteOntoANodeThatRefusesTheClipboardDoesNothing) {
  Run(User({0, 0}), qaListCopy);  // a portfolio: copied under the clipboard root
  // Taken after the copy, because copying writes files of its own; the records of the copy are
  // dropped for the same reason. What remains to compare is the effect of the paste.
  const auto before = DynamicFiles();
  ClearRecords();
  Run(User({1, 0, 0, 1}), qaListPaste);  // criteria take no portfolio
  EXPECT_EQ(DynamicFiles(), before);
  EXPECT_TRUE(added.empty());
  EXPECT_TRUE(contents.empty());
}

TEST_F(QuickActionsTest, CutOnAManagedKindCopiesAndRemovesNothing) {
  const TSourceAddress filtered = User({2, 0, 0, 2});  // "Filtered Database" of a filter
  // Guards the premise: if the node were not managed, the refusal below would prove nothing.
  ASSERT_TRUE(SourceNodeOf(filtered).Managed);
  const auto before = DynamicFiles();
  Run(filtered, qaListCut);
  // The cut is refused as a whole, so not even a copy is left in the clipboard.
  EXPECT_FALSE(ClipboardFilled());
  EXPECT_EQ(DynamicFiles(), before);
  EXPECT_TRUE(deleted.empty());
}

TEST_F(QuickActionsTest, ACutTheTreeCannotCopyRemovesNothing) {
  // "Tech" holds a chain of nodes down to depth 9: its copy below the clipboard's holder
  // would go one level deeper than an address can.
  TSourceAddress a = User({0, 0, 0});
  // Each pass hangs one node below the one before, giving a chain rather than siblings.
  for (int d = 3; d <= MaxSourceDepth; ++d) a = Child(a, "deep" + IntToStr(d));
  Run(User({0, 0}), qaListCut);
  // A cut may remove the source only after its whole subtree has been copied. If the order were
  // turned round, a copy that fails on depth would lose the node.
  EXPECT_EQ(SourceChildCount(User({0})), 2) << "the node is still there";
  EXPECT_EQ(SourceCaption(User({0, 0})), "Tech");
  EXPECT_FALSE(ClipboardFilled());
}

TEST_F(QuickActionsTest, ActivatingAFilterStoresItRaisesAndSaves) {
  // Both hooks write into one list, so the check also fixes their order: the filter is activated
  // before the settings are saved.
  std::vector<std::string> seen;
  actions.Hooks.ActivateFilter = [&](const TSourceAddress& a) { seen.push_back("activate " + SourceToText(a)); };
  actions.Hooks.SaveSettings = [&] { seen.push_back("save"); };
  Run(User({2, 0, 0}), qaDbDef);
  EXPECT_TRUE(SameSource(DefaultFilter, User({2, 0, 0})));
  EXPECT_EQ(seen, (S{"activate LOC1020000", "save"}));
}

TEST_F(QuickActionsTest, DownloadForATableHandsTheChosenTimeframesToTheSetDataOperator) {
  // The hook marks the wanted slots and returns true to go ahead or false to cancel. Slots 0 and 9
  // end up as the list (0, 9) at {7, 0}, whose address LOC10700 is handed to the operator as the
  // second argument.
  actions.Hooks.ChooseTimeframes = [](std::array<bool, 10>& chosen) {
    chosen[0] = chosen[9] = true;
    return true;
  };
  Run(User({0, 0, 0}), qaDbDrop);
  ASSERT_EQ(calls, S{"SetData:Drop LOC1000000 LOC10700"});
  EXPECT_EQ(ReadList(User({7, 0})), (V{0, 9}));
  calls.clear();
  actions.Hooks.ChooseTimeframes = [](std::array<bool, 10>&) { return false; };
  Run(User({0, 0, 0}), qaDbDrop);
  EXPECT_TRUE(calls.empty()) << "a cancelled choice downloads nothing";
}

TEST_F(QuickActionsTest, PopupShowsTheStopActionOfARunningSource) {
  const TSourceAddress scan = User({1, 0, 0});
  SharedSources.CurrentSource = User({0});  // the menu judges its own source, not the last one
  EXPECT_EQ(Captions(actions.BuildSourcePopupMenu(scan, true)),
            (S{"&Scan through", "Cut", "Cop&y", "&Remove", "Rena&me"}));
  EXPECT_TRUE(SameSource(SharedSources.CurrentSource, scan));
  // Being in the operator's Running list is what turns "&Scan through" into "&Halt Scan".
  Op(TOperatorKind::Scan).Running = {scan};
  // Set to another source once more, so that the menu has to make the scan current itself before
  // it looks at the running state.
  SharedSources.CurrentSource = User({0});
  auto items = actions.BuildSourcePopupMenu(scan, true);
  EXPECT_EQ(items.front().Caption, "&Halt Scan");
  EXPECT_EQ(items.front().Action, qaScanStop);
  EXPECT_TRUE(items.front().Default);
  EXPECT_FALSE(items[1].Default);
}

TEST_F(QuickActionsTest, PopupItemsOfSeveralKinds) {
  struct Case {
    const char* name;
    TSourceAddress at;
    bool fromItem;
    S captions;
  };
  // Cut, copy, remove and rename appear only when the menu is opened on an item. The criteria row
  // has to stay last: the checks after the loop read the NewCaption and NewParent that the final
  // menu leaves behind.
  const std::vector<Case> cases = {
      {"List Portfolio", User({0, 0}), true, {"New Stock List", "Cut", "Cop&y", "&Remove", "Rena&me"}},
      {"List Portfolio outside an item", User({0, 0}), false, {"New Stock List"}},
      {"Price Events offer no New", User({3, 0}), true, {}},
      {"criteria: New Condition, no cut or rename", User({1, 0, 0, 1}), true, {"New Condition"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Captions(actions.BuildSourcePopupMenu(c.at, c.fromItem)), c.captions);
  }
  EXPECT_EQ(actions.NewCaption, "New Condition");
  EXPECT_TRUE(SameSource(actions.NewParent, User({1, 0, 0, 1})));
}

TEST_F(QuickActionsTest, PopupForOneSelectedStockNamesItAndOffersPasteWhenAccepted) {
  SelectStocks({2});
  auto items = actions.BuildSourcePopupMenu(User({0, 0, 0, 1}), true);
  ASSERT_FALSE(items.empty());
  EXPECT_EQ(items.front().Caption, "Open S2");
  // An action's picture number is shifted by SourceKindGlyphs, whereas the child menu of the last
  // test uses the picture of a source kind unshifted.
  EXPECT_EQ(items.front().Image, QuickActionImage(qaVisChart) + actions.SourceKindGlyphs);
  SelectStocks({2, 3});
  items = actions.BuildSourcePopupMenu(User({0, 0, 0, 1}), true);
  EXPECT_EQ(items.front().Caption, "Op&en Charts");

  SharedSources.CurrentSource = User({0, 0, 0});
  // Stocks 2 and 3 are still selected, so it is stocks that go to the clipboard and not the list
  // node. A list accepts them and is offered "&Paste"; criteria do not.
  actions.Execute(qaListCopy);
  SharedSources.Selection.Init();
  const S onList = Captions(actions.BuildSourcePopupMenu(User({0, 1, 0}), true));
  EXPECT_NE(std::find(onList.begin(), onList.end(), "&Paste"), onList.end());
  const S onCriteria = Captions(actions.BuildSourcePopupMenu(User({1, 0, 0, 1}), true));
  EXPECT_EQ(std::find(onCriteria.begin(), onCriteria.end(), "&Paste"), onCriteria.end());
}

TEST_F(QuickActionsTest, ChildSourcesMenuAndProgramWindowNames) {
  const auto items = FillChildSourcesMenu(User({0, 0}));
  ASSERT_EQ(items.size(), 2u);
  // The item's name is the address of the child as text, so the source can be told from the menu
  // item alone.
  EXPECT_EQ(items[1].Name, "LOC1000001");
  EXPECT_EQ(items[1].Caption, "Soft");
  EXPECT_EQ(items[1].Image, SourceKinds[0].Image);
  // The digit at the end of the first name shows that numbered instances count too, and the empty
  // name counts as foreign.
  for (const auto& [name, program] : std::vector<std::pair<const char*, bool>>{
           {"Tactive_chart3", true}, {"TSource", true}, {"Tmaster", true}, {"QFileDialog", false}, {"", false}}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(IsProgramWindowName(name), program);
  }
}

}  // namespace
}  // namespace quorin
