#include "analysis/_systemoperator.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <thread>

#include "analysis/_stockdata.h"
#include "analysis/orderedpool.h"
#include "market_data/SourceProvider.h"
#include "market_data/_fundamental.h"
#include "market_data/dataevents.h"
#include "market_data/quoteevents.h"
#include "platform/dialogs.h"
#include "platform/executor.h"

namespace quorin {

namespace {

constexpr std::uint8_t kSystemKind = 45;
constexpr std::uint8_t kDefinitionKind = 48;
constexpr int kFilterRoot = 2;
constexpr int kFilteredDatabaseChild = 2;

bool UnderFilterRoot(const TSourceAddress& source) {
  return source.Scope == ssUser && source.Path[0] == kFilterRoot;
}

}  // namespace

TSourceAddress SystemsRoot() {
  TSourceAddress a;
  a.Scope = ssUser;
  a.Depth = 0;
  a.Path[0] = 8;
  return a;
}

bool SystemSourceStocks(const TSourceAddress& source, TFixedWordList& stocks, std::string* error) {
  if (UnderFilterRoot(source) && source.Depth < MaxSourceDepth)
    return ResolveSourceStocks(ChildSource(source, kFilteredDatabaseChild), stocks, error);
  return ResolveSourceStocks(source, stocks, error);
}

namespace {

// One stock's simulation as a worker leaves it: its position, its trades, and what it threw.
struct TStockSimulation {
  TPortfolioPosition Position;
  TTransactionHistory History;
  std::exception_ptr Error;
};

// Appends a stock's trades to the evaluation's log as long as the log has room, as the
// simulation itself does when it writes into the log directly.
void AppendTrades(TTransactionHistory& history, const TTransactionHistory& trades) {
  for (int i = 0; i < trades.Count && history.Count < MaxTransactions; ++i)
    AddTransaction(history, trades.Items[static_cast<std::size_t>(i)]);
}

}  // namespace

void EvaluateSystem(const TSourceAddress& system, const TSourceAddress& source, TStockPortfolio& portfolio,
                    const std::function<bool()>& stop, const TEvaluationProgress& progress) {
  EvaluateSystem(system, source, portfolio, stop, progress, 0);
}

void EvaluateSystem(const TSourceAddress& system, const TSourceAddress& source, TStockPortfolio& portfolio,
                    const std::function<bool()>& stop, const TEvaluationProgress& progress, int workers) {
  auto stocks = std::make_unique<TFixedWordList>();
  stocks->Init();
  std::string error;
  // A damaged list must not replace the last results with those of no stocks at all.
  if (!SystemSourceStocks(source, *stocks, &error)) throw ESourceError(error);
  portfolio.Clear();
  TTransactionHistory history;
  TSystemDefinition definition;
  // One reading of the definition for the whole list, so every stock runs the same rules even
  // when the editor saves during the evaluation.
  LoadDefinition(definition, DefinitionNode(system));

  // The simulations run on the workers, each into a history of its own; this thread takes them
  // in list order and does the rest, so the records, the log, the texts and the progress are
  // those of a run on one thread.
  MainThreadExecutor& executor = MainThreadExecutor::Instance();
  // On the main thread the waits for a result let messages through, as the simulation itself
  // does at every bar when it runs there.
  std::function<void()> idle;
  if (executor.IsMainThread())
    idle = [&] {
      executor.Drain();
      if (SimulationHooks.ProcessWindowEvents) SimulationHooks.ProcessWindowEvents();
    };
  if (workers <= 0) {
    // One per core, but no more stocks at once than the series cache (shared by every thread)
    // has room for: beyond it the stocks in hand evict each other's series between bars and
    // every bar computes them anew, which made 15 threads hardly faster than one.
    const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    workers = std::min(cores, TIndicatorValueBuffer::Capacity - 2);
  }
  RunInOrder<TStockSimulation>(
      stocks->Count, workers,
      [&](int k) {
        TStockSimulation run;
        try {
          RunDefinition(definition, stocks->GetItem(k), run.Position, run.History, false);
        } catch (...) {
          run.Error = std::current_exception();
        }
        return run;
      },
      [&](int k, TStockSimulation& run) {
        const std::uint16_t stock = stocks->GetItem(k);
        StatusWindowText.Set("Evaluating " + (StockDatabase ? StockSymbol(*StockDatabase, stock) : std::string()));
        if (run.Error) std::rethrow_exception(run.Error);
        AppendTrades(history, run.History);
        if (run.Position.TradeCount >= 1) portfolio.SetPosition(stock, run.Position);
        if (progress) progress(k + 1, stocks->Count);
        return !(stop && stop());
      },
      idle);
  SaveTransactions(history, SourceFileName(TradeLogNode(system), false));
  portfolio.SaveToFile(SourceFileName(SummaryNode(system), false));
}

// ---- the test thread ----

TSystemTestThread::TSystemTestThread(TFinish finish) : finish_(std::move(finish)), thread_([this] { Execute(); }) {}

TSystemTestThread::~TSystemTestThread() { Terminate(); }

bool TSystemTestThread::Evaluate(const TSourceAddress& system, const TSourceAddress& source) {
  {
    std::lock_guard lock(mutex_);
    if (pending_ || terminated_) return false;
    system_ = system;
    source_ = source;
    pending_ = true;
    stop_ = false;
  }
  wake_.notify_all();
  return true;
}

TSourceAddress TSystemTestThread::System() const {
  std::lock_guard lock(mutex_);
  return system_;
}

TSourceAddress TSystemTestThread::Source() const {
  std::lock_guard lock(mutex_);
  return source_;
}

void TSystemTestThread::SetProgress(TEvaluationProgress progress) {
  std::lock_guard lock(mutex_);
  progress_ = std::move(progress);
}

std::string TSystemTestThread::LastError() const {
  std::lock_guard lock(mutex_);
  return lastError_;
}

void TSystemTestThread::Terminate() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard lock(mutex_);
    terminated_ = true;
  }
  wake_.notify_all();
  MainThreadExecutor::Instance().WaitUntil([this] { return finished_.load(); });
  thread_.join();
}

void TSystemTestThread::Execute() {
  for (;;) {
    TSourceAddress system, source;
    TEvaluationProgress progress;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return pending_ || terminated_; });
      if (terminated_) break;
      pending_ = false;
      system = system_;
      source = source_;
      progress = progress_;
    }
    std::string error;
    try {
      EvaluateSystem(
          system, source, portfolio_, [this] { return stop_ || terminated_ || Closing; }, progress);
    } catch (const std::exception& e) {
      error = e.what();
    }
    {
      std::lock_guard lock(mutex_);
      lastError_ = error;
    }
    ++evaluations_;
    try {
      if (finish_) finish_();
    } catch (const std::exception&) {
      // A failing change handler must not end the thread the operator relies on.
    }
  }
  finished_ = true;
}

// ---- the operator ----

TSystemOperator::TSystemOperator() : root_(SystemsRoot()), thread_([this] { EvaluationFinished(); }) {}

TSystemOperator::~TSystemOperator() {
  Halt(root_);
  thread_.Terminate();
}

bool TSystemOperator::StartEvaluation(const TSourceAddress& system, const TSourceAddress& source) {
  {
    std::lock_guard lock(startMutex_);
    if (state_ == sosRunning || thread_.Terminated()) return false;
    // The results go to the node's children: only a system may receive them.
    if (!IsUserSource(system) || SourceNodeOf(system).Kind != kSystemKind) return false;
    state_ = sosRunning;
    if (!thread_.Evaluate(system, source)) {
      state_ = sosIdle;
      return false;
    }
  }
  OnOperatorStateChanged.Raise(this);
  OnUpdateExplorerMenu.Raise(this);
  return true;
}

void TSystemOperator::EvaluationFinished() {
  state_ = sosIdle;
  OnOperatorStateChanged.Raise(this);
  OnUpdateExplorerMenu.Raise(this);
}

std::uint8_t TSystemOperator::GetState(TSourceAddress address) {
  if (thread_.Terminated()) return sosIdle;
  if (SameSource(address, root_)) return state_;
  if (state_ == sosRunning && SameSource(address, thread_.System())) return state_;
  return sosIdle;
}

std::string TSystemOperator::GetStatusText() {
  if (state_ != sosRunning) return "";
  return "Evaluating " + SourceCaption(thread_.System());
}

void TSystemOperator::GetActiveSource(TSourceAddress& address) {
  address = state_ == sosRunning ? thread_.System() : root_;
}

void TSystemOperator::ShowSource(TSourceAddress address, std::uint8_t) {
  if (SourceNodeOf(address).Kind == kDefinitionKind) {
    if (EditDefinition) EditDefinition(address);
    return;
  }
  Dialogs().MessageBox("This function is not yet implemented", "In Development", mbOK);
}

void TSystemOperator::Start(TSourceAddress address) {
  TSourceAddress source;
  if (ActiveFilterSource) {
    source = ActiveFilterSource();
  } else {
    source.Scope = ssFiltered;
    source.Depth = 0;
  }
  Drop(address, source);
}

void TSystemOperator::Halt(TSourceAddress) { thread_.RequestStop(); }

void TSystemOperator::Drop(TSourceAddress target, TSourceAddress source) { StartEvaluation(target, source); }

}  // namespace quorin
