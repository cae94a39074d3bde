#include <gtest/gtest.h>

#include <chrono>

#include "tests/support/tempdir.h"

#include <condition_variable>
#include <mutex>

#include "market_data/_consts.h"
#include "market_data/sourcelists.h"
#include "tests/market_data/setdata_fixture.h"

namespace quorin {
namespace {

using test::CalendarDay;
using test::TFakeAnswer;
using test::TRecordedRequest;

// A CSV history table of three days before Wednesday 2024-03-06.
TFakeAnswer CsvHistory() {
  return {200,
          "Date,Open,High,Low,Close,Volume\n5-Mar-24,10,11,9,10.5,1000\n4-Mar-24,10,11,9,10.25,900\n"
          "1-Mar-24,10,11,9,10,800\n",
          "text/plain"};
}

// Holds every request until released (or until its client gives up).
class TGate {
 public:
  TFakeAnswer Hold() {
    std::unique_lock lock(mutex_);
    ++waiting_;
    // Bounded: a test that fails before it opens the gate must not hang the server's end.
    cv_.wait_for(lock, std::chrono::seconds(60), [this] { return open_; });
    return CsvHistory();
  }
  void Open() {
    {
      std::lock_guard lock(mutex_);
      open_ = true;
    }
    cv_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool open_ = false;
  int waiting_ = 0;
};

class SetDataOperatorTest : public test::SetDataFixture {
 protected:
  void SetUp() override {
    SetDataFixture::SetUp();
    // Index symbols download from the CSV table, the simplest history source to fake.
    SetSymbols({"^AAA", "^BBB", "^CCC", "^DDD", "^EEE", "^FFF", "ABCDEF"});
    for (std::uint16_t s = 0; s < 6; ++s) IndexStocks.Add(s);
    OnStockDataChanged.Bind(this, [this](const TStockDataRef& ref) {
      changed_.push_back(ref);
      RemovePendingRequest(ref);  // what the hub does
    });
  }
  void TearDown() override {
    gate_.Open();
    op_.reset();
    SetDataFixture::TearDown();
  }
  TSetDataOperator& Op() {
    if (!op_) {
      op_ = std::make_unique<TSetDataOperator>();
      op_->BindEvents();
    }
    return *op_;
  }
  void Request(int stock, int timeframe, std::uint8_t flags, TSourceAddress source = {}) {
    OnDownloadRequest.Raise(MakeStockDataRef(stock, timeframe), flags, source);
  }
  // The (stock, timeframe) pairs waiting in the queue.
  std::vector<std::pair<int, int>> Queued() {
    std::vector<std::pair<int, int>> out;
    for (int i = 0; i < Op().Queue().Count; ++i) out.emplace_back(Op().Queue().Items[i], Op().Queue().Data[i]);
    return out;
  }
  // Stock s up to date (received Tuesday) or a day behind (received Monday) at daily.
  void UpToDate(std::uint16_t s) { WriteDailyFile(s, CalendarDay(2024, 3, 5)); }
  void Behind(std::uint16_t s) { WriteDailyFile(s, CalendarDay(2024, 3, 4)); }

  TGate gate_;
  std::unique_ptr<TSetDataOperator> op_;
  std::vector<TStockDataRef> changed_;  // main thread only
};

using Pairs = std::vector<std::pair<int, int>>;

TEST_F(SetDataOperatorTest, RegistersItselfWithItsPoolsAndTimers) {
  EXPECT_EQ(RegisteredOperator(TOperatorKind::SetData), &Op());
  EXPECT_EQ(Op().Pool().size(), 4u);  // Download/Threads 3, + 1
  EXPECT_EQ(Op().UpdatePool().size(), 4u);
  for (const auto& w : Op().Pool()) EXPECT_TRUE(w->Suspended() && WorkerIsFree(*w));
  EXPECT_EQ(SourceToText(Op().FiltersNode()), "LOC10200");
  EXPECT_EQ(SourceToText(Op().QueueNode()), "LOC10201");
  EXPECT_EQ(scheduler_.TimerCount(), 2);  // the dispatcher and the one-shot pending timer
  op_.reset();
  EXPECT_EQ(RegisteredOperator(TOperatorKind::SetData), nullptr);
  EXPECT_EQ(scheduler_.TimerCount(), 0);
}

TEST_F(SetDataOperatorTest, ThreadRequestIsQueuedDispatchedStoredAndAnnounced) {
  history_.SetHandler([](const TRecordedRequest&) { return CsvHistory(); });
  Op();
  Request(0, 9, dfFetchIfStale);
  EXPECT_EQ(PendingRequestCount(), 1);
  EXPECT_EQ(Queued(), (Pairs{{0, 9}}));
  scheduler_.Advance(1000);
  EXPECT_EQ(Op().Queue().Count, 0);
  WaitFor([&] { return !changed_.empty(); });
  ASSERT_EQ(changed_.size(), 1u);
  EXPECT_EQ(changed_[0], MakeStockDataRef(0, 9));
  EXPECT_TRUE(HasStockDataFile(MakeStockDataRef(0, 9)));
  EXPECT_EQ(GetReceivedDay(MakeStockDataRef(0, 9)), CalendarDay(2024, 3, 5));
  EXPECT_EQ(PendingRequestCount(), 0);
  ASSERT_EQ(history_.Requests().size(), 1u);
  EXPECT_EQ(history_.Requests()[0].Path, "/table.csv");
  EXPECT_EQ(checks_, (std::vector<std::string>{"Data Update (ask)", "Stock update"}));
}

TEST_F(SetDataOperatorTest, ThreadJobGivenUpLeavesNoPendingEntry) {
  // A damaged quote file makes the worker give the job up without announcing new data; the
  // request must not stay pending, or the stock could never be asked for again.
  test::WriteFileBytes(StockDataFile(MakeStockDataRef(0, 9)), std::string(1000, 'x'));
  Op();
  Request(0, 9, dfRefresh);
  EXPECT_EQ(PendingRequestCount(), 1);
  scheduler_.Advance(1000);
  auto jobsDone = [&] {
    int n = 0;
    for (const auto& w : Op().Pool()) n += w->JobsDone();
    return n;
  };
  WaitFor([&] { return jobsDone() == 1; });  // the job has ended, however it ended
  EXPECT_EQ(PendingRequestCount(), 0);
  EXPECT_TRUE(changed_.empty());
  Request(0, 9, dfRefresh);  // asked again: accepted
  EXPECT_EQ(Queued(), (Pairs{{0, 9}}));
}

TEST_F(SetDataOperatorTest, RequestsByFlagsAndFreshness) {
  UpToDate(0);
  Behind(1);
  struct Case {
    const char* what;
    std::vector<std::pair<int, std::uint8_t>> requests;  // (stock, flags) at daily
    Pairs queued;
    int pending;
  };
  const std::vector<Case> cases = {
      {"fetch-if-stale, stale, twice: queued once, one pending entry", {{1, 2}, {1, 2}}, {{1, 9}}, 1},
      {"fetch-if-stale, up to date: nothing", {{0, 2}}, {}, 0},
      {"refresh, up to date: queued without a pending entry, again at once", {{0, 8}, {0, 8}}, {{0, 9}}, 0},
      {"refresh, stale: pending", {{1, 8}}, {{1, 9}}, 1},
      {"reload and refresh: the pair once", {{0, 9}}, {{0, 9}}, 1},
      {"wait alert alone queues nothing", {{1, 4}}, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    op_.reset();
    ClearPendingRequests();
    Op();
    for (auto [stock, flags] : c.requests) Request(stock, 9, flags);
    EXPECT_EQ(Queued(), c.queued);
    EXPECT_EQ(PendingRequestCount(), c.pending);
    if (std::string(c.what).rfind("reload", 0) == 0) {
      EXPECT_FALSE(HasStockDataFile(MakeStockDataRef(0, 9))) << "the reload deleted it";
    }
  }
  // The reload was given up with its operator: the stored bars came back.
  EXPECT_TRUE(HasStockDataFile(MakeStockDataRef(0, 9)));
}

TEST_F(SetDataOperatorTest, SameStockAtTwoTimeframesGoesToTwoWorkersAndATickHandsOutAtMostFour) {
  Op();
  Request(2, 9, dfRefresh);
  Request(2, 1, dfRefresh);
  EXPECT_EQ(Queued(), (Pairs{{2, 9}, {2, 1}}));
  for (int s = 0; s < 6; ++s) Request(s, 9, dfRefresh);
  EXPECT_EQ(Op().Queue().Count, 7);  // (2, 9) waited already
  scheduler_.Advance(1000);
  EXPECT_EQ(Queued(), (Pairs{{3, 9}, {4, 9}, {5, 9}}));
}

TEST_F(SetDataOperatorTest, OfflineRequestLeavesNoPendingEntryAndOfflineTicksHandOutNothing) {
  Behind(1);
  online_ = false;
  Op();
  Request(1, 9, dfFetchIfStale);
  EXPECT_EQ(Op().Queue().Count, 0);
  // The request was never queued: its entry must not block the next one.
  EXPECT_EQ(PendingRequestCount(), 0);
  online_ = true;
  Request(1, 9, dfFetchIfStale);
  EXPECT_EQ(Op().Queue().Count, 1);
  online_ = false;
  checks_.clear();
  scheduler_.Advance(1000);
  EXPECT_EQ(Op().Queue().Count, 1);
  EXPECT_EQ(checks_, (std::vector<std::string>{"Stock update"}));
  Closing = true;
  online_ = true;
  scheduler_.Advance(1000);
  EXPECT_EQ(Op().Queue().Count, 1);
}

TEST_F(SetDataOperatorTest, RelativeRequestIsKeyedByTheQuotesItFetches) {
  Behind(1);
  Op();
  TStockDataRef relative = MakeStockDataRef(1, 9);
  relative.Extra = 3;
  OnDownloadRequest.Raise(relative, dfFetchIfStale, TSourceAddress{});
  EXPECT_EQ(IndexOfPendingRequest(MakeStockDataRef(1, 9)), 0);
  // The worker announces the stock's own quotes, which clears the entry.
  RemovePendingRequest(MakeStockDataRef(1, 9));
  EXPECT_EQ(PendingRequestCount(), 0);
  // Outside the database: nothing to fetch.
  Request(50, 9, dfRefresh);
  Request(1, 12, dfRefresh);
  EXPECT_EQ(Op().Queue().Count, 1);
}

TEST_F(SetDataOperatorTest, WaitAlertCutsTheSymbolAndShowsTheLoadingStatus) {
  std::vector<TWaitAlert> alerts;
  SetDataHooks.CreateWaitAlert = [&](const TWaitAlert& a) { alerts.push_back(a); };
  Op();
  TSourceAddress list = TextToSource("LOC10003");
  Request(6, 9, dfWaitAlert | dfFetchIfStale, list);
  ASSERT_EQ(alerts.size(), 1u);
  const std::string tf = TimeframeText(9, 1);
  EXPECT_EQ(alerts[0].Name, "\tWait for ABCDE " + tf);
  EXPECT_EQ(alerts[0].Ref, MakeStockDataRef(6, 9));
  EXPECT_TRUE(SameSource(alerts[0].Source, list));
  EXPECT_EQ(alerts[0].DecayMinutes, 3);
  EXPECT_EQ(StatusText.Get(), "Loading ABCDEF " + tf);
  EXPECT_EQ(WaitAlertName("IBM", 9), "\tWait for IBM " + tf);
}

TEST_F(SetDataOperatorTest, ThreadHangingRequestIsCutAfterMoreThanTwoMinutesWhileOthersWait) {
  DownloadThreads = 0;  // one worker
  history_.SetHandler([this](const TRecordedRequest&) { return gate_.Hold(); });
  Op();
  ASSERT_EQ(Op().Pool().size(), 1u);
  THistoric& worker = *Op().Pool()[0];
  Request(0, 9, dfRefresh);
  Request(1, 9, dfRefresh);
  scheduler_.Advance(1000);
  EXPECT_EQ(Queued(), (Pairs{{1, 9}}));
  WaitFor([&] { return worker.StartTime() != 0; });
  const double started = worker.StartTime();

  clock_.AdvanceSeconds(120);
  scheduler_.Advance(1000);  // exactly two minutes: not yet
  EXPECT_EQ(worker.StartTime(), started);
  EXPECT_EQ(worker.JobsDone(), 0);

  clock_.AdvanceSeconds(1);
  scheduler_.Advance(1000);
  WaitFor([&] { return worker.JobsDone() == 1; });
  EXPECT_EQ(Queued(), (Pairs{{1, 9}}));  // the cut worker takes the next request on a later tick
  scheduler_.Advance(1000);
  EXPECT_EQ(Op().Queue().Count, 0);
  WaitFor([&] { return worker.StartTime() != 0; });

  // Nothing waits: the watchdog leaves the running request alone however long it takes.
  clock_.AdvanceSeconds(600);
  scheduler_.Advance(1000);
  EXPECT_NE(worker.StartTime(), 0);
  gate_.Open();
  WaitFor([&] { return worker.JobsDone() == 2; });
}

// ---- the update jobs ----

class SetDataUpdateTest : public SetDataOperatorTest {
 protected:
  void SetUp() override {
    SetDataOperatorTest::SetUp();
    SetSymbols({"AAA", "BBB", "CCC", "DDD"});
    IndexStocks.Clear();
    TSourceAddress custom;  // user root 0
    list_ = AddChildSource(custom, "Tech", false);
    auto stocks = std::make_unique<TFixedWordList>();
    stocks->Init();
    for (std::uint16_t s : {0, 1, 2}) stocks->Add(s);
    stocks->SaveToFile(SourceFileName(list_, false));
    other_ = AddChildSource(custom, "Banks", false);
    for (std::uint16_t s : {0, 1, 2}) Behind(s);
    quotes_.SetHandler([](const TRecordedRequest& r) {
      std::string body;
      std::string list = r.Params.count("s") ? r.Params.at("s") : "";
      for (const std::string& symbol : SplitString(list, " ")) {
        if (symbol.empty()) continue;
        body += "\"" + symbol + "\",\"3/5/2024\",\"4:00pm\",\"30\",\"31\",\"29\",\"30.5\",\"5000\"\r\n";
      }
      return TFakeAnswer{200, body, "text/plain"};
    });
    OnOperatorStateChanged.Bind(this, [this](const void*) { ++stateChanges_; });
  }
  TSourceAddress list_, other_;
  int stateChanges_ = 0;
};

TEST_F(SetDataUpdateTest, ThreadUpdateOfASmallSourceEndToEnd) {
  Op().Start(list_);
  EXPECT_TRUE(Op().Updating());
  EXPECT_EQ(Op().GetState(list_), StateBusy);
  EXPECT_EQ(Op().GetState(other_), 0);
  EXPECT_EQ(Op().GetStatusText(), "Downloading Stock Data (Tech)");
  EXPECT_EQ(stateChanges_, 1);
  WaitFor([&] { return !Op().Updating(); });
  EXPECT_EQ(StatusText.Get(), "Data Update Ended");
  EXPECT_EQ(StatusWindowText.Get(), "Clear");
  EXPECT_EQ(ProgressPercent.load(), 0);
  EXPECT_EQ(stateChanges_, 2);
  EXPECT_EQ(Op().GetStatusText(), "");
  ASSERT_EQ(quotes_.Requests().size(), 1u);
  EXPECT_EQ(quotes_.Requests()[0].Path, "/d/quotes.csv");
  EXPECT_EQ(quotes_.Requests()[0].Query, "s=AAA+BBB+CCC&f=sd1t1ohgl1v&e=.csv");
  for (std::uint16_t s : {0, 1, 2}) {
    SCOPED_TRACE(s);
    EXPECT_EQ(GetReceivedDay(MakeStockDataRef(s, 9)), CalendarDay(2024, 3, 5));
    EXPECT_EQ(DataFreshness(MakeStockDataRef(s, 9)), dfUpToDate);
  }
  EXPECT_EQ(changed_.size(), 3u);
  for (const auto& w : Op().UpdatePool()) EXPECT_EQ(w->JobsDone(), 0);
}

TEST_F(SetDataUpdateTest, ThreadJobsArrivingDuringAnUpdateWaitAndRunInTurn) {
  Op().Start(list_);
  Op().Drop(other_, other_);
  ASSERT_EQ(Op().PendingSources().Count, 1);
  EXPECT_TRUE(SameSource(Op().PendingSources().GetAddress(0), other_));
  EXPECT_EQ(Op().PendingSources().GetName(0), SourceToText(other_));
  EXPECT_EQ(SourceCaption(ChildSource(Op().QueueNode(), 0)), "Download Banks");
  WaitFor([&] { return !Op().Updating(); });
  scheduler_.Advance(1);  // the pending timer starts the waiting job
  EXPECT_TRUE(Op().Updating());
  EXPECT_EQ(Op().PendingSources().Count, 0);
  EXPECT_EQ(SourceChildCount(Op().QueueNode()), 0);
  WaitFor([&] { return !Op().Updating(); });
}

TEST_F(SetDataUpdateTest, ThreadWaitingJobsSurviveARestart) {
  Op().Start(list_);
  Op().Drop(other_, other_);
  op_.reset();  // the running update is told to end and waited for
  online_ = false;  // the restarted job does not run, so the list can be looked at
  EXPECT_EQ(Op().PendingSources().Count, 1);
  scheduler_.Advance(1);
  EXPECT_FALSE(Op().Updating());
  EXPECT_EQ(Op().PendingSources().Count, 0);
}

TEST_F(SetDataUpdateTest, UpdateDoesNotStartOfflineOrWhenTheLogonIsCancelled) {
  online_ = false;
  Op().Start(list_);
  EXPECT_FALSE(Op().Updating());
  online_ = true;
  SetDataHooks.FeedLogonReady = [] { return false; };
  Op().Start(list_);
  EXPECT_FALSE(Op().Updating());
  EXPECT_EQ(checks_.back(), "Database update (ask)");
}

}  // namespace
}  // namespace quorin
