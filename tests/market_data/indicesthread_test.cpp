/*
 * Follows index quotes from a comma-separated answer into the stock database and IndexChanges, and
 * checks when TIndicesThread asks for them. The parsing functions are tested alone first. The
 * fetch tests then give the fixture's server a canned answer, call FetchIndexQuotes or RunCycle
 * directly, without starting the thread, and read back the last bars and the changes. The last
 * tests start the thread with Resume and wait on its counters. Market hours and the watchdog
 * depend on the fixture's clock and scheduler, which a test moves separately.
 */
#include "market_data/indicesthread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "market_data/stockdataref.h"
#include "tests/market_data/quoteservice_fixture.h"

namespace quorin::test {
namespace {

// A date of 0 means that there is none. Surrounding spaces are accepted; a month 13, a 30th of
// February, two or four parts, letters and a year too large for an integer all give 0 rather than
// an exception.
TEST(IndexLineTest, DatesAsMonthDayYear) {
  struct Case {
    const char* text;
    double date;
  };
  const Case cases[] = {
      {"3/5/2024", EncodeDate(2024, 3, 5)}, {"12/31/1999", EncodeDate(1999, 12, 31)}, {" 3/5/2024 ", EncodeDate(2024, 3, 5)},
      {"N/A", 0},  {"13/1/2024", 0}, {"2/30/2024", 0}, {"3/5", 0}, {"3/5/2024/1", 0}, {"a/b/c", 0}, {"", 0},
      {"3/5/99999999999", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(CsvDate(c.text), c.date);
  }
}

// A line is taken when it has exactly nine fields and a readable date. The numbers are not a
// condition: an N/A among them is read as 0 and the line still counts, so a caller that must
// refuse a missing open has to look at the bar.
TEST(IndexLineTest, NineFieldsWithADate) {
  struct Case {
    const char* name;
    const char* line;
    bool taken;
    float open, high, low, close;
    int volume;
    double change;
  };
  const Case cases[] = {
      {"full line, prices to four decimals", "\"^DJI\",\"3/5/2024\",\"4:05pm\",\"38000.5\",\"38100.123456\",\"37900\",\"38050.25\",\"250000\",+12.5",
       true, 38000.5f, 38100.1235f, 37900, 38050.25f, 250000, 12.5},
      {"negative change", "DJI,3/5/2024,4:05pm,1,2,0.5,1.5,0,-0.75", true, 1, 2, 0.5f, 1.5f, 0, -0.75},
      {"N/A prices give 0", "DJI,3/5/2024,N/A,N/A,2,N/A,1.5,N/A,N/A", true, 0, 2, 0, 1.5f, 0, 0},
      {"eight fields", "DJI,3/5/2024,4:05pm,1,2,0.5,1.5,0", false, 0, 0, 0, 0, 0, 0},
      {"ten fields", "DJI,3/5/2024,4:05pm,1,2,0.5,1.5,0,1,2", false, 0, 0, 0, 0, 0, 0},
      {"no date", "DJI,N/A,4:05pm,1,2,0.5,1.5,0,1", false, 0, 0, 0, 0, 0, 0},
      {"empty", "", false, 0, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TPriceBar bar{};
    // The 99 and the empty bar are marks: a refused line must leave both outputs as the caller
    // passed them.
    double change = 99;
    EXPECT_EQ(ParseIndexLine(c.line, bar, change), c.taken);
    if (!c.taken) {
      EXPECT_EQ(change, 99);
      EXPECT_EQ(bar.Valid, 0);
      continue;
    }
    EXPECT_EQ(bar.Valid, 1);
    EXPECT_EQ(bar.Date, EncodeDate(2024, 3, 5));
    EXPECT_FLOAT_EQ(bar.Open, c.open);
    EXPECT_FLOAT_EQ(bar.High, c.high);
    EXPECT_FLOAT_EQ(bar.Low, c.low);
    EXPECT_FLOAT_EQ(bar.Close, c.close);
    EXPECT_EQ(bar.Volume, c.volume);
    EXPECT_DOUBLE_EQ(change, c.change);
  }
}

TEST(IndexLineTest, IndexSourceIsTheBuiltInIndexIndustry) {
  SetupIndexSource();
  EXPECT_EQ(IndexSource.Scope, ssBuiltIn);
  EXPECT_EQ(IndexSource.Depth, 2);
  EXPECT_EQ(IndexSource.Path[2], 254);
}

// Builds one answer line. Open, high, low and volume are fixed at 100, 110, 90 and 1000, so tests
// tell lines apart by symbol, date, close and change. The line end is included, so results can be
// joined into a longer answer.
std::string IndexLine(const std::string& symbol, const std::string& date, const std::string& close,
                      const std::string& change) {
  return "\"" + symbol + "\",\"" + date + "\",\"4:05pm\",\"100\",\"110\",\"90\",\"" + close + "\",\"1000\"," + change +
         "\r\n";
}

// IndexStocks and IndexChanges run in parallel: entry i belongs to stock 3 + i, so SPX is stock 4
// and its change is IndexChanges[1].
class IndicesTest : public QuoteServiceFixture {
 protected:
  void SetUp() override {
    QuoteServiceFixture::SetUp();
    // Three stocks, then the three indexes in the last slots.
    SetSymbols({"IBM", "MSFT", "AAPL", "DJI", "SPX", "NDX"});
    IndexStocks.Clear();
    for (std::uint16_t s : {3, 4, 5}) IndexStocks.Add(s);
    // No expected change in a first fetch is -1 except where nothing was written, so -1 marks an
    // index that was not updated.
    IndexChanges.assign(3, -1.0);
    IndicesEnabled = true;
  }
  void AnswerAll() {
    server_.SetHandler([](const TRecordedRequest&) {
      return TFakeAnswer{200, IndexLine("DJI", "3/5/2024", "105", "+1.5") + IndexLine("SPX", "3/5/2024", "106", "-2") +
                                  IndexLine("NDX", "3/5/2024", "107", "+3")};
    });
  }
  // Gives 0 for a stock without a stored bar, which the tables below use as their sign for "not
  // stored".
  float Close(int stock) { return GetLastBar(*db_, stock).Close; }
};

TEST_F(IndicesTest, FetchStoresLastBarsAndChanges) {
  AnswerAll();
  TIndicesThread thread;
  // Runs on the test's own thread, since Resume is not called, so the results can be read as soon
  // as it returns.
  thread.FetchIndexQuotes();

  auto reqs = server_.Requests();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].Path, "/d/quotes.csv");
  EXPECT_EQ(RequestedSymbols(reqs[0]), (std::vector<std::string>{"DJI", "SPX", "NDX"}));
  EXPECT_EQ(reqs[0].Params.at("f"), "sd1t1ohgl1vc1");
  EXPECT_EQ(reqs[0].Params.at("e"), ".csv");

  EXPECT_EQ(IndexChanges, (std::vector<double>{1.5, -2, 3}));
  // Stock 4 is SPX, the middle line of the answer, so a shift by one line would show as a close of
  // 105 or 107.
  TPriceBar bar = GetLastBar(*db_, 4);
  EXPECT_EQ(bar.Valid, 1);
  EXPECT_EQ(bar.Date, EncodeDate(2024, 3, 5));
  EXPECT_FLOAT_EQ(bar.Open, 100);
  EXPECT_FLOAT_EQ(bar.High, 110);
  EXPECT_FLOAT_EQ(bar.Low, 90);
  EXPECT_FLOAT_EQ(bar.Close, 106);
  EXPECT_EQ(bar.Volume, 1000);
  EXPECT_EQ(GetLastBar(*db_, 0).Valid, 0);  // no other stock touched
}

// Each line is matched to its index by symbol and not by position, and a bad line costs only
// itself. The request counts show the retry rule: an answer with text ends the fetch even if no
// line in it can be used, as with SPXL, while an empty answer is asked for again, up to three
// GETs.
TEST_F(IndicesTest, AnswerVariantsUpdateWhatMatches) {
  struct Case {
    const char* name;
    std::string body;
    std::vector<double> changes;
    std::vector<float> closes;  // 0: not stored
    int requests;
  };
  const std::vector<Case> cases = {
      {"first line missing: later lines still match",
       IndexLine("SPX", "3/5/2024", "106", "-2") + IndexLine("NDX", "3/5/2024", "107", "+3"), {-1, -2, 3}, {0, 106, 107}, 1},
      {"date N/A: that index is not updated",
       IndexLine("DJI", "N/A", "105", "+1.5") + IndexLine("SPX", "3/5/2024", "106", "-2") +
           IndexLine("NDX", "3/5/2024", "107", "+3"),
       {-1, -2, 3}, {0, 106, 107}, 1},
      {"malformed line changes nothing",
       "\"DJI\",\"3/5/2024\",100\r\n" + IndexLine("SPX", "3/5/2024", "106", "-2"), {-1, -2, -1}, {0, 106, 0}, 1},
      {"a line for an unknown symbol is dropped, later lines still match",
       IndexLine("XXX", "3/5/2024", "1", "1") + IndexLine("SPX", "3/5/2024", "106", "-2"), {-1, -2, -1}, {0, 106, 0}, 1},
      {"a line is matched by its whole symbol field, in any order and letter case",
       IndexLine("DJIX", "3/5/2024", "1", "1") + IndexLine("ndx", "3/5/2024", "107", "+3") +
           IndexLine("DJI", "3/5/2024", "105", "+1.5"),
       {1.5, -1, 3}, {105, 0, 107}, 1},
      {"SPX takes nothing from a line that only holds its letters",
       "\"SPXL\",\"3/5/2024\",\"4:05pm\",\"1\",\"1\",\"1\",\"1\",\"1\",SPX\r\n", {-1, -1, -1}, {0, 0, 0}, 1},
      {"N/A open before the opening: no bar, no change",
       "\"DJI\",\"3/5/2024\",\"9:00am\",\"N/A\",\"N/A\",\"N/A\",\"105\",\"0\",N/A\r\n" +
           IndexLine("SPX", "3/5/2024", "106", "-2"),
       {-1, -2, -1}, {0, 106, 0}, 1},
      {"empty answers: three GETs, nothing", "", {-1, -1, -1}, {0, 0, 0}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A bar left by the case before would hide a missing store, so each case gets a new database.
    // The global pointer must follow at once, because the old database is gone after the reset.
    db_.reset(NewStockDatabase());
    StockDatabase = db_.get();
    SetSymbols({"IBM", "MSFT", "AAPL", "DJI", "SPX", "NDX"});
    IndexChanges.assign(3, -1.0);
    std::atomic<int> n{0};
    server_.SetHandler([&](const TRecordedRequest&) {
      ++n;
      return TFakeAnswer{200, c.body};
    });
    TIndicesThread thread;
    thread.FetchIndexQuotes();
    EXPECT_EQ(n.load(), c.requests);
    EXPECT_EQ(IndexChanges, c.changes);
    for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(Close(3 + i), c.closes[static_cast<std::size_t>(i)]) << i;
  }
}

// The second fetch of a day replaces the first one's bar: the last price follows the change.
TEST_F(IndicesTest, SecondFetchOnTheSameDayStoresItsBar) {
  std::atomic<int> n{0};
  server_.SetHandler([&](const TRecordedRequest&) {
    const int i = ++n;
    if (i == 1) return TFakeAnswer{200, IndexLine("DJI", "3/5/2024", "105", "+1.5")};
    if (i == 2) return TFakeAnswer{200, IndexLine("DJI", "3/5/2024", "108", "+4.5")};
    return TFakeAnswer{200, IndexLine("DJI", "3/4/2024", "99", "-1")};  // an older day
  });
  TIndicesThread thread;
  struct Step {
    float close;
    double change;
    double date;
  };
  // The third answer is dated a day earlier: its bar is refused, so the close stays 108 and the
  // date 3/5, yet its change of -1 is still taken. Change and bar follow separate rules here.
  const Step steps[] = {{105, 1.5, EncodeDate(2024, 3, 5)}, {108, 4.5, EncodeDate(2024, 3, 5)},
                        {108, -1, EncodeDate(2024, 3, 5)}};
  for (const Step& s : steps) {
    SCOPED_TRACE(n.load() + 1);
    thread.FetchIndexQuotes();
    EXPECT_FLOAT_EQ(Close(3), s.close);
    EXPECT_EQ(GetLastBar(*db_, 3).Date, s.date);
    EXPECT_DOUBLE_EQ(IndexChanges[0], s.change);
  }
  // The download side keeps its rule: a bar of the stored day is not taken there.
  TPriceBar same = GetLastBar(*db_, 3);
  same.Close = 1;
  SetLastBar(*db_, 3, same);
  EXPECT_FLOAT_EQ(Close(3), 108);
}

// Before the opening the open is "N/A": the stored bar, the index's quote file and its
// received day stay as they were.
TEST_F(IndicesTest, NotAvailableOpenBeforeTheOpeningStoresNothing) {
  // Dated one day before the answer, so the date alone would let the new bar in; only the N/A open
  // keeps it out.
  TPriceBar stored{};
  stored.Date = EncodeDate(2024, 3, 4);
  stored.Open = stored.High = stored.Low = stored.Close = 100;
  stored.Valid = 1;
  SetLastBar(*db_, 3, stored);
  TStockDataRef ref;
  ref.Stock = 3;
  ref.Timeframe = 9;
  SetReceivedDay(ref, 45355);
  server_.SetHandler([](const TRecordedRequest&) {
    // High, low and close are given, so the open alone decides. The line itself parses, with an
    // open of 0; the refusal happens in the fetch.
    return TFakeAnswer{200, "\"DJI\",\"3/5/2024\",\"9:00am\",\"N/A\",\"100\",\"100\",\"100\",\"0\",N/A\r\n"};
  });
  TIndicesThread thread;
  thread.FetchIndexQuotes();
  ASSERT_EQ(server_.Requests().size(), 1u);
  TPriceBar after = GetLastBar(*db_, 3);
  EXPECT_EQ(after.Date, stored.Date);
  EXPECT_FLOAT_EQ(after.Close, 100);
  EXPECT_DOUBLE_EQ(IndexChanges[0], -1);
  EXPECT_EQ(GetReceivedDay(ref), 45355);
  // Clears the mark so that it does not reach a later test.
  SetReceivedDay(ref, 0);
}

TEST_F(IndicesTest, TransportErrorsCountAsEmptyAnswers) {
  std::atomic<int> n{0};
  server_.SetHandler([&](const TRecordedRequest&) {
    int i = ++n;
    // Two failures and then a good answer use up exactly the three GETs one fetch may make.
    return i < 3 ? TFakeAnswer{503, ""} : TFakeAnswer{200, IndexLine("DJI", "3/5/2024", "105", "+1.5")};
  });
  TIndicesThread thread;
  thread.FetchIndexQuotes();
  EXPECT_EQ(n.load(), 3);
  EXPECT_DOUBLE_EQ(IndexChanges[0], 1.5);
  ServiceHosts.Quotes = "";  // no host: no request at all
  thread.FetchIndexQuotes();
  EXPECT_EQ(n.load(), 3);
}

// A cycle passes three gates: the setting, then market hours, which the first cycle skips, then
// the connection check. The check is reached only twice in these steps, so asks holds two entries:
// true from the first cycle and false from the later one. A refresh follows each of the two
// fetches.
TEST_F(IndicesTest, CyclesFollowTheSettingTheMarketAndTheCheck) {
  AnswerAll();
  std::vector<bool> asks;
  QuoteServiceHooks.ConnectionCheck = [&](const std::string& reason, bool ask) {
    EXPECT_EQ(reason, "Indices Refresh");
    asks.push_back(ask);
    return true;
  };
  int refreshes = 0;
  TIndicesThread thread;
  thread.SetRefreshHandler([&](const void* sender) {
    EXPECT_EQ(sender, nullptr);
    ++refreshes;
  });
  struct Step {
    const char* name;
    double utc;
    bool enabled, first;
    int requests;  // total after the step
  };
  // The 21:00 step is 02:00 UTC on 6 March, five hours ahead of Eastern winter time, so it is
  // still the evening of 5 March there. Requests are counted over all steps, not per step.
  const Step steps[] = {
      {"disabled: never, not even the first cycle", MarketOpenUtc(), false, true, 0},
      {"disabled while open", MarketOpenUtc(), false, false, 0},
      {"first cycle on a weekend", WeekendUtc(), true, true, 1},
      {"later cycle on a weekend", WeekendUtc(), true, false, 1},
      {"later cycle at 21:00 Eastern", EncodeDate(2024, 3, 6) + 2.0 / 24, true, false, 1},
      {"later cycle while open", MarketOpenUtc(), true, false, 2},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    clock_.SetUtc(s.utc);
    IndicesEnabled = s.enabled;
    thread.RunCycle(s.first);
    EXPECT_EQ(static_cast<int>(server_.Requests().size()), s.requests);
  }
  EXPECT_EQ(refreshes, 2);
  EXPECT_EQ(asks, (std::vector<bool>{true, false}));

  // The clock and the setting still stand at the last step, which did fetch, so the refused check
  // is the only thing that stops this cycle.
  QuoteServiceHooks.ConnectionCheck = [](const std::string&, bool) { return false; };
  thread.RunCycle(false);
  EXPECT_EQ(server_.Requests().size(), 2u);
  EXPECT_EQ(refreshes, 2);
}

TEST_F(IndicesTest, IndicesThreadRunsOneCycleOutsideMarketHours) {
  clock_.SetUtc(WeekendUtc());
  AnswerAll();
  std::atomic<int> refreshes{0};
  TIndicesThread thread;
  thread.SetRefreshHandler([&](const void*) { ++refreshes; });
  thread.Resume();
  // Waiting for several cycles proves that the later ones ran and chose not to ask; after one
  // cycle a single request would show nothing.
  WaitFor([&] { return thread.CycleCount.load() >= 5; });
  thread.Shutdown(false);
  EXPECT_TRUE(thread.Finished());
  EXPECT_EQ(server_.Requests().size(), 1u);
  EXPECT_EQ(refreshes.load(), 1);
}

TEST_F(IndicesTest, IndicesThreadStopsWhenClosing) {
  clock_.SetUtc(MarketOpenUtc());
  AnswerAll();
  TIndicesThread thread;
  thread.Resume();
  WaitFor([&] { return thread.CycleCount.load() >= 2; });
  // The thread has to end by itself once this is set; Shutdown comes only after Finished reports
  // it. Further cycles may run before that, so the request count is checked as a lower bound.
  Closing = true;
  WaitFor([&] { return thread.Finished(); });
  thread.Shutdown(false);
  EXPECT_GE(server_.Requests().size(), 2u);
}

// The first GET is held open by the server while the test ages it with the clock and fires the
// watchdog timer through the scheduler. The cut must free the thread to make its second GET within
// the same fetch.
TEST_F(IndicesTest, WatchdogThreadCutsARequestHangingForMoreThan120Seconds) {
  std::mutex m;
  std::condition_variable cv;
  bool release = false;
  std::atomic<int> n{0};
  server_.SetHandler([&](const TRecordedRequest&) {
    if (++n == 1) {
      std::unique_lock lock(m);
      // The time limit keeps a failing test from leaving the handler blocked for good.
      cv.wait_for(lock, std::chrono::seconds(20), [&] { return release; });
      return TFakeAnswer{200, ""};
    }
    return TFakeAnswer{200, IndexLine("DJI", "3/5/2024", "105", "+1.5")};
  });
  // A second cycle would add requests and spoil the final count of 2.
  IndicesTimings.CycleMs = 60000;  // one cycle only
  TIndicesThread thread;
  EXPECT_EQ(scheduler_.TimerCount(), 1);
  thread.Resume();
  // Both conditions are needed before time moves: the connection must be open and its request must
  // have reached the handler.
  WaitFor([&] { return thread.Connected() && n.load() == 1; });

  clock_.AdvanceSeconds(100);
  scheduler_.Advance(30000);  // connected, but only 100 s old
  EXPECT_EQ(thread.CutCount.load(), 0);
  Closing = true;
  // The age is now 130 s, over the limit, so Closing is the only reason the next tick cuts
  // nothing. The tick does not age the request, which is why the cut below still happens at 130 s.
  clock_.AdvanceSeconds(30);
  scheduler_.Advance(30000);  // no watchdog while closing
  EXPECT_EQ(thread.CutCount.load(), 0);
  Closing = false;
  scheduler_.Advance(30000);  // 130 s: cut
  EXPECT_EQ(thread.CutCount.load(), 1);

  // The cut GET counts as an empty answer and the next one brings the quotes.
  WaitFor([&] { return std::atomic_ref<double>(IndexChanges[0]).load() == 1.5; });
  {
    // Released only after the second answer has arrived, so the first GET cannot have ended by a
    // normal reply. The handler uses locals of this test by reference and must be let go before
    // they disappear.
    std::lock_guard lock(m);
    release = true;
  }
  cv.notify_all();
  thread.Shutdown(true);
  EXPECT_EQ(n.load(), 2);
  EXPECT_FLOAT_EQ(Close(3), 105);
}

// The constructor registers the watchdog timer and the destructor must remove it, even for a
// thread that was never resumed; otherwise the timer would fire on a destroyed object.
TEST_F(IndicesTest, WatchdogStopsWithItsThread) {
  {
    TIndicesThread thread;
    EXPECT_EQ(scheduler_.TimerCount(), 1);
  }
  EXPECT_EQ(scheduler_.TimerCount(), 0);
}

}  // namespace
}  // namespace quorin::test
