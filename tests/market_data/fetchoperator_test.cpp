/*
 * Tests quote fetching from the parsing of one answer line up to the polling operator, with a fake
 * HTTP service in place of the real one. The first tests call the parsing, matching and URL
 * functions directly. The client tests give one job of stock numbers to a client thread, which
 * requests the quotes, matches the lines to stocks and merges them into QuotesBuffer. The operator
 * tests run TFetchOperator, whose thread collects the stocks of FetcherSources and deals them out
 * in batches to its clients. Threads work on their own time and report through the main thread, so
 * a test waits for a condition before it looks at results.
 */
#include "market_data/_fetchoperator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "market_data/sourcekinds.h"
#include "platform/seams.h"
#include "tests/market_data/quoteservice_fixture.h"

namespace quorin::test {
namespace {

// ---- value rules ----

TEST(SnapshotLineTest, FieldsByPositionWithTheValidRule) {
  // A line holds a time of day but no date, so the caller supplies the day: 4:00pm becomes this
  // date plus 16/24.
  const double date = EncodeDate(2024, 3, 5);
  struct Case {
    const char* name;
    const char* line;
    bool valid;
    float last, bid, ask, open, high, low;
    int volume;
    double time;  // 0: no time
  };
  const double t1600 = date + 16.0 / 24;
  // Fields are read by position: symbol, time, last, bid, ask, open, high, low, volume. Nine make
  // the record valid; seven or eight fill what is there without making it valid; six or fewer
  // leave it cleared. A field that is no number, or is too large for its type, becomes 0 and does
  // not affect validity, so even a line of eight commas, nine empty fields, counts as valid.
  const Case cases[] = {
      {"all nine", "\"IBM\",\"4:00pm\",185.5,185.4,185.6,184,186,183.25,123456", true, 185.5f, 185.4f, 185.6f, 184,
       186, 183.25f, 123456, t1600},
      {"extra fields are ignored", "\"IBM\",\"4:00pm\",1,2,3,4,5,6,7,8,9", true, 1, 2, 3, 4, 5, 6, 7, t1600},
      {"N/A bid", "\"IBM\",\"4:00pm\",1,N/A,3,4,5,6,7", true, 1, 0, 3, 4, 5, 6, 7, t1600},
      {"eight fields: filled, not valid", "\"IBM\",\"4:00pm\",1,2,3,4,5,6", false, 1, 2, 3, 4, 5, 6, 0, t1600},
      {"seven fields", "\"IBM\",\"4:00pm\",1,2,3,4,5", false, 1, 2, 3, 4, 5, 0, 0, t1600},
      {"six fields stay cleared", "\"IBM\",\"4:00pm\",1,2,3,4", false, 0, 0, 0, 0, 0, 0, 0, 0},
      {"empty line", "", false, 0, 0, 0, 0, 0, 0, 0, 0},
      {"time N/A", "\"IBM\",\"N/A\",1,2,3,4,5,6,7", true, 1, 2, 3, 4, 5, 6, 7, 0},
      {"volume no number", "\"IBM\",\"4:00pm\",1,2,3,4,5,6,lots", true, 1, 2, 3, 4, 5, 6, 0, t1600},
      {"volume past 32 bits", "\"IBM\",\"4:00pm\",1,2,3,4,5,6,99999999999", true, 1, 2, 3, 4, 5, 6, 0, t1600},
      {"price past the float range", "\"IBM\",\"4:00pm\",1000000000000000000000000000000000000000,2,3,4,5,6,7", true,
       0, 2, 3, 4, 5, 6, 7, t1600},
      {"price with letters", "\"IBM\",\"4:00pm\",12a,2,3,4,5,6,7", true, 0, 2, 3, 4, 5, 6, 7, t1600},
      {"only commas", ",,,,,,,,", true, 0, 0, 0, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TQuoteRecord q;
    // Filled with a pattern first, so that a field the parser forgets to clear shows up as a wrong
    // value and not as a lucky 0.
    std::memset(&q, 0x5A, sizeof q);
    ParseSnapshotLine(c.line, date, q);
    EXPECT_EQ(q.Valid != 0, c.valid);
    EXPECT_FLOAT_EQ(q.Last, c.last);
    EXPECT_FLOAT_EQ(q.Bid, c.bid);
    EXPECT_FLOAT_EQ(q.Ask, c.ask);
    EXPECT_FLOAT_EQ(q.Open, c.open);
    EXPECT_FLOAT_EQ(q.High, c.high);
    EXPECT_FLOAT_EQ(q.Low, c.low);
    EXPECT_EQ(q.Volume, c.volume);
    // Times are in days, so this tolerance is just under a tenth of a millisecond.
    EXPECT_NEAR(q.Time, c.time, 1e-9);
    EXPECT_EQ(q.PrevClose, 0);  // cleared first
    EXPECT_EQ(q.Traded, 0);
  }
}

TEST(SnapshotLineTest, TimeOfDayMarkers) {
  struct Case {
    const char* text;
    bool read;
    int hour, minute;
  };
  // An AM or PM marker is required, in either case, while quotes, a space before it and seconds
  // are accepted. 12:15PM stays at hour 12 and 11:59 pm becomes 23:59; 16:00 has no marker and is
  // refused.
  const Case cases[] = {
      {"\"4:00pm\"", true, 16, 0},  {"9:30AM", true, 9, 30},     {"\"12:15PM\"", true, 12, 15},
      {"11:59 pm", true, 23, 59},   {"16:00", false, 0, 0},      {"N/A", false, 0, 0},
      {"\"\"", false, 0, 0},        {"25:00PM", false, 0, 0},    {"4:60pm", false, 0, 0},
      {"ab:cdPM", false, 0, 0},     {"PM", false, 0, 0},         {"4:00:30pm", true, 16, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Starts at -1, so that the failing cases prove that the function sets 0 itself.
    double fraction = -1;
    EXPECT_EQ(CsvTimeOfDay(c.text, fraction), c.read);
    if (c.read) {
      TTimeParts t = DecodeTime(fraction);
      EXPECT_EQ(t.Hour, c.hour);
      EXPECT_EQ(t.Minute, c.minute);
    } else {
      EXPECT_EQ(fraction, 0);
    }
  }
}

TEST(SnapshotLineTest, WaitAfterACycle) {
  // The wait is the interval less the time the cycle took, 10 - 3 = 7, and not below 0 when the
  // cycle took longer. A negative duration, as after a clock set back, gives the full interval of
  // 10 and not 15.
  EXPECT_EQ(FetchWaitSeconds(10, 3), 7);
  EXPECT_EQ(FetchWaitSeconds(10, 10), 0);
  EXPECT_EQ(FetchWaitSeconds(10, 11), 0);
  EXPECT_EQ(FetchWaitSeconds(10, -5), 10);
}

TEST(SnapshotLineTest, AnswerLinesEndAtAnyLineBreak) {
  // A carriage return followed by a line feed is one break, so no empty line appears between a and
  // b, and the last line counts without a break after it.
  TAnswerLines lines("a\r\nb\nc\rd");
  std::vector<std::string> got;
  std::string_view line;
  while (lines.Next(line)) got.emplace_back(line);
  EXPECT_EQ(got, (std::vector<std::string>{"a", "b", "c", "d"}));
}

class QuoteUrlTest : public QuoteServiceFixture {};

TEST_F(QuoteUrlTest, UrlNamesTheServiceAndEncodesEverySymbol) {
  ServiceHosts.Quotes = "quotes.example:8080";
  EXPECT_EQ(QuoteServiceUrl({"IBM", "MSFT"}, SnapshotFieldLetters),
            "http://quotes.example:8080/d/quotes.csv?s=IBM+MSFT&f=st5l9b1a3ohgv&e=.csv");
  // A symbol cannot add keys to the query.
  EXPECT_EQ(QuoteServiceUrl({"A&f=x"}, SnapshotFieldLetters),
            "http://quotes.example:8080/d/quotes.csv?s=A%26f%3Dx&f=st5l9b1a3ohgv&e=.csv");
  // Without a host there is no URL, and a client given such a job makes no request.
  ServiceHosts.Quotes = "";
  EXPECT_EQ(QuoteServiceUrl({"IBM"}, SnapshotFieldLetters), "");
}

// ---- client jobs against the fake service ----

std::string QuoteLine(const std::string& symbol, const std::string& last) {
  // Apart from symbol and last price the values are fixed: bid 10.1, ask 10.3, open 9.5, high
  // 10.5, low 9.25 and volume 5000. Tests that check a merged quote compare with these.
  return "\"" + symbol + "\",\"4:00pm\"," + last + ",10.1,10.3,9.5,10.5,9.25,5000\r\n";
}

// Answers one line per requested symbol, in request order.
TFakeAnswer EchoQuotes(const TRecordedRequest& r) {
  std::string body;
  for (const std::string& s : RequestedSymbols(r)) body += QuoteLine(s, "10.2");
  return {200, body};
}

class FetchClientThreadTest : public QuoteServiceFixture {
 protected:
  // Runs one job on a client thread and waits (draining) until it has ended.
  void RunJob(const std::vector<std::uint16_t>& stocks) {
    TWordList list;
    for (auto s : stocks) list.Add(s);
    TYahooClientThread client;
    client.Start();
    client.StartJob(list);
    WaitFor([&] { return client.Idle(); });
    // Copied while the client still exists; it is local to this function, and tests check the
    // count after the job.
    requests_ = client.RequestCount.load();
    client.Shutdown(false);
  }
  int requests_ = 0;
};

TEST_F(FetchClientThreadTest, RequestsTheBatchAndMergesEachLine) {
  SetSymbols({"IBM", "MSFT"});
  server_.SetHandler(EchoQuotes);
  RunJob({0, 1});

  auto reqs = server_.Requests();
  // Both stocks share one request. The check ends the test if there is none, since the lines below
  // read the first entry.
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].Method, "GET");
  EXPECT_EQ(reqs[0].Path, "/d/quotes.csv");
  EXPECT_EQ(RequestedSymbols(reqs[0]), (std::vector<std::string>{"IBM", "MSFT"}));
  EXPECT_EQ(reqs[0].Params.at("f"), "st5l9b1a3ohgv");
  EXPECT_EQ(reqs[0].Params.at("e"), ".csv");

  // Quotes arrive in the order of the answer's lines, which the echo handler keeps equal to the
  // order of the request.
  EXPECT_EQ(arrived_, (std::vector<std::uint16_t>{0, 1}));
  TIntradayBuffer b;
  QuotesBuffer->GetBuffer(1, b);
  EXPECT_EQ(b.Quote.Valid, 1);
  EXPECT_FLOAT_EQ(b.Quote.Last, 10.2f);
  EXPECT_FLOAT_EQ(b.Quote.Bid, 10.1f);
  EXPECT_FLOAT_EQ(b.Quote.Ask, 10.3f);
  EXPECT_FLOAT_EQ(b.Quote.Low, 9.25f);
  EXPECT_EQ(b.Quote.Volume, 5000);
  // Today's Eastern date plus the quoted time of day.
  EXPECT_NEAR(b.Quote.Time, EncodeDate(2024, 3, 5) + 16.0 / 24, 1e-9);
  EXPECT_EQ(b.BarCount, 1);
  // Stock 1 arrived last, so the buffer the handler received can be compared byte by byte with the
  // stored one.
  EXPECT_EQ(std::memcmp(&b, &lastArrived_, sizeof b), 0);  // the handler got the merged buffer
}

// Each line goes to the stock its first field names, whole: never to a stock whose symbol is
// only part of the line.
TEST(SnapshotMatchTest, LinesGoToTheSymbolTheirFirstFieldNames) {
  auto line = [](const std::string& s) { return "\"" + s + "\",\"4:00pm\",1,2,3,4,5,6,7\r\n"; };
  struct Case {
    const char* name;
    TStringList symbols;
    std::string answer;
    std::vector<std::pair<std::size_t, std::string>> matches;  // entry, the symbol of its line
  };
  // Entry is the position in the list of symbols, and the matches come in the order of the
  // answer's lines. For PM and IBM with IBM's line first the result is entry 1, then entry 0.
  // Case, quotes and surrounding blanks do not matter for the comparison, and a symbol takes the
  // first line that names it.
  const Case cases[] = {
      {"one line per symbol in order", {"IBM", "MSFT"}, line("IBM") + line("MSFT"), {{0, "IBM"}, {1, "MSFT"}}},
      {"PM is no part of IBM", {"PM", "IBM"}, line("IBM") + line("PM"), {{1, "IBM"}, {0, "PM"}}},
      {"PM without its line gets none", {"PM", "IBM"}, line("IBM"), {{1, "IBM"}}},
      {"IB is no part of IBM", {"IB"}, line("IBM"), {}},
      {"A and AA", {"A", "AA"}, line("AA") + line("A"), {{1, "AA"}, {0, "A"}}},
      {"A takes nothing from an N/A line",
       {"MSFT", "A"},
       "\"MSFT\",\"N/A\",N/A,N/A,N/A,N/A,N/A,N/A,N/A\r\n",
       {{0, "MSFT"}}},
      {"a missing line in the middle shifts nothing",
       {"AAPL", "IBM", "MSFT", "T"},
       line("AAPL") + line("MSFT") + line("T"),
       {{0, "AAPL"}, {2, "MSFT"}, {3, "T"}}},
      {"extra lines are dropped", {"IBM"}, line("QQQ") + line("IBM") + line("XYZ"), {{0, "IBM"}}},
      {"a second line for a symbol is dropped", {"IBM", "T"}, line("IBM") + line("IBM") + line("T"), {{0, "IBM"}, {1, "T"}}},
      {"lower case on either side", {"ibm", "MSFT"}, line("IBM") + line("msft"), {{0, "IBM"}, {1, "msft"}}},
      {"unquoted and padded symbol field", {"IBM"}, " IBM ,\"4:00pm\",1\r\n", {{0, " IBM "}}},
      {"an empty field names nothing", {"", "IBM"}, line("") + line("IBM"), {{1, "IBM"}}},
      {"empty answer", {"IBM"}, "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::pair<std::size_t, std::string>> got;
    // The matches refer to text inside the answer, so the part up to the first comma is copied out
    // for the comparison.
    for (const TAnswerMatch& m : MatchAnswerLines(c.symbols, c.answer))
      got.emplace_back(m.Entry, std::string(m.Line.substr(0, m.Line.find(','))));
    std::vector<std::pair<std::size_t, std::string>> expected;
    // The table gives plain symbols, so the quotes of the answer are added here; the one case
    // without quotes is known by its leading blank.
    for (const auto& [entry, symbol] : c.matches)
      expected.emplace_back(entry, symbol.front() == ' ' ? symbol : "\"" + symbol + "\"");
    EXPECT_EQ(got, expected);
  }
}

TEST_F(FetchClientThreadTest, EachStockGetsTheQuoteOfItsOwnLine) {
  // The numbers used below are positions in this list: PM 0, XYZ 1, IBM 2, A 3, MSFT 4, AAPL 5.
  SetSymbols({"PM", "XYZ", "IBM", "A", "MSFT", "AAPL"});
  // IBM's line comes first, MSFT's has "N/A" fields, XYZ and AAPL get no line, QQQ is extra.
  server_.SetHandler([](const TRecordedRequest&) {
    return TFakeAnswer{200, QuoteLine("IBM", "1") + QuoteLine("PM", "2") + QuoteLine("QQQ", "9") +
                                "\"MSFT\",\"N/A\",N/A,N/A,N/A,N/A,N/A,N/A,N/A\r\n" + QuoteLine("a", "4")};
  });
  RunJob({0, 1, 2, 3, 4, 5});
  // Line order IBM, PM, MSFT, a gives 2, 0, 4, 3; QQQ belongs to no requested stock and is
  // dropped.
  EXPECT_EQ(arrived_, (std::vector<std::uint16_t>{2, 0, 4, 3}));
  // MSFT's line has nine fields, so its quote is valid although its price is N/A and reads as 0.
  const std::pair<std::uint16_t, float> lasts[] = {{0, 2.0f}, {2, 1.0f}, {3, 4.0f}, {4, 0.0f}};
  for (const auto& [stock, last] : lasts) {
    SCOPED_TRACE(stock);
    TIntradayBuffer b;
    QuotesBuffer->GetBuffer(stock, b);
    EXPECT_EQ(b.Quote.Valid, 1);
    EXPECT_FLOAT_EQ(b.Quote.Last, last);
  }
  // XYZ and AAPL had no line: their quotes stay invalid instead of taking a neighbour's values.
  for (std::uint16_t stock : {1, 5}) {
    TIntradayBuffer b;
    QuotesBuffer->GetBuffer(stock, b);
    EXPECT_EQ(b.Quote.Valid, 0) << stock;
  }
}

TEST_F(FetchClientThreadTest, EmptyAnswersAndErrors) {
  SetSymbols({"IBM"});
  struct Case {
    const char* name;
    std::vector<TFakeAnswer> answers;  // the last one repeats
    int requests;
    bool quoted;
  };
  // An empty answer is asked for again, up to four requests in all, and the first answer with text
  // ends the repeats. An HTTP error is not repeated and its body is not used, even though it holds
  // a proper line. The garbage line has four fields, too few to fill a quote, but it is text and
  // so ends the job after one request.
  const Case cases[] = {
      {"always empty: four GETs, no quote", {{200, ""}}, 4, false},
      {"blank lines count as empty", {{200, "\r\n \r\n"}}, 4, false},
      {"two empty answers, then data", {{200, ""}, {200, ""}, {200, QuoteLine("IBM", "5")}}, 3, true},
      {"HTTP error ends the job", {{500, QuoteLine("IBM", "5")}}, 1, false},
      {"garbage line gives an invalid quote", {{200, "IBM,not,a,quote\r\n"}}, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh buffer per case, so that a quote from the case before cannot pass for a new one. The
    // old buffer is destroyed before the global pointer is set again, so no client may be running
    // here; RunJob has shut its client down by then.
    buffers_ = std::make_unique<TQuotesBuffer>();
    QuotesBuffer = buffers_.get();
    // Counted in the server's handler, which runs on another thread than the test.
    std::atomic<int> n{0};
    server_.SetHandler([&](const TRecordedRequest&) {
      int i = n.fetch_add(1);
      // Requests past the end of the list get the last answer again, so one empty answer stands
      // for a service that stays empty.
      return c.answers[std::min<std::size_t>(static_cast<std::size_t>(i), c.answers.size() - 1)];
    });
    RunJob({0});
    // The client's own count and the server's have to agree, so no request is made without being
    // counted.
    EXPECT_EQ(requests_, c.requests);
    EXPECT_EQ(n.load(), c.requests);
    TIntradayBuffer b;
    QuotesBuffer->GetBuffer(0, b);
    EXPECT_EQ(b.Quote.Valid != 0, c.quoted);
  }
}

TEST_F(FetchClientThreadTest, NoHostNoStocksNoRequest) {
  SetSymbols({"IBM"});
  server_.SetHandler(EchoQuotes);
  ServiceHosts.Quotes = "";
  RunJob({0});
  // The host is put back, so that the second job can fail to send a request solely because of its
  // stock numbers.
  ServiceHosts.Quotes = server_.HostPort();
  // LastIndex is 0 here. Both numbers are dropped, and a job with no stock left sends nothing.
  RunJob({5, 9000});  // above LastIndex
  EXPECT_TRUE(server_.Requests().empty());
  EXPECT_TRUE(arrived_.empty());
}

TEST_F(FetchClientThreadTest, LongerAnswerThanAskedIsCutAtTheStocks) {
  SetSymbols({"IBM"});
  server_.SetHandler([](const TRecordedRequest&) {
    std::string body;
    // Far more lines than the one stock asked for; the first is used and the other 4999 must not
    // lead to further arrivals.
    for (int i = 0; i < 5000; ++i) body += QuoteLine("IBM", "7");
    return TFakeAnswer{200, body};
  });
  RunJob({0});
  EXPECT_EQ(arrived_.size(), 1u);
}

// ---- the polling thread and the operator ----

class FetchOperatorThreadTest : public QuoteServiceFixture {
 protected:
  void SetUp() override {
    QuoteServiceFixture::SetUp();
    std::vector<std::string> symbols;
    // Stock i is named S followed by 1000 + i, so a symbol in a request shows its stock number:
    // S1007 is stock 7.
    for (int i = 0; i < 170; ++i) symbols.push_back("S" + std::to_string(1000 + i));
    SetSymbols(symbols);
    // A source stands for the stocks that a test stores under its first path number. The map has
    // no lock of its own, so tests fill it before the polling starts.
    QuoteServiceHooks.ResolveSource = [this](const TSourceAddress& a, TFixedWordList& list) {
      list.Init();
      for (auto s : resolved_[a.Path[0]]) list.Add(s);
    };
    OnOperatorStateChanged.Bind(this, [this](const void*) { ++stateChanges_; });
  }
  void AddFetcherSource(std::uint8_t path0) {
    TSourceAddress a = ClearedSource();
    a.Path[0] = path0;
    // The polling thread works with the same list, so changes are made under its lock. Tests raise
    // the change event after the lock is released, so a handler that takes the lock cannot wait
    // for itself.
    std::lock_guard lock(FetcherSourcesLock);
    FetcherSources.Add(a, 0, "");
  }
  std::map<int, std::vector<std::uint16_t>> resolved_;
  int stateChanges_ = 0;
};

TEST_F(FetchOperatorThreadTest, BatchesOfEightyOverTheClientsThirdWaitsForAnIdleOne) {
  FetchThreads = 2;
  // Long enough that no second cycle starts by itself while the test runs, so the requests seen
  // belong to the first one.
  FetchInterval = 60;
  for (std::uint16_t i = 0; i < 170; ++i) resolved_[1].push_back(i);
  resolved_[2] = {5, 6, 169};  // duplicates of the first source are fetched once
  AddFetcherSource(1);
  AddFetcherSource(2);

  std::mutex m;
  std::condition_variable cv;
  bool open = false;
  server_.SetHandler([&](const TRecordedRequest& r) {
    // Both clients can be in here together; waiting on the condition frees the mutex for the
    // other. The limit of 20 seconds keeps a failing test from hanging.
    std::unique_lock lock(m);
    cv.wait_for(lock, std::chrono::seconds(20), [&] { return open; });
    return EchoQuotes(r);
  });

  TFetchOperator op;
  op.Start(TFetchOperator::FetcherRoot());
  ASSERT_TRUE(op.Running());
  EXPECT_EQ(op.GetState(ClearedSource()), StateBusy);
  EXPECT_EQ(op.GetStatusText(), "Fetching Quotes");
  EXPECT_EQ(StatusText.Get(), "Starting Quote-Fetch");
  EXPECT_EQ(stateChanges_, 1);

  WaitFor([&] { return server_.Requests().size() >= 2; });
  // Both clients are held by the server: the third batch has nobody to go to.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(server_.Requests().size(), 2u);
  {
    std::lock_guard lock(m);
    open = true;
  }
  cv.notify_all();
  WaitFor([&] { return op.Thread()->CycleCount.load() >= 1; });

  auto reqs = server_.Requests();
  ASSERT_GE(reqs.size(), 3u);
  std::vector<std::size_t> sizes;
  std::set<std::string> symbols;
  // Two clients send at the same time, so the order of the requests is open; sizes are sorted and
  // symbols gathered before they are compared.
  for (int i = 0; i < 3; ++i) {
    auto s = RequestedSymbols(reqs[static_cast<std::size_t>(i)]);
    sizes.push_back(s.size());
    symbols.insert(s.begin(), s.end());
  }
  std::sort(sizes.begin(), sizes.end());
  // 170 different stocks in batches of 80 make 80, 80 and 10. The sources list 173 entries, of
  // which 5, 6 and 169 occur twice.
  EXPECT_EQ(sizes, (std::vector<std::size_t>{10, 80, 80}));
  EXPECT_EQ(symbols.size(), 170u);
  EXPECT_EQ(QuotesBuffer->BufferCount(), 170);

  // Halt empties the list and ends the thread; its end is handled on the main thread.
  op.Halt(TFetchOperator::FetcherRoot());
  // The list is empty as soon as Halt returns, but the thread ends later, so the test has to wait
  // before it checks the stopped state.
  EXPECT_EQ(FetcherSources.Count, 0);
  WaitFor([&] { return !op.Running(); });
  EXPECT_EQ(op.Thread(), nullptr);
  EXPECT_EQ(StatusText.Get(), "Quote-Fetch stopped");
  EXPECT_EQ(op.GetStatusText(), "");
  EXPECT_EQ(stateChanges_, 2);
}

TEST_F(FetchOperatorThreadTest, ListChangesStartRestartAndStopThePolling) {
  FetchThreads = 0;  // read as one client
  FetchInterval = 60;
  resolved_[1] = {1, 2};
  resolved_[2] = {3};
  server_.SetHandler(EchoQuotes);
  TFetchOperator op;
  op.BindEvents();

  AddFetcherSource(1);
  OnFetchListChanged.Raise(nullptr);  // exactly one source: start
  ASSERT_TRUE(op.Running());
  // The first cycle must be over before the second source is added, or its stocks could already be
  // part of the first request.
  WaitFor([&] { return op.Thread()->CycleCount.load() >= 1; });

  AddFetcherSource(2);
  OnFetchListChanged.Raise(nullptr);  // running: a new cycle at once, with the new source
  // The interval is 60 seconds, so a second cycle this early can come just from the change event.
  WaitFor([&] { return op.Thread()->CycleCount.load() >= 2; });
  auto reqs = server_.Requests();
  ASSERT_GE(reqs.size(), 2u);
  // Stocks of both sources share one batch, in the order in which the sources were added.
  EXPECT_EQ(RequestedSymbols(reqs[1]), (std::vector<std::string>{"S1001", "S1002", "S1003"}));

  {
    std::lock_guard lock(FetcherSourcesLock);
    FetcherSources.Clear();
  }
  OnFetchListChanged.Raise(nullptr);  // empty: stop
  WaitFor([&] { return !op.Running(); });
  EXPECT_EQ(StatusText.Get(), "Quote-Fetch stopped");
  // The operator is local, so its handlers have to be unbound before it is destroyed.
  op.UnbindEvents();
  EXPECT_FALSE(OnFetchListChanged.Bound());
}

// A source added while the thread is ending (after the list became empty) finds the thread
// still running; when it has ended, the polling starts again for that source.
TEST_F(FetchOperatorThreadTest, SourceAddedWhileTheThreadEndsRestartsThePolling) {
  FetchInterval = 60;
  resolved_[1] = {1};
  resolved_[2] = {7};
  std::mutex m;
  std::condition_variable cv;
  bool open = false;
  // The gate holds the first request open. The polling thread therefore cannot finish before the
  // list has been emptied and filled again, which makes the order of events certain.
  server_.SetHandler([&](const TRecordedRequest& r) {
    std::unique_lock lock(m);
    cv.wait_for(lock, std::chrono::seconds(20), [&] { return open; });
    return EchoQuotes(r);
  });
  TFetchOperator op;
  op.BindEvents();
  AddFetcherSource(1);
  OnFetchListChanged.Raise(nullptr);
  ASSERT_TRUE(op.Running());
  ASSERT_TRUE(WaitBounded([&] { return server_.Requests().size() == 1; })) << "waiting for the first request";

  {
    std::lock_guard lock(FetcherSourcesLock);
    FetcherSources.Clear();
  }
  OnFetchListChanged.Raise(nullptr);  // empty: the thread is told to end
  AddFetcherSource(2);
  OnFetchListChanged.Raise(nullptr);  // the thread still runs: only a new cycle is asked for
  {
    std::lock_guard lock(m);
    open = true;
  }
  cv.notify_all();
  // Three state changes are the first start, the end of that thread and the new start. Running
  // alone would not do, as it was already true before the thread ended.
  ASSERT_TRUE(WaitBounded([&] { return stateChanges_ >= 3 && op.Running() && server_.Requests().size() >= 2; }))
      << "waiting for the polling to start again";
  // The restarted polling asks for stock 7 alone, because the first source was cleared from the
  // list.
  EXPECT_EQ(RequestedSymbols(server_.Requests()[1]), (std::vector<std::string>{"S1007"}));
  op.Halt(TFetchOperator::FetcherRoot());
  ASSERT_TRUE(WaitBounded([&] { return !op.Running(); })) << "waiting for the halt";
  op.UnbindEvents();
}

TEST_F(FetchOperatorThreadTest, RefusedConnectionStartsNothing) {
  std::vector<std::pair<std::string, bool>> asked;
  // Refuses the connection and records what it was asked, so the test can see that Start asked
  // once and then gave up without a thread or a state change.
  QuoteServiceHooks.ConnectionCheck = [&](const std::string& reason, bool ask) {
    asked.emplace_back(reason, ask);
    return false;
  };
  TFetchOperator op;
  op.Start(TFetchOperator::FetcherRoot());
  EXPECT_FALSE(op.Running());
  EXPECT_EQ(op.Thread(), nullptr);
  EXPECT_EQ(stateChanges_, 0);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0], std::make_pair(std::string("Fetching Quotes"), true));
  // Without a check installed nothing goes online, whatever the settings say, and the empty
  // seam reports itself by name.
  QuoteServiceHooks.ConnectionCheck = nullptr;
  // Settings that would favour going online, to show that the missing hook decides and not they.
  AssumeOnline = true;
  AlwaysConfirm = false;
  std::vector<std::string> reported;
  SetEmptySeamReporter([&](const std::string& name) { reported.push_back(name); });
  const bool online = QuoteConnectionCheck("Fetching Quotes", true);
  // Puts back a reporter that fails the test, before reported goes out of scope; the one above
  // keeps a reference to it.
  SetEmptySeamReporter([](const std::string& name) {
    ADD_FAILURE() << "the seam " << name << " was called but nothing fills it";
  });
  EXPECT_FALSE(online);
  EXPECT_EQ(reported, (std::vector<std::string>{"QuoteService.ConnectionCheck"}));
}

TEST_F(FetchOperatorThreadTest, SnapshotIsOneRequestForTheWholeList) {
  server_.SetHandler(EchoQuotes);
  TFetchOperator op;
  op.BindEvents();
  TWordList empty;
  // An empty list starts no job, so there is nothing to wait for.
  OnFetchSnapshot.Raise(empty);
  EXPECT_EQ(op.PendingSnapshots(), 0);

  TWordList stocks;
  // 120 stocks would be two batches for the polling thread; a snapshot sends them in a single
  // request.
  for (std::uint16_t i = 0; i < 120; ++i) stocks.Add(i);
  OnFetchSnapshot.Raise(stocks);
  WaitFor([&] { return op.PendingSnapshots() == 0; });
  auto reqs = server_.Requests();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(RequestedSymbols(reqs[0]).size(), 120u);
  EXPECT_EQ(arrived_.size(), 120u);
  // A snapshot works without the polling thread and must not start it.
  EXPECT_FALSE(op.Running());
}

TEST_F(FetchOperatorThreadTest, DestroyingARunningOperatorStopsAndJoins) {
  FetchInterval = 60;
  resolved_[1] = {1};
  AddFetcherSource(1);
  std::atomic<bool> held{false};
  server_.SetHandler([&](const TRecordedRequest& r) {
    held = true;
    // The delay keeps the request open while the operator is destroyed, so its destructor meets a
    // client that is still waiting for the answer.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return EchoQuotes(r);
  });
  {
    TFetchOperator op;
    op.Start(TFetchOperator::FetcherRoot());
    WaitFor([&] { return held.load(); });
  }
  MainThreadExecutor::Instance().Drain();  // the posted end finds the operator gone
  // Just the start was reported; the end must not be announced for an operator that no longer
  // exists.
  EXPECT_EQ(stateChanges_, 1);
}

// The "Fetcher" node reaches the operator through the kind table: start, state, status text
// and halt, as the quick actions and the status window use them.
TEST_F(FetchOperatorThreadTest, FetcherNodeWorksThroughItsOperator) {
  FetchInterval = 60;
  resolved_[1] = {3};
  AddFetcherSource(1);
  server_.SetHandler(EchoQuotes);
  TFetchOperator op;
  // The registered operator is remembered and put back at the end, because op is local and the
  // table must not keep a pointer to it.
  TSourceOperator* previous = RegisteredOperator(TOperatorKind::Fetch);
  RegisterOperator(TOperatorKind::Fetch, &op);
  // The node's operator comes from the table, so the table is filled after the registration, and
  // once more after the old operator is back.
  FillSourceKinds();
  const TSourceNode node = SourceNodeOf(TFetchOperator::FetcherRoot());
  EXPECT_EQ(node.Caption, "Fetcher");
  EXPECT_TRUE(node.NoExplorer);
  ASSERT_EQ(node.Operator, &op);
  TSourceAddress active;
  node.Operator->GetActiveSource(active);
  EXPECT_TRUE(SameSource(active, TFetchOperator::FetcherRoot()));
  // 0 is the idle state; it has to return once the halted thread has ended.
  EXPECT_EQ(node.Operator->GetState(active), 0);
  EXPECT_EQ(node.Operator->GetStatusText(), "");

  node.Operator->Start(active);
  EXPECT_EQ(node.Operator->GetState(active), StateBusy);
  EXPECT_EQ(node.Operator->GetStatusText(), "Fetching Quotes");
  // The request runs on other threads, so the first arrival is awaited before its stock number is
  // read.
  ASSERT_TRUE(WaitBounded([&] { return arrived_.size() >= 1; })) << "waiting for a quote";
  EXPECT_EQ(arrived_[0], 3);

  node.Operator->Halt(active);
  ASSERT_TRUE(WaitBounded([&] { return node.Operator->GetState(active) == 0; })) << "waiting for the halt";
  EXPECT_EQ(node.Operator->GetStatusText(), "");
  EXPECT_EQ(StatusText.Get(), "Quote-Fetch stopped");
  EXPECT_EQ(stateChanges_, 2);
  RegisterOperator(TOperatorKind::Fetch, previous);
  FillSourceKinds();
}

TEST_F(FetchOperatorThreadTest, OperatorAnswersForTheFetcherRoot) {
  TFetchOperator op;
  TSourceAddress a;
  op.GetActiveSource(a);
  EXPECT_EQ(a.Scope, ssUser);
  EXPECT_EQ(a.Depth, 0);
  // The fetcher is a root node: depth 0, told apart from other roots by its first path number.
  EXPECT_EQ(a.Path[0], 5);
  TSourceOperator* previous = RegisteredOperator(TOperatorKind::Fetch);
  RegisterOperator(TOperatorKind::Fetch, &op);
  EXPECT_EQ(RegisteredOperator(TOperatorKind::Fetch), &op);
  // Restores the earlier registration before op, which is local, is destroyed.
  RegisterOperator(TOperatorKind::Fetch, previous);
}

}  // namespace
}  // namespace quorin::test
