#include "market_data/updatethread.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>

#include "market_data/SourceProvider.h"
#include "market_data/_charting.h"
#include "market_data/_consts.h"
#include "market_data/croutines.h"
#include "market_data/dataevents.h"
#include "market_data/dbfilters.h"
#include "market_data/historysources.h"
#include "market_data/markettime.h"
#include "market_data/pricetext.h"
#include "market_data/quotes.h"
#include "market_data/settings.h"
#include "market_data/timeframes.h"
#include "platform/clock.h"
#include "platform/executor.h"
#include "platform/http.h"

namespace quorin {

TUpdateTimings UpdateTimings;

namespace {

TStockDataRef DailyRef(std::uint16_t stock) { return MakeStockDataRef(stock, DailyTimeframe); }

bool MissesOneDay(const TStockDataRef& ref) { return MissingTradingDays(ref).Count == 1; }

// The text between the field's first two double quotes; "" without them.
std::string_view QuotedText(std::string_view field) {
  std::size_t a = field.find('"');
  if (a == std::string_view::npos) return {};
  std::size_t b = field.find('"', a + 1);
  if (b == std::string_view::npos) return {};
  return field.substr(a + 1, b - a - 1);
}

// "month/day/year"; false for anything else or a day that does not exist.
bool ReadUsDate(std::string_view text, double& date) {
  TStringList parts = SplitString(text, "/");
  if (parts.size() != 3) return false;
  int month = 0, day = 0, year = 0;
  if (!TryStrToInt(Trim(parts[0]), month) || !TryStrToInt(Trim(parts[1]), day) || !TryStrToInt(Trim(parts[2]), year))
    return false;
  return TryEncodeDate(year, month, day, date);
}

}  // namespace

// ---- workers ----

bool WorkerIsFree(const THistoric& worker) { return worker.Key() == ClearedStockDataRef(); }

bool WorkerRequestTooOld(const THistoric& worker) {
  // Measured on the monotonic clock: a daylight-saving change or a clock set by hand must
  // neither cut a fresh request nor spare a hanging one.
  return worker.RequestRunningMs() > UpdateTimings.AbortAfterMs;
}

// ---- day quotes ----

int TradingDate() { return DayNumberOf(EasternNow() - 16.0 / 24.0); }

std::string DayQuoteRequest(const std::vector<std::string>& symbols) {
  std::string list;
  for (std::size_t i = 0; i < symbols.size(); ++i) {
    if (i) list += '+';
    list += UrlEncode(symbols[i]);
  }
  return "/d/quotes.csv?s=" + list + "&f=sd1t1ohgl1v&e=.csv";
}

std::string DayQuoteSymbol(std::string_view line) {
  std::size_t comma = line.find(',');
  return std::string(QuotedText(line.substr(0, comma)));
}

void ParseDayQuote(std::string_view line, TPriceBar& bar) {
  ClearPriceBar(bar);
  TStringList f = SplitString(line, ",");
  if (f.size() != 8) return;
  double date = 0;
  if (!ReadUsDate(QuotedText(f[1]), date) || date == 0) return;
  bar.Open = static_cast<float>(ParsePrice(QuotedText(f[3])));
  bar.High = static_cast<float>(ParsePrice(QuotedText(f[4])));
  bar.Low = static_cast<float>(ParsePrice(QuotedText(f[5])));
  bar.Close = static_cast<float>(ParsePrice(QuotedText(f[6])));
  int volume = 0;
  bar.Volume = TryStrToInt(Trim(QuotedText(f[7])), volume) ? volume : 0;
  bar.Date = date;
  bar.Valid = 1;
  // "N/A" prices read as 0: a quote without its four prices is no bar.
  if (!IsStorableBar(bar)) bar.Valid = 0;
}

// ---- the thread ----

TUpdateThread::TUpdateThread(const TSourceAddress& target, const TSourceAddress& source, std::vector<THistoric*> pool)
    : target_(target), source_(source), current_(target), pool_(std::move(pool)) {
  thread_ = std::thread([this] { Run(); });
}

TUpdateThread::~TUpdateThread() {
  Terminate();
  {
    std::lock_guard lock(mutex_);
    resumed_ = true;  // a thread never resumed runs nothing and ends
  }
  wake_.notify_all();
  MainThreadExecutor::Instance().WaitUntil([this] { return finished_.load(); });
  if (thread_.joinable()) thread_.join();
}

void TUpdateThread::Resume() {
  {
    std::lock_guard lock(mutex_);
    resumed_ = true;
  }
  wake_.notify_all();
}

void TUpdateThread::Terminate() {
  {
    std::lock_guard lock(mutex_);
    terminated_.store(true);
  }
  requestAbort_.store(true);
  wake_.notify_all();
}

void TUpdateThread::WaitFor() {
  MainThreadExecutor::Instance().WaitUntil([this] { return finished_.load(); });
  if (thread_.joinable()) thread_.join();
}

TSourceAddress TUpdateThread::CurrentSource() const {
  std::lock_guard lock(mutex_);
  return current_;
}

bool TUpdateThread::Stopping() const { return terminated_.load() || Closing.load(); }

void TUpdateThread::Pause(int ms) {
  std::unique_lock lock(mutex_);
  if (terminated_.load()) {
    // Told to end: the caller is cutting its workers and waits only for them to let go.
    lock.unlock();
    std::this_thread::sleep_for(std::chrono::milliseconds(std::min(ms, 5)));
    return;
  }
  wake_.wait_for(lock, std::chrono::milliseconds(std::max(ms, 0)), [this] { return terminated_.load(); });
}

void TUpdateThread::Run() {
  bool run;
  {
    std::unique_lock lock(mutex_);
    wake_.wait(lock, [this] { return resumed_; });
    run = !terminated_.load();
  }
  if (run) Execute();
  std::function<void()> handler = onTerminate_;
  if (handler) MainThreadExecutor::Instance().Post(std::move(handler));
  finished_.store(true);
}

void TUpdateThread::Execute() {
  try {
    RunSteps();
  } catch (...) {
    // An error ends the run early; the open downloads are still waited for below.
  }
  try {
    StatusText.Set("Waiting for open downloads...");
    WaitForWorkers();
  } catch (...) {
  }
}

void TUpdateThread::SetUpdateDetail(int stock, int timeframe, int i, int n) {
  StatusWindowText.Set(IntToStr(i) + "/" + IntToStr(n) + " : " + DatabaseSymbol(stock) + " (" +
                       TimeframeText(timeframe, 1) + ")");
}

// 1. Timeframes: daily alone for a plain start, else the list in Source's data file.
// 2. Stocks: a filter's result list, else what Target stands for.
// 3. Step 1 batches the stocks missing one day at the daily timeframe and hands the rest
//    to the workers; steps 2 and 3 (daily only) load the batches and what is still
//    missing one day.
void TUpdateThread::RunSteps() {
  {
    std::lock_guard lock(mutex_);
    current_ = target_;
  }
  auto timeframes = std::make_unique<TFixedWordList>();
  timeframes->Init();
  timeframes->AllowDuplicates = 0;
  if (SameSource(target_, source_)) {
    timeframes->Add(DailyTimeframe);
  } else {
    auto listed = std::make_unique<TFixedWordList>();
    listed->Init();
    listed->LoadFromFile(SourceFileName(source_, false));
    for (int k = 0; k < std::min<int>(listed->Count, MaxStocks); ++k)
      if (listed->Items[k] < TimeframeCount) timeframes->Add(listed->Items[k]);  // others name no file
  }
  auto stocks = std::make_unique<TFixedWordList>();
  stocks->Init();
  if (IsDatabaseFilter(target_)) stocks->LoadFromFile(SourceFileName(FilterResultNode(target_), false));
  else ResolveSourceStocks(target_, *stocks);
  const int n = std::min<int>(stocks->Count, MaxStocks);
  const int tfCount = timeframes->Count;

  TWordList batch;
  StatusText.Set("Step 1: Big Data Load");
  for (int i = 0; i < n && !Stopping(); ++i) {
    const std::uint16_t stock = stocks->Items[i];
    ProgressPercent.store(static_cast<int>(std::nearbyint(100.0 * (i + 1) / std::max(n, 1))));
    for (int k = 0; k < tfCount; ++k) {
      const int t = timeframes->Items[k];
      const TStockDataRef ref = MakeStockDataRef(stock, t);
      if (DataFreshness(ref) == dfUpToDate) continue;
      SetUpdateDetail(stock, t, i, n);
      if (t == DailyTimeframe && HasStockDataFile(ref) && MissesOneDay(ref)) {
        batch.Add(stock);
        if (batch.Count >= DayQuoteBatchSize) LoadDayQuotes(batch);
      } else {
        QueueJob(ref);
      }
    }
  }
  if (Stopping() || timeframes->IndexOf(DailyTimeframe) < 0) return;

  StatusText.Set("Synchronizing before Step 2...");
  WaitForWorkers();
  StatusText.Set("Step 2: Small Data Load");
  if (batch.Count > 0) LoadDayQuotes(batch);
  for (int i = 0; i < n; ++i)
    if (MissesOneDay(DailyRef(stocks->Items[i]))) deferred_.Add(stocks->Items[i]);
  const int deferredTotal = deferred_.Count;
  int batched = 0;
  while (deferred_.Count > 0 && !Stopping()) {
    batch.Clear();
    while (batch.Count < DayQuoteBatchSize && deferred_.Count > 0) {
      const std::uint16_t stock = deferred_.GetItem(0);
      deferred_.Delete(0);
      batch.Add(stock);
      SetUpdateDetail(stock, DailyTimeframe, batched++, deferredTotal);
    }
    LoadDayQuotes(batch);
  }

  StatusText.Set("Step 3: Remaining Data Load");
  for (int i = 0; i < n && !Stopping(); ++i) {
    const TStockDataRef ref = DailyRef(stocks->Items[i]);
    if (!MissesOneDay(ref)) continue;
    QueueJob(ref);
    SetUpdateDetail(ref.Stock, DailyTimeframe, i, n);
  }
}

std::string TUpdateThread::FetchDayQuotes(const std::string& url) {
  if (url.empty()) return "";  // no service configured: as a failed connection
  for (int attempt = 0; attempt < std::max(1, UpdateTimings.DayQuoteTries) && !Stopping(); ++attempt) {
    THttpRequest request;
    request.Url = url;
    request.Abort = &requestAbort_;
    THttpResponse response = HttpExecute(request);
    if (response.Ok() && !response.Body.empty()) return response.Body;
  }
  return "";
}

void TUpdateThread::ApplyDayQuote(std::uint16_t stock, const TPriceBar& bar) {
  const TStockDataRef ref = DailyRef(stock);
  TOHLCData data;
  try {
    LoadOHLCData(data, ref);
    if (!AppendBar(data, bar)) {
      FreeOHLCData(data);
      leftover_.Add(stock);
      return;
    }
    SaveOHLCData(data);
  } catch (...) {
    // A damaged or unwritable file keeps what it has; the stock stays for the workers.
    FreeOHLCData(data);
    leftover_.Add(stock);
    return;
  }
  FreeOHLCData(data);
  OnStockDataChanged.Raise(ref);
}

// The answer's lines and the batch are walked in step. A line belongs to the stock whose
// database symbol is the line's symbol field: a symbol merely contained in the line (IBM in
// "IBMX") would store another stock's quote.
void TUpdateThread::LoadDayQuotes(TWordList& batch) {
  if (batch.Count == 0) return;
  std::vector<std::string> symbols;
  for (int k = 0; k < batch.Count; ++k) symbols.push_back(DatabaseSymbol(batch.GetItem(k)));
  const std::string answer = FetchDayQuotes(ServiceUrl(ServiceHosts.Quotes, DayQuoteRequest(symbols)));
  TStringList lines;
  for (std::string& line : TextToLines(answer))
    if (!Trim(line).empty()) lines.push_back(std::move(line));

  std::size_t li = 0;
  while (li < lines.size() && batch.Count > 0) {
    const std::uint16_t stock = batch.GetItem(0);
    batch.Delete(0);
    const std::string symbol = DatabaseSymbol(stock);
    if (symbol.empty() || !SameText(DayQuoteSymbol(lines[li]), symbol)) {
      leftover_.Add(stock);  // the same line is compared with the next stock
      continue;
    }
    TPriceBar bar;
    ParseDayQuote(lines[li], bar);
    ++li;
    const TStockDataRef ref = DailyRef(stock);
    if (!HasStockDataFile(ref)) continue;
    const TMissingDays missing = MissingTradingDays(ref);
    if (missing.Count != 1) continue;
    // Only the quote of the day being filled is a daily bar: a quote of a session still
    // running (or of any other day) would take the missing day's place for good.
    if (bar.Valid != 1 || DayNumberOf(bar.Date) != missing.Last) leftover_.Add(stock);
    else if (DayNumberOf(bar.Date) > GetReceivedDay(ref)) ApplyDayQuote(stock, bar);
  }
  for (int k = 0; k < batch.Count; ++k) leftover_.Add(batch.GetItem(k));
  batch.Clear();
}

void TUpdateThread::QueueJob(const TStockDataRef& ref) {
  const TMissingDays missing = MissingTradingDays(ref);
  if (missing.Count == 0) return;
  const int tradingDate = TradingDate();
  if (ref.Timeframe == DailyTimeframe && missing.Count == 1 && missing.Last != tradingDate) return;
  for (;;) {
    for (THistoric* worker : pool_) {
      if (WorkerIsFree(*worker)) {
        worker->SetJob(ref);
        worker->Resume();
        if (missing.Last > tradingDate) deferred_.Add(ref.Stock);
        ++jobsQueued_;
        return;
      }
      if (WorkerRequestTooOld(*worker)) worker->Abort();
    }
    if (Stopping() || pool_.empty()) return;
    Pause(UpdateTimings.QueueWaitMs);
  }
}

void TUpdateThread::WaitForWorkers() {
  for (THistoric* worker : pool_) {
    // A worker that left its loop (closing) keeps its Key while suspended: not waited for.
    auto busy = [&] {
      return !WorkerIsFree(*worker) && !(worker->Suspended() && (Stopping() || DownloadsClosing.load()));
    };
    while (busy()) {
      if (WorkerRequestTooOld(*worker) || Stopping()) worker->Abort();
      Pause(UpdateTimings.WorkerWaitMs);
    }
  }
}

}  // namespace quorin
