// The database update: one worker thread that brings the stocks of a source up to date at
// the daily timeframe or at the timeframes a list names. Stocks missing exactly the last
// trading day at the daily timeframe are filled cheaply from the CSV quote service's day
// quotes, 80 stocks a request; everything else goes to the download workers of the update
// pool.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "market_data/datatypes.h"
#include "market_data/historic.h"
#include "market_data/sources.h"
#include "market_data/stockdataref.h"

namespace quorin {

constexpr int DayQuoteBatchSize = 80;

// The waits of the update and of the download dispatcher; tests shorten them.
struct TUpdateTimings {
  int QueueWaitMs = 100;         // between looks for a free worker
  int WorkerWaitMs = 500;        // between looks at a busy worker
  int DayQuoteTries = 3;         // GETs while the answer is empty
  long long AbortAfterMs = 120000;  // a request running longer than this is cut
  int StartPauseMs = 100;        // after an update thread is resumed
};
extern TUpdateTimings UpdateTimings;

// ---- worker state as the owners read it ----
// Free: its Key is cleared. (A worker that was given a job but has not yet woken is still
// suspended, so Suspended alone would hand it a second job over the first.)
bool WorkerIsFree(const THistoric& worker);
// Its request started more than UpdateTimings.AbortAfterMs ago (StartTime 0: none runs).
bool WorkerRequestTooOld(const THistoric& worker);

// ---- day quotes ----
// The day of (Eastern time - 16 hours): before 16:00 Eastern the previous day.
int TradingDate();
// "/d/quotes.csv?s=A+B&f=sd1t1ohgl1v&e=.csv", each symbol percent-encoded.
std::string DayQuoteRequest(const std::vector<std::string>& symbols);
// One answer line: exactly 8 fields separated by ",", each the text between its first two
// double quotes: symbol, m/d/y date, time (unused), open, high, low, last, volume. Valid 1
// once every field was read; another field count or no date gives an invalid bar.
void ParseDayQuote(std::string_view line, TPriceBar& bar);
// Field 0 of an answer line (the symbol), "" when it has none.
std::string DayQuoteSymbol(std::string_view line);

class TUpdateThread {
 public:
  // Created suspended; pool are the workers of the update pool (not owned).
  TUpdateThread(const TSourceAddress& target, const TSourceAddress& source, std::vector<THistoric*> pool);
  // Tells the thread to end and joins it (draining the executor while it hands over events).
  ~TUpdateThread();
  TUpdateThread(const TUpdateThread&) = delete;
  TUpdateThread& operator=(const TUpdateThread&) = delete;

  // Runs on the main thread once Execute has returned (posted to the executor).
  void SetOnTerminate(std::function<void()> handler) { onTerminate_ = std::move(handler); }
  void Resume();
  // Halt: step 1 stops at the next stock, steps 2 and 3 are skipped, open downloads are cut.
  void Terminate();
  bool Terminated() const { return terminated_.load(); }
  bool Finished() const { return finished_.load(); }
  // Joins a finished thread (main thread).
  void WaitFor();

  TSourceAddress CurrentSource() const;
  const TSourceAddress& Target() const { return target_; }
  const TSourceAddress& Source() const { return source_; }

  // The steps, public for the tests (they run on the calling thread).
  void Execute();
  void LoadDayQuotes(TWordList& batch);
  void QueueJob(const TStockDataRef& ref);
  void WaitForWorkers();
  const TWordList& Deferred() const { return deferred_; }
  const TWordList& Leftover() const { return leftover_; }
  int JobsQueued() const { return jobsQueued_; }

 private:
  void Run();
  void RunSteps();
  bool Stopping() const;
  // Sleeps up to ms, returning early when the thread is told to end.
  void Pause(int ms);
  std::string FetchDayQuotes(const std::string& url);
  void SetUpdateDetail(int stock, int timeframe, int i, int n);
  void ApplyDayQuote(std::uint16_t stock, const TPriceBar& bar);

  TSourceAddress target_, source_;
  mutable std::mutex mutex_;
  TSourceAddress current_;
  std::vector<THistoric*> pool_;
  std::function<void()> onTerminate_;
  std::condition_variable wake_;
  bool resumed_ = false;
  std::atomic<bool> terminated_{false};
  std::atomic<bool> finished_{false};
  std::atomic<bool> requestAbort_{false};
  TWordList deferred_, leftover_;
  int jobsQueued_ = 0;
  std::thread thread_;
};

}  // namespace quorin
