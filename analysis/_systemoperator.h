// Back-tests of trading systems. The system operator serves the "System Evaluations" root
// (user root 8); an evaluation simulates a system over every stock of a source in a simulated
// portfolio on the operator's one test thread, then writes the system's Trade-Log (every
// trade, in evaluation order) and Summary (one position per stock that traded).
//
// The test thread lives as long as the operator: it sleeps between evaluations and its owner
// stops and joins it. A start while an evaluation runs is refused: the running evaluation
// already holds its stock list, and a second start would have its finish reported by the
// first one's.
#pragma once

#include "platform/seams.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "analysis/systemdef.h"
#include "analysis/transactions.h"
#include "market_data/portfolio.h"
#include "market_data/sourcekinds.h"
#include "market_data/sources.h"

namespace quorin {

// States of the operator.
enum TSystemOperatorState : std::uint8_t { sosIdle = 1, sosRunning = 2 };

// The root of the systems: user scope, path [8].
TSourceAddress SystemsRoot();

// The stocks an evaluation of the source runs over: for a source under user root 2 (a
// database filter) the stocks of its child 2 "Filtered Database", else the source's own.
bool SystemSourceStocks(const TSourceAddress& source, TFixedWordList& stocks, std::string* error = nullptr);

// One evaluation, synchronously: the system's definition (loaded once) over the stocks of the
// source in list order, each stock that trades stored in portfolio (emptied first), every
// trade in the Trade-Log; stops after the stock being simulated when stop() turns true. The
// results of the stocks done are written either way. Throws, leaving the stored results as
// they were, ESourceError when the source's stock list is damaged and EConvertError for a
// criteria file that does not read; EStreamError when a result file cannot be written.
// progress (when given) hears after each stock how many of how many are done.
using TEvaluationProgress = std::function<void(int done, int count)>;
void EvaluateSystem(const TSourceAddress& system, const TSourceAddress& source, TStockPortfolio& portfolio,
                    const std::function<bool()>& stop, const TEvaluationProgress& progress = {});
// The same on `workers` threads simulating the stocks (0: one per core, at most as many as the
// series cache has room for), with results, files, texts and progress identical to a run on
// one thread; a stop ends it after the stocks in hand.
void EvaluateSystem(const TSourceAddress& system, const TSourceAddress& source, TStockPortfolio& portfolio,
                    const std::function<bool()>& stop, const TEvaluationProgress& progress, int workers);

class TSystemTestThread {
 public:
  using TFinish = std::function<void()>;
  // Starts the thread asleep: it waits for its first evaluation.
  explicit TSystemTestThread(TFinish finish);
  // Terminate.
  ~TSystemTestThread();
  TSystemTestThread(const TSystemTestThread&) = delete;
  TSystemTestThread& operator=(const TSystemTestThread&) = delete;

  // Hands the thread its next evaluation, clears the stop request and wakes it. False when an
  // evaluation is already waiting to be picked up or the thread has ended.
  bool Evaluate(const TSourceAddress& system, const TSourceAddress& source);
  void RequestStop() { stop_ = true; }
  bool StopRequested() const { return stop_; }
  // The system and source of the last evaluation handed over.
  TSourceAddress System() const;
  TSourceAddress Source() const;
  // Evaluations finished since the thread started.
  int Finished() const { return evaluations_; }
  // The message of the last evaluation that failed ("" when it succeeded).
  std::string LastError() const;
  // Tells the thread to end and joins it, draining the executor meanwhile on the main thread
  // (the thread may be waiting there for an event's handler). Idempotent.
  void Terminate();
  bool Terminated() const { return terminated_; }
  // Told on the test thread after each stock (a progress display; tests hold the thread
  // there). Set it while no evaluation runs.
  void SetProgress(TEvaluationProgress progress);
  // The portfolio of the last evaluation (the thread owns it for its whole life).
  const TStockPortfolio& Portfolio() const { return portfolio_; }

 private:
  void Execute();

  TFinish finish_;
  TEvaluationProgress progress_;
  TStockPortfolio portfolio_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  bool pending_ = false;
  std::atomic<int> evaluations_{0};
  TSourceAddress system_;
  TSourceAddress source_;
  std::string lastError_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> terminated_{false};
  std::atomic<bool> finished_{false};
  std::thread thread_;
};

class TSystemOperator : public TSourceOperator {
 public:
  TSystemOperator();
  // Halt, then the thread is ended and joined.
  ~TSystemOperator() override;
  TSystemOperator(const TSystemOperator&) = delete;
  TSystemOperator& operator=(const TSystemOperator&) = delete;

  const TSourceAddress& Root() const { return root_; }
  std::uint8_t State() const { return state_; }
  TSystemTestThread& TestThread() { return thread_; }

  // Starts an evaluation of the system (a "System Evaluation" node) over the stocks of source;
  // raises OnOperatorStateChanged and OnUpdateExplorerMenu. False, with nothing changed, for a
  // node of another kind or while an evaluation runs.
  bool StartEvaluation(const TSourceAddress& system, const TSourceAddress& source);

  // The source Start evaluates: the active database filter (the program's assembly binds it;
  // a bare operator in a test evaluates the filtered database).
  TSeam<TSourceAddress()> ActiveFilterSource{"SystemOperator.ActiveFilterSource"};
  // Opens the definition editor on a "Definition" node (set by the windows).
  TSeam<void(const TSourceAddress& definition)> EditDefinition{"SystemOperator.EditDefinition"};

  void SourceRenamed(TSourceAddress) override {}
  void SourceDeleted(TSourceAddress) override {}
  // The state for the root, and for the system being evaluated while it runs; 1 otherwise.
  std::uint8_t GetState(TSourceAddress address) override;
  // "Evaluating " + the system's caption while running; "" otherwise.
  std::string GetStatusText() override;
  void GetActiveSource(TSourceAddress& address) override;
  // A "Definition" node opens the editor; any other shows "This function is not yet
  // implemented".
  void ShowSource(TSourceAddress address, std::uint8_t mode) override;
  void Start(TSourceAddress address) override;
  void Halt(TSourceAddress address) override;
  void GetChildCaption(TSourceAddress, int, std::string&, bool&) override {}
  void NewChild(TSourceAddress) override {}
  void Drop(TSourceAddress target, TSourceAddress source) override;

 private:
  void EvaluationFinished();

  TSourceAddress root_;
  std::atomic<std::uint8_t> state_{sosIdle};
  std::mutex startMutex_;
  TSystemTestThread thread_;
};

}  // namespace quorin
