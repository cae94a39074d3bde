// The index-quote thread: while the market is open it asks the CSV quote service every ten
// seconds for today's bar and change of every index, stores the bar as the index stock's
// last bar in the stock database and the change in IndexChanges, then calls its refresh
// handler (the main window hands the display update to the main thread).
//
// The watchdog is a 30-second timer on the main thread that cuts a request hanging for more
// than 120 seconds; the fetch then counts it as an empty answer.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>

#include "market_data/datatypes.h"
#include "market_data/sources.h"
#include "platform/scheduler.h"

namespace quorin {

constexpr const char* IndexFieldLetters = "sd1t1ohgl1vc1";

// The built-in list of the stocks with industry code 254 (the indexes): scope 0, depth 2,
// last path index 254. Set by SetupIndexSource at start.
extern TSourceAddress IndexSource;
void SetupIndexSource();

// "month/day/year" as a date; 0 for "N/A" and for anything that is no valid date.
double CsvDate(std::string_view field);
// One answer line: symbol, date, time, open, high, low, last, volume, change. False (bar and
// change untouched) unless it has exactly nine fields and a date. The bar carries the date,
// the prices rounded to four decimals, close = last, the volume, and is valid.
bool ParseIndexLine(std::string_view line, TPriceBar& bar, double& change);
// Whether a parsed day bar may be stored: it carries all four prices. Before the opening the
// service answers "N/A" for the open, and such a bar would stand for a day without prices.
bool IsCompleteDayBar(const TPriceBar& bar);

// Pauses and limits; tests shorten them (and must restore them).
struct TIndicesTimings {
  int CycleMs = 10000;           // between two cycles
  int Attempts = 3;              // GETs while the answer is empty
  int WatchdogMs = 30000;        // the watchdog timer's interval
  double HangSeconds = 120;      // a request older than this is cut by the watchdog
  int RequestTimeoutMs = 180000;  // the client's own limit, beyond the watchdog's
};
extern TIndicesTimings IndicesTimings;

class TIndicesThread {
 public:
  // Created suspended, on the main thread; the watchdog timer starts here.
  TIndicesThread();
  // Stops the thread (cutting a running request) and joins it.
  ~TIndicesThread();
  TIndicesThread(const TIndicesThread&) = delete;
  TIndicesThread& operator=(const TIndicesThread&) = delete;

  // Bound before Resume; called on the thread after each request cycle with a nil sender.
  void SetRefreshHandler(std::function<void(const void* sender)> handler);
  // Starts the thread; its first cycle runs at once, market open or not.
  void Resume();
  void Terminate();
  // Terminate, then join; on the main thread the executor is drained meanwhile.
  void Shutdown(bool abort);
  bool Finished() const { return finished_.load(); }

  // One cycle of the thread body (the thread calls it; tests call it directly).
  void RunCycle(bool first);
  // The fetch: one request for every index stock, the answer merged into the database.
  void FetchIndexQuotes();
  // The watchdog timer's tick (main thread).
  void Watchdog();

  bool Connected() const { return connected_.load(); }
  std::atomic<int> CycleCount{0};    // cycles run
  std::atomic<int> RequestCount{0};  // GETs sent
  std::atomic<int> CutCount{0};      // requests cut by the watchdog

 private:
  void Execute();
  bool Stopping() const;

  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::function<void(const void*)> refresh_;
  std::atomic<bool> terminated_{false};
  std::atomic<bool> aborted_{false};
  std::atomic<bool> finished_{false};
  std::atomic<bool> connected_{false};
  std::atomic<bool> cut_{false};  // the running request's abort flag
  std::atomic<double> requestStart_{0};
  TSchedulerTimer watchdog_;
};

// The one index-quote thread of the program (created at start, freed at shutdown).
extern std::unique_ptr<TIndicesThread> IndicesThread;

}  // namespace quorin
