/*
 * Runs the scan operator against real criteria and quote files and compares what it publishes:
 * contents events, stored lists, captions, status texts and progress. A scan works on its own
 * thread but ends through a handler on the main thread, so results are read after WaitUntilIdle,
 * while a queued job also needs the manual scheduler to be advanced. The operator is created by
 * the first Op() call, which lets a test prepare nodes and queue files beforehand. Tests that need
 * other reactions to contents events rebind that slot, which replaces the recorder of the base
 * fixture. A fake set-data operator plays the update that may precede a scan.
 */
#include "analysis/_scanoperator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "market_data/_tslist.h"
#include "market_data/croutines.h"
#include "tests/analysis/scanoperator_fixture.h"

namespace quorin {
namespace {

using test::UserNode;

// The scans root with its container and queue, and one scan "Breakout" whose criteria are
// "close higher than 15". Stocks 0..4 are in the filtered database:
//   0 rose through 15 on the newest bar, 1 was above it on both bars, 2 fell below it,
//   3 has no quote file, 4 stayed below.
class ScanTest : public test::OperatorRootTest {
 protected:
  void SetUp() override {
    OperatorRootTest::SetUp();
    // Children are found by position, so the order of these two calls counts: the tests look for
    // the queue at child 1 of the root.
    AddChildSource(TScanOperator::ScansRoot(), "Scans", false);
    AddChildSource(TScanOperator::ScansRoot(), "Queue", false);
    scan_ = AddScan("Breakout", {CloseAbove(15)});
    WriteCloses(0, {10, 10, 20});
    WriteCloses(1, {20, 20, 20});
    WriteCloses(2, {20, 20, 10});
    WriteCloses(4, {10, 10, 10});
    for (int i = 0; i <= 4; ++i) SetFiltered(*StockDatabase, i, true);
    StockDatabase->LastIndex = 5;  // stock 5 has data but is not filtered
    WriteCloses(5, {20, 20, 20});
  }
  void TearDown() override {
    // The operator and the tables go first, while the database, paths and scheduler of the fixture
    // are still in place.
    op_.reset();
    tables_.clear();
    OperatorRootTest::TearDown();
  }

  // Files becomes child 0 and Criteria child 1, the positions used throughout the tests. With no
  // conditions the Criteria node is added but no criteria file is written.
  TSourceAddress AddScan(const std::string& caption, const std::vector<TCondition>& conditions) {
    const TSourceAddress scan = AddChildSource(TScanOperator::ScanContainer(), caption, false);
    AddChildSource(scan, "Files", false);
    const TSourceAddress criteria = AddChildSource(scan, "Criteria", false);
    if (!conditions.empty()) SaveConditions(criteria, conditions);
    return scan;
  }
  // What the program makes of the published contents: a table showing each result list
  // follows every change, and a list bound for the occasion applies it and saves it to the
  // node (flag 4). The recorded events go on being kept.
  void FeedListsAndTables() {
    // Takes the place of the recorder bound in SetUp, so the event has to be recorded here too or
    // For() would find nothing.
    OnSourceContentsChanged.Bind(this, [this](const TSourceAddress& a, std::uint8_t flags, const TFixedWordList& l) {
      contents.push_back({SourceToText(a), flags, test::ListEntries(l)});
      auto& table = tables_[SourceToText(a)];
      if (!table) {
        table = std::make_unique<tslist>();
        table->Bind(0, a, true, false, -1);
      }
      // The table gets the change without the apply flag: 37 arrives as 33 and 13 as 9. Saving is
      // left to the list below.
      table->ApplyChange(flags & ~cfApply, l);
      if (flags & cfApply) {
        // This list lives for one event, so what carries over from one portion to the next is the
        // list stored at the node.
        tslist occasion;
        occasion.Bind(0, a, true, false, -1);
        occasion.ApplyChange(flags, l);
        occasion.SaveToSource();
      }
    });
  }
  std::vector<std::uint16_t> TableStocks(const TSourceAddress& node) {
    // The lookup leaves an empty entry for a node that had no event; the feeding handler tests for
    // that and still creates the table later.
    auto& table = tables_[SourceToText(node)];
    if (!table) return {};
    const TWordList& w = table->Stocks();
    return std::vector<std::uint16_t>(w.Items.begin(), w.Items.begin() + w.Count);
  }

  TScanOperator& Op() {
    if (!op_) {
      // Made on first use, so a job queued before the first call is already there when the
      // operator looks. With timings of 1, a single Advance(1) brings the pump round.
      op_ = std::make_unique<TScanOperator>();
      op_->Timings = {1, 1};
      op_->Events.SourceVisited = [this](const TSourceAddress& a, const std::string& caption) {
        visited.push_back(SourceToText(a) + " " + caption);
      };
      op_->Events.UpdateExplorerMenu = [this](const void*) { ++menuUpdates; };
    }
    return *op_;
  }
  // Contents events of one node, in order.
  std::vector<test::TRecordedContents> For(const TSourceAddress& node) const {
    std::vector<test::TRecordedContents> out;
    for (const auto& c : contents)
      if (c.Address == SourceToText(node)) out.push_back(c);
    return out;
  }

  TSourceAddress scan_;
  std::unique_ptr<TScanOperator> op_;
  std::map<std::string, std::unique_ptr<tslist>> tables_;
  std::vector<std::string> visited;
  int menuUpdates = 0;
};

TEST_F(ScanTest, ScanThreadFillsTheThreeResultListsOfTheFilteredDatabase) {
  FeedListsAndTables();
  Op().Start(scan_);
  // Holds however fast the thread is: the run counts as ended after its end handler, which waits
  // for the main thread inside WaitUntilIdle.
  ASSERT_TRUE(Op().Running());
  Op().WaitUntilIdle();

  const TSourceAddress files = ChildSource(scan_, 0);
  ASSERT_EQ(SourceChildCount(files), 1);
  const TSourceAddress result = ChildSource(files, 0);
  EXPECT_EQ(SourceCaption(result), "Filtered Database");
  // An exact match on the bare address, which the recorder writes when the node was announced
  // without a caption.
  EXPECT_NE(std::find(added.begin(), added.end(), SourceToText(result)), added.end());
  EXPECT_EQ(SourceCaption(ChildSource(result, 1)), "New Stocks (Since one point ago)");
  // The filtered database is addressed as the scan's own address with another scope. The first
  // result list keeps that address as the caption of its child, which tells what was scanned.
  TSourceAddress filtered = scan_;
  filtered.Scope = ssFiltered;
  EXPECT_EQ(SourceCaption(ChildSource(ChildSource(result, 0), 0)), SourceToText(filtered));

  ASSERT_EQ(dialogs_.Questions.size(), 1u);
  EXPECT_EQ(dialogs_.Questions[0], "Criteria | Do you want to Update the Data for scanning?");

  struct Case {
    int child;
    std::vector<std::uint16_t> stocks;
  };
  // Stock 0 goes from 10 to 20, so it passes and is new; 1 stays at 20 and passes without being
  // new; 2 drops from 20 to 10 and is gone. Stocks 3 and 4 belong in none of the lists.
  for (const Case& c : std::vector<Case>{{0, {0, 1}}, {1, {0}}, {2, {2}}}) {
    SCOPED_TRACE(c.child);
    const auto events = For(ChildSource(result, c.child));
    // So few stocks never fill a portion, which leaves two events a list: 68 empties it and 37
    // closes it with the stocks found.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].Flags, 68);
    EXPECT_TRUE(events[0].Stocks.empty());
    EXPECT_EQ(events[1].Flags, 37);
    EXPECT_EQ(events[1].Stocks, c.stocks);
    EXPECT_EQ(LoadStocks(ChildSource(result, c.child)), c.stocks);  // the stored list
    EXPECT_EQ(TableStocks(ChildSource(result, c.child)), c.stocks);  // a table showing it
  }
  EXPECT_EQ(StatusText.Get(), "Filtered Database Scan Ended");
  EXPECT_EQ(StatusWindowText.Get(), "Clear");
  EXPECT_EQ(ProgressPercent.load(), 0);
  ASSERT_EQ(visited.size(), 1u);
  EXPECT_EQ(visited[0], SourceToText(ChildSource(result, 0)) + " Breakout Scan Results");
  EXPECT_EQ(stateChanges, 2);  // the thread's start and the end handler
  EXPECT_EQ(menuUpdates, 2);
  EXPECT_FALSE(Op().Running());
  EXPECT_EQ(Op().GetState(scan_), 0);
}

TEST_F(ScanTest, RescanReusesTheResultAndReplacesItsSource) {
  Op().Start(scan_);
  Op().WaitUntilIdle();
  Op().Start(scan_);
  Op().WaitUntilIdle();
  const TSourceAddress files = ChildSource(scan_, 0);
  // The second run has to find the node of the first again. A count of 2 here, or of the source
  // child below, would mean that a rescan adds instead of replacing.
  EXPECT_EQ(SourceChildCount(files), 1);
  EXPECT_EQ(SourceChildCount(ChildSource(ChildSource(files, 0), 0)), 1);
}

TEST_F(ScanTest, StateTextAndActiveSourceWhileScanning) {
  Op().Start(scan_);
  // The result node is already there when Start returns, so it can be looked up without waiting
  // for the thread.
  const TSourceAddress result = ChildSource(ChildSource(scan_, 0), 0);
  EXPECT_EQ(Op().GetState(scan_), 2);
  EXPECT_EQ(Op().GetState(result), 2);
  // Another position under the same Files node answers 1, not 2: the scan is busy, but not with
  // this result. No node was added there.
  EXPECT_EQ(Op().GetState(ChildSource(ChildSource(scan_, 0), 1)), 1);
  TSourceAddress active;
  Op().GetActiveSource(active);
  EXPECT_TRUE(SameSource(active, result));
  EXPECT_EQ(Op().GetStatusText(), "Breakout is scanning through Filtered Database");
  Op().WaitUntilIdle();
  EXPECT_EQ(Op().GetStatusText(), "");
}

TEST_F(ScanTest, ScanThreadQueuesASecondScanAndRunsItAfterTheFirst) {
  const TSourceAddress second = AddScan("Second", {CloseAbove(5)});
  Op().Start(scan_);
  Op().Start(second);  // the first has not ended: its end handler waits on the main thread
  const TSourceAddress queue = ChildSource(TScanOperator::ScansRoot(), 1);
  ASSERT_EQ(SourceChildCount(queue), 1);
  EXPECT_EQ(SourceCaption(ChildSource(queue, 0)), "Second : Filtered Database");
  // The result node of the second scan exists while its job is still waiting, because the stored
  // job has to name it.
  const TSourceAddress secondResult = ChildSource(ChildSource(second, 0), 0);
  // The job is the first line of the queue node's file, so it outlives the operator that queued
  // it.
  TScanJob job = TextToScanJob(ReadFileLine(SourceFileName(ChildSource(queue, 0), false), 0));
  EXPECT_TRUE(SameSource(job.Criteria, ChildSource(second, 1)));
  EXPECT_TRUE(SameSource(job.Result, secondResult));
  EXPECT_EQ(job.Source.Scope, ssFiltered);
  EXPECT_EQ(Op().Queue.Count, 1);

  // Ends the first scan alone. The queued one needs a scheduler tick, so its lists have had no
  // event yet.
  Op().WaitUntilIdle();
  EXPECT_TRUE(For(ChildSource(secondResult, 0)).empty());
  scheduler_.Advance(1);  // the pump
  EXPECT_TRUE(Op().Running());
  EXPECT_EQ(SourceChildCount(queue), 0);
  Op().WaitUntilIdle();
  EXPECT_EQ(dialogs_.Questions.size(), 2u);  // asked again for the queued job
  const auto events = For(ChildSource(secondResult, 0));
  ASSERT_EQ(events.size(), 2u);
  // With the line at 5, the newest closes 20, 20, 10 and 10 of stocks 0, 1, 2 and 4 all pass;
  // stock 3 still has no data.
  EXPECT_EQ(events[1].Stocks, (std::vector<std::uint16_t>{0, 1, 2, 4}));
  scheduler_.Advance(5);  // nothing left: the pump stays quiet
  EXPECT_FALSE(Op().Running());
}

TEST_F(ScanTest, JobsLeftInTheQueueStartWithTheOperator) {
  // A queue object apart from the operator's own writes the job, which leaves the queue as an
  // earlier operator would. Op() must not be called before the job is in.
  TScanQueue queue;
  TSourceAddress result = AddChildSource(ChildSource(scan_, 0), "Filtered Database", false);
  TSourceAddress filtered = scan_;
  filtered.Scope = ssFiltered;
  queue.Add(ChildSource(scan_, 1), filtered, result);
  EXPECT_EQ(queue.Count, 1);
  Op();
  scheduler_.Advance(1);
  EXPECT_TRUE(Op().Running());
  Op().WaitUntilIdle();
  EXPECT_EQ(For(ChildSource(result, 0)).back().Stocks, (std::vector<std::uint16_t>{0, 1}));
}

TEST_F(ScanTest, NoCriteriaShowsAddCriteriaFirstAndLeavesResultsAlone) {
  const TSourceAddress empty = AddScan("Empty", {});
  Op().Start(empty);
  Op().WaitUntilIdle();
  EXPECT_EQ(StatusText.Get(), "Add Scan Critera first");
  // Not even the emptying event is sent, so a result from an earlier run would keep its stocks.
  EXPECT_TRUE(contents.empty());
  EXPECT_FALSE(Op().Running());
}

TEST_F(ScanTest, DamagedCriteriaEndTheScanWithAReason) {
  const TSourceAddress bad = AddScan("Bad", {});
  // The file exists and has a line, but not one that reads as a condition, which is a different
  // case from the missing file above.
  SaveLines(SourceFileName(ChildSource(bad, 1), false), {"(&x$)(&y$)(&a$&b$&c$)"});
  Op().Start(bad);
  Op().WaitUntilIdle();
  // rfind with position 0 tests for a prefix, so the rest of the message may change without
  // failing the test.
  EXPECT_EQ(StatusText.Get().rfind("Scan criteria cannot be read", 0), 0u);
  EXPECT_TRUE(contents.empty());
}

TEST_F(ScanTest, ScanThreadPublishesPassingStocksInPortionsOfAHundred) {
  StockDatabase->LastIndex = 249;
  // Also overwrites the files from SetUp, so that all 250 stocks close at 20 and pass.
  for (int i = 0; i < 250; ++i) WriteCloses(static_cast<std::uint16_t>(i), {20, 20, 20, 20});
  FeedListsAndTables();
  TSourceAddress database = scan_;
  database.Scope = ssDatabase;
  // Drop names the source to scan, where Start took the filtered database.
  Op().Drop(scan_, database);
  Op().WaitUntilIdle();
  const TSourceAddress result = ChildSource(ChildSource(scan_, 0), 0);
  EXPECT_EQ(SourceCaption(result), "Database");
  const auto events = For(ChildSource(result, 0));
  ASSERT_EQ(events.size(), 4u);
  std::vector<int> flags, sizes;
  for (const auto& e : events) {
    flags.push_back(e.Flags);
    sizes.push_back(static_cast<int>(e.Stocks.size()));
  }
  // 250 passing stocks make two full portions of 100, and the remaining 50 travel with the closing
  // event. Adding a portion has its own flags, 13, apart from 68 for emptying and 37 for closing.
  EXPECT_EQ(flags, (std::vector<int>{68, 13, 13, 37}));
  EXPECT_EQ(sizes, (std::vector<int>{0, 100, 100, 50}));
  EXPECT_EQ(events[3].Stocks.back(), 249);  // the last stock is visited
  std::vector<std::uint16_t> all(250);
  for (int i = 0; i < 250; ++i) all[static_cast<std::size_t>(i)] = static_cast<std::uint16_t>(i);
  EXPECT_EQ(LoadStocks(ChildSource(result, 0)), all);
  EXPECT_EQ(TableStocks(ChildSource(result, 0)), all);
  EXPECT_TRUE(LoadStocks(ChildSource(result, 1)).empty());  // passed one bar before as well

  // Halted while the first portion is published, with the workers far ahead: nothing after
  // that portion is published, as when one thread scans.
  for (int workers : {1, 8}) {
    SCOPED_TRACE(workers);
    contents.clear();
    // Replaces the feeding handler as well, so these runs record events but store no lists.
    OnSourceContentsChanged.Bind(this, [this](const TSourceAddress& a, std::uint8_t flags, const TFixedWordList& l) {
      contents.push_back({SourceToText(a), flags, test::ListEntries(l)});
      if (flags == 13) Op().Halt(scan_);
    });
    Op().ScanWorkers = workers;
    Op().Drop(scan_, database);
    Op().WaitUntilIdle();
    const auto halted = For(ChildSource(result, 0));
    // Emptying, one portion and the closing event, which is sent after a halt too but with no
    // stocks. With 8 workers, stocks past the first hundred may already be evaluated; they must
    // not show up here.
    ASSERT_EQ(halted.size(), 3u);
    EXPECT_EQ(halted[1].Flags, 13);
    EXPECT_EQ(halted[1].Stocks.size(), 100u);
    EXPECT_EQ(halted[2].Flags, 37);
    EXPECT_TRUE(halted[2].Stocks.empty());
  }
}

// The stocks are evaluated on several threads; what is published, in which portions and order,
// with which progress, is what one thread gives (three bars each, like the fixture's, whose
// newest bars the database holds). Stocks with i % 7 == 3 have no data, i % 4 == 0
// fell below the line on the newest bar, the others rose through it or stayed above it.
TEST_F(ScanTest, ScanThreadOnEveryCoreGivesTheOneThreadResults) {
  constexpr int kCount = 170;
  StockDatabase->LastIndex = kCount - 1;
  std::vector<std::uint16_t> passing, fresh, gone;
  for (int i = 0; i < kCount; ++i) {
    const auto s = static_cast<std::uint16_t>(i);
    // Tested before the other rule, so it wins where both match: 24 % 7 is 3 and 24 % 4 is 0, and
    // stock 24 gets no file. Stock 3, the one without a file in SetUp, is skipped here as well.
    if (i % 7 == 3) continue;
    if (i % 4 == 0) {
      WriteCloses(s, {20, 20, 10});
      gone.push_back(s);
    } else if (i % 4 == 1) {
      WriteCloses(s, {10, 10, 20});
      fresh.push_back(s);
      passing.push_back(s);
    } else {
      WriteCloses(s, {20, 20, 20});
      passing.push_back(s);
    }
  }
  // Of 170 stocks 24 have no data and 37 fell, which leaves 109 passing: one full portion and a
  // rest of 9. The event count checked below depends on these bounds.
  ASSERT_GT(passing.size(), 100u);
  ASSERT_LT(passing.size(), 200u);
  struct Seen {
    std::string address;
    int flags;
    std::vector<std::uint16_t> stocks;
    int progress;
    // Progress is compared too, so two runs are equal only if each event was published at the same
    // percentage.
    bool operator==(const Seen&) const = default;
  };
  std::vector<Seen> seen;
  OnSourceContentsChanged.Bind(this, [&](const TSourceAddress& a, std::uint8_t flags, const TFixedWordList& l) {
    seen.push_back({SourceToText(a), flags, test::ListEntries(l), ProgressPercent.load()});
  });
  TSourceAddress database = scan_;
  database.Scope = ssDatabase;
  std::vector<std::vector<Seen>> runs;
  for (int workers : {1, 8, 0}) {
    SCOPED_TRACE(workers);
    seen.clear();
    // Without this the value left by the previous run could show in the first events and make
    // equal runs differ.
    ProgressPercent.store(-1);
    Op().ScanWorkers = workers;
    Op().Drop(scan_, database);
    Op().WaitUntilIdle();
    runs.push_back(seen);
    EXPECT_EQ(StatusWindowText.Get(), "Clear");
  }
  ASSERT_EQ(runs[0].size(), 9u);  // emptied, a portion of 100, the rest; three lists each
  // Events come in rounds of three, one for each list: 0 to 2 empty them, 3 to 5 bring the
  // portion, 6 to 8 the rest. Numbers 3 and 6 are therefore the first list's.
  EXPECT_EQ(runs[0][3].stocks.size(), 100u);
  EXPECT_EQ(runs[0][3].flags, 13);
  EXPECT_EQ(runs[0][6].flags, 37);
  EXPECT_EQ(runs[0][6].progress, 100);
  // Joins the portions of each list in the order they arrived, so a stock lost, doubled or out of
  // order at a portion's edge shows in the comparison.
  std::vector<std::uint16_t> published[3];
  for (const Seen& e : runs[0])
    for (int k = 0; k < 3; ++k)
      if (e.address == SourceToText(ChildSource(ChildSource(ChildSource(scan_, 0), 0), k)))
        published[k].insert(published[k].end(), e.stocks.begin(), e.stocks.end());
  EXPECT_EQ(published[0], passing);
  EXPECT_EQ(published[1], fresh);
  EXPECT_EQ(published[2], gone);
  EXPECT_TRUE(runs[1] == runs[0]);
  EXPECT_TRUE(runs[2] == runs[0]);
}

// A set-data operator that reports itself busy for a few looks and records what it is asked.
class TFakeSetData : public TSourceOperator {
 public:
  void SourceRenamed(TSourceAddress) override {}
  void SourceDeleted(TSourceAddress) override {}
  std::uint8_t GetState(TSourceAddress a) override {
    const bool own = SameSource(a, Own);
    Log.push_back(own ? "own?" : "source?");
    // Called on each look after it is logged, which lets a test act at an exact point of the
    // waiting.
    if (OnLook) OnLook();
    // Each address has its own countdown: BusyOwn = 2 answers busy twice and free on the third
    // look. A count of 1000 or more is not lowered and stays busy for good.
    int& left = own ? BusyOwn : BusySource;
    if (left > 0) {
      if (left < 1000) --left;
      return 2;
    }
    return 0;
  }
  std::string GetStatusText() override { return ""; }
  void GetActiveSource(TSourceAddress& a) override { a = Own; }
  void ShowSource(TSourceAddress, std::uint8_t) override {}
  void Start(TSourceAddress) override {}
  void Halt(TSourceAddress) override {}
  void GetChildCaption(TSourceAddress, int, std::string&, bool&) override {}
  void NewChild(TSourceAddress) override {}
  void Drop(TSourceAddress target, TSourceAddress source) override {
    Log.push_back("drop");
    Target = target;
    auto list = std::make_unique<TFixedWordList>();
    list->Init();
    // The source dropped here is a word list holding timeframes, not stocks; it is read during the
    // call and kept for comparison.
    list->LoadFromFile(SourceFileName(source, false));
    Timeframes = test::ListEntries(*list);
  }

  TSourceAddress Own = UserNode({4, 0});
  int BusyOwn = 2, BusySource = 3;
  std::vector<std::string> Log;
  TSourceAddress Target;
  std::vector<std::uint16_t> Timeframes;
  std::function<void()> OnLook;
};

TEST_F(ScanTest, ScanThreadUpdatesTheDataAtTheCriteriaTimeframesFirst) {
  // Timeframes 9, 6 and 6: the repeated one must reach the update once.
  const TSourceAddress mixed = AddScan("Mixed", {CloseAbove(15), CloseAbove(15, 6), CloseAbove(1, 6)});
  for (int s : {0, 1, 2, 4}) WriteCloses(static_cast<std::uint16_t>(s), {20, 20}, 6);
  TFakeSetData setData;
  RegisterOperator(TOperatorKind::SetData, &setData);
  // Results go into the same log as the looks and the drop, so one comparison proves that the
  // update came before them.
  OnSourceContentsChanged.Bind(this, [&](const TSourceAddress&, std::uint8_t, const TFixedWordList&) {
    setData.Log.push_back("contents");
  });
  dialogs_.Answer = mrYes;
  Op().Start(mixed);
  Op().WaitUntilIdle();

  EXPECT_EQ(setData.Timeframes, (std::vector<std::uint16_t>{9, 6}));
  EXPECT_EQ(setData.Target.Scope, ssFiltered);
  // Two busy answers and a free one for the operator itself, then the drop, then three busy and a
  // free one for the source. The six contents events are three lists emptied and closed.
  std::vector<std::string> expected = {"own?", "own?", "own?", "drop", "source?", "source?", "source?", "source?"};
  for (int k = 0; k < 6; ++k) expected.push_back("contents");
  EXPECT_EQ(setData.Log, expected);
}

TEST_F(ScanTest, ScanThreadHaltedDuringTheUpdateTouchesNoResult) {
  TFakeSetData setData;
  setData.BusySource = 1000;  // the update never ends
  int looks = 0;
  setData.OnLook = [&] {
    // Looks 1 to 3 wait for the operator itself and the drop follows, so the sixth is the third
    // look at the source, in the middle of the update.
    if (++looks == 6) Op().Halt(scan_);
  };
  RegisterOperator(TOperatorKind::SetData, &setData);
  dialogs_.Answer = mrYes;
  Op().Start(scan_);
  Op().WaitUntilIdle();
  EXPECT_TRUE(contents.empty());
  EXPECT_FALSE(Op().Running());
  // The text of the update phase is still there, since a scan halted this early does not announce
  // an end.
  EXPECT_EQ(StatusText.Get(), "Updating data before scanning...");
}

TEST_F(ScanTest, ScanThreadHaltedInTheStockLoopPublishesWhatItFound) {
  int seen = 0;
  OnSourceContentsChanged.Bind(this, [&](const TSourceAddress& a, std::uint8_t flags, const TFixedWordList& l) {
    contents.push_back({SourceToText(a), flags, test::ListEntries(l)});
    if (++seen == 3) Op().Halt(scan_);  // right after the lists were emptied
  });
  Op().Start(scan_);
  Op().WaitUntilIdle();
  const TSourceAddress result = ChildSource(ChildSource(scan_, 0), 0);
  const auto events = For(ChildSource(result, 0));
  // Halted before any portion, the list still gets its closing event, so whoever follows it learns
  // that the run is over.
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[1].Flags, 37);
  EXPECT_TRUE(events[1].Stocks.empty());
  EXPECT_EQ(StatusText.Get(), "Filtered Database Scan Ended");
}

TEST_F(ScanTest, TimeframesOfTheCriteriaEachOnceInOrder) {
  auto list = std::make_unique<TCriteriaList>();
  ClearCriteria(*list);
  for (int t : {9, 6, 6, 0, 9}) list->Conditions[list->Count++] = CloseAbove(1, t);
  // A repeat is dropped wherever it stands, next to its twin like 6 or further on like the last 9.
  // Timeframe 0 counts as a value like the others.
  EXPECT_EQ(CriteriaTimeframes(*list), (std::vector<std::uint16_t>{9, 6, 0}));
}

TEST_F(ScanTest, CriteriaChildrenAreTheConditionSentences) {
  const TSourceAddress criteria = ChildSource(scan_, 1);
  Op().NewChild(criteria);
  auto list = std::make_unique<TCriteriaList>();
  LoadCriteria(*list, SourceFileName(criteria, false));
  // The scan came with one condition, and NewChild appended a cleared one at index 1 and saved the
  // file.
  ASSERT_EQ(list->Count, 2);
  ASSERT_FALSE(added.empty());
  const std::string sentence = ConditionText(ClearedCondition(), true);
  EXPECT_EQ(added.back(), SourceToText(ChildSource(criteria, 1)) + (sentence.empty() ? "" : " " + sentence));
  std::string caption;
  bool shortForm = false;
  Op().GetChildCaption(criteria, 0, caption, shortForm);
  EXPECT_EQ(caption, ConditionText(CloseAbove(15), false));
  // Index 5 lies past the two conditions; the caption of the call before must be overwritten, not
  // left standing.
  Op().GetChildCaption(criteria, 5, caption, shortForm);
  EXPECT_EQ(caption, "");

  // Fills the list to its limit, where one more condition would have no place. The count read back
  // must be unchanged.
  SaveConditions(criteria, std::vector<TCondition>(MaxCriteria, CloseAbove(1)));
  Op().NewChild(criteria);  // full: refused
  LoadCriteria(*list, SourceFileName(criteria, false));
  EXPECT_EQ(list->Count, MaxCriteria);
}

TEST_F(ScanTest, EditorFollowsShowRenameAndDelete) {
  std::vector<std::string> calls;
  Op().Editor.ShowCondition = [&](const TSourceAddress& c, const std::string& caption, int index) {
    calls.push_back("show " + SourceToText(c) + " " + caption + " " + std::to_string(index));
  };
  Op().Editor.ShowEditor = [&](bool toggle) { calls.push_back(toggle ? "toggle" : "front"); };
  Op().Editor.HideEditor = [&] { calls.push_back("hide"); };
  Op().Editor.SetCaption = [&](const std::string& c) { calls.push_back("caption " + c); };
  Op().Editor.DetachEditor = [&](const TSourceAddress& c) { calls.push_back("detach " + SourceToText(c)); };
  const TSourceAddress criteria = ChildSource(scan_, 1);
  // Flags 1 and 8 together show the condition and toggle the editor; 16 on the next line hides it.
  Op().ShowSource(ChildSource(criteria, 0), 1 | 8);
  Op().ShowSource(ChildSource(criteria, 0), 16);
  SetSourceCaption(scan_, "Renamed", false);
  Op().SourceRenamed(scan_);
  // Renaming the Files node must not touch the editor, so the expected calls hold a single caption
  // entry.
  Op().SourceRenamed(ChildSource(scan_, 0));
  Op().SourceDeleted(criteria);
  // Deleting the criteria node is reported to the editor with the address of the scan it belongs
  // to.
  EXPECT_EQ(calls, (std::vector<std::string>{"show " + SourceToText(criteria) + " Breakout Criteria 0", "toggle", "hide",
                                             "caption Renamed Criteria", "detach " + SourceToText(scan_)}));
}

TEST(ScanJobText, RoundTripAndDamage) {
  TScanJob job{UserNode({1, 0, 2, 1}), UserNode({0, 3}), UserNode({1, 0, 2, 0, 1})};
  job.Source.Scope = ssBuiltIn;
  const std::string text = ScanJobToText(job);
  // After LOC comes one digit for the scope, then two for each path number: 1, 01, 00, 02, 01 is
  // user node {1, 0, 2, 1}. The built-in source starts with 0 instead.
  EXPECT_EQ(text, "&LOC101000201$&LOC00003$&LOC10100020001$");
  const TScanJob back = TextToScanJob(text);
  EXPECT_TRUE(SameSource(back.Criteria, job.Criteria));
  EXPECT_TRUE(SameSource(back.Source, job.Source));
  EXPECT_TRUE(SameSource(back.Result, job.Result));
  // A text with one address leaves the later ones at depth 0, while a letter in the place of the
  // scope digit throws.
  EXPECT_EQ(TextToScanJob("&LOC101$").Result.Depth, 0);
  EXPECT_THROW(TextToScanJob("&LOCx01$"), EConvertError);
}

}  // namespace
}  // namespace quorin
