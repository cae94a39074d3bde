// What bad answers of the history sources leave of a stored quote file: each case runs one
// download through a worker against a loopback service and compares the stored file before
// and after. Nothing stored is lost or shortened by an answer that is cut, short, holds bars
// without prices or days the service cannot have served.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "market_data/_setdataoperator.h"
#include "market_data/historic.h"
#include "platform/executor.h"
#include "tests/market_data/history_fixture.h"
#include "tests/support/fakehttp.h"

namespace quorin {
namespace {

using test::Day;
using test::FakeHttpServer;
using test::HtmlPage;
using test::HtmlRow;
using test::TFakeAnswer;
using test::TRecordedRequest;

class BadAnswersTest : public test::HistoryTest {
 protected:
  void SetUp() override {
    HistoryTest::SetUp();
    OnStockDataChanged.Bind(this, [this](const TStockDataRef&) { ++raised_; });
  }
  // One job on the worker, waited for (at most 20 s) with the executor drained.
  void RunJob(const TStockDataRef& key) {
    THistoric worker;
    const int done = worker.JobsDone();
    worker.SetJob(key);
    worker.Resume();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!(worker.JobsDone() > done && worker.Suspended())) {
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the worker never finished its job";
      MainThreadExecutor::Instance().Drain();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    MainThreadExecutor::Instance().Drain();
  }
  struct Stored {
    std::vector<double> dates;
    std::vector<float> closes;
  };
  // A fresh file of 30 bars, with the database's latest bars forgotten: a load would merge
  // those that an earlier case's save left there.
  void WriteFresh(std::uint16_t stock, int lastDay) {
    StockDatabase->LastBar[stock] = TPriceBar{};
    StockDatabase->PreviousBar[stock] = TPriceBar{};
    WriteDaily(stock, 30, lastDay);
  }
  static Stored Read(std::uint16_t stock) {
    ClearOHLCCache();
    TOHLCData d = Load(stock, 9);
    Stored s;
    for (int i = 0; i <= d.SafeLast(); ++i) {
      s.dates.push_back(d.Dates[i]);
      s.closes.push_back(d.Close[i]);
    }
    return s;
  }
  int raised_ = 0;
};

// IBM holds 30 daily bars up to Monday the 8th; the market date is Friday the 12th, so the
// HTML table is asked for Tuesday to Thursday.
TEST_F(BadAnswersTest, HtmlTableAnswersReplaceOnlyTheDaysTheyHold) {
  struct Case {
    const char* name;
    std::string page;
    std::vector<std::pair<double, float>> added;  // bars after the 29 untouched ones
  };
  const std::string tue = HtmlRow("01/09/24", {"30", "31", "29", "30.5"}, "1,000");
  for (const Case& c : std::vector<Case>{
           {"a complete answer", HtmlPage(tue + HtmlRow("01/10/24", {"31", "32", "30", "31.5"}, "2,000")),
            {{test::Mon, 49}, {test::Tue, 30.5f}, {test::Wed, 31.5f}}},
           {"zero prices are no bar", HtmlPage(tue + HtmlRow("01/10/24", {"0", "0", "0", "0"}, "0")),
            {{test::Mon, 49}, {test::Tue, 30.5f}}},
           {"empty cells are no bar", HtmlPage(tue + HtmlRow("01/10/24", {"", "", "", ""}, "0")),
            {{test::Mon, 49}, {test::Tue, 30.5f}}},
           {"a day after the market date ends the rows",
            HtmlPage(tue + HtmlRow("01/15/24", {"31", "32", "30", "31.5"}, "2,000")),
            {{test::Mon, 49}, {test::Tue, 30.5f}}},
           {"a two-digit year of this century", HtmlPage(HtmlRow("01/09/24", {"1", "2", "1", "1.5"}, "5")),
            {{test::Mon, 49}, {test::Tue, 1.5f}}},
           {"an answer overlapping the stored days replaces them",
            HtmlPage(HtmlRow("01/08/24", {"60", "61", "59", "60.5"}, "9") + tue),
            {{test::Mon, 60.5f}, {test::Tue, 30.5f}}},
           {"a page cut before its end", HtmlPage(tue).substr(0, 120), {{test::Mon, 49}}},
       }) {
    SCOPED_TRACE(c.name);
    WriteFresh(test::StockIBM, test::Mon);
    const Stored before = Read(test::StockIBM);
    FakeHttpServer server;
    ServiceHosts.HistoryPage = server.HostPort();
    const std::string page = c.page;
    server.SetHandler([page](const TRecordedRequest&) { return TFakeAnswer{200, page, "text/html"}; });
    RunJob({test::StockIBM, 9, -1});
    const Stored after = Read(test::StockIBM);
    ASSERT_EQ(after.dates.size(), 29 + c.added.size());
    for (std::size_t i = 0; i < 29; ++i) {
      EXPECT_EQ(after.dates[i], before.dates[i]) << i;
      EXPECT_EQ(after.closes[i], before.closes[i]) << i;
    }
    for (std::size_t k = 0; k < c.added.size(); ++k) {
      EXPECT_EQ(after.dates[29 + k], c.added[k].first) << k;
      EXPECT_FLOAT_EQ(after.closes[29 + k], c.added[k].second) << k;
    }
  }
}

// The index ^DJI asks the CSV table. A line cut short fails the job: nothing is merged and the
// received day stays, so the missing days are asked for again.
TEST_F(BadAnswersTest, CsvTableCutInALineChangesNothing) {
  struct Case {
    const char* name;
    std::string body;
    bool stored;
  };
  const std::string header = "Date,Open,High,Low,Close,Volume\n";
  for (const Case& c : std::vector<Case>{
           {"cut inside the last line", header + "11-Jan-24,30,31,29,30.5,100\n10-Jan-24,28,30,27,29", false},
           {"a line of fewer fields", header + "11-Jan-24,30,31,29,30.5,100\n10-Jan-24,28,30\n", false},
           {"complete", header + "11-Jan-24,30,31,29,30.5,100\n10-Jan-24,28,30,27,29,100\n", true},
       }) {
    SCOPED_TRACE(c.name);
    WriteFresh(test::StockDJI, test::Tue);
    const Stored before = Read(test::StockDJI);
    FakeHttpServer server;
    ServiceHosts.HistoryTable = server.HostPort();
    const std::string body = c.body;
    server.SetHandler([body](const TRecordedRequest&) { return TFakeAnswer{200, body, "text/csv"}; });
    RunJob({test::StockDJI, 9, -1});
    const Stored after = Read(test::StockDJI);
    if (!c.stored) {
      EXPECT_EQ(after.dates, before.dates);
      EXPECT_EQ(after.closes, before.closes);
      EXPECT_EQ(GetReceivedDay({test::StockDJI, 9, -1}), test::Tue);
      continue;
    }
    ASSERT_EQ(after.dates.size(), 32u);
    EXPECT_EQ(after.dates.back(), test::Thu);
    EXPECT_FLOAT_EQ(after.closes[30], 29);
  }
}

// A linked ASCII file that breaks off covers only its first part: the newer stored bars it
// does not reach stay (a reload of 1,786 rows once kept 893 of them).
TEST_F(BadAnswersTest, AsciiFileCutShortKeepsTheNewerStoredBars) {
  std::vector<TPriceBar> bars(HistoryBarCount, TPriceBar{});
  std::string file = "Date,Open,High,Low,Close,Volume\r\n";
  std::vector<int> days;
  for (int day = test::Thu; days.size() < 1786; --day)
    if (IsWeekdayDay(day)) days.insert(days.begin(), day);
  for (std::size_t i = 0; i < 893; ++i) {
    TDateParts p = DecodeDate(days[i]);
    auto two = [](int v) { return std::to_string(v + 100).substr(1); };
    file += two(p.Month) + "/" + two(p.Day) + "/" + std::to_string(p.Year) + ",5,6,4,5.5,100xx\r\n";
  }
  file += "06/0";  // broken off inside a line
  ASSERT_EQ(ParseCsvHistory(file, bars.data(), 2500), 893);

  TOHLCData d;
  AllocOHLCData(d, true);
  d.Key = {test::StockIBM, 9, -1};
  d.Last = 1785;
  for (int i = 0; i <= d.Last; ++i) {
    d.Dates[i] = days[static_cast<std::size_t>(i)];
    d.Open[i] = d.High[i] = d.Low[i] = d.Close[i] = 20;
    d.Valid[i] = 1;
  }
  EXPECT_EQ(MergeHistoryBars(d, bars.data(), HistoryBarCount), 893);
  ASSERT_EQ(d.Last, 1785);
  EXPECT_FLOAT_EQ(d.Close[0], 5.5f);     // the span the file covers is the file's
  EXPECT_FLOAT_EQ(d.Close[892], 5.5f);
  EXPECT_FLOAT_EQ(d.Close[893], 20);     // the newer bars are kept
  EXPECT_EQ(d.Dates[1785], test::Thu);
}

// A reload asks for the whole history with the quote file deleted; the stored bars wait aside.
// A linked file cut short replaces only the days it holds, and a reload that gets nothing
// puts the stored file back once its request completes.
TEST_F(BadAnswersTest, AReloadKeepsTheStoredBarsItsAnswerDoesNotCover) {
  struct Case {
    const char* name;
    bool serve;
    float firstClose;  // of the stored file after the reload
  };
  for (const Case& c : {Case{"a file cut after 893 of its 1,786 rows", true, 5.5f},
                        Case{"no answer at all", false, 20}}) {
    SCOPED_TRACE(c.name);
    StockDatabase->LastBar[test::StockIBM] = TPriceBar{};
    StockDatabase->PreviousBar[test::StockIBM] = TPriceBar{};
    WriteDaily(test::StockIBM, 1786, test::Thu);
    const Stored before = Read(test::StockIBM);
    FakeHttpServer server;
    ServiceHosts.HistoryPage = server.HostPort();
    const bool serve = c.serve;
    server.SetHandler([&before, serve](const TRecordedRequest& r) {
      if (!serve) return TFakeAnswer{404, "", "text/plain"};
      if (r.Path.find(".ASC") == std::string::npos)
        return TFakeAnswer{200, "<html><body><a href=\"/d/IBM.ASC\">IBM.ASC</a></body></html>", "text/html"};
      std::string file = "Date,Open,High,Low,Close,Volume\r\n";
      for (std::size_t i = 0; i < 893; ++i) {
        TDateParts p = DecodeDate(before.dates[i]);
        auto two = [](int v) { return std::to_string(v + 100).substr(1); };
        file += two(p.Month) + "/" + two(p.Day) + "/" + std::to_string(p.Year) + ",5,6,4,5.5,100xx\r\n";
      }
      return TFakeAnswer{200, file + "06/0", "text/plain"};  // broken off inside a line
    });
    const TStockDataRef key{test::StockIBM, 9, -1};
    ASSERT_TRUE(AddPendingRequest(key));
    KeepForReload(key);
    ASSERT_TRUE(DeleteStockDataFile(key));
    RunJob(key);
    RemovePendingRequest(key);  // the request completes (the hub does this on the worker's event)
    const Stored after = Read(test::StockIBM);
    ASSERT_EQ(after.dates, before.dates);
    EXPECT_FLOAT_EQ(after.closes.front(), c.firstClose);
    EXPECT_FLOAT_EQ(after.closes[892], c.serve ? 5.5f : before.closes[892]);
    EXPECT_FLOAT_EQ(after.closes[893], before.closes[893]);
    EXPECT_FLOAT_EQ(after.closes.back(), before.closes.back());
  }
}

}  // namespace
}  // namespace quorin
