#include "market_data/historic.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "market_data/updatethread.h"
#include "platform/executor.h"
#include "tests/market_data/history_fixture.h"
#include "tests/market_data/ohlc_fixture.h"
#include "tests/support/fakehttp.h"
#include "tests/support/loopbacktcp.h"
#include "tests/support/wait.h"

namespace quorin {
namespace {

using test::FakeHttpServer;
using test::HistoryTest;
using test::HtmlPage;
using test::HtmlRow;
using test::TFakeAnswer;
using test::TRecordedRequest;

TPriceBar Bar(double date, float close) {
  TPriceBar b{};
  b.Open = b.High = b.Low = b.Close = close;
  b.Date = date;
  b.Volume = 10;
  b.Valid = 1;
  return b;
}

class HistoricTest : public HistoryTest {
 protected:
  void SetUp() override {
    HistoryTest::SetUp();
    OnStockDataChanged.Bind(this, [this](const TStockDataRef& ref) { raised_.push_back(ref); });
  }
  // Runs one job on the worker and waits (draining the executor) until it is idle again.
  void RunJob(THistoric& worker, const TStockDataRef& key) {
    int done = worker.JobsDone();
    worker.SetJob(key);
    worker.Resume();
    ASSERT_TRUE(test::WaitUntil("the job to end", [&] { return worker.JobsDone() > done && worker.Suspended(); }));
  }
  std::vector<TStockDataRef> raised_;
};

// ---- the plan ----

TEST_F(HistoricTest, PlanPicksTheSourceAndTheDays) {
  WriteDaily(test::StockIBM, 30, test::Mon);    // missing Tue, Wed and Thu (the market date is Fri)
  WriteDaily(test::StockMSFT, 30, test::Thu);
  struct Case {
    const char* name;
    TStockDataRef key;
    TDownloadPlan plan;
  };
  const std::uint16_t fri = test::Thu + 1;
  for (const Case& c : std::vector<Case>{
           {"no file, a plain stock: the linked file", {test::StockDJI + 0, 9, -1}, {true, SourceCsvTable, 2500, fri - 2500, fri}},
           {"no file, daily: 2,500 days", {test::StockTMW, 9, -1}, {true, SourceHistoryFile, 2500, fri - 2500, fri}},
           {"three weekdays missing: the HTML table", {test::StockIBM, 9, -1},
            {true, SourceHistoryTable, 3, test::Tue, test::Thu}},
           {"intraday: the feed", {test::StockDJI, 0, -1}, {true, SourceFeed, 2500, fri - 2500, fri}},
           {"any intraday timeframe", {test::StockMSFT, 8, -1}, {true, SourceFeed, 2500, fri - 2500, fri}},
       }) {
    SCOPED_TRACE(c.name);
    TOHLCData d;
    LoadOHLCData(d, c.key);
    EXPECT_EQ(PlanDownload(c.key, d), c.plan);
  }
  {
    // At noon on Thursday, with Thursday received, nothing is missing.
    TFakeClock noon(test::Thu + 17.0 / 24.0, "America/New_York");
    TScopedClock scoped(noon);
    TOHLCData d;
    LoadOHLCData(d, {test::StockMSFT, 9, -1});
    EXPECT_EQ(PlanDownload({test::StockMSFT, 9, -1}, d), (TDownloadPlan{false, SourceHistoryTable, 0, 0, 0}));
  }
  DownloadDays = 999;
  TOHLCData d;
  EXPECT_EQ(PlanDownload({test::StockTMW, 9, -1}, d).Source, SourceHistoryTable);
  EXPECT_EQ(PlanDownload({test::StockDJI, 9, -1}, d).Source, SourceCsvTable);
}

TEST_F(HistoricTest, PlanRefreshesAStaleReceivedDayFirst) {
  WriteDaily(test::StockIBM, 40, test::Wed);
  SetReceivedDay({test::StockIBM, 9, -1}, test::Mon - 100);  // stale table entry
  DownloadDays = 10;
  TOHLCData d;
  LoadOHLCData(d, {test::StockIBM, 9, -1});
  TDownloadPlan plan = PlanDownload({test::StockIBM, 9, -1}, d);
  EXPECT_EQ(plan.Days, 1);  // Thursday only, once the file's newest day was taken
  EXPECT_EQ(plan.FirstDay, test::Thu);
}

TEST(HistoricRecord, AnInvalidLastPointIsDroppedOnlyAboveTwoPoints) {
  for (int last : {1, 5}) {
    SCOPED_TRACE(last);
    std::vector<test::Bar> bars;
    for (int i = 0; i <= last; ++i) bars.push_back({40000.0 + i, 1, 1, 1, 1, 1});
    TOHLCData d = test::MakeRecord(bars);
    d.Valid[last] = 0;
    DropInvalidLastPoint(d);
    EXPECT_EQ(d.Last, last == 1 ? 1 : 4);
  }
}

TEST(HistoricRecord, MergeAppendsUntilTheFirstInvalidBarAndNeverPastTheRecord) {
  TOHLCData d = test::MakeRecord({{40000, 1, 1, 1, 1, 1}});
  std::vector<TPriceBar> bars(HistoryBarCount, TPriceBar{});
  bars[0] = Bar(40001, 2);
  bars[1] = Bar(0, 9);  // no date: skipped
  bars[2] = Bar(40002, 3);
  bars[4] = Bar(40004, 4);  // after the end
  EXPECT_EQ(MergeHistoryBars(d, bars.data(), HistoryBarCount), 2);
  EXPECT_EQ(d.Last, 2);
  EXPECT_FLOAT_EQ(d.Close[2], 3);

  std::vector<test::Bar> many;
  for (int i = 0; i < 9000; ++i) many.push_back({30000.0 + i, 1, 1, 1, 1, 1});
  TOHLCData big = test::MakeRecord(many);
  for (int i = 0; i < 2000; ++i) bars[static_cast<std::size_t>(i)] = Bar(40000 + i, 5);
  EXPECT_EQ(MergeHistoryBars(big, bars.data(), HistoryBarCount), -1);
  EXPECT_EQ(big.Last, -1);  // emptied: nothing is to be saved
}

// ---- the worker ----

TEST_F(HistoricTest, WorkerThreadDownloadsTheHtmlTableIntoTheQuoteFile) {
  WriteDaily(test::StockIBM, 30, test::Mon);
  FakeHttpServer server;
  ServiceHosts.HistoryPage = server.HostPort();
  server.SetHandler([](const TRecordedRequest&) {
    return TFakeAnswer{200,
                       HtmlPage(HtmlRow("01/09/24", {"30", "31", "29", "30.5"}, "1,000") +
                                HtmlRow("01/10/24", {"31", "32", "30", "31.5"}, "2,000") +
                                HtmlRow("01/11/24", {"32", "33", "31", "32.5"}, "3,000")),
                       "text/html"};
  });
  THistoric worker;
  EXPECT_TRUE(worker.Suspended());
  EXPECT_EQ(worker.Key(), ClearedStockDataRef());
  RunJob(worker, {test::StockIBM, 9, -1});
  ASSERT_EQ(server.Requests().size(), 1u);
  EXPECT_EQ(server.Requests()[0].Params.at("StartDate"), "01/09/24");
  EXPECT_EQ(server.Requests()[0].Params.at("EndDate"), "01/11/24");
  TOHLCData d = Load(test::StockIBM, 9);
  ASSERT_EQ(d.Last, 32);
  EXPECT_EQ(d.Dates[32], test::Thu);
  EXPECT_FLOAT_EQ(d.Close[32], 32.5f);
  EXPECT_EQ(d.Volume[31], 2000);
  EXPECT_EQ(raised_, (std::vector<TStockDataRef>{{test::StockIBM, 9, -1}}));
  EXPECT_EQ(worker.Key(), ClearedStockDataRef());
  EXPECT_EQ(worker.StartTime(), 0);
}

TEST_F(HistoricTest, WorkerThreadDownloadsTheLinkedFileForANewStock) {
  FakeHttpServer server;
  ServiceHosts.HistoryPage = server.HostPort();
  server.SetHandler([](const TRecordedRequest& r) {
    if (r.Path == "/DATA/MSFT.ASC")
      return TFakeAnswer{200,
                         "Date,Open,High,Low,Close,Volume\r\n01/08/2024,1,2,1,2,10xx\r\n01/09/2024,2,3,2,3,20xx\r\n"
                         "01/10/2024,3,4,3,4,30xx\r\n",
                         "text/plain"};
    return TFakeAnswer{200, "<html><body><a href=\"/data/msft.asc\">msft.asc</a></body></html>", "text/html"};
  });
  THistoric worker;
  RunJob(worker, {test::StockMSFT, 9, -1});
  TOHLCData d = Load(test::StockMSFT, 9);
  ASSERT_EQ(d.Last, 2);
  EXPECT_EQ(d.Dates[0], test::Mon);
  EXPECT_EQ(d.Volume[2], 3000);
  EXPECT_EQ(raised_.size(), 1u);
}

TEST_F(HistoricTest, WorkerThreadDownloadsAnIndexFromTheCsvTable) {
  FakeHttpServer server;
  ServiceHosts.HistoryTable = server.HostPort();
  std::string answer = "Date,Open,High,Low,Close,Volume\n11-Jan-24,3,4,3,4,30\n10-Jan-24,2,3,2,3,20\n9-Jan-24,1,2,1,2,10\n";
  server.SetHandler([&](const TRecordedRequest&) { return TFakeAnswer{200, answer, "text/csv"}; });
  THistoric worker;
  RunJob(worker, {test::StockDJI, 9, -1});
  ASSERT_EQ(server.Requests().size(), 1u);
  EXPECT_EQ(server.Requests()[0].Params.at("s"), "^DJI");
  TOHLCData d = Load(test::StockDJI, 9);
  ASSERT_EQ(d.Last, 2);
  EXPECT_EQ(d.Dates[0], test::Tue);
  EXPECT_EQ(d.Dates[2], test::Thu);
  EXPECT_EQ(raised_.size(), 1u);

  // A line that cannot be read gives the whole job up: no save, no event.
  answer = "Date,Open,High,Low,Close,Volume\n12-Foo-24,3,4,3,4,30\n";
  ASSERT_TRUE(DeleteStockDataFile({test::StockDJI, 9, -1}));
  RunJob(worker, {test::StockDJI, 9, -1});
  EXPECT_EQ(raised_.size(), 1u);
  EXPECT_FALSE(HasStockDataFile({test::StockDJI, 9, -1}));
}

TEST_F(HistoricTest, WorkerThreadDownloadsIntradayBarsFromTheFeed) {
  test::LoopbackTcpServer feed([](const std::string& r) {
    std::size_t at = r.find("&Interval=");
    return at != std::string::npos && r.find("\r\n", at) != std::string::npos;
  });
  ServiceHosts.Feed1 = ServiceHosts.Feed2 = feed.HostPort();
  std::string body =
      "Date,Time,Open,High,Low,Close,Volume\n240111,0930,10,11,9,10.5,100\n240111,0935,10.5,12,10,11.25,200\n"
      "240111,0940,11.25,12,11,11.5,300\n";
  feed.SetAnswers({{"HTTP/1.0 200 OK\r\nContent-length: " + std::to_string(body.size()) + "\r\n\r\n" + body, false}});
  THistoric worker;
  RunJob(worker, {test::StockMSFT, 1, -1});
  ASSERT_EQ(feed.Requests().size(), 1u);
  EXPECT_NE(feed.Requests()[0].find("GET /?User=vrap&Pswd=vrap&DataType=DATA&Symbol=MSFT&Interval=5\r\n"),
            std::string::npos);
  TOHLCData d = Load(test::StockMSFT, 1);
  ASSERT_EQ(d.Last, 2);
  EXPECT_FLOAT_EQ(d.Close[1], 11.25f);
  EXPECT_EQ(raised_, (std::vector<TStockDataRef>{{test::StockMSFT, 1, -1}}));
}

TEST_F(HistoricTest, WorkerThreadRaisesTheEventAlsoWhenNothingIsNeededOrArrives) {
  WriteDaily(test::StockMSFT, 30, test::Thu);
  WriteDaily(test::StockIBM, 30, test::Mon);
  std::string before = test::ReadFileBytes(StockDataFile({test::StockIBM, 9, -1}));
  TFakeClock noon(test::Thu + 17.0 / 24.0, "America/New_York");
  TScopedClock scoped(noon);
  THistoric worker;
  RunJob(worker, {test::StockMSFT, 9, -1});  // up to date: no request
  RunJob(worker, {test::StockIBM, 9, -1});   // no host: no bars
  EXPECT_EQ(raised_, (std::vector<TStockDataRef>{{test::StockMSFT, 9, -1}, {test::StockIBM, 9, -1}}));
  EXPECT_EQ(test::ReadFileBytes(StockDataFile({test::StockIBM, 9, -1})), before);
}

TEST_F(HistoricTest, WorkerThreadTellsItsOwnerOfAJobGivenUp) {
  // A damaged quote file makes the load fail: the job is given up without the event, and
  // the owner learns of it.
  test::WriteFileBytes(StockDataFile({test::StockIBM, 9, -1}), std::string(1000, 'x'));
  THistoric worker;
  std::vector<TStockDataRef> abandoned;
  std::mutex m;
  worker.SetOnJobAbandoned([&](const TStockDataRef& key) {
    std::lock_guard lock(m);
    abandoned.push_back(key);
  });
  RunJob(worker, {test::StockIBM, 9, -1});
  EXPECT_TRUE(raised_.empty());
  std::lock_guard lock(m);
  EXPECT_EQ(abandoned, (std::vector<TStockDataRef>{{test::StockIBM, 9, -1}}));
}

TEST_F(HistoricTest, WorkerThreadDoesNotSaveTwoBars) {
  FakeHttpServer server;
  ServiceHosts.HistoryPage = server.HostPort();
  server.SetHandler([](const TRecordedRequest&) {
    return TFakeAnswer{200, HtmlPage(HtmlRow("01/10/24", {"1", "2", "1", "2"}, "1") + HtmlRow("01/11/24", {"1", "2", "1", "2"}, "1")),
                       "text/html"};
  });
  DownloadDays = 5;
  THistoric worker;
  RunJob(worker, {test::StockIBM, 9, -1});
  EXPECT_FALSE(HasStockDataFile({test::StockIBM, 9, -1}));
  EXPECT_EQ(raised_.size(), 1u);
}

// The feed's request: the header lines, then the GET line.
bool FeedRequestComplete(const std::string& r) {
  std::size_t at = r.find("&Interval=");
  return at != std::string::npos && r.find("\r\n", at) != std::string::npos;
}

std::string FeedAnswer() {
  std::string body = "Date,Time,Open,High,Low,Close,Volume\n";
  for (int m = 30; m < 45; m += 5) body += "240111,09" + std::to_string(m) + ",10,11,9,10.5,100\n";
  return "HTTP/1.0 200 OK\r\nContent-length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

TEST_F(HistoricTest, WorkerThreadAbortCutsAHangingFeedRequest) {
  test::LoopbackTcpServer feed(FeedRequestComplete);
  ServiceHosts.Feed1 = ServiceHosts.Feed2 = feed.HostPort();
  feed.SetAnswers({{"HTTP/1.0 200 OK\r\n", true}});  // and then nothing
  THistoric worker;
  int done = worker.JobsDone();
  worker.SetJob({test::StockIBM, 2, -1});
  worker.Resume();
  // Each try hangs until it is cut; three tries, then the job ends with nothing.
  for (std::size_t tries = 1; tries <= 3; ++tries) {
    ASSERT_TRUE(test::WaitUntil("feed try " + std::to_string(tries) + " to hang in its read",
                                [&] { return feed.Requests().size() >= tries && worker.StartTime() != 0; }));
    worker.Abort();
  }
  ASSERT_TRUE(test::WaitUntil("the job to end", [&] { return worker.JobsDone() > done && worker.Suspended(); }));
  EXPECT_EQ(feed.Requests().size(), 3u);
  EXPECT_FALSE(HasStockDataFile({test::StockIBM, 2, -1}));
  EXPECT_EQ(raised_.size(), 1u);
  EXPECT_EQ(worker.StartTime(), 0);
  EXPECT_EQ(worker.RequestRunningMs(), -1);

  // Without a job an abort does nothing, and it is not kept to cut the next job.
  worker.Abort();
  feed.SetAnswers({{"HTTP/1.0 200 OK\r\n", true}, {"HTTP/1.0 200 OK\r\n", true}, {"HTTP/1.0 200 OK\r\n", true},
                   {FeedAnswer(), false}});
  RunJob(worker, {test::StockIBM, 2, -1});
  EXPECT_EQ(feed.Requests().size(), 4u);
  EXPECT_EQ(Load(test::StockIBM, 2).Last, 2);
}

// Stops every try of a worker at one step of its start until the test has aborted it there.
// It must outlive the worker, whose thread calls it.
class TStepGate {
 public:
  TStepGate(THistoric& worker, TRequestStep step) {
    worker.RequestControl().StepProbe = [this, step](TRequestStep at) {
      if (at != step) return;
      const int k = reached_.fetch_add(1) + 1;
      test::WaitUntil("the test to abort try " + std::to_string(k), [&] { return released_.load() >= k; });
    };
  }
  int Reached() const { return reached_.load(); }
  void Release(int k) { released_.store(k); }
  void ReleaseAll() { released_.store(1 << 20); }

 private:
  std::atomic<int> reached_{0};
  std::atomic<int> released_{0};
};

// Every request kind the owners can cut, aborted at every step of each try's start: before
// the try has its start time, once it has it (before the connect), once the feed is
// connected, and while the read hangs. Every try ends, and the job with it; a lost abort
// leaves a try hanging, which the bounded waits turn into a failure.
TEST_F(HistoricTest, WorkerThreadAbortAtEveryStepOfATryEndsThatTry) {
  WriteDaily(test::StockIBM, 30, test::Mon);  // three days missing: the HTML table
  enum Kind { Feed, HtmlTable, AscFile, CsvTable };
  struct Case {
    const char* name;
    Kind kind;
    TStockDataRef key;
    int tries;
  };
  const Case kinds[] = {
      {"the feed", Feed, {test::StockMSFT, 2, -1}, 3},
      {"the HTML table", HtmlTable, {test::StockIBM, 9, -1}, 3},
      {"the linked file's page", AscFile, {test::StockMSFT, 9, -1}, 2},
      {"the CSV table", CsvTable, {test::StockDJI, 9, -1}, 1},
  };
  enum Step { BeforeStart, Started, Connected, Reading };
  const char* stepNames[] = {"before the start time", "after the start time, before the connect",
                             "connected, nothing sent", "during the read"};
  const std::string before = test::ReadFileBytes(StockDataFile({test::StockIBM, 9, -1}));
  for (const Case& c : kinds) {
    for (Step step : {BeforeStart, Started, Connected, Reading}) {
      if (step == Connected && c.kind != Feed) continue;  // a web request connects inside the transfer
      SCOPED_TRACE(std::string(c.name) + ", " + stepNames[step]);
      raised_.clear();
      test::LoopbackTcpServer feed(FeedRequestComplete);
      feed.SetAnswers({{"HTTP/1.0 200 OK\r\n", true}});
      std::atomic<bool> release{false};
      FakeHttpServer web;
      web.SetHandler([&](const TRecordedRequest&) {
        test::WaitUntil("the test to release the held answer", [&] { return release.load(); });
        return TFakeAnswer{503, "", "text/plain"};
      });
      ServiceHosts.Feed1 = ServiceHosts.Feed2 = feed.HostPort();
      ServiceHosts.HistoryPage = ServiceHosts.HistoryTable = web.HostPort();
      auto requests = [&] { return c.kind == Feed ? feed.Requests().size() : web.Requests().size(); };
      {
        std::unique_ptr<TStepGate> gate;
        THistoric worker;
        if (step == BeforeStart) gate = std::make_unique<TStepGate>(worker, TRequestStep::BeforeStart);
        if (step == Started) gate = std::make_unique<TStepGate>(worker, TRequestStep::Started);
        if (step == Connected) gate = std::make_unique<TStepGate>(worker, TRequestStep::Connected);
        // However the case ends, nothing stays held for the worker's and the servers' ends.
        struct TReleaseOnExit {
          TStepGate* gate;
          std::atomic<bool>& release;
          ~TReleaseOnExit() {
            if (gate) gate->ReleaseAll();
            release.store(true);
          }
        } releaseOnExit{gate.get(), release};
        const int done = worker.JobsDone();
        worker.SetJob(c.key);
        worker.Resume();
        for (int k = 1; k <= c.tries; ++k) {
          if (gate) {
            ASSERT_TRUE(test::WaitUntil("try " + std::to_string(k) + " at its step", [&] { return gate->Reached() >= k; }));
          } else {
            ASSERT_TRUE(test::WaitUntil("try " + std::to_string(k) + " to hang at the server", [&] {
              return requests() >= static_cast<std::size_t>(k) && worker.StartTime() != 0;
            }));
          }
          worker.Abort();
          if (gate) gate->Release(k);
        }
        ASSERT_TRUE(test::WaitUntil("the job to end after its cut tries",
                                    [&] { return worker.JobsDone() > done && worker.Suspended(); }));
        EXPECT_EQ(worker.StartTime(), 0);
        if (gate) {
          EXPECT_EQ(gate->Reached(), c.tries);  // every try came to the step, none more
        }
      }
      // A try cut before its connect sends nothing; one cut once connected sends nothing
      // either; a try cut in its read had sent its whole request.
      const std::size_t expected = (step == BeforeStart || step == Started) ? 0u : static_cast<std::size_t>(c.tries);
      // The server notes a connection closed without a request on its own thread, maybe
      // only after the job has ended.
      test::WaitUntil("the server to note every try", [&] { return requests() >= expected; });
      EXPECT_EQ(requests(), expected);
      if (step == Connected)
        for (const std::string& r : feed.Requests()) EXPECT_EQ(r, "");
      EXPECT_EQ(raised_, (std::vector<TStockDataRef>{c.key}));
      EXPECT_EQ(test::ReadFileBytes(StockDataFile({test::StockIBM, 9, -1})), before);
      EXPECT_FALSE(HasStockDataFile({test::StockMSFT, 2, -1}));
      EXPECT_FALSE(HasStockDataFile({test::StockMSFT, 9, -1}));
      EXPECT_FALSE(HasStockDataFile({test::StockDJI, 9, -1}));
    }
  }
}

// The two-minute rule counts the time the request has run, not the wall clock: setting the
// clock or a daylight-saving change neither cuts a fresh request nor spares a hanging one.
TEST_F(HistoricTest, WorkerThreadRequestAgeGoesByTheMonotonicClock) {
  struct Case {
    const char* name;
    double utc;
    const char* zone;
    std::function<void(TFakeClock&)> jump;
  };
  const double springForward = test::Day(2024, 3, 10) + (6 * 60 + 59) / 1440.0;  // 01:59 EST
  const Case cases[] = {
      {"the clock set an hour ahead", test::Thu + 22.0 / 24.0, "America/New_York",
       [](TFakeClock& c) { c.SetUtc(c.NowUtc() + 1.0 / 24.0); }},
      {"daylight saving begins", springForward, "America/New_York", [](TFakeClock& c) { c.AdvanceSeconds(61); }},
      {"the clock set back a day", test::Thu + 22.0 / 24.0, "UTC", [](TFakeClock& c) { c.SetUtc(c.NowUtc() - 1); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TFakeClock clock(c.utc, c.zone);
    TScopedClock scoped(clock);
    test::LoopbackTcpServer feed(FeedRequestComplete);
    feed.SetAnswers({{"HTTP/1.0 200 OK\r\n", true}});
    ServiceHosts.Feed1 = ServiceHosts.Feed2 = feed.HostPort();
    THistoric worker;
    worker.SetJob({test::StockMSFT, 2, -1});
    worker.Resume();
    ASSERT_TRUE(test::WaitUntil("the feed try to hang", [&] { return !feed.Requests().empty() && worker.StartTime() != 0; }));
    EXPECT_EQ(worker.StartTime(), clock.NowLocal());
    c.jump(clock);
    const long long ran = worker.RequestRunningMs();
    EXPECT_FALSE(WorkerRequestTooOld(worker)) << ran;
    clock.AdvanceSeconds(120.0 - static_cast<double>(ran) / 1000.0);  // two minutes exactly
    EXPECT_EQ(worker.RequestRunningMs(), 120000);
    EXPECT_FALSE(WorkerRequestTooOld(worker));
    clock.AdvanceSeconds(1);
    EXPECT_TRUE(WorkerRequestTooOld(worker));
    worker.RequestControl().AbortAll();  // the worker's end: every try ends at once
  }
}

TEST_F(HistoricTest, WorkerThreadEndsOnClosingAndOnDestruction) {
  {
    THistoric worker;  // destroyed while suspended
  }
  {
    // Destroyed while a request hangs: the request is cut and the thread ends.
    test::LoopbackTcpServer feed(FeedRequestComplete);
    feed.SetAnswers({{"HTTP/1.0 200 OK\r\n", true}});
    ServiceHosts.Feed1 = ServiceHosts.Feed2 = feed.HostPort();
    THistoric worker;
    worker.SetJob({test::StockMSFT, 2, -1});
    worker.Resume();
    ASSERT_TRUE(test::WaitUntil("the feed try to hang", [&] { return !feed.Requests().empty(); }));
  }
  raised_.clear();
  struct Case {
    const char* name;
    std::atomic<bool>* flag;
  };
  for (const Case& c : {Case{"Closing", &Closing}, Case{"DownloadsClosing", &DownloadsClosing}}) {
    SCOPED_TRACE(c.name);
    FakeHttpServer server;
    ServiceHosts.HistoryPage = server.HostPort();
    THistoric worker;
    c.flag->store(true);
    worker.SetJob({test::StockMSFT, 9, -1});
    worker.Resume();
    const bool ended = test::WaitUntil("the thread to leave its loop", [&] { return worker.Finished(); });
    c.flag->store(false);
    ASSERT_TRUE(ended);
    EXPECT_EQ(worker.JobsDone(), 0);  // the job is not run
    EXPECT_TRUE(server.Requests().empty());
    EXPECT_TRUE(raised_.empty());
    EXPECT_TRUE(worker.Suspended());
  }
}

}  // namespace
}  // namespace quorin
