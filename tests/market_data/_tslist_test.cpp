/*
 * Exercises a stock list that is bound to a source address, shows that source's stocks through an
 * optional formula filter and reports changes to charts, a table and an explorer. A test typically
 * creates sources below a portfolio, binds the list, drives it with SetState, ApplyChange or a
 * notice, and then compares three things: the stocks shown, the log of listener calls and the list
 * file read back. Binding comes before attaching, and removing the last listener releases the
 * list, which may write its file. The formula filter hook, the streaming and fetching registries
 * and the notice hooks are globals, so the fixture resets the filter and both registries around
 * each test.
 */
#include "market_data/_tslist.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>

#include "market_data/_fetchoperator.h"
#include "market_data/croutines.h"
#include "tests/market_data/sourcetree_fixture.h"

namespace quorin {
namespace {

using namespace test;
using V = std::vector<std::uint16_t>;

// Keeps the even stocks.
void EvenFilter(const TFixedWordList& in, const std::string& formula, TFixedWordList& out) {
  // Any other formula fails the test, so a caller that may run the filter before the formula is
  // set has to wrap it.
  EXPECT_EQ(formula, "even");
  for (int p = 0; p < in.Count; ++p)
    if (in.Items[p] % 2 == 0) out.Add(in.Items[p]);
}
// Leaves the output as it came, which stands for a formula that matches no stock.
void NothingFilter(const TFixedWordList&, const std::string&, TFixedWordList&) {}

std::vector<std::uint16_t> StocksOf(const tslist& l) { return l.Stocks().Items; }

// A window listening to a list: records what it is told as "name:kind:args".
struct Recorder {
  std::string name;
  // Points at the fixture's one log, so the entries of several recorders also show the order in
  // which they were called.
  std::vector<std::string>* log;
  // The callbacks capture this, so a recorder has to stay at its address for as long as the list
  // may call it.
  TStateCallback State() {
    return [this](std::uint8_t code, int value) { log->push_back(name + ":state:" + IntToStr(code) + "," + IntToStr(value)); };
  }
  TContentCallback Content() {
    // The flags come first, then the entries as received. For a removal these are positions and
    // not stocks: "t:content:18,2,1" names positions 2 and 1.
    return [this](std::uint8_t flags, const TFixedWordList& l) {
      std::string s = name + ":content:" + IntToStr(flags);
      for (int p = 0; p < l.Count; ++p) s += "," + IntToStr(l.Items[p]);
      log->push_back(s);
    };
  }
  TQuoteCallback Quote() {
    return [this](std::uint16_t stock, const TIntradayBuffer&) { log->push_back(name + ":quote:" + IntToStr(stock)); };
  }
  TDataCallback Data() {
    return [this](const TStockDataRef& r) { log->push_back(name + ":data:" + IntToStr(r.Stock)); };
  }
  // Members are given by position, and the order differs from the table's: content comes fourth
  // here and second there.
  TChartListener Chart() { return {State(), Quote(), Data(), Content(), nullptr}; }
  TTableListener Table() { return {State(), Content(), Quote(), Data()}; }
};

class SymbolListTest : public SourceTreeTest {
 protected:
  void SetUp() override {
    // The base goes first, because Child needs the source tree to create the portfolio.
    SourceTreeTest::SetUp();
    list = std::make_unique<tslist>();
    savedFilter_ = SymbolListFormulaFilter;
    // With the global filter cleared, a test filters only through a function it hands to the list
    // itself.
    SymbolListFormulaFilter = nullptr;
    StreamerSources.Clear();
    FetcherSources.Clear();
    portfolio = Child(User({0}), "My Portfolio");
  }
  void TearDown() override {
    // Puts the global filter back for whatever test runs next in the same process.
    SymbolListFormulaFilter = savedFilter_;
    StreamerSources.Clear();
    FetcherSources.Clear();
    SourceTreeTest::TearDown();
  }
  Recorder Rec(const std::string& name) { return Recorder{name, &log}; }

  std::unique_ptr<tslist> list;
  std::vector<std::string> log;
  TSourceAddress portfolio;

 private:
  TFormulaFilter savedFilter_;
};

TEST_F(SymbolListTest, BindShowsTheSourceThroughItsFilter) {
  const TSourceAddress a = Child(portfolio, "Mixed", {3, 4, 6, 7, 10});
  // The window sets the formula and the filter switch, then binds without a reset.
  list->Formula = "even";
  list->Filtered = true;
  // Of 3, 4, 6, 7 and 10 the filter passes 4, 6 and 10. No stock is asked for (-1), so the
  // position starts at 0.
  list->Bind(5, a, false, true, -1, EvenFilter);
  EXPECT_TRUE(list->Filtered);
  EXPECT_TRUE(list->Bound);
  EXPECT_EQ(StocksOf(*list), (V{4, 6, 10}));
  EXPECT_EQ(list->Position(), 0);
  EXPECT_EQ(list->Index, 5);
  // The name shown is the parent's name, a colon and the source's own name.
  EXPECT_EQ(list->Name, "My Portfolio: Mixed");

  // A stock the filter hides: the unfiltered list, positioned on it.
  list->Bind(5, a, false, false, 7, EvenFilter);
  EXPECT_FALSE(list->Filtered);
  EXPECT_EQ(StocksOf(*list), (V{3, 4, 6, 7, 10}));
  // Positions count from 0, so stock 7, the fourth of the five, is at 3.
  EXPECT_EQ(list->Position(), 3);
  EXPECT_EQ(list->CurrentStock(), 7);

  // A formula that matches nothing: the unfiltered list, Filtered cleared.
  list->Bind(5, a, true, true, -1, NothingFilter);
  EXPECT_FALSE(list->Filtered);
  EXPECT_EQ(StocksOf(*list), (V{3, 4, 6, 7, 10}));
}

TEST_F(SymbolListTest, PositionStaysWithinTheList) {
  const TSourceAddress a = Child(portfolio, "Three", {1, 2, 3});
  const TSourceAddress empty = Child(portfolio, "Empty", {}, true);
  list->Bind(0, empty, true, false, -1);
  // An empty list has position -1 and current stock 65535. Neither a step nor a stored position of
  // 4 changes that.
  EXPECT_EQ(list->Position(), -1);
  EXPECT_EQ(list->CurrentStock(), 65535);
  EXPECT_EQ(list->StepPosition(1), -1);
  EXPECT_EQ(list->StepPosition(-1), -1);
  list->SetState(lsPosition, 4);
  EXPECT_EQ(list->Position(), -1);

  list->Bind(0, a, true, false, -1);
  struct Step {
    int position, n, expected;
  };
  // Steps wrap at both ends of the three stocks: one forward from 2 gives 0, one back from 0 gives
  // 2, and a step of 0 stays.
  for (const Step& s : std::vector<Step>{{2, 1, 0}, {0, -1, 2}, {1, 1, 2}, {1, -1, 0}, {0, 0, 0}}) {
    // Gives each case its own number in a failure message: position 2 with step 1 prints 21,
    // position 1 with step -1 prints 9.
    SCOPED_TRACE(s.position * 10 + s.n);
    list->SetState(lsPosition, s.position);
    EXPECT_EQ(list->StepPosition(s.n), s.expected);
    EXPECT_EQ(list->Position(), s.position);  // not stored
  }
  // Unlike a step, a stored position is clamped: 9 becomes the last index 2, and -5 becomes 0.
  list->SetState(lsPosition, 9);
  EXPECT_EQ(list->Position(), 2);
  list->SetState(lsPosition, -5);
  EXPECT_EQ(list->Position(), 0);

  // Removals keep the current stock where it is still listed, and -1 once the list is empty.
  list->SetState(lsPosition, 2);
  // Position 2 holds stock 3. With stock 1 gone the list is 2, 3, so the position has to drop to 1
  // to stay on stock 3.
  list->ApplyChange(cfRemoved, *MakeList({1}));
  EXPECT_EQ(list->Position(), 1);
  EXPECT_EQ(list->CurrentStock(), 3);
  // Here the current stock itself goes. Only stock 2 is left, and the position falls back to 0.
  list->ApplyChange(cfRemoved, *MakeList({3}));
  EXPECT_EQ(list->Position(), 0);
  list->ApplyChange(cfRemoved, *MakeList({2}));
  EXPECT_EQ(list->Position(), -1);
  EXPECT_EQ(list->CurrentStock(), 65535);
  // The first stock added to an empty list becomes the current one, so the position leaves -1
  // without a SetState.
  list->ApplyChange(cfAdded, *MakeList({5}));
  EXPECT_EQ(list->Position(), 0);
}

TEST_F(SymbolListTest, NoticesReachTheirListeners) {
  // The whole database is bound so that position 3 and stock 7, used below, exist in the list.
  list->Bind(0, Addr(ssDatabase, {0}), true, false, -1);
  Recorder c1 = Rec("c1"), c2 = Rec("c2"), t = Rec("t");
  EXPECT_EQ(list->AttachChart(c1.Chart()), 1);
  EXPECT_EQ(list->AttachChart(c2.Chart()), 2);
  list->AttachTable(t.Table());

  list->SetState(lsPosition, 3);  // only the chart in the highest slot, then the table
  EXPECT_EQ(log, (std::vector<std::string>{"c2:state:1,3", "t:state:1,3"}));
  log.clear();
  list->NotifyName();
  EXPECT_EQ(log, (std::vector<std::string>{"c1:state:2,-1", "c2:state:2,-1", "t:state:2,-1"}));
  log.clear();
  list->SetState(lsSorted | lsResync, 0);
  // The two flags reach the table in one call, 24, while the charts get the same notice as for a
  // name change. The value 0 is not passed on; listeners see -1.
  EXPECT_EQ(log, (std::vector<std::string>{"t:state:24,-1", "c1:state:2,-1", "c2:state:2,-1"}));

  log.clear();
  TIntradayBuffer buffer{};
  list->NotifyQuote(7, buffer);
  // A quote for a stock the list does not hold is dropped before any listener, so the log has no
  // entry for it.
  list->NotifyQuote(kStocks + 5, buffer);  // not in the list
  list->NotifyData(MakeStockDataRef(2, 9));
  EXPECT_EQ(log, (std::vector<std::string>{"c1:quote:7", "c2:quote:7", "t:quote:7", "c1:data:2", "c2:data:2",
                                           "t:data:2"}));

  // Listeners with a slot that is not positive are not called.
  log.clear();
  // Slot 200 counts as not positive, as it would in a signed byte (200 - 256 = -56). The first
  // chart falls silent while the second chart and the table still hear.
  list->ChartSlots[1] = 200;
  list->NotifyName();
  EXPECT_EQ(log, (std::vector<std::string>{"c2:state:2,-1", "t:state:2,-1"}));
}

TEST_F(SymbolListTest, ShowAndStreamingRequests) {
  const TSourceAddress a = Child(portfolio, "L", {4, 5});
  list->Bind(0, a, true, false, 5);
  std::vector<std::string> shown;
  OnShowSource.Bind(this, [&](const TSourceAddress& s, std::uint8_t mode, std::uint8_t options, const TStockDataRef& r) {
    shown.push_back(SourceToText(s) + "/" + IntToStr(mode) + "/" + IntToStr(options) + "/" + IntToStr(r.Stock) + "/" +
                    IntToStr(r.Timeframe) + "/" + IntToStr(r.Extra));
  });
  CurrentStockData = MakeStockDataRef(9, 9);
  // Both flags in one call raise two requests. The first carries CurrentStockData (9, 9); the
  // second carries the list's own current stock, 5, with timeframe 65535.
  list->SetState(lsShowTable | lsShowChart, 0);
  // CurrentStockData is global, so it is cleared again before anything else can read it.
  CurrentStockData = ClearedStockDataRef();
  EXPECT_EQ(shown, (std::vector<std::string>{"LOC1000000/2/1/9/9/-1", "LOC1000000/1/1/5/65535/-1"}));

  std::vector<const void*> streamed, fetched;
  OnStreamListChanged.Bind(this, [&](const void* l) { streamed.push_back(l); });
  OnFetchListChanged.Bind(this, [&](const void* l) { fetched.push_back(l); });
  list->SetState(lsStreaming, 1);
  list->SetState(lsStreaming, 2);
  // After both streaming requests each registry holds one entry, and the streamer's is the bound
  // source.
  ASSERT_EQ(StreamerSources.Count, 1);
  EXPECT_TRUE(SameSource(StreamerSources.GetAddress(0), a));
  EXPECT_EQ(FetcherSources.Count, 1);
  list->ApplyChange(cfAdded, *MakeList({6}));  // both followers hear of the change
  // By now each hook has been raised twice over two SetState calls and one ApplyChange, each time
  // with this list as the argument.
  EXPECT_EQ(streamed, (std::vector<const void*>{list.get(), list.get()}));
  EXPECT_EQ(fetched, (std::vector<const void*>{list.get(), list.get()}));
  // The value -1 takes the source out of the streamer's registry again.
  list->SetState(lsStreaming, -1);
  EXPECT_EQ(StreamerSources.Count, 0);
}

TEST_F(SymbolListTest, ApplyChangeAddsRemovesAndSaves) {
  const TSourceAddress a = Child(portfolio, "L", {1, 4, 9, 12});
  list->Bind(0, a, true, false, -1);
  Recorder t = Rec("t"), e = Rec("e");
  list->AttachTable(t.Table());
  list->AttachExplorer(e.Content());

  // Stock 4 is already listed and 15 is named twice, so only 15 and 16 are added. The explorer
  // hears the request as it was made, the table only what really changed.
  list->ApplyChange(cfAdded, *MakeList({4, 15, 16, 15, 99}));  // 99 is no stock of the database
  EXPECT_EQ(StocksOf(*list), (V{1, 4, 9, 12, 15, 16}));
  EXPECT_EQ(log, (std::vector<std::string>{"e:content:1,4,15,16,15,99", "t:content:1,15,16"}));
  EXPECT_EQ(ReadList(a), (V{1, 4, 9, 12}));  // not saved without flag 16

  log.clear();
  // In 1, 4, 9, 12, 15, 16 the last entry, 9, goes first from position 2, then 4 from position 1.
  // The table is told 2,1 with flags 2 + 16 = 18.
  list->ApplyChange(cfRemoved | cfSave, *MakeList({4, 9}));  // former positions, last entry first
  EXPECT_EQ(StocksOf(*list), (V{1, 12, 15, 16}));
  EXPECT_EQ(log.back(), "t:content:18,2,1");
  // Saving writes the whole list, so 15 and 16, added earlier without the save flag, reach the
  // file now.
  EXPECT_EQ(ReadList(a), (V{1, 12, 15, 16}));

  // Replacing drops the old stocks and keeps the new order as given: 3 stays before 2.
  list->ApplyChange(cfReplace | cfAdded, *MakeList({3, 2}));
  EXPECT_EQ(StocksOf(*list), (V{3, 2}));
}

TEST_F(SymbolListTest, ManyRemovalsReportTheSamePositionsAsOneByOne) {
  // The fixed seed repeats the same shuffles in each run, so a failing round can be reproduced.
  std::mt19937 random(7);
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    V stocks;
    for (int i = 0; i < kStocks; ++i) stocks.push_back(static_cast<std::uint16_t>(i));
    // Stocks past the database's last index are skipped, so it is raised to let 0 to 5000 into the
    // list.
    db_->LastIndex = 5000;
    V all(5001);
    for (int i = 0; i <= 5000; ++i) all[static_cast<std::size_t>(i)] = static_cast<std::uint16_t>(i);
    std::shuffle(all.begin(), all.end(), random);
    V removed(all.begin(), all.begin() + 700);
    removed.push_back(removed[3]);  // a stock named twice goes once
    removed.push_back(6000);        // one that is not listed
    // The positions one-by-one deletion reports.
    V model = all, expected;
    // Walks the removals from the last entry, as the list does. Each position is counted in the
    // list as already shortened: removing {30, 10} from 10, 20, 30 reports 0 for stock 10, then 1
    // for stock 30, not 2.
    for (auto it = removed.rbegin(); it != removed.rend(); ++it) {
      auto f = std::find(model.begin(), model.end(), *it);
      // Skips stock 6000 and the earlier mention of the doubled stock, which its copy near the end
      // has already removed.
      if (f == model.end()) continue;
      expected.push_back(static_cast<std::uint16_t>(f - model.begin()));
      model.erase(f);
    }
    list->Bind(0, Addr(ssTemp, {0}), true, false, -1);
    // Loaded directly, the stocks keep their shuffled order, so a stock's position can't be worked
    // out from its number.
    list->LoadStocks(*MakeList(all));
    V reported;
    // Only the content notice is caught. Each call overwrites the last, leaving the positions
    // reported by the removal.
    list->AttachTable({nullptr, [&](std::uint8_t, const TFixedWordList& l) { reported = Entries(l); }, nullptr, nullptr});
    list->ApplyChange(cfRemoved, *MakeList(removed));
    EXPECT_EQ(StocksOf(*list), model);
    EXPECT_EQ(reported, expected);
    for (std::uint16_t s : removed) EXPECT_FALSE(list->Contains(s));
  }
}

TEST_F(SymbolListTest, FilteredChangesGoToTheFullList) {
  const TSourceAddress a = Child(portfolio, "L", {1, 2, 3, 4});
  list->Bind(0, a, true, true, -1, [](const TFixedWordList& in, const std::string& formula, TFixedWordList& out) {
    if (formula.empty()) out = in;  // until the formula is set
    else EvenFilter(in, formula, out);
  });
  // Sets the formula and runs the filter again; until here the list showed all four stocks.
  list->Refill("even");
  ASSERT_TRUE(list->Filtered);
  EXPECT_EQ(StocksOf(*list), (V{2, 4}));
  // The new stocks 5 and 6 go to the source's file even without the save flag, while the filtered
  // view gains only 6.
  list->ApplyChange(cfAdded, *MakeList({5, 6, 2}));
  EXPECT_EQ(ReadList(a), (V{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(StocksOf(*list), (V{2, 4, 6}));
  // Stock 3 is hidden by the filter but still leaves the file, since a saved removal works on the
  // full list.
  list->ApplyChange(cfRemoved | cfSave, *MakeList({4, 3}));
  EXPECT_EQ(StocksOf(*list), (V{2, 6}));
  EXPECT_EQ(ReadList(a), (V{1, 2, 5, 6}));
  list->ApplyChange(cfRemoved, *MakeList({6}));  // without flag 16 the source keeps it
  EXPECT_EQ(ReadList(a), (V{1, 2, 5, 6}));
  // Released, a filtered list writes nothing.
  list->Release();
  EXPECT_EQ(ReadList(a), (V{1, 2, 5, 6}));
}

TEST_F(SymbolListTest, ReleaseWritesOnlyUserStockLists) {
  const TSourceAddress a = Child(portfolio, "L", {1, 2});
  list->Bind(0, a, true, false, -1);
  Recorder t = Rec("t");
  list->AttachTable(t.Table());
  // Table and chart are counted apart, so the list has two listeners although one recorder serves
  // both.
  const int slot = list->AttachChart(t.Chart());
  list->ApplyChange(cfAdded, *MakeList({7}));
  list->RemoveListener(lkTable, 0);
  EXPECT_TRUE(list->Bound);  // a chart still listens
  EXPECT_EQ(ReadList(a), (V{1, 2}));
  // With the last listener gone the list releases itself, and that writes stock 7 to the file.
  list->RemoveListener(lkChart, slot);
  EXPECT_FALSE(list->Bound);
  EXPECT_EQ(ReadList(a), (V{1, 2, 7}));

  // The database and the index lists have no list file; other kinds keep their own data.
  const auto before = DynamicFiles();
  for (const TSourceAddress& s : {Addr(ssDatabase, {0}), Addr(ssBuiltIn, {0}), Addr(ssFiltered, {0})}) {
    list->Bind(0, s, true, false, -1);
    list->Release();
  }
  EXPECT_EQ(DynamicFiles(), before);
  const TSourceAddress scans = Child(User({1}), "Scans");
  const TSourceAddress scan = Child(scans, "Scan");
  // This file holds a scan's settings and no stocks; a release that wrote the shown list would
  // destroy them.
  SaveLines(SourceFileName(scan, false), {"scan settings"});
  list->Bind(0, scan, true, false, -1);
  list->Release();
  EXPECT_EQ(LoadLines(SourceFileName(scan, false)), TStringList{"scan settings"});
  // A damaged list file is not overwritten by the empty list shown in its place.
  const TSourceAddress damaged = Child(portfolio, "Damaged");
  test::WriteFileBytes(SourceFileName(damaged, false), "garbage");
  list->Bind(0, damaged, true, false, -1);
  // Even a stock added by hand does not make the unreadable file writable on release.
  list->ApplyChange(cfAdded, *MakeList({3}));
  list->Release();
  EXPECT_EQ(test::ReadFileBytes(SourceFileName(damaged, false)), "garbage");
}

TEST_F(SymbolListTest, StocksPastTheDatabaseAreSkipped) {
  // Valid stocks run from 0 to kStocks - 1, so the last two entries are dropped on binding.
  const TSourceAddress a = Child(portfolio, "L", {1, kStocks - 1, kStocks, 40000});
  list->Bind(0, a, true, false, -1);
  EXPECT_EQ(StocksOf(*list), (V{1, kStocks - 1}));
  EXPECT_FALSE(list->Contains(kStocks));
}

TEST_F(SymbolListTest, DraggedStocksAreAddedThroughTheHub) {
  const TSourceAddress a = Child(portfolio, "L", {1});
  const TSourceAddress from = Child(portfolio, "From", {8, 9});
  list->Bind(0, a, true, false, -1);
  SharedSources.DragSource = from;
  // The drag list names no stocks of its own here, so 8 and 9 have to come from the source being
  // dragged.
  SharedSources.DragList.Init();
  SharedSources.DragList.Origin = -1;
  list->AddDraggedStocks();
  // The list asks the hub for the change and the fixture records that request; the stocks aren't
  // read from the list itself.
  ASSERT_EQ(contents.size(), 1u);
  EXPECT_EQ(contents[0].Address, SourceToText(a));
  EXPECT_EQ(contents[0].Flags, 5);
  EXPECT_EQ(contents[0].Stocks, (V{8, 9}));
}

// A chart window: keeps the slot the list gave it and leaves through it.
struct Chart {
  int id = 0;
  int slot = -1;
};

TEST_F(SymbolListTest, ChartSlotsNeverPassFiftyAndChartsLeaveTheirOwnSlot) {
  list->Bind(0, Addr(ssDatabase, {0}), true, false, -1);
  std::vector<int> heard;
  std::vector<std::unique_ptr<Chart>> open;
  int nextId = 0;
  auto openChart = [&] {
    auto c = std::make_unique<Chart>();
    c->id = nextId++;
    // The callbacks hold this pointer. It stays valid when the vector grows, because the charts
    // live on the heap.
    Chart* raw = c.get();
    TChartListener l;
    l.State = [&heard, raw](std::uint8_t, int) { heard.push_back(raw->id); };
    // The list may move a chart to another slot; without this update the chart would later remove
    // whichever one has taken its old slot.
    l.Renumbered = [raw](int newSlot) { raw->slot = newSlot; };
    raw->slot = list->AttachChart(std::move(l));
    EXPECT_GE(raw->slot, 1);
    EXPECT_LE(raw->slot, MaxChartSlots);
    open.push_back(std::move(c));
  };
  auto closeChart = [&](std::size_t i) {
    // The chart leaves the list before it is destroyed, since the list's callbacks still point to
    // it.
    list->RemoveListener(lkChart, open[i]->slot);
    open.erase(open.begin() + static_cast<std::ptrdiff_t>(i));
  };
  openChart();  // stays open all along
  openChart();
  openChart();  // stays open all along
  // The newest chart is still open whenever the next one attaches, so simply counting up would run
  // past the limit: 3 + 60 = 63 charts are opened for 50 slots.
  for (int cycle = 0; cycle < 60; ++cycle) {
    openChart();
    closeChart(open.size() - 2);  // the one opened before
    ASSERT_TRUE(list->Bound);
    EXPECT_LE(list->LastListenerSlot(), MaxChartSlots);
  }
  ASSERT_EQ(open.size(), 3u);
  // Every chart still hears exactly once, and each leaves with exactly its own slot.
  while (!open.empty()) {
    heard.clear();
    list->NotifyName();
    std::vector<int> ids;
    for (auto& c : open) ids.push_back(c->id);
    // Slot order need not be the order of opening, so the heard ids are sorted; the ids of the
    // open charts already ascend.
    std::vector<int> sortedHeard = heard;
    std::sort(sortedHeard.begin(), sortedHeard.end());
    EXPECT_EQ(sortedHeard, ids);
    // Removing with a wrong slot would silence another chart, and the next round would miss its
    // id.
    closeChart(0);
  }
  EXPECT_FALSE(list->Bound);  // the last one released the list
}

TEST_F(SymbolListTest, FiftyChartsFillTheList) {
  list->Bind(0, Addr(ssDatabase, {0}), true, false, -1);
  // Listeners without callbacks still take a slot each, numbered from 1.
  for (int i = 1; i <= MaxChartSlots; ++i) EXPECT_EQ(list->AttachChart({}), i);
  EXPECT_EQ(list->AttachChart({}), -1);
  list->RemoveListener(lkChart, 10);
  // Slots 11 to 50 close the gap at 10 and become 10 to 49, which frees 50.
  EXPECT_EQ(list->AttachChart({}), 50);  // the others moved down to make room
  EXPECT_EQ(list->LastListenerSlot(), 50);
}

TEST_F(SymbolListTest, ListsFollowTheFilesOfADeletedNodesSiblings) {
  CreateSymbolLists();
  std::vector<TSourceAddress> kids;
  for (int i = 0; i < 4; ++i)
    kids.push_back(Child(portfolio, "L" + std::to_string(i), {static_cast<std::uint16_t>(i + 1)}));
  const TSourceAddress other = Child(User({0}), "Other");
  const TSourceAddress otherList = Child(other, "O", {10});
  // Binds one of the global lists, using its index as the window number as well.
  auto bind = [](int n, const TSourceAddress& a) { SymbolLists[static_cast<std::size_t>(n)]->Bind(n, a, true, false, -1); };
  bind(0, kids[1]);
  bind(1, kids[2]);
  bind(2, kids[3]);
  bind(3, otherList);
  // Joins deletion to the lists: without this hook they would keep addresses that now belong to
  // other files.
  OnSourceDeleted.Bind(this, [](const TSourceAddress& a) { ShiftSymbolListsAfterDeletion(a); });

  TSourceAddress doomed = kids[1];
  // L1 goes, so L2 moves from index 1 + 1 to 1 and L3 from 3 to 2. The list that showed L1 turns
  // into an empty-handed temporary one.
  DeleteSource(doomed, true);
  EXPECT_EQ(SymbolLists[0]->Source.Scope, ssTemp);
  EXPECT_EQ(SourceToText(SymbolLists[0]->Source), "LOC20000");
  EXPECT_EQ(SymbolLists[0]->Name, "Temp");
  EXPECT_EQ(SourceToText(SymbolLists[1]->Source), "LOC1000001");
  EXPECT_EQ(SourceToText(SymbolLists[2]->Source), "LOC1000002");
  SymbolLists[1]->ApplyChange(cfAdded | cfSave, *MakeList({11}));
  SymbolLists[2]->ApplyChange(cfAdded | cfSave, *MakeList({12}));
  for (int n = 0; n < 3; ++n) SymbolLists[static_cast<std::size_t>(n)]->Release();
  // L0 comes before the deleted node and keeps its place, and the list turned temporary has
  // written nothing over it.
  EXPECT_EQ(ReadList(User({0, 0, 0})), V{1});
  EXPECT_EQ(ReadList(User({0, 0, 1})), (V{3, 11}));
  EXPECT_EQ(ReadList(User({0, 0, 2})), (V{4, 12}));

  // Deleting a portfolio moves lists of its lists away and lets the later portfolio's follow.
  bind(4, User({0, 0, 1}));
  TSourceAddress first = portfolio;
  DeleteSource(first, true);
  EXPECT_EQ(SourceToText(SymbolLists[4]->Source), "LOC20000");
  // With the first portfolio gone, Other moves from index 1 to 0, and its list O takes the address
  // that L0 had.
  EXPECT_EQ(SourceToText(SymbolLists[3]->Source), "LOC1000000");
  SymbolLists[3]->ApplyChange(cfAdded | cfSave, *MakeList({13}));
  EXPECT_EQ(ReadList(User({0, 0, 0})), (V{10, 13}));
  // Lists 0 to 2 were released above, so the first free one is 0.
  EXPECT_EQ(FindFreeSymbolList(), 0);
  FreeSymbolLists();
}

}  // namespace
}  // namespace quorin

namespace quorin {
namespace {

// A search result is a temporary list with nothing on disk behind it: a filter narrows what it
// shows and releasing the filter brings the whole result back (never an empty list).
TEST_F(SymbolListTest, ATemporaryListFiltersItsOwnStocks) {
  list->Bind(0, Addr(ssTemp, {0}), true, false, -1);
  list->ApplyChange(cfReplace | cfAdded, *MakeList({1, 2, 3, 4}));
  ASSERT_EQ(StocksOf(*list), (V{1, 2, 3, 4}));
  // The binding gave no filter, so it is set on the list before the first refill that needs it.
  list->FormulaFilter = EvenFilter;
  struct Case {
    bool filtered;
    std::string formula;
    V shown;
  };
  // Filtering a second time, after the full list came back, shows that the kept stocks were not
  // narrowed to 2 and 4.
  for (const Case& c : {Case{true, "even", {2, 4}}, Case{false, "", {1, 2, 3, 4}}, Case{true, "even", {2, 4}}}) {
    list->Filtered = c.filtered;
    list->Refill(c.formula);
    EXPECT_EQ(StocksOf(*list), c.shown) << "filtered " << c.filtered;
  }
  // Binding elsewhere forgets the kept stocks.
  list->Bind(0, Addr(ssTemp, {0}), false, false, -1);
  list->Filtered = false;
  list->Refill("");
  // Had the kept stocks outlived the new binding, 1, 2, 3 and 4 would return here.
  EXPECT_TRUE(StocksOf(*list).empty());
}

}  // namespace
}  // namespace quorin
