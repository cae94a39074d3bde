// The set-data operator, the operator of the "Database Management" root. It serves the
// program-wide download requests (OnDownloadRequest), hands the queued requests every second
// to a pool of download workers and cuts requests that hang, starts, queues and ends the
// database update, and owns the database filters. All its code runs on the main thread.
//
// What it needs from windows and from the analysis library (the connection dialog, the logon
// dialog, the alert operator, the filter window, the condition writer) comes in through
// SetDataHooks, which the program's assembly fills.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "market_data/datatypes.h"
#include "market_data/dbfilters.h"
#include "market_data/historic.h"
#include "market_data/sourcekinds.h"
#include "market_data/sourcelists.h"
#include "market_data/sources.h"
#include "market_data/stockdataref.h"
#include "market_data/updatethread.h"
#include "platform/scheduler.h"
#include "platform/seams.h"

namespace quorin {

// The alert that opens a chart once a stock's data arrive at a timeframe.
struct TWaitAlert {
  std::string Name;        // tab + "Wait for " + symbol (cut at 15 characters) + " " + timeframe text
  TStockDataRef Ref;       // the stock and the timeframe
  TSourceAddress Source;   // the list the request came from
  int DecayMinutes = 3;
};

struct TSetDataHooks {
  // The connection check (the connection window): whether the operation (reason) may go
  // online, asking only when ask is set.
  TSeam<bool(const std::string& reason, bool ask)> ConnectionCheck{"SetDataHooks.ConnectionCheck"};
  // Before an update: the feed account's logon dialog when the account lacks its user name or
  // password; false when that dialog is already showing or is cancelled.
  TSeam<bool()> FeedLogonReady{"SetDataHooks.FeedLogonReady"};
  // Files the "Wait for" alert (the alert operator's reaction node).
  TSeam<void(const TWaitAlert&)> CreateWaitAlert{"SetDataHooks.CreateWaitAlert"};
  // The filter window: show the filter (not the window), show or toggle the window, hide it,
  // and its answers to renamed and deleted nodes. Bound while the window exists.
  TSeam<void(const TSourceAddress&)> FilterWindowSetFilter{"SetDataHooks.FilterWindowSetFilter"};
  TSeam<void(const TSourceAddress&, bool toggle)> FilterWindowShow{"SetDataHooks.FilterWindowShow"};
  TSeam<void()> FilterWindowHide{"SetDataHooks.FilterWindowHide"};
  TSeam<void(const TSourceAddress&)> FilterWindowSourceRenamed{"SetDataHooks.FilterWindowSourceRenamed"};
  TSeam<void(const TSourceAddress&)> FilterWindowSourceDeleted{"SetDataHooks.FilterWindowSourceDeleted"};
  // The condition writer: open a filter's criteria node; a node was renamed.
  TSeam<void(const TSourceAddress&)> OpenConditionWriter{
      "SetDataHooks.OpenConditionWriter", TSeamOptional{"the condition writer's wiring fills it where it exists"}};
  TSeam<void(const TSourceAddress&)> ConditionWriterSourceRenamed{
      "SetDataHooks.ConditionWriterSourceRenamed", TSeamOptional{"the condition writer's wiring fills it where it exists"}};
};
extern TSetDataHooks SetDataHooks;
bool SetDataConnectionCheck(const std::string& reason, bool ask);

// ---- the requests accepted and not yet completed (any thread) ----
// Appends unless present; false when it was present.
bool AddPendingRequest(const TStockDataRef& ref);
// The hub's OnStockDataChanged handler calls this for the reference raised.
void RemovePendingRequest(const TStockDataRef& ref);
int IndexOfPendingRequest(const TStockDataRef& ref);
void ClearPendingRequests();
int PendingRequestCount();

// The "Wait for" alert's name for the symbol at the timeframe.
std::string WaitAlertName(const std::string& symbol, int timeframe);

class TSetDataOperator : public TSourceOperator {
 public:
  // Runs the creation steps (filters activated, timers on, workers started, filters
  // rewritten for a new database) and registers itself as the SetData operator.
  TSetDataOperator();
  // Stores the waiting update jobs, ends a running update and the workers, stops the timers.
  ~TSetDataOperator() override;
  TSetDataOperator(const TSetDataOperator&) = delete;
  TSetDataOperator& operator=(const TSetDataOperator&) = delete;

  // Binds OnDownloadRequest, OnFilterChanged and OnActivateFilter to this operator.
  void BindEvents();

  // ---- TSourceOperator ----
  void SourceRenamed(TSourceAddress address) override;
  void SourceDeleted(TSourceAddress address) override;
  std::uint8_t GetState(TSourceAddress address) override;
  std::string GetStatusText() override;
  void GetActiveSource(TSourceAddress& address) override;
  void ShowSource(TSourceAddress address, std::uint8_t mode) override;
  void Start(TSourceAddress address) override;
  void Halt(TSourceAddress address) override;
  void GetChildCaption(TSourceAddress, int, std::string&, bool&) override {}
  void NewChild(TSourceAddress) override {}
  void Drop(TSourceAddress target, TSourceAddress source) override;

  // ---- requests and the dispatcher ----
  void DownloadRequest(const TStockDataRef& ref, std::uint8_t flags, const TSourceAddress& source);
  // The DispatchTimer's tick.
  void Dispatch();

  // ---- the update ----
  void StartUpdate(const TSourceAddress& target, const TSourceAddress& source);
  bool CanStartUpdate();
  // The update thread's termination handler (main thread).
  void UpdateEnded();
  // The PendingTimer's tick.
  void PendingTick();

  // ---- filters ----
  void FilterChanged(const TSourceAddress& filter) { rewriter_.FilterChanged(filter); }
  void FilterTick() { rewriter_.Tick(); }
  TFilterRewriter& Rewriter() { return rewriter_; }

  // ---- state, for the windows and the tests ----
  std::uint8_t State() const { return state_; }
  bool Updating() const { return (state_ & StateBusy) != 0; }
  TUpdateThread* UpdateThread() const { return update_.get(); }
  const TFixedWordList& Queue() const { return *queue_; }
  const TSourceList& PendingSources() const { return pendingSources_; }
  const std::vector<std::unique_ptr<THistoric>>& Pool() const { return pool_; }
  const std::vector<std::unique_ptr<THistoric>>& UpdatePool() const { return updatePool_; }
  const TSourceAddress& Root() const { return root_; }
  const TSourceAddress& FiltersNode() const { return filtersNode_; }
  const TSourceAddress& QueueNode() const { return queueNode_; }

 private:
  // Appends the pair unless it already waits; false when the queue is full.
  bool Enqueue(const TStockDataRef& ref);
  void FileWaitAlert(const TStockDataRef& ref, const TSourceAddress& source);

  TSourceList pendingSources_;
  TSchedulerTimer pendingTimer_;
  TSourceAddress root_, queueNode_, filtersNode_;
  std::uint8_t state_ = 0;
  TFilterRewriter rewriter_;
  TSchedulerTimer dispatchTimer_;
  std::unique_ptr<TFixedWordList> queue_;
  std::unordered_set<std::uint32_t> queued_;  // (stock << 16 | timeframe) of every pair in queue_
  std::vector<std::unique_ptr<THistoric>> pool_;
  std::vector<std::unique_ptr<THistoric>> updatePool_;
  std::unique_ptr<TUpdateThread> update_;
  // Posted termination handlers check it, so none reaches a freed operator.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace quorin
