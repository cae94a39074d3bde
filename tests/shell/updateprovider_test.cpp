/*
 * Checks how the hub passes data and source events on to symbol lists, explorers, the save dialog,
 * the table, alerts and orders. A test raises a global event, the handlers bound by BindHubEvents
 * run, and the hooks, chart listeners and recording operators write to one shared log. Comparing
 * that log checks both who was told and in what order. ProgramReady and Closing decide whether
 * some events are passed on, so the fixture sets them before each test and restores the other
 * globals afterwards.
 */
#include "shell/updateprovider.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "analysis/_stockdata.h"
#include "market_data/_fundamental.h"
#include "market_data/_setdataoperator.h"
#include "market_data/_streamoperator.h"
#include "market_data/_tslist.h"
#include "market_data/dataevents.h"
#include "market_data/paths.h"
#include "market_data/sourceevents.h"
#include "market_data/sourcekinds.h"
#include "platform/executor.h"
#include "tests/support/tempdir.h"

namespace quorin {
namespace {

// An operator that writes down what it is told.
class TRecordingOperator : public TSourceOperator {
 public:
  // The log is held by reference and belongs to the fixture, so operator calls line up in order
  // with the entries of the window hooks.
  explicit TRecordingOperator(std::vector<std::string>& log) : log_(log) {}
  void SourceRenamed(TSourceAddress) override { log_.push_back("op renamed"); }
  void SourceDeleted(TSourceAddress) override { log_.push_back("op deleted"); }
  // The same state is returned for whatever address is asked, so a test sets one value to make the
  // operator busy everywhere.
  std::uint8_t GetState(TSourceAddress) override { return state; }
  std::string GetStatusText() override { return ""; }
  void GetActiveSource(TSourceAddress&) override {}
  void ShowSource(TSourceAddress, std::uint8_t) override {}
  void Start(TSourceAddress) override {}
  void Halt(TSourceAddress) override { log_.push_back("op halt"); }
  void GetChildCaption(TSourceAddress, int, std::string&, bool&) override {}
  void NewChild(TSourceAddress) override {}
  void Drop(TSourceAddress, TSourceAddress) override {}
  std::uint8_t state = 0;

 private:
  std::vector<std::string>& log_;
};

// Root index first, then child indices: {0, 3} is child 3 of root 0 at depth 1. The list must hold
// at least the root, since the depth is its size less one.
TSourceAddress User(std::initializer_list<int> path) {
  TSourceAddress a = ClearedSource();
  a.Scope = ssUser;
  a.Depth = static_cast<std::uint8_t>(path.size() - 1);
  int i = 0;
  for (int p : path) a.Path[i++] = static_cast<std::uint8_t>(p);
  return a;
}

class UpdateProviderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedPaths_ = Paths;
    SetProgramRoot(root_.Path());
    SetupPaths(true);
    // The global is only borrowed for the test: the previous pointer is kept here and put back in
    // TearDown, while db_ owns the replacement.
    savedDb_ = StockDatabase;
    db_.reset(NewStockDatabase());
    // Gives the otherwise unfilled database a stock range that covers the small stock numbers used
    // in these tests.
    db_->LastIndex = 100;
    StockDatabase = db_.get();
    CreateSymbolLists();
    ProgramReady = true;
    Closing = false;
    // The hooks can be filled after the binding, because the handlers look them up when an event
    // is raised.
    BindHubEvents();
    // Hooks a test does not look at do nothing.
    UpdateProviderHooks.ExplorerSetActiveFilter = [](int, const TSourceAddress&) {};
    UpdateProviderHooks.ExplorerStartRename = [](const TSourceAddress&) {};
    UpdateProviderHooks.TableStartRename = [](const TSourceAddress&) {};
    UpdateProviderHooks.ActiveWindow = [] { return TActiveWindowKind::Other; };
    UpdateProviderHooks.AlertsDataArrived = [](const TStockDataRef&) {};
    // Root 7 stands for a root without an explorer, and the tests on temporary lists depend on
    // that.
    UpdateProviderHooks.ExplorerExists = [](int root) { return root != 7; };
    UpdateProviderHooks.ExplorerContentsChanged = [this](int root, const TSourceAddress&, std::uint8_t, const TFixedWordList&) {
      log_.push_back("explorer " + std::to_string(root) + " contents");
    };
    UpdateProviderHooks.ExplorerRemoveNode = [this](int root, const TSourceAddress&) {
      log_.push_back("explorer " + std::to_string(root) + " remove");
    };
    UpdateProviderHooks.ExplorerRenameNode = [this](int root, const TSourceAddress&) {
      log_.push_back("explorer " + std::to_string(root) + " rename");
    };
    UpdateProviderHooks.ExplorerAddNode = [this](int root, const TSourceAddress&) {
      log_.push_back("explorer " + std::to_string(root) + " add");
    };
    // The dialog counts as open, so each event that ought to reach it leaves an entry in the log.
    UpdateProviderHooks.SaveDialogVisible = [] { return true; };
    UpdateProviderHooks.SaveDialogAddNode = [this](const TSourceAddress&) { log_.push_back("save dialog add"); };
    UpdateProviderHooks.SaveDialogRemoveNode = [this](const TSourceAddress&) { log_.push_back("save dialog remove"); };
    UpdateProviderHooks.TableApplyChange = [this](const TSourceAddress&, std::uint8_t, const TFixedWordList&) {
      log_.push_back("table apply");
    };
    UpdateProviderHooks.AlertsSourceChanged = [this] { log_.push_back("alerts source"); };
    UpdateProviderHooks.AlertsQuoteArrived = [this](std::uint16_t s, const TIntradayBuffer&) {
      log_.push_back("alerts quote " + std::to_string(s));
    };
    UpdateProviderHooks.OrdersQuoteArrived = [this](std::uint16_t s, const TIntradayBuffer&) {
      log_.push_back("orders quote " + std::to_string(s));
    };
  }
  void TearDown() override {
    // Unbound first, so that no event can reach the hub while the hooks, lists and database are
    // taken down.
    UnbindHubEvents();
    UpdateProviderHooks = {};
    for (int k = 1; k <= 9; ++k) RegisterOperator(static_cast<TOperatorKind>(k), nullptr);
    FillSourceKinds();
    FreeSymbolLists();
    // Pending requests and cached series are global and would otherwise carry over into the next
    // test.
    ClearPendingRequests();
    ClearSeriesCache();
    ProgramReady = false;
    Closing = false;
    // Put back before db_ is destroyed with the fixture, so the global never points to a freed
    // database.
    StockDatabase = savedDb_;
    SetProgramRoot("");
    Paths = savedPaths_;
  }

  // List number n shows source with these stocks; its chart in slot 1 logs what it is told.
  tslist& ShowList(int n, const TSourceAddress& source, std::initializer_list<int> stocks) {
    // The number has to be that of a list made by CreateSymbolLists; the function fills that
    // existing list and returns a reference to it.
    tslist& list = *SymbolLists[static_cast<std::size_t>(n)];
    auto fixed = std::make_unique<TFixedWordList>();
    fixed->Init();
    for (int s : stocks) fixed->Add(static_cast<std::uint16_t>(s));
    list.Bound = true;
    list.Source = source;
    list.LoadStocks(*fixed);
    TChartListener chart;
    const std::string name = "list " + std::to_string(n);
    // The name is captured by value because the listener outlives this function.
    chart.Data = [this, name](const TStockDataRef&) { log_.push_back(name + " data"); };
    chart.Quote = [this, name](std::uint16_t, const TIntradayBuffer&) { log_.push_back(name + " quote"); };
    list.AttachChart(chart);
    return list;
  }

  test::TempDir root_;
  TPaths savedPaths_;
  TStockDatabase* savedDb_ = nullptr;
  std::unique_ptr<TStockDatabase> db_;
  std::vector<std::string> log_;
};

// Lists and alerts may ask for the series again when they are told of new data, so the old cached
// copy has to be gone by then. The pending entry is removed last, after the alerts have run.
TEST_F(UpdateProviderTest, NewDataForgetTheCachesBeforeListsAndAlertsAndLeavePendingLast) {
  ShowList(0, User({0, 1}), {5, 6});
  ShowList(1, User({0, 2}), {7});  // does not hold the stock
  TStockDataRef ref;
  ref.Stock = 5;
  ref.Timeframe = 9;
  TCachedSeries series;
  series.Key = ref;
  AddCachedSeries(series);
  // Makes sure the series really was cached, since its absence later would otherwise prove
  // nothing.
  ASSERT_GE(FindCachedSeries(series), 0);
  AddPendingRequest(ref);

  // Each flag starts with the opposite of its expected value, so a handler that is never called
  // fails the test as well.
  bool cachedAtLists = true, cachedAtAlerts = true, pendingAtAlerts = false;
  // Replaces the plain logger that ShowList attached, in order to look into the cache at the
  // moment the list is told.
  SymbolLists[0]->Charts[1].Data = [&](const TStockDataRef&) {
    cachedAtLists = FindCachedSeries(series) >= 0;
    log_.push_back("list 0 data");
  };
  UpdateProviderHooks.AlertsDataArrived = [&](const TStockDataRef& r) {
    cachedAtAlerts = FindCachedSeries(series) >= 0;
    pendingAtAlerts = IndexOfPendingRequest(r) >= 0;
    log_.push_back("alerts data");
  };
  OnStockDataChanged.Raise(ref);

  // List 1 is missing from the log because it does not hold stock 5.
  EXPECT_EQ(log_, (std::vector<std::string>{"list 0 data", "alerts data"}));
  EXPECT_FALSE(cachedAtLists);
  EXPECT_FALSE(cachedAtAlerts);
  EXPECT_TRUE(pendingAtAlerts);
  EXPECT_EQ(IndexOfPendingRequest(ref), -1);
}

TEST_F(UpdateProviderTest, ThreadRaisedQuotesReachListsAlertsAndOrdersOnTheMainThread) {
  ShowList(0, User({0, 1}), {5});
  ShowList(1, User({0, 2}), {5});
  std::thread::id ranOn;
  // The thread is recorded inside the handler, which is the one place where it can be seen.
  SymbolLists[0]->Charts[1].Quote = [&](std::uint16_t, const TIntradayBuffer&) {
    ranOn = std::this_thread::get_id();
    log_.push_back("list 0 quote");
  };
  std::atomic<bool> done{false};
  std::thread worker([&] {
    TIntradayBuffer buffer{};
    OnQuoteArrived.Raise(5, buffer);
    done = true;
  });
  // The main thread has to keep serving its queue while it waits, because the handlers run there.
  // Joining the worker straight away would leave nobody to run them.
  MainThreadExecutor::Instance().WaitUntil([&] { return done.load(); });
  worker.join();
  EXPECT_EQ(ranOn, std::this_thread::get_id());
  // The order is fixed: the lists by number, then alerts, then orders.
  EXPECT_EQ(log_, (std::vector<std::string>{"list 0 quote", "list 1 quote", "alerts quote 5", "orders quote 5"}));
}

// List 0 shows the changed source and list 1 another one, so stock 9 may turn up in the first
// alone.
TEST_F(UpdateProviderTest, ContentChangesGoToTheListsOfTheSourceThenExplorerThenAlerts) {
  tslist& shown = ShowList(0, User({0, 1}), {5});
  tslist& other = ShowList(1, User({0, 2}), {5});
  auto change = std::make_unique<TFixedWordList>();
  change->Init();
  change->Add(9);
  auto base = std::make_unique<TFixedWordList>();
  base->Init();
  base->Add(5);

  struct Case {
    const char* name;
    std::uint8_t flags;
    bool closing;
    bool added;
    std::vector<std::string> log;
  };
  // With cfApply the change goes to the table hook and the list itself is left untouched, hence
  // added is false. cfAlerts adds a call to the alerts after the explorer, and during closing
  // nothing happens at all.
  const std::vector<Case> cases = {
      {"added", cfAdded, false, true, {"explorer 0 contents"}},
      {"with alerts", cfAdded | cfAlerts, false, true, {"explorer 0 contents", "alerts source"}},
      {"through the table", cfApply | cfAdded, false, false, {"table apply", "explorer 0 contents"}},
      {"while closing", cfAdded, true, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log_.clear();
    // Reloading the base list removes stock 9 again, so a case cannot pass on what an earlier one
    // added.
    shown.LoadStocks(*base);
    // Set after the list has been reloaded and reset right after the event, so that it affects the
    // event alone.
    Closing = c.closing;
    OnSourceContentsChanged.Raise(User({0, 1}), c.flags, *change);
    Closing = false;
    EXPECT_EQ(shown.Contains(9), c.added);
    EXPECT_FALSE(other.Contains(9));
    EXPECT_EQ(log_, c.log);
  }
}

// Deleting child 1 moves later siblings up by one: the list on {0, 3} must now name {0, 2}, while
// {0, 0} lies before the gap and stays. The list on the deleted node keeps its window but becomes
// a temporary source of depth 0.
TEST_F(UpdateProviderTest, ADeletedNodeTurnsItsListsTemporaryAndLaterSiblingsFollowTheirFiles) {
  TRecordingOperator op(log_);
  RegisterOperator(TOperatorKind::CustomList, &op);
  FillSourceKinds();
  tslist& onNode = ShowList(0, User({0, 1}), {5});
  tslist& onLater = ShowList(1, User({0, 3}), {5});
  tslist& onEarlier = ShowList(2, User({0, 0}), {5});
  OnSourceDeleted.Raise(User({0, 1}));

  EXPECT_EQ(onNode.Source.Scope, ssTemp);
  EXPECT_EQ(onNode.Source.Depth, 0);
  EXPECT_TRUE(SameSource(onLater.Source, User({0, 2})));
  EXPECT_TRUE(SameSource(onEarlier.Source, User({0, 0})));
  ASSERT_GE(log_.size(), 2u);
  EXPECT_EQ(log_[0], "explorer 0 remove");
  EXPECT_EQ(log_[1], "save dialog remove");
  // The operator has to be told too, but its place after the first two entries is left open.
  EXPECT_NE(std::find(log_.begin(), log_.end(), "op deleted"), log_.end());
}

// The address shift must not depend on an explorer: removing {7, 2} turns {7, 4} into {7, 3},
// although no window is told.
TEST_F(UpdateProviderTest, DeletionUnderARootWithoutExplorerStillMovesTheLists) {
  tslist& onLater = ShowList(0, User({7, 4}), {5});
  OnSourceDeleted.Raise(User({7, 2}));
  EXPECT_TRUE(SameSource(onLater.Source, User({7, 3})));
  EXPECT_TRUE(log_.empty());
}

TEST_F(UpdateProviderTest, AddsAndRenamesReachTheExplorersOnlyWhenReadyAndNotClosing) {
  struct Case {
    const char* name;
    bool ready, closing;
    TSourceAddress address;
    std::uint8_t window;
    std::vector<std::string> log;
  };
  // Window 0 also brings in the save dialog, but for the add alone; the rename goes just to the
  // explorer. With 255 the dialog is left out although it is visible.
  const std::vector<Case> cases = {
      {"ready, own root", true, false, User({3, 1}), 255, {"explorer 3 add", "explorer 3 rename"}},
      {"window 0 also the save dialog", true, false, User({0, 1}), 0, {"explorer 0 add", "save dialog add", "explorer 0 rename"}},
      {"before ready", false, false, User({3, 1}), 255, {}},
      {"closing", true, true, User({3, 1}), 255, {}},
      {"temporary lists have no explorer", true, false, User({7, 1}), 255, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log_.clear();
    ProgramReady = c.ready;
    Closing = c.closing;
    // Both events are raised in every case, so the expected log shows the add entries followed by
    // the rename.
    OnSourceAdded.Raise(c.address, "", 0, c.window);
    OnSourceRenamed.Raise(c.address);
    Closing = false;
    EXPECT_EQ(log_, c.log);
  }
}

TEST_F(UpdateProviderTest, RenameRequestGoesToTheActiveExplorerOrTableOnly) {
  // The hook reads this variable by reference, so the loop can switch the active window without
  // setting the hook again.
  TActiveWindowKind active = TActiveWindowKind::Other;
  UpdateProviderHooks.ActiveWindow = [&] { return active; };
  UpdateProviderHooks.ExplorerStartRename = [this](const TSourceAddress&) { log_.push_back("explorer"); };
  UpdateProviderHooks.TableStartRename = [this](const TSourceAddress&) { log_.push_back("table"); };
  for (auto [kind, expected] : std::vector<std::pair<TActiveWindowKind, std::vector<std::string>>>{
           {TActiveWindowKind::Other, {}}, {TActiveWindowKind::Explorer, {"explorer"}}, {TActiveWindowKind::Table, {"table"}}}) {
    log_.clear();
    active = kind;
    OnRenameRequest.Raise(User({0, 1}));
    // Exact comparison also proves that the window that is not active receives nothing.
    EXPECT_EQ(log_, expected);
  }
}

TEST_F(UpdateProviderTest, QuoteSupportHaltsARunningStreamerThenRebuildsMenus) {
  TRecordingOperator streamer(log_);
  RegisterOperator(TOperatorKind::Stream, &streamer);
  UpdateProviderHooks.TableRebuildStreamingMenus = [this] { log_.push_back("menus"); };
  bool pressed = false;
  // The hook is handed a predicate that tells whether a source is being streamed; the test asks it
  // about one address and keeps the answer.
  UpdateProviderHooks.TableSetStreamButtons = [&](const std::function<bool(const TSourceAddress&)>& streamed) {
    pressed = streamed(User({0, 1}));
  };
  OnQuoteSupportChanged.Raise(nullptr);
  // The streamer is idle with state 0, so there is nothing to halt and just the menus are rebuilt.
  EXPECT_EQ(log_, (std::vector<std::string>{"menus"}));
  streamer.state = StateBusy;
  log_.clear();
  OnQuoteSupportChanged.Raise(nullptr);
  // A busy streamer has to be halted before the menus change.
  EXPECT_EQ(log_, (std::vector<std::string>{"op halt", "menus"}));
  // The state is still StateBusy, since the recorded halt does not change it, so the predicate
  // answers true.
  OnStreamerStateChanged.Raise(nullptr);
  EXPECT_TRUE(pressed);
}

}  // namespace
}  // namespace quorin
