/*
 * Polls the CSV quote service for live prices and merges each matched answer line into the shared
 * quotes buffer. The operator starts one polling thread when a source joins the list; each cycle
 * turns the sources into distinct stocks, deals them out in batches to idle client threads and
 * then waits out the rest of the interval. A client builds the URL, fetches, pairs lines with
 * symbols, parses them and raises the arrival event. Snapshots use the same client class with no
 * polling thread. Stopping runs from owner to owned, and each thread sets its finished flag before
 * it is joined.
 */
#include "market_data/_fetchoperator.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <unordered_map>
#include <utility>

#include "market_data/_fundamental.h"
#include "market_data/markettime.h"
#include "market_data/paths.h"
#include "market_data/pricetext.h"
#include "market_data/dataevents.h"
#include "market_data/quoteevents.h"
#include "market_data/settings.h"
#include "platform/clock.h"
#include "platform/executor.h"
#include "platform/http.h"

namespace quorin {

TFetchTimings FetchTimings;
TSourceList FetcherSources;
std::mutex FetcherSourcesLock;
TQuoteServiceHooks QuoteServiceHooks;

// ---- the service ----

std::string QuoteServiceUrl(const TStringList& symbols, std::string_view fieldLetters) {
  // The split only checks that the setting is usable, with 80 as the default port; the URL takes
  // the setting as written. Two symbols A and B give "?s=A+B": the "+" is added after encoding, so
  // it stays a separator.
  std::string host;
  int port = 0;
  const std::string setting = ServiceHosts.Quotes;
  if (!SplitServiceHost(setting, 80, host, port)) return "";
  std::string url = "http://" + setting + QuoteServicePath + "?s=";
  for (std::size_t i = 0; i < symbols.size(); ++i) {
    if (i > 0) url += '+';
    url += UrlEncode(symbols[i]);
  }
  url += "&f=";
  url += fieldLetters;
  url += "&e=.csv";
  return url;
}

// ---- value rules ----

namespace {

// Cuts blanks and control characters at both ends. The unsigned cast keeps bytes above 127 from
// counting as negative and being cut. The result points into the caller's text and is valid only
// as long as that is.
std::string_view TrimView(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
  return s;
}

bool IsNotAvailable(std::string_view field) { return SameText(TrimView(field), "N/A"); }

}  // namespace

// Quotes do not protect a comma: the text "A,B" in quotes becomes two fields, each keeping its
// single quote. An empty line gives one empty field and a trailing comma adds an empty one, so the
// field count is always the comma count plus one.
TStringList SplitCsvFields(std::string_view line) {
  TStringList fields;
  std::size_t start = 0;
  for (;;) {
    std::size_t comma = line.find(',', start);
    std::string_view field = TrimView(line.substr(start, comma == std::string_view::npos ? comma : comma - start));
    if (field.size() >= 2 && field.front() == '"' && field.back() == '"') field = TrimView(field.substr(1, field.size() - 2));
    fields.emplace_back(field);
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return fields;
}

float CsvPrice(std::string_view field) {
  if (IsNotAvailable(field)) return 0;
  double v = ParsePrice(field);
  // A double outside the float range has no float value at all (the conversion would be
  // undefined), so such a price counts as unreadable.
  if (!std::isfinite(v) || std::fabs(v) > std::numeric_limits<float>::max()) return 0;
  return static_cast<float>(v);
}

// A real volume of 0 and an unreadable one look the same to the caller; neither keeps
// ParseSnapshotLine from marking the quote valid.
std::int32_t CsvVolume(std::string_view field) {
  int v = 0;
  return TryStrToInt(field, v) ? v : 0;
}

// Traced for "4:05pm": upper case, "PM" found and removed, "4:05" split at the colon, hour 4
// raised to 16, fraction 965/1440, about 0.670. A second colon adds seconds, and an hour already
// at 12 or above is not raised.
bool CsvTimeOfDay(std::string_view field, double& fraction) {
  fraction = 0;
  std::string text = UpperCase(TrimView(field));
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') text = text.substr(1, text.size() - 2);
  bool pm = text.find("PM") != std::string::npos;
  bool am = text.find("AM") != std::string::npos;
  if (!pm && !am) return false;
  for (const char* marker : {"AM", "PM"}) {
    for (std::size_t p; (p = text.find(marker)) != std::string::npos;) text.erase(p, 2);
  }
  text = Trim(text);
  std::size_t colon = text.find(':');
  if (colon == std::string::npos) return false;
  std::string_view rest = std::string_view(text).substr(colon + 1);
  std::size_t second = rest.find(':');
  int hour = 0, minute = 0, sec = 0;
  if (!TryStrToInt(std::string_view(text).substr(0, colon), hour)) return false;
  // Without a second colon the position is npos, and the substring is then the whole rest, so the
  // minutes need no separate case.
  if (!TryStrToInt(rest.substr(0, second), minute)) return false;
  if (second != std::string_view::npos && !TryStrToInt(rest.substr(second + 1), sec)) return false;
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || sec < 0 || sec > 59) return false;
  if (pm && hour < 12) hour += 12;
  fraction = EncodeTime(hour, minute, sec);
  return true;
}

void ParseSnapshotLine(std::string_view line, double easternDate, TQuoteRecord& quote) {
  ClearQuote(quote);
  TStringList f = SplitCsvFields(line);
  // From here on f[1] to f[6] exist; the later fields are tested one by one. Field 0, the symbol,
  // is not used, since the caller has already paired the line with its stock.
  if (f.size() < 7) return;
  double time = 0;
  quote.Time = CsvTimeOfDay(f[1], time) ? easternDate + time : 0;
  quote.Last = CsvPrice(f[2]);
  quote.Bid = CsvPrice(f[3]);
  quote.Ask = CsvPrice(f[4]);
  quote.Open = CsvPrice(f[5]);
  quote.High = CsvPrice(f[6]);
  if (f.size() > 7) quote.Low = CsvPrice(f[7]);
  if (f.size() > 8) {
    quote.Volume = CsvVolume(f[8]);
    quote.Valid = 1;
  }
}

// CR LF is taken as one line end, because the CR is skipped first and then the LF. "a", LF, LF,
// "b" gives three lines with an empty one between, while a line end at the very end of the text
// gives no extra line.
bool TAnswerLines::Next(std::string_view& line) {
  if (pos_ >= text_.size()) return false;
  std::size_t end = text_.find_first_of("\r\n", pos_);
  if (end == std::string_view::npos) end = text_.size();
  line = text_.substr(pos_, end - pos_);
  pos_ = end;
  if (pos_ < text_.size() && text_[pos_] == '\r') ++pos_;
  if (pos_ < text_.size() && text_[pos_] == '\n') ++pos_;
  return true;
}

// Gives the same text as the first field of SplitCsvFields, without building a list for lines that
// may then be dropped. A line without a comma is taken whole.
std::string_view AnswerLineSymbol(std::string_view line) {
  std::string_view field = TrimView(line.substr(0, line.find(',')));
  if (field.size() >= 2 && field.front() == '"' && field.back() == '"') field = TrimView(field.substr(1, field.size() - 2));
  return field;
}

std::vector<TAnswerMatch> MatchAnswerLines(const TStringList& symbols, std::string_view answer) {
  // The first of several equal symbols wins, since emplace leaves an existing key alone. For the
  // request a, A, B the map holds two entries, so the loop ends after two matches and position 1
  // gets no line. Comparing with the symbol count instead would read on to the end of the answer.
  std::unordered_map<std::string, std::size_t> entries;
  for (std::size_t i = 0; i < symbols.size(); ++i)
    if (!symbols[i].empty()) entries.emplace(UpperCase(symbols[i]), i);
  std::vector<bool> taken(symbols.size(), false);
  std::vector<TAnswerMatch> matches;
  TAnswerLines lines(answer);
  std::string_view line;
  // Once every symbol has its line the rest of the answer is not looked at.
  while (matches.size() < entries.size() && lines.Next(line)) {
    auto it = entries.find(UpperCase(AnswerLineSymbol(line)));
    if (it == entries.end() || taken[it->second]) continue;
    taken[it->second] = true;
    // The stored line is a view into the answer, so the answer must outlive the matches.
    matches.push_back({it->second, line});
  }
  return matches;
}

// An interval of 60 after a cycle of 15 seconds leaves 45; an interval of 10 after 25 seconds
// leaves 0, and the next cycle follows at once. A negative duration counts as 0, so the wait is
// never longer than the interval.
int FetchWaitSeconds(int interval, int cycleSeconds) { return std::max(0, interval - std::max(0, cycleSeconds)); }

// ---- hooks ----

bool QuoteConnectionCheck(const std::string& reason, bool ask) {
  // Unset, the seam reports itself and the answer is no: nothing goes online unasked.
  return QuoteServiceHooks.ConnectionCheck(reason, ask);
}

void ResolveQuoteSource(const TSourceAddress& address, TFixedWordList& stocks) {
  // Emptied first, so that a scope or depth without a case below, or a missing database, yields no
  // stocks instead of the previous contents.
  stocks.Init();
  const TStockDatabase* db = StockDatabase;
  switch (address.Scope) {
    case ssBuiltIn:
      if (address.Depth == 0) stocks.LoadFromFile(Paths.Indices + "_" + IntToStr(address.Path[0]));
      else if (address.Depth == 1) SectorStocks(address.Path[1], stocks);
      else if (address.Depth == 2) IndustryStocks(address.Path[2], stocks);
      break;
    case ssUser:
      stocks.LoadFromFile(SourceFileName(address, false));
      break;
    case ssDatabase:
    case ssFiltered:
      if (!db) break;
      for (int i = 0; i <= LastStockIndex(*db) && stocks.Count < MaxStocks; ++i)
        if (address.Scope == ssDatabase || GetFiltered(*db, i)) stocks.Add(static_cast<std::uint16_t>(i));
      break;
    default:
      break;
  }
}

TWordList FetcherStocks() {
  TSourceList sources;
  {
    // The lock covers just the copy. Resolving may read files, and holding the lock meanwhile
    // would block the main thread whenever it touches the list.
    std::lock_guard lock(FetcherSourcesLock);
    sources = FetcherSources;
  }
  auto resolve = QuoteServiceHooks.ResolveSource;
  TWordList all;
  std::vector<bool> seen(MaxStocks, false);
  auto fixed = std::make_unique<TFixedWordList>();
  for (int s = 0; s < sources.Count; ++s) {
    if (resolve) resolve(sources.GetAddress(s), *fixed);
    else ResolveQuoteSource(sources.GetAddress(s), *fixed);
    int count = std::min<int>(fixed->Count, MaxStocks);
    for (int i = 0; i < count; ++i) {
      std::uint16_t stock = fixed->GetItem(i);
      // The range test must come first, as it guards the index into seen. A stock found in two
      // sources is kept at its first place and so is requested once per cycle.
      if (stock > MaxStockIndex || seen[stock]) continue;
      seen[stock] = true;
      all.Add(stock);
    }
  }
  return all;
}

// ---- client threads ----

TClientThread::TClientThread() = default;

TClientThread::~TClientThread() { Shutdown(true); }

void TClientThread::Start() {
  if (thread_.joinable()) return;
  thread_ = std::thread([this] { Execute(); });
}

// Meant for an idle client: a second call before the job is picked up would replace its stocks.
// Job leaves -1 here, on the caller's side, so the polling thread cannot take the client for idle
// before it has woken up and hand it a second batch.
void TClientThread::StartJob(const TWordList& stocks) {
  {
    std::lock_guard lock(mutex_);
    stocks_ = stocks;
    jobPending_ = true;
    Job.store(0);
  }
  wake_.notify_all();
}

void TClientThread::Terminate() {
  {
    // The flag is set under the mutex so that it cannot slip in between the client's test of its
    // wait condition and its falling asleep, where the notification would be lost.
    std::lock_guard lock(mutex_);
    terminated_ = true;
  }
  wake_.notify_all();
}

void TClientThread::Abort() {
  aborted_.store(true);
  Terminate();
}

// May be called repeatedly: after the first join, or if the thread was never started, there is
// nothing left to join. The derived and the base destructor rely on this, as both call it.
void TClientThread::Shutdown(bool abort) {
  if (abort) Abort();
  else Terminate();
  if (!thread_.joinable()) return;
  MainThreadExecutor::Instance().WaitUntil([this] { return finished_.load(); });
  thread_.join();
}

void TClientThread::Execute() {
  for (;;) {
    TWordList stocks;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return jobPending_ || terminated_; });
      // The pending job is looked at before the stop flag, so a job handed over before Terminate
      // still runs. After Abort it is taken but its work is skipped.
      if (!jobPending_) break;
      stocks = stocks_;
    }
    JobStart.store(Clock().NowUtc());
    if (!aborted_.load()) {
      try {
        RunJob(stocks);
      } catch (const std::exception&) {
        // A job that fails (no market zone, an allocation) gives no quotes; the thread lives on.
      }
    }
    bool stop;
    {
      std::lock_guard lock(mutex_);
      jobPending_ = false;
      Job.store(-1);
      stop = terminated_ || Closing.load();
    }
    // Called after the lock is released and Job is back at -1: the notifier takes the polling
    // thread's mutex, and whoever it wakes must already see this client as idle.
    if (idleNotify_) idleNotify_();
    if (stop) break;
  }
  finished_.store(true);
}

// The join has to happen here and not just in the base: by the time the base destructor runs, this
// class's RunJob and RequestCount are gone, and the thread could still be using them.
TYahooClientThread::~TYahooClientThread() { Shutdown(true); }

void TYahooClientThread::RunJob(const TWordList& stocks) {
  const TStockDatabase* db = StockDatabase;
  if (!db) return;
  // The two lists grow together, so a position in symbols is also the position of its stock in
  // indexes; match.Entry below depends on that.
  std::vector<std::uint16_t> indexes;
  TStringList symbols;
  for (int i = 0; i < stocks.Count; ++i) {
    std::uint16_t stock = stocks.GetItem(i);
    if (!IsStockIndex(*db, stock)) continue;
    std::string symbol = StockSymbol(*db, stock);
    if (symbol.empty()) continue;  // would match every line
    indexes.push_back(stock);
    symbols.push_back(std::move(symbol));
  }
  if (indexes.empty()) return;

  THttpRequest request;
  request.Url = QuoteServiceUrl(symbols, SnapshotFieldLetters);
  if (request.Url.empty()) return;
  request.TimeoutMs = FetchTimings.RequestTimeoutMs;
  request.Abort = AbortFlag();
  THttpResponse response;
  // Only a successful but blank answer is asked for again; a failed request ends the job at once.
  // At least one request is made even if the setting is 0, unless the job is aborted first.
  for (int attempt = 0; attempt < std::max(1, FetchTimings.Attempts) && !Aborted(); ++attempt) {
    RequestCount.fetch_add(1);
    response = HttpExecute(request);
    if (!response.Ok()) return;
    if (!TrimView(response.Body).empty()) break;
  }
  if (TrimView(response.Body).empty() || Aborted()) return;

  // The time of day is cut off because ParseSnapshotLine adds the one from the line. Taken once,
  // so all quotes of an answer share the same date.
  const double easternDate = std::floor(EasternNow());
  // Each line goes to the stock its symbol field names; a stock without a line waits for the
  // next cycle.
  for (const TAnswerMatch& match : MatchAnswerLines(symbols, response.Body)) {
    if (Aborted()) break;
    TQuoteRecord quote;
    ParseSnapshotLine(match.Line, easternDate, quote);
    TQuotesBuffer* buffers = QuotesBuffer;
    if (!buffers) continue;
    TIntradayBuffer merged;
    buffers->AddQuote(indexes[match.Entry], quote, merged);
    OnQuoteArrived.Raise(indexes[match.Entry], merged);
  }
}

// ---- the polling thread ----

TYahooThread::TYahooThread(std::function<void()> onEnded) : onEnded_(std::move(onEnded)) {}

TYahooThread::~TYahooThread() { Shutdown(true); }

void TYahooThread::Start() {
  if (thread_.joinable()) return;
  thread_ = std::thread([this] { Execute(); });
}

void TYahooThread::Terminate() {
  {
    std::lock_guard lock(mutex_);
    terminated_.store(true);
  }
  wake_.notify_all();
}

void TYahooThread::RequestNewCycle() {
  {
    std::lock_guard lock(mutex_);
    newCycle_.store(true);
  }
  wake_.notify_all();
}

// The abort flag is set before Terminate wakes the thread, so that it already sees on waking that
// running requests are to be cut. It also ends the wait for busy clients at the end of Execute.
void TYahooThread::Shutdown(bool abort) {
  if (abort) aborted_.store(true);
  Terminate();
  if (!thread_.joinable()) return;
  MainThreadExecutor::Instance().WaitUntil([this] { return finished_.load(); });
  thread_.join();
}

// The program's closing counts as a stop even if nobody called Terminate.
bool TYahooThread::Stopping() const { return terminated_.load() || Closing.load(); }

bool TYahooThread::Pause(int ms, bool newCycleEnds) {
  std::unique_lock lock(mutex_);
  return wake_.wait_for(lock, std::chrono::milliseconds(std::max(0, ms)),
                        [&] { return Stopping() || (newCycleEnds && newCycle_.load()); });
}

// Null means only that a stop came while all clients were busy. The client list is filled and read
// on the polling thread alone and therefore needs no lock.
TYahooClientThread* TYahooThread::WaitForIdleClient() {
  for (;;) {
    for (auto& client : clients_)
      if (client->Idle()) return client.get();
    if (Stopping()) return nullptr;
    // Clients wake this wait when they finish a job; the timeout only covers a missed one.
    Pause(FetchTimings.IdlePollMs, false);
  }
}

// With stopEnds a stop also ends the wait, as a cycle wants; the wind-down passes false, because
// there the stop has already come and the running requests should still finish.
void TYahooThread::WaitUntilClientsIdle(bool stopEnds) {
  for (;;) {
    bool idle = std::all_of(clients_.begin(), clients_.end(), [](const auto& c) { return c->Idle(); });
    if (idle || aborted_.load() || (stopEnds && Stopping())) return;
    Pause(FetchTimings.IdlePollMs, false);
  }
}

void TYahooThread::RunCycle() {
  // Cleared before the source list is copied: a change made during the cycle sets it again and
  // cuts the wait at the end short. Cleared later, such a request could be lost.
  newCycle_.store(false);
  const auto started = std::chrono::steady_clock::now();
  TWordList stocks = FetcherStocks();
  // Rounded up: 161 stocks give 3 batches of 80, 80 and 1. An empty list gives none, and the cycle
  // goes straight on to its wait.
  const int batches = (stocks.Count + FetchBatchSize - 1) / FetchBatchSize;
  for (int b = 0; b < batches; ++b) {
    TYahooClientThread* client = WaitForIdleClient();
    if (!client) return;
    TWordList batch;
    for (int i = b * FetchBatchSize; i < std::min(stocks.Count, (b + 1) * FetchBatchSize); ++i)
      batch.Add(stocks.GetItem(i));
    client->StartJob(batch);
    if (Pause(FetchTimings.DispatchPauseMs, false)) return;
  }
  WaitUntilClientsIdle(true);
  if (Stopping()) return;
  // A cycle broken off by a stop has returned before this and is not counted.
  CycleCount.fetch_add(1);
  const auto took = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started);
  const int wait = FetchWaitSeconds(FetchInterval.load(), static_cast<int>(took.count()));
  for (int s = 0; s < wait; ++s)
    if (Pause(FetchTimings.SecondMs, true)) return;
}

void TYahooThread::Execute() {
  // A settings file may say 0 threads; with no client no batch could ever be handed out.
  const int count = std::clamp(FetchThreads.load(), 1, MaxFetchThreads);
  for (int i = 0; i < count; ++i) {
    auto client = std::make_unique<TYahooClientThread>();
    client->SetIdleNotifier([this] {
      { std::lock_guard lock(mutex_); }
      wake_.notify_all();
    });
    client->Start();
    clients_.push_back(std::move(client));
  }
  while (!Stopping()) {
    try {
      RunCycle();
    } catch (const std::exception&) {
      // An unreadable source list ends this cycle only.
      Pause(FetchTimings.SecondMs, true);
    }
  }
  // Let the running requests finish (unless the program closes or the owner cuts them).
  if (!Closing.load()) WaitUntilClientsIdle(false);
  // All clients are told to stop before the first one is joined, so they wind down side by side
  // and not one after another.
  for (auto& client : clients_) {
    if (aborted_.load() || Closing.load()) client->Abort();
    else client->Terminate();
  }
  for (auto& client : clients_) client->Shutdown(aborted_.load() || Closing.load());
  clients_.clear();
  // Set before the callback is posted, so that ThreadEnded finds the thread finished and its join
  // is short. The clients are already gone by then.
  finished_.store(true);
  if (onEnded_) MainThreadExecutor::Instance().Post(onEnded_);
}

// ---- the operator ----

TFetchOperator::TFetchOperator() = default;

TFetchOperator::~TFetchOperator() {
  // The order matters. Unbinding keeps events from starting new work; dropping alive_ comes next
  // because the shutdown drains the executor and may run the posted end callback, which would
  // otherwise reset thread_ in the middle of its own shutdown.
  UnbindEvents();
  alive_.reset();
  if (thread_) thread_->Shutdown(true);
  thread_.reset();
  for (auto& s : snapshots_) s->Shutdown(true);
  snapshots_.clear();
}

TSourceAddress TFetchOperator::FetcherRoot() {
  TSourceAddress a = ClearedSource();
  a.Scope = ssUser;
  a.Depth = 0;
  a.Path[0] = 5;
  return a;
}

std::string TFetchOperator::GetStatusText() { return Running() ? "Fetching Quotes" : ""; }

void TFetchOperator::Start(TSourceAddress) {
  if (thread_) return;  // polling already, or its end not handled yet
  // A refusal leaves the operator as it was: no thread and no busy state.
  if (!QuoteConnectionCheck("Fetching Quotes", true)) return;
  StatusText.Set("Starting Quote-Fetch");
  std::weak_ptr<int> alive = alive_;
  thread_ = std::make_unique<TYahooThread>([this, alive] {
    if (alive.lock()) ThreadEnded();
  });
  thread_->Start();
  state_.fetch_or(StateBusy);
  OnOperatorStateChanged.Raise(this);
}

void TFetchOperator::Halt(TSourceAddress) {
  {
    // Emptied before the thread is told to end, as ThreadEnded starts polling again if it finds
    // sources in the list. The busy state stays until ThreadEnded clears it.
    std::lock_guard lock(FetcherSourcesLock);
    FetcherSources.Clear();
  }
  if (thread_) thread_->Terminate();
}

void TFetchOperator::ThreadEnded() {
  if (thread_) {
    thread_->Shutdown(false);
    // Must be released before the Start below, which does nothing while thread_ is set.
    thread_.reset();
  }
  state_.store(0);
  OnOperatorStateChanged.Raise(this);
  StatusText.Set("Quote-Fetch stopped");
  // A source that joined the list after the thread was told to end found it still running,
  // and its change only asked that thread for a new cycle: the list decides again now.
  int count;
  {
    std::lock_guard lock(FetcherSourcesLock);
    count = FetcherSources.Count;
  }
  if (count > 0 && !Closing.load()) Start(FetcherRoot());
}

void TFetchOperator::FetchListChanged(const void*) {
  int count;
  {
    // Released again before Start, which asks for the connection: the polling thread needs this
    // lock to copy the list.
    std::lock_guard lock(FetcherSourcesLock);
    count = FetcherSources.Count;
  }
  // The first source starts the polling, the last one leaving ends it, and a change in between
  // asks the running thread for an early cycle.
  if (count == 1 && !Running()) {
    Start(FetcherRoot());
  } else if (count == 0 && Running()) {
    if (thread_) thread_->Terminate();
  } else if (thread_) {
    thread_->RequestNewCycle();
  }
}

void TFetchOperator::FetchSnapshot(const TWordList& stocks) {
  ReapSnapshots(false);
  if (stocks.Count <= 0) return;
  // One request for the whole list; the client ends after this one job.
  auto client = std::make_unique<TYahooClientThread>();
  client->Start();
  // The job must be handed over before Terminate: the other way round, the thread could leave its
  // loop before the job arrives.
  client->StartJob(stocks);
  client->Terminate();
  snapshots_.push_back(std::move(client));
}

int TFetchOperator::PendingSnapshots() {
  ReapSnapshots(false);
  return static_cast<int>(snapshots_.size());
}

// Without wait only finished clients are joined, so the call does not hold up the main thread for
// a running request.
void TFetchOperator::ReapSnapshots(bool wait) {
  for (auto it = snapshots_.begin(); it != snapshots_.end();) {
    if (wait || (*it)->Finished()) {
      (*it)->Shutdown(false);
      it = snapshots_.erase(it);
    } else {
      ++it;
    }
  }
}

void TFetchOperator::BindEvents() {
  OnFetchListChanged.Bind(this, [this](const void* sender) { FetchListChanged(sender); });
  OnFetchSnapshot.Bind(this, [this](const TWordList& stocks) { FetchSnapshot(stocks); });
}

// The bound handlers hold a plain pointer to this operator, so they have to be removed before it
// is destroyed.
void TFetchOperator::UnbindEvents() {
  OnFetchListChanged.UnbindFrom(this);
  OnFetchSnapshot.UnbindFrom(this);
}

}  // namespace quorin
