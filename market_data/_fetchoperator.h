// The fetch operator of the "Fetcher" root: follows the live prices of the stocks in
// FetcherSources by polling the CSV quote service in cycles, in batches of 80 symbols spread
// over a few client threads, and takes one-shot snapshots of stock lists for the alerts and
// the broker stream. Every answer line becomes a quote that is merged into the quotes
// buffer, after which OnQuoteArrived is raised with the merged buffer.
//
// Threads: the operator (main thread) owns one polling thread, which owns its client
// threads; every owner stops and joins what it owns. Joins on the main thread drain the
// executor meanwhile, since a client may be waiting there for an OnQuoteArrived handler.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "market_data/croutines.h"
#include "market_data/datatypes.h"
#include "market_data/quotes.h"
#include "market_data/sourcekinds.h"
#include "market_data/sourcelists.h"
#include "market_data/sources.h"
#include "platform/seams.h"

namespace quorin {

// ---- the CSV quote service ----
constexpr const char* QuoteServicePath = "/d/quotes.csv";
constexpr const char* SnapshotFieldLetters = "st5l9b1a3ohgv";
constexpr int FetchBatchSize = 80;
// Client threads a polling thread creates at most, whatever the settings file says.
constexpr int MaxFetchThreads = 100;

// "http://<Services Quotes>/d/quotes.csv?s=A+B&f=<letters>&e=.csv", each symbol
// percent-encoded so that no symbol can add keys to the query; "" when the host setting is
// empty or unusable (the request then fails like a refused connection).
std::string QuoteServiceUrl(const TStringList& symbols, std::string_view fieldLetters);

// ---- value rules of the answer lines ----
// An answer line cut at every ",", each field trimmed and without the double quotes around it.
TStringList SplitCsvFields(std::string_view line);
// "N/A", an empty or unreadable text and a value outside the float range give 0; otherwise
// the price parser's value.
float CsvPrice(std::string_view field);
// A whole number; 0 when the text is no number or outside the 32-bit range.
std::int32_t CsvVolume(std::string_view field);
// "h:mm" with "AM" or "PM" (letter case ignored) as a fraction of a day; an hour below 12
// gets 12 hours with "PM". False (fraction 0) without a marker, for "N/A" and for an hour or
// minute out of range.
bool CsvTimeOfDay(std::string_view field, double& fraction);
// One answer line of the snapshot service: symbol, time, last, bid, ask, open, high, low,
// volume. The quote is cleared first; with fewer than seven fields it stays cleared, with
// seven or eight the fields present are filled, and only all nine mark it valid (more are
// ignored). Its time is easternDate + the time of day, or 0 (no time) when the time could
// not be read: a quote at midnight would be refused by the merge as late.
void ParseSnapshotLine(std::string_view line, double easternDate, TQuoteRecord& quote);

// The lines of an answer, one at a time (CR LF, CR or LF end a line), without copying them
// all: an answer far longer than asked for costs nothing beyond the lines looked at.
class TAnswerLines {
 public:
  explicit TAnswerLines(std::string_view text) : text_(text) {}
  bool Next(std::string_view& line);

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

// The symbol an answer line is for: its first field, trimmed and without its double quotes.
std::string_view AnswerLineSymbol(std::string_view line);

// An answer line and the requested symbol it is for (its position in the request).
struct TAnswerMatch {
  std::size_t Entry;
  std::string_view Line;
};
// Pairs the lines of an answer with the requested symbols: a line belongs to the symbol its
// first field names, compared whole and without regard to letter case (symbols are upper
// case everywhere else in the program). A line that names no requested symbol, or one that
// already has its line, is dropped; a symbol without a line gets none. In line order; a line
// that is part of another symbol (IBM for IB, "N/A" for A) never matches.
std::vector<TAnswerMatch> MatchAnswerLines(const TStringList& symbols, std::string_view answer);

// The whole seconds to wait after a cycle that took cycleSeconds; 0 when none are left.
int FetchWaitSeconds(int interval, int cycleSeconds);

// Pauses and limits of the polling; tests shorten them (and must restore them).
struct TFetchTimings {
  int DispatchPauseMs = 100;    // after handing out a batch
  int IdlePollMs = 100;         // between checks for idle clients
  int SecondMs = 1000;          // one step of the wait between cycles
  int RequestTimeoutMs = 60000;  // a hanging request is cut after this
  int Attempts = 4;             // GETs while the answer is empty
};
extern TFetchTimings FetchTimings;

// ---- what the polling needs from the rest of the program ----
// The stocks the fetcher follows: each source with value 0 and an empty name. The symbol
// lists change it on the main thread while the polling thread reads it: both hold
// FetcherSourcesLock, the polling thread only while it copies the list.
extern TSourceList FetcherSources;
extern std::mutex FetcherSourcesLock;

struct TQuoteServiceHooks {
  // The connection check: whether the operation (reason) may go online, asking the user only
  // when ask is set (the program's connection window). The program must fill it: unset, the
  // call is reported and nothing goes online.
  TSeam<bool(const std::string& reason, bool ask)> ConnectionCheck{"QuoteService.ConnectionCheck"};
  // The stocks a source stands for. Unset: ResolveQuoteSource.
  TSeam<void(const TSourceAddress& address, TFixedWordList& stocks)> ResolveSource{
      "QuoteService.ResolveSource", TSeamOptional{"unset, the sources are resolved by ResolveQuoteSource"}};
};
extern TQuoteServiceHooks QuoteServiceHooks;
bool QuoteConnectionCheck(const std::string& reason, bool ask);
// Built-in lists, user nodes, the whole and the filtered database; temporary sources and
// unreadable lists give no stocks. Stocks above LastIndex are left out.
void ResolveQuoteSource(const TSourceAddress& address, TFixedWordList& stocks);
// Every stock of the fetcher's sources, each once, in the order met.
TWordList FetcherStocks();

// ---- the client threads ----
// Runs one job at a time and then waits for the next. Job is -1 while idle; the polling
// thread reads it without a lock.
class TClientThread {
 public:
  TClientThread();
  virtual ~TClientThread();  // derived classes call Shutdown() in their destructor
  TClientThread(const TClientThread&) = delete;
  TClientThread& operator=(const TClientThread&) = delete;

  // Starts the thread; it waits for its first job.
  void Start();
  // Copies the stocks and wakes the thread for one job.
  void StartJob(const TWordList& stocks);
  bool Idle() const { return Job.load() == -1; }
  // Ends the thread once a pending job has run.
  void Terminate();
  // Also cuts a running request.
  void Abort();
  bool Finished() const { return finished_.load(); }
  // Terminate, then join; on the main thread the executor is drained meanwhile.
  void Shutdown(bool abort);
  // Called (on the client thread, without locks) each time a job has ended.
  void SetIdleNotifier(std::function<void()> notify) { idleNotify_ = std::move(notify); }

  std::atomic<int> Job{-1};
  std::atomic<double> JobStart{0};  // Clock().NowUtc() when the job began

 protected:
  virtual void RunJob(const TWordList& stocks) = 0;
  bool Aborted() const { return aborted_.load(); }
  const std::atomic<bool>* AbortFlag() const { return &aborted_; }

 private:
  void Execute();
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable wake_;
  TWordList stocks_;
  bool jobPending_ = false;
  bool terminated_ = false;
  std::atomic<bool> aborted_{false};
  std::atomic<bool> finished_{false};
  std::function<void()> idleNotify_;
};

// A client of the CSV snapshot service: one GET for the job's stocks, each answer line
// merged into the quotes buffer.
class TYahooClientThread : public TClientThread {
 public:
  ~TYahooClientThread() override;
  // Requests sent by this client (for the status and for tests).
  std::atomic<int> RequestCount{0};

 protected:
  void RunJob(const TWordList& stocks) override;
};

class TFetchOperator;

// ---- the polling thread ----
class TFetchThread {
 public:
  TFetchThread() = default;
  virtual ~TFetchThread() = default;
};

class TYahooThread : public TFetchThread {
 public:
  // onEnded is posted to the main thread once the thread has finished its work.
  explicit TYahooThread(std::function<void()> onEnded);
  ~TYahooThread() override;  // stops at once (cuts running requests) and joins
  TYahooThread(const TYahooThread&) = delete;
  TYahooThread& operator=(const TYahooThread&) = delete;

  void Start();
  // Ends after the running cycle's requests have finished.
  void Terminate();
  void RequestNewCycle();
  bool Terminated() const { return terminated_.load(); }
  bool Finished() const { return finished_.load(); }
  // Join; on the main thread the executor is drained meanwhile. Abort cuts running requests.
  void Shutdown(bool abort);
  // Completed cycles (for the status and for tests).
  std::atomic<int> CycleCount{0};

 private:
  void Execute();
  void RunCycle();
  bool Stopping() const;
  // Waits up to ms; true when the wait ended early because stop (or a new-cycle request when
  // newCycleEnds) came.
  bool Pause(int ms, bool newCycleEnds);
  TYahooClientThread* WaitForIdleClient();
  void WaitUntilClientsIdle(bool stopEnds);

  std::function<void()> onEnded_;
  std::thread thread_;
  std::vector<std::unique_ptr<TYahooClientThread>> clients_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::atomic<bool> terminated_{false};
  std::atomic<bool> aborted_{false};
  std::atomic<bool> newCycle_{false};
  std::atomic<bool> finished_{false};
};

// ---- the operator ----
class TFetchOperator : public TSourceOperator {
 public:
  TFetchOperator();
  ~TFetchOperator() override;  // stops the polling and the snapshots and joins them
  TFetchOperator(const TFetchOperator&) = delete;
  TFetchOperator& operator=(const TFetchOperator&) = delete;

  void SourceRenamed(TSourceAddress) override {}
  void SourceDeleted(TSourceAddress) override {}
  std::uint8_t GetState(TSourceAddress) override { return state_.load(); }
  std::string GetStatusText() override;
  void GetActiveSource(TSourceAddress& address) override { address = FetcherRoot(); }
  void ShowSource(TSourceAddress, std::uint8_t) override {}
  void Start(TSourceAddress address) override;
  void Halt(TSourceAddress address) override;
  // The Fetcher root has no child captions and no new children.
  void GetChildCaption(TSourceAddress, int, std::string&, bool&) override {}
  void NewChild(TSourceAddress) override {}
  void Drop(TSourceAddress, TSourceAddress) override {}

  // Handlers of OnFetchListChanged and OnFetchSnapshot (main thread).
  void FetchListChanged(const void* sender);
  void FetchSnapshot(const TWordList& stocks);
  // Binds the two handlers above to their event slots, and Unbind undoes it.
  void BindEvents();
  void UnbindEvents();

  bool Running() const { return (state_.load() & StateBusy) != 0; }
  TYahooThread* Thread() const { return thread_.get(); }
  // Snapshot clients that have not been reaped yet (they end after their one job).
  int PendingSnapshots();

  static TSourceAddress FetcherRoot();

 private:
  void ThreadEnded();
  void ReapSnapshots(bool wait);

  std::atomic<std::uint8_t> state_{0};
  std::unique_ptr<TYahooThread> thread_;
  std::vector<std::unique_ptr<TYahooClientThread>> snapshots_;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace quorin
