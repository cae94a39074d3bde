#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "market_data/croutines.h"
#include "tests/market_data/setdata_fixture.h"

namespace quorin {
namespace {

using test::CalendarDay;
using test::TFakeAnswer;
using test::TRecordedRequest;

// The symbols of a day-quote request, in order ("+" decodes to a blank).
std::vector<std::string> Symbols(const TRecordedRequest& r) {
  std::vector<std::string> out;
  if (!r.Params.count("s")) return out;
  for (const std::string& s : SplitString(r.Params.at("s"), " "))
    if (!s.empty()) out.push_back(s);
  return out;
}

std::string QuoteLine(const std::string& symbol, const std::string& date = "3/5/2024") {
  return "\"" + symbol + "\",\"" + date + "\",\"4:00pm\",\"30\",\"31\",\"29\",\"30.5\",\"5000\"";
}

TEST(DayQuotes, ParsesTheEightQuotedFields) {
  struct Case {
    const char* what;
    std::string line;
    bool valid;
    double date;
    float open, close;
    int volume;
  };
  const std::vector<Case> cases = {
      {"complete", QuoteLine("IBM"), true, EncodeDate(2024, 3, 5), 30, 30.5f, 5000},
      // A quote without its four prices is no bar: it would set the last bar to a close of 0.
      {"N/A prices", "\"IBM\",\"3/5/2024\",\"4:00pm\",\"N/A\",\"N/A\",\"N/A\",\"12.5\",\"5\"", false, 0, 0, 0, 0},
      {"a volume that is no number", "\"IBM\",\"3/5/2024\",\"4:00pm\",\"30\",\"31\",\"29\",\"30.5\",\"N/A\"", true,
       EncodeDate(2024, 3, 5), 30, 30.5f, 0},
      {"seven fields", "\"IBM\",\"3/5/2024\",\"4:00pm\",\"30\",\"31\",\"29\",\"30.5\"", false, 0, 0, 0, 0},
      {"nine fields", QuoteLine("IBM") + ",\"1\"", false, 0, 0, 0, 0},
      {"no date", "\"IBM\",\"N/A\",\"4:00pm\",\"30\",\"31\",\"29\",\"30.5\",\"5000\"", false, 0, 0, 0, 0},
      {"no such day", QuoteLine("IBM", "2/30/2024"), false, 0, 0, 0, 0},
      {"unquoted prices read as empty: no bar", "IBM,\"3/5/2024\",x,30,31,29,30.5,5000", false, 0, 0, 0, 0},
      {"empty", "", false, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TPriceBar bar;
    ParseDayQuote(c.line, bar);
    EXPECT_EQ(bar.Valid == 1, c.valid);
    if (!c.valid) continue;
    EXPECT_EQ(bar.Date, c.date);
    EXPECT_FLOAT_EQ(bar.Open, c.open);
    EXPECT_FLOAT_EQ(bar.Close, c.close);
    EXPECT_EQ(bar.Volume, c.volume);
  }
  EXPECT_EQ(DayQuoteSymbol(QuoteLine("MSFT")), "MSFT");
  EXPECT_EQ(DayQuoteRequest({"A", "B^C"}), "/d/quotes.csv?s=A+B%5EC&f=sd1t1ohgl1v&e=.csv");
}

class UpdateThreadTest : public test::SetDataFixture {
 protected:
  void SetUp() override {
    SetDataFixture::SetUp();
    pool_.push_back(std::make_unique<THistoric>());
    quotes_.SetHandler([this](const TRecordedRequest& r) {
      std::string body;
      for (const std::string& s : Symbols(r))
        if (s != lacking_) body += QuoteLine(s) + "\r\n";
      return TFakeAnswer{200, body, "text/plain"};
    });
    OnStockDataChanged.Bind(this, [this](const TStockDataRef&) { ++changed_; });
  }
  void TearDown() override {
    pool_.clear();
    SetDataFixture::TearDown();
  }
  std::vector<THistoric*> Pool() { return {pool_[0].get()}; }
  // A filter whose result lists the stocks.
  TSourceAddress Filter(const std::vector<std::uint16_t>& stocks) {
    TSourceAddress filter = ChildSource(FiltersRoot(), 0);
    auto list = std::make_unique<TFixedWordList>();
    list->Init();
    for (std::uint16_t s : stocks) list->Add(s);
    list->SaveToFile(SourceFileName(FilterResultNode(filter), false));
    return filter;
  }
  void Run(TUpdateThread& t) {
    t.Resume();
    t.WaitFor();
  }
  std::vector<std::unique_ptr<THistoric>> pool_;
  std::string lacking_;
  int changed_ = 0;  // main thread
};

TEST_F(UpdateThreadTest, ThreadTwoHundredStocksMissingTheTradingDateGoInBatchesOfEighty) {
  std::vector<std::string> symbols;
  std::vector<std::uint16_t> stocks;
  for (int i = 0; i < 200; ++i) {
    symbols.push_back("S" + IntToStr(i));
    stocks.push_back(static_cast<std::uint16_t>(i));
  }
  SetSymbols(symbols);
  WriteDailyFile(0, CalendarDay(2024, 3, 4), 3);
  for (std::uint16_t s : stocks) {
    CopyFileAt(StockDataFile(MakeStockDataRef(0, 9)), StockDataFile(MakeStockDataRef(s, 9)));
    SetReceivedDay(MakeStockDataRef(s, 9), CalendarDay(2024, 3, 4));
  }
  EXPECT_EQ(TradingDate(), CalendarDay(2024, 3, 5));
  TSourceAddress filter = Filter(stocks);
  TUpdateThread update(filter, filter, Pool());
  Run(update);
  const auto requests = quotes_.Requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(Symbols(requests[0]).size(), 80u);
  EXPECT_EQ(Symbols(requests[1]).size(), 80u);
  EXPECT_EQ(Symbols(requests[2]).size(), 40u);
  EXPECT_EQ(Symbols(requests[0]).front(), "S0");
  EXPECT_EQ(Symbols(requests[2]).back(), "S199");
  EXPECT_EQ(update.JobsQueued(), 0);
  EXPECT_EQ(pool_[0]->JobsDone(), 0);
  EXPECT_EQ(changed_, 200);
  EXPECT_EQ(GetReceivedDay(MakeStockDataRef(199, 9)), CalendarDay(2024, 3, 5));
  EXPECT_EQ(StatusText.Get(), "Waiting for open downloads...");
  EXPECT_EQ(ProgressPercent.load(), 100);
}

TEST_F(UpdateThreadTest, AnswerLackingASymbolLeavesThatStockBehind) {
  // "IB" must not take the line of "IBM", which merely contains its symbol.
  SetSymbols({"AAA", "BBB", "CCC", "IB", "IBM"});
  for (std::uint16_t s = 0; s < 5; ++s) WriteDailyFile(s, CalendarDay(2024, 3, 4), 3);
  TUpdateThread update(ClearedSource(), ClearedSource(), Pool());
  struct Case {
    const char* what;
    std::vector<std::uint16_t> batch;
    std::string lacking;
    std::vector<std::uint16_t> updated, left;
  };
  const std::vector<Case> cases = {
      {"the second of three", {0, 1, 2}, "BBB", {0, 2}, {1}},
      {"a symbol inside another", {3, 4}, "IB", {4}, {3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    lacking_ = c.lacking;
    TWordList batch;
    for (std::uint16_t s : c.batch) batch.Add(s);
    update.LoadDayQuotes(batch);
    EXPECT_EQ(batch.Count, 0);
    for (std::uint16_t s : c.updated) EXPECT_EQ(GetReceivedDay(MakeStockDataRef(s, 9)), CalendarDay(2024, 3, 5)) << s;
    for (std::uint16_t s : c.left) {
      EXPECT_EQ(GetReceivedDay(MakeStockDataRef(s, 9)), CalendarDay(2024, 3, 4)) << s;
      EXPECT_GE(update.Leftover().IndexOf(s), 0) << s;
    }
  }
  TOHLCData d;
  LoadOHLCData(d, MakeStockDataRef(4, 9));
  ASSERT_EQ(d.Last, 3);
  EXPECT_FLOAT_EQ(d.Close[3], 30.5f);
  EXPECT_EQ(d.Dates[3], EncodeDate(2024, 3, 5));
  FreeOHLCData(d);
}

TEST_F(UpdateThreadTest, FailedDayQuoteRequestsAreTriedThreeTimesAndAppendNothing) {
  SetSymbols({"AAA"});
  WriteDailyFile(0, CalendarDay(2024, 3, 4), 3);
  quotes_.SetHandler([](const TRecordedRequest&) { return TFakeAnswer{200, "", "text/plain"}; });
  TUpdateThread update(ClearedSource(), ClearedSource(), Pool());
  TWordList batch;
  batch.Add(0);
  update.LoadDayQuotes(batch);
  EXPECT_EQ(quotes_.Requests().size(), 3u);
  EXPECT_EQ(GetReceivedDay(MakeStockDataRef(0, 9)), CalendarDay(2024, 3, 4));
  // No host set: fails like a lost connection, without a request.
  ServiceHosts.Quotes = "";
  batch.Add(0);
  update.LoadDayQuotes(batch);
  EXPECT_EQ(quotes_.Requests().size(), 3u);
}

TEST_F(UpdateThreadTest, ThreadStockMissingFiveDaysGoesToAWorker) {
  SetSymbols({"AAA", "BBB"});
  WriteDailyFile(0, CalendarDay(2024, 2, 26), 3);  // nine calendar days behind
  WriteDailyFile(1, CalendarDay(2024, 3, 5), 3);   // up to date
  TSourceAddress filter = Filter({0, 1});
  TUpdateThread update(filter, filter, Pool());
  Run(update);
  EXPECT_EQ(update.JobsQueued(), 1);
  EXPECT_EQ(pool_[0]->JobsDone(), 1);
  // Its last missing day lies past the trading date: the day quotes are asked for it too.
  ASSERT_EQ(quotes_.Requests().size(), 1u);
  EXPECT_EQ(Symbols(quotes_.Requests()[0]), std::vector<std::string>{"AAA"});
}

TEST_F(UpdateThreadTest, ThreadIntradayTimeframesOnlySkipTheDayQuoteSteps) {
  SetSymbols({"AAA"});
  WriteDailyFile(0, CalendarDay(2024, 3, 4), 3);  // daily one day behind, but daily is not asked
  TSourceAddress filter = Filter({0});
  TSourceAddress timeframes = AddChildSource(TSourceAddress{}, "Intraday", false);
  auto list = std::make_unique<TFixedWordList>();
  list->Init();
  list->Add(2);
  list->Add(77);  // no timeframe: skipped
  list->SaveToFile(SourceFileName(timeframes, false));
  TUpdateThread update(filter, timeframes, Pool());
  Run(update);
  EXPECT_EQ(update.JobsQueued(), 1);  // (0, 2): no intraday file
  EXPECT_TRUE(quotes_.Requests().empty());
  EXPECT_EQ(GetReceivedDay(MakeStockDataRef(0, 9)), CalendarDay(2024, 3, 4));
}

// Only a quote dated the day being filled becomes a daily bar. The stock misses Tuesday 3/5
// (the trading date, Wednesday morning): a quote of Wednesday's running session, or one
// without prices, leaves the stored file as it was and the stock behind.
TEST_F(UpdateThreadTest, DayQuotesStoreOnlyTheDayBeingFilled) {
  SetSymbols({"AAA"});
  struct Case {
    const char* what;
    std::string line;
    bool appended;
  };
  for (const Case& c : std::vector<Case>{
           {"the session still running", QuoteLine("AAA", "3/6/2024"), false},
           {"an older day", QuoteLine("AAA", "3/1/2024"), false},
           {"N/A prices", "\"AAA\",\"3/5/2024\",\"4:00pm\",\"N/A\",\"N/A\",\"N/A\",\"N/A\",\"N/A\"", false},
           {"no date", "\"AAA\",\"N/A\",\"4:00pm\",\"N/A\",\"N/A\",\"N/A\",\"N/A\",\"N/A\"", false},
           // last: its save moves the database's latest bar, which later loads would merge
           {"the missing trading day", QuoteLine("AAA", "3/5/2024"), true},
       }) {
    SCOPED_TRACE(c.what);
    WriteDailyFile(0, CalendarDay(2024, 3, 4), 3);
    ClearOHLCCache();
    const std::string line = c.line;
    quotes_.SetHandler([line](const TRecordedRequest&) { return TFakeAnswer{200, line + "\r\n", "text/plain"}; });
    TUpdateThread update(ClearedSource(), ClearedSource(), Pool());
    TWordList batch;
    batch.Add(0);
    update.LoadDayQuotes(batch);
    TOHLCData d;
    LoadOHLCData(d, MakeStockDataRef(0, 9));
    ASSERT_EQ(d.Last, c.appended ? 3 : 2);
    EXPECT_EQ(d.Dates[d.Last], c.appended ? EncodeDate(2024, 3, 5) : EncodeDate(2024, 3, 4));
    EXPECT_GT(d.Close[d.Last], 0);
    FreeOHLCData(d);
    EXPECT_EQ(GetReceivedDay(MakeStockDataRef(0, 9)), CalendarDay(2024, 3, c.appended ? 5 : 4));
    EXPECT_EQ(update.Leftover().IndexOf(0) >= 0, !c.appended);
  }
}

// A halt that arrives while step 1 waits for a worker: the waiting stock is never handed out,
// steps 2 and 3 are skipped, and the final wait cuts the worker's hanging request.
TEST_F(UpdateThreadTest, HaltDuringStepOneCutsTheWorkerInTheFinalWait) {
  SetSymbols({"^AAA", "^BBB"});
  IndexStocks.Add(0);  // indices ask the CSV table, whose request the watchdog can cut
  IndexStocks.Add(1);
  WriteDailyFile(0, CalendarDay(2024, 2, 26), 3);
  WriteDailyFile(1, CalendarDay(2024, 2, 26), 3);
  std::atomic<bool> release{false};
  std::atomic<int> asked{0};
  history_.SetHandler([&](const TRecordedRequest&) {
    ++asked;
    for (int i = 0; i < 1000 && !release.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return TFakeAnswer{200, "", "text/plain"};
  });
  TSourceAddress filter = Filter({0, 1});
  TUpdateThread update(filter, filter, Pool());
  update.Resume();
  ASSERT_TRUE(WaitBounded([&] { return asked.load() == 1 && update.JobsQueued() == 1; },
                          "the first stock's request to hang"));
  ASSERT_EQ(StatusText.Get(), "Step 1: Big Data Load");
  update.Terminate();
  update.WaitFor();
  release = true;
  EXPECT_TRUE(update.Finished());
  EXPECT_EQ(update.JobsQueued(), 1);          // the second stock was never handed out
  EXPECT_EQ(asked.load(), 1);
  EXPECT_TRUE(quotes_.Requests().empty());    // no day-quote steps
  EXPECT_EQ(StatusText.Get(), "Waiting for open downloads...");
  EXPECT_TRUE(WaitBounded([&] { return pool_[0]->Suspended() && WorkerIsFree(*pool_[0]); }, "the worker to be free"));
  EXPECT_EQ(GetReceivedDay(MakeStockDataRef(0, 9)), CalendarDay(2024, 2, 26));  // nothing stored
}

TEST_F(UpdateThreadTest, ThreadHaltStopsStepOneAndSkipsTheRest) {
  SetSymbols({"AAA", "BBB"});
  WriteDailyFile(0, CalendarDay(2024, 3, 4), 3);
  WriteDailyFile(1, CalendarDay(2024, 3, 4), 3);
  TSourceAddress filter = Filter({0, 1});
  TUpdateThread update(filter, filter, Pool());
  update.Terminate();
  Run(update);
  EXPECT_TRUE(update.Finished());
  EXPECT_TRUE(quotes_.Requests().empty());
}

TEST_F(UpdateThreadTest, WorkerStateAsTheOwnersReadIt) {
  THistoric& w = *pool_[0];
  EXPECT_TRUE(WorkerIsFree(w));
  EXPECT_FALSE(WorkerRequestTooOld(w));  // nothing runs
  w.SetJob(MakeStockDataRef(0, 9));
  EXPECT_FALSE(WorkerIsFree(w));  // given a job, not yet woken: no second job over it
  w.SetJob(ClearedStockDataRef());
}

}  // namespace
}  // namespace quorin
