#include "market_data/historic.h"

#include <gtest/gtest.h>

#include <mutex>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/executor.h"
#include "tests/market_data/history_fixture.h"
#include "tests/market_data/ohlc_fixture.h"
#include "tests/support/fakehttp.h"
#include "tests/support/loopbacktcp.h"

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
    MainThreadExecutor::Instance().WaitUntil([&] { return worker.JobsDone() > done && worker.Suspended(); });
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

TEST_F(HistoricTest, WorkerThreadAbortCutsAHangingFeedRequest) {
  test::LoopbackTcpServer feed([](const std::string& r) { return r.find("&Interval=") != std::string::npos; });
  ServiceHosts.Feed1 = ServiceHosts.Feed2 = feed.HostPort();
  feed.SetAnswers({{"HTTP/1.0 200 OK\r\n", true}});  // and then nothing
  THistoric worker;
  int done = worker.JobsDone();
  worker.SetJob({test::StockIBM, 2, -1});
  worker.Resume();
  // Each try hangs until it is cut; three tries, then the job ends with nothing.
  for (std::size_t tries = 1; tries <= 3; ++tries) {
    MainThreadExecutor::Instance().WaitUntil([&] { return feed.Requests().size() >= tries && worker.StartTime() != 0; });
    worker.Abort();
  }
  MainThreadExecutor::Instance().WaitUntil([&] { return worker.JobsDone() > done; });
  EXPECT_EQ(feed.Requests().size(), 3u);
  EXPECT_FALSE(HasStockDataFile({test::StockIBM, 2, -1}));
  EXPECT_EQ(raised_.size(), 1u);
  EXPECT_EQ(worker.StartTime(), 0);
  worker.Abort();  // nothing runs: nothing happens
}

TEST_F(HistoricTest, WorkerThreadEndsOnClosingAndOnDestruction) {
  {
    THistoric worker;  // destroyed while suspended
  }
  THistoric worker;
  Closing = true;
  worker.SetJob({test::StockIBM, 9, -1});
  worker.Resume();
  MainThreadExecutor::Instance().WaitUntil([&] { return worker.Suspended(); });
  Closing = false;
  EXPECT_TRUE(raised_.empty());
}

}  // namespace
}  // namespace quorin
