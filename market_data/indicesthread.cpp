/*
 * Polls index quotes on a worker thread and merges them into the stock database. Execute repeats
 * RunCycle, which decides whether to fetch and then tells the refresh handler; FetchIndexQuotes
 * sends one request for the whole list and passes each answer line through ParseIndexLine and
 * IsCompleteDayBar before storing it. Stopping works through atomics: terminated_ ends the loop,
 * aborted_ ends the fetch and its retries, and cut_ breaks off the request in flight, which the
 * watchdog can do too.
 */
#include "market_data/indicesthread.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "market_data/_fetchoperator.h"
#include "market_data/_fundamental.h"
#include "market_data/croutines.h"
#include "market_data/markettime.h"
#include "market_data/pricetext.h"
#include "market_data/dataevents.h"
#include "market_data/settings.h"
#include "platform/clock.h"
#include "platform/executor.h"
#include "platform/http.h"

namespace quorin {

TSourceAddress IndexSource;
TIndicesTimings IndicesTimings;
std::unique_ptr<TIndicesThread> IndicesThread;

void SetupIndexSource() {
  IndexSource = ClearedSource();
  IndexSource.Scope = ssBuiltIn;
  IndexSource.Depth = 2;
  IndexSource.Path[2] = 254;
}

double CsvDate(std::string_view field) {
  TStringList parts;
  std::string text = Trim(field);
  std::size_t start = 0;
  for (;;) {
    std::size_t slash = text.find('/', start);
    // With no further slash the count is npos, which takes the rest of the text as the last part.
    parts.push_back(text.substr(start, slash == std::string::npos ? slash : slash - start));
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  // "N/A" ends here, as it splits into two parts; "3/14/2024" gives three and goes on as month 3,
  // day 14, year 2024.
  if (parts.size() != 3) return 0;
  int month = 0, day = 0, year = 0;
  if (!TryStrToInt(parts[0], month) || !TryStrToInt(parts[1], day) || !TryStrToInt(parts[2], year)) return 0;
  double date = 0;
  return TryEncodeDate(year, month, day, date) ? date : 0;
}

bool ParseIndexLine(std::string_view line, TPriceBar& bar, double& change) {
  TStringList f = SplitCsvFields(line);
  if (f.size() != 9) return false;
  double date = CsvDate(f[1]);
  if (date == 0) return false;
  // Built in a local bar and copied out after the field count and date have passed, so a rejected
  // line leaves the caller's values alone.
  TPriceBar b{};
  b.Date = date;
  b.Open = CsvPrice(f[3]);
  b.High = CsvPrice(f[4]);
  b.Low = CsvPrice(f[5]);
  b.Close = CsvPrice(f[6]);
  b.Volume = CsvVolume(f[7]);
  b.Valid = 1;
  RoundBarPrices(b);
  bar = b;
  change = CsvPrice(f[8]);
  return true;
}

bool IsCompleteDayBar(const TPriceBar& bar) {
  // A zero, negative or NaN price fails its comparison. Volume is not looked at.
  return bar.Open > 0 && bar.High > 0 && bar.Low > 0 && bar.Close > 0;
}

TIndicesThread::TIndicesThread() {
  watchdog_.Start(IndicesTimings.WatchdogMs, [this] {
    if (!Closing.load()) Watchdog();
  });
}

// The timer's callback uses this object, so it is stopped before anything else is taken down.
TIndicesThread::~TIndicesThread() {
  watchdog_.Stop();
  Shutdown(true);
}

void TIndicesThread::SetRefreshHandler(std::function<void(const void*)> handler) {
  std::lock_guard lock(mutex_);
  refresh_ = std::move(handler);
}

void TIndicesThread::Resume() {
  // Assigning to a std::thread that is still joinable would end the program, so a second call does
  // nothing. A thread that has finished is not started again either.
  if (thread_.joinable() || finished_.load()) return;
  thread_ = std::thread([this] { Execute(); });
}

void TIndicesThread::Terminate() {
  {
    // The flag is set under the mutex so that it cannot change between the worker's check and its
    // sleep. Without the lock the notify could fall into that gap, and the worker would sleep
    // through the full CycleMs.
    std::lock_guard lock(mutex_);
    terminated_.store(true);
  }
  wake_.notify_all();
}

void TIndicesThread::Shutdown(bool abort) {
  if (abort) {
    // aborted_ must be set before cut_. FetchIndexQuotes clears cut_ and then reads aborted_, so
    // either it sees the abort and returns, or cut_ is set after the clearing and stops the
    // request.
    aborted_.store(true);
    cut_.store(true);
  }
  Terminate();
  if (!thread_.joinable()) return;
  // Waits for finished_ before joining, so that work the thread hands to the main thread can still
  // run. Joining directly would block the main thread for that whole time.
  MainThreadExecutor::Instance().WaitUntil([this] { return finished_.load(); });
  thread_.join();
}

bool TIndicesThread::Stopping() const { return terminated_.load() || Closing.load(); }

void TIndicesThread::Execute() {
  bool first = true;
  while (!Stopping()) {
    try {
      RunCycle(first);
    } catch (const std::exception&) {
      // No market zone or a failed allocation: this cycle gives no update.
    }
    first = false;
    std::unique_lock lock(mutex_);
    // Terminate wakes this wait at once. Closing set on its own sends no notify and is noticed
    // when the pause runs out.
    wake_.wait_for(lock, std::chrono::milliseconds(IndicesTimings.CycleMs), [this] { return Stopping(); });
  }
  finished_.store(true);
}

void TIndicesThread::RunCycle(bool first) {
  CycleCount.fetch_add(1);
  if (!IndicesEnabled.load()) return;
  if (!first && !IsMarketOpen()) return;
  if (!QuoteConnectionCheck("Indices Refresh", first)) return;
  FetchIndexQuotes();
  std::function<void(const void*)> refresh;
  {
    // The handler is copied under the lock but called outside it, so it may itself call
    // SetRefreshHandler or Terminate without deadlock. It runs even when the fetch stored nothing.
    std::lock_guard lock(mutex_);
    refresh = refresh_;
  }
  if (refresh) refresh(nullptr);
}

void TIndicesThread::FetchIndexQuotes() {
  TStockDatabase* db = StockDatabase;
  if (!db) return;
  struct TEntry {
    std::uint16_t Stock;
    // Kept because skipped stocks make the indices differ: if the second of three listed stocks is
    // no index, the third is work[1] but belongs to IndexChanges[2]. symbols and work grow
    // together, so a match's Entry fits both.
    int Position;  // in IndexStocks, which is also the position in IndexChanges
    std::string Symbol;
  };
  std::vector<TEntry> work;
  TStringList symbols;
  const TWordList stocks = IndexStocks;
  for (int i = 0; i < stocks.Count; ++i) {
    std::uint16_t stock = stocks.GetItem(i);
    if (!IsStockIndex(*db, stock)) continue;
    std::string symbol = StockSymbol(*db, stock);
    if (symbol.empty()) continue;  // would match every line
    symbols.push_back(symbol);
    work.push_back({stock, i, std::move(symbol)});
  }
  if (work.empty()) return;

  THttpRequest request;
  request.Url = QuoteServiceUrl(symbols, IndexFieldLetters);
  if (request.Url.empty()) return;
  request.TimeoutMs = IndicesTimings.RequestTimeoutMs;
  request.Abort = &cut_;
  requestStart_.store(Clock().NowUtc());
  THttpResponse response;
  for (int attempt = 0; attempt < IndicesTimings.Attempts; ++attempt) {
    cut_.store(false);
    if (aborted_.load()) return;
    // connected_ is true only around the GET, which keeps the watchdog from cutting between
    // attempts.
    connected_.store(true);
    RequestCount.fetch_add(1);
    response = HttpExecute(request);
    connected_.store(false);
    // A transport error, an HTTP error or a cut request count as an empty answer.
    if (!response.Ok()) response.Body.clear();
    if (!Trim(response.Body).empty()) break;
  }
  if (Trim(response.Body).empty() || aborted_.load()) return;

  // Each line goes to the index its symbol field names; an index without a line keeps its
  // bar and change for this cycle.
  for (const TAnswerMatch& match : MatchAnswerLines(symbols, response.Body)) {
    const TEntry& e = work[match.Entry];
    TPriceBar bar{};
    double change = 0;
    if (!ParseIndexLine(match.Line, bar, change) || !IsCompleteDayBar(bar)) continue;
    // A second fetch on the same day brings that day's newer prices: the stored day is taken.
    RefreshLastBar(*db, e.Stock, bar);
    if (e.Position >= 0 && static_cast<std::size_t>(e.Position) < IndexChanges.size())
      std::atomic_ref<double>(IndexChanges[static_cast<std::size_t>(e.Position)]).store(change);
  }
}

void TIndicesThread::Watchdog() {
  if (!connected_.load()) return;
  // The clock counts in days, hence the factor 86400: a difference of 0.001 is 86.4 seconds and
  // passes, while 0.0015 is 129.6 seconds and exceeds the default limit of 120.
  double age = (Clock().NowUtc() - requestStart_.load()) * 86400.0;
  if (age > IndicesTimings.HangSeconds) {
    cut_.store(true);
    CutCount.fetch_add(1);
  }
}

}  // namespace quorin
