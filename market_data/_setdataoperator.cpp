#include "market_data/_setdataoperator.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>

#include "market_data/_charting.h"
#include "market_data/_consts.h"
#include "market_data/croutines.h"
#include "market_data/dataevents.h"
#include "market_data/historysources.h"
#include "market_data/quoteevents.h"
#include "market_data/setdataevents.h"
#include "market_data/settings.h"
#include "market_data/sourceevents.h"

namespace quorin {

TSetDataHooks SetDataHooks;

namespace {

constexpr int DispatchMs = 1000;
constexpr int PendingMs = 1;
constexpr int MaxWorkers = 101;  // Download/Threads is read as 0..100

std::mutex PendingMutex;
TStockDataList PendingRequests;

void CreatePool(std::vector<std::unique_ptr<THistoric>>& pool, int count) {
  pool.clear();
  for (int i = 0; i < count; ++i) {
    pool.push_back(std::make_unique<THistoric>());
    // A job given up raises no OnStockDataChanged, which would otherwise clear its entry.
    pool.back()->SetOnJobAbandoned([](const TStockDataRef& key) { RemovePendingRequest(key); });
  }
}

std::vector<THistoric*> PoolPointers(const std::vector<std::unique_ptr<THistoric>>& pool) {
  std::vector<THistoric*> out;
  for (const auto& w : pool) out.push_back(w.get());
  return out;
}

}  // namespace

// No fallback of its own: a program without the connection window would refuse every
// download silently, which is what an empty seam reports instead.
bool SetDataConnectionCheck(const std::string& reason, bool ask) { return SetDataHooks.ConnectionCheck(reason, ask); }

// ---- pending requests ----

bool AddPendingRequest(const TStockDataRef& ref) {
  std::lock_guard lock(PendingMutex);
  if (IndexOfStockDataRef(PendingRequests, ref) >= 0) return false;
  AddStockDataRef(PendingRequests, ref);
  return true;
}

void RemovePendingRequest(const TStockDataRef& ref) {
  {
    std::lock_guard lock(PendingMutex);
    int i = IndexOfStockDataRef(PendingRequests, ref);
    if (i < 0) return;
    PendingRequests.Items.erase(PendingRequests.Items.begin() + i);
    PendingRequests.Count = static_cast<std::int32_t>(PendingRequests.Items.size());
  }
  // The request is complete: a reload that stored nothing gets its kept bars back.
  FinishReload(ref);
}

int IndexOfPendingRequest(const TStockDataRef& ref) {
  std::lock_guard lock(PendingMutex);
  return IndexOfStockDataRef(PendingRequests, ref);
}

void ClearPendingRequests() {
  {
    std::lock_guard lock(PendingMutex);
    ClearStockDataList(PendingRequests);
  }
  // Requests given up: a reload among them gets its stored bars back.
  FinishAllReloads();
}

int PendingRequestCount() {
  std::lock_guard lock(PendingMutex);
  return PendingRequests.Count;
}

std::string WaitAlertName(const std::string& symbol, int timeframe) {
  return ("\tWait for " + symbol).substr(0, 15) + " " + TimeframeText(timeframe, 1);
}

// ---- creation and destruction ----

TSetDataOperator::TSetDataOperator() {
  ClearPendingRequests();
  FilterWriteState = fwIdle;
  root_ = DatabaseManagementRoot();
  filtersNode_ = ChildSource(root_, 0);
  queueNode_ = ChildSource(root_, 1);

  ActivateDefaultFilter();
  if (SetDataHooks.FilterWindowSetFilter) SetDataHooks.FilterWindowSetFilter(ActiveFilter);

  dispatchTimer_.Start(DispatchMs, [this] { Dispatch(); });
  queue_ = std::make_unique<TFixedWordList>();
  queue_->Init();
  queue_->AllowDuplicates = 1;  // a stock may wait under several timeframes
  pendingTimer_.Start(PendingMs, [this] { PendingTick(); });
  try {
    pendingSources_.LoadFromFile(SourceFileName(queueNode_, false));
  } catch (...) {
    // A damaged line ends the list there; the jobs read before it still run.
  }

  const int workers = std::clamp(DownloadThreads.load(), 0, MaxWorkers - 1) + 1;
  CreatePool(pool_, workers);
  CreatePool(updatePool_, workers);

  RewriteFiltersWhenDatabaseChanged();
  RegisterOperator(TOperatorKind::SetData, this);
}

TSetDataOperator::~TSetDataOperator() {
  *alive_ = false;
  if (RegisteredOperator(TOperatorKind::SetData) == this) RegisterOperator(TOperatorKind::SetData, nullptr);
  OnDownloadRequest.UnbindFrom(this);
  OnFilterChanged.UnbindFrom(this);
  OnActivateFilter.UnbindFrom(this);
  try {
    pendingSources_.SaveToFile(SourceFileName(queueNode_, false));
  } catch (...) {
    // The waiting jobs are lost rather than the shutdown stopped.
  }
  pendingTimer_.Stop();
  dispatchTimer_.Stop();
  update_.reset();  // tells a running update to end and waits for it
  pool_.clear();
  updatePool_.clear();
  ClearPendingRequests();
}

void TSetDataOperator::BindEvents() {
  OnDownloadRequest.Bind(this, [this](const TStockDataRef& ref, std::uint8_t flags, const TSourceAddress& source) {
    DownloadRequest(ref, flags, source);
  });
  OnFilterChanged.Bind(this, [this](const TSourceAddress& a) { FilterChanged(a); });
  OnActivateFilter.Bind(this, [](const TSourceAddress& a) { ActivateFilter(a); });
}

// ---- TSourceOperator ----

void TSetDataOperator::SourceRenamed(TSourceAddress address) {
  if (SetDataHooks.FilterWindowSourceRenamed) SetDataHooks.FilterWindowSourceRenamed(address);
  if (SetDataHooks.ConditionWriterSourceRenamed) SetDataHooks.ConditionWriterSourceRenamed(address);
}

void TSetDataOperator::SourceDeleted(TSourceAddress address) {
  if (SetDataHooks.FilterWindowSourceDeleted) SetDataHooks.FilterWindowSourceDeleted(address);
}

std::uint8_t TSetDataOperator::GetState(TSourceAddress address) {
  if (SameSource(address, filtersNode_)) return state_;
  if (Updating() && update_) return SameSource(address, update_->CurrentSource()) ? state_ : 0;
  return state_;
}

std::string TSetDataOperator::GetStatusText() {
  if (!Updating() || !update_) return "";
  return "Downloading Stock Data (" + SourceCaption(update_->CurrentSource()) + ")";
}

void TSetDataOperator::GetActiveSource(TSourceAddress& address) {
  if (Updating() && update_) address = update_->CurrentSource();
  else address = FilterFormulaNode(ActiveFilter);
}

void TSetDataOperator::ShowSource(TSourceAddress address, std::uint8_t mode) {
  if (mode & 1) {
    const int last = address.Path[std::min<int>(address.Depth, MaxSourceDepth)];
    if (last == 1 && SetDataHooks.OpenConditionWriter) SetDataHooks.OpenConditionWriter(address);
    else if (last == 0 && SetDataHooks.FilterWindowShow) SetDataHooks.FilterWindowShow(address, (mode & 8) != 0);
  }
  if ((mode & 16) && SetDataHooks.FilterWindowHide) SetDataHooks.FilterWindowHide();
  if (mode & 2) OnShowSource.Raise(address, smTable, 1, CurrentStockData);
}

void TSetDataOperator::Start(TSourceAddress address) {
  if (address.Depth > 2) address.Depth = 2;  // the filter node when one of its children was given
  StatusText.Set("Updating (" + SourceCaption(address) + ")");
  StartUpdate(address, address);
}

void TSetDataOperator::Halt(TSourceAddress) {
  if (update_) update_->Terminate();
}

void TSetDataOperator::Drop(TSourceAddress target, TSourceAddress source) { StartUpdate(target, source); }

// ---- requests ----

namespace {
std::uint32_t QueueKey(std::uint16_t stock, std::uint16_t timeframe) {
  return (static_cast<std::uint32_t>(stock) << 16) | timeframe;
}
}  // namespace

// The pairs waiting are also kept in a hash set, so that the duplicate check of a request
// costs the same with 10 or 10,000 requests waiting.
bool TSetDataOperator::Enqueue(const TStockDataRef& ref) {
  const std::uint32_t key = QueueKey(ref.Stock, ref.Timeframe);
  if (queued_.count(key)) return true;
  if (!queue_->Add(ref.Stock)) return false;
  queue_->SetData(queue_->Count - 1, ref.Timeframe);
  queued_.insert(key);
  return true;
}

void TSetDataOperator::FileWaitAlert(const TStockDataRef& ref, const TSourceAddress& source) {
  const std::string symbol = DatabaseSymbol(ref.Stock);
  TWaitAlert alert;
  alert.Name = WaitAlertName(symbol, ref.Timeframe);
  alert.Ref = ref;
  alert.Source = source;
  SetDataHooks.CreateWaitAlert(alert);
  StatusText.Set("Loading " + symbol + " " + TimeframeText(ref.Timeframe, 1));
}

// The download fetches the stock's own quotes whatever Extra the asker had in mind (a
// relative chart): the request is keyed by what the worker will announce, so that its
// OnStockDataChanged clears the pending entry. A reference outside the database has no file
// to fetch and is dropped.
void TSetDataOperator::DownloadRequest(const TStockDataRef& request, std::uint8_t flags, const TSourceAddress& source) {
  if (!IsStockDataRefInRange(request)) return;
  const TStockDataRef ref = MakeStockDataRef(request.Stock, request.Timeframe);
  const bool stale = DataFreshness(ref) != dfUpToDate;
  bool added = false;
  if ((flags & dfReload) || ((flags & (dfFetchIfStale | dfRefresh)) && stale)) {
    if (!AddPendingRequest(ref)) return;
    added = true;
  }
  if (!SetDataConnectionCheck("Data Update", true)) {
    // Nothing will complete the entry: leaving it would refuse every later request for it.
    if (added) RemovePendingRequest(ref);
    return;
  }
  bool queued = true;
  bool asked = false;
  if (flags & dfReload) {
    KeepForReload(ref);
    DeleteStockDataFile(ref);
    queued = Enqueue(ref) && queued;
    asked = true;
  }
  if (flags & dfRefresh) {
    queued = Enqueue(ref) && queued;
    asked = true;
  }
  if ((flags & dfFetchIfStale) && DataFreshness(ref) != dfUpToDate) {
    queued = Enqueue(ref) && queued;
    asked = true;
  }
  if (added && (!asked || !queued)) RemovePendingRequest(ref);  // a full queue drops the request
  if (flags & dfWaitAlert) FileWaitAlert(ref, source);
}

// Every worker in turn while requests wait: a free one gets the first, a busy one whose
// request has run longer than two minutes is cut.
void TSetDataOperator::Dispatch() {
  if (Closing.load()) return;
  const int n = static_cast<int>(pool_.size());
  for (int i = 0; i < n && queue_->Count > 0; ++i) {
    try {
      if (!SetDataConnectionCheck("Stock update", false)) return;
      THistoric& worker = *pool_[static_cast<std::size_t>(i)];
      if (WorkerIsFree(worker)) {
        worker.SetJob(MakeStockDataRef(queue_->Items[0], queue_->Data[0]));
        worker.Resume();
        queued_.erase(QueueKey(queue_->Items[0], queue_->Data[0]));
        queue_->Delete(0);
      } else if (WorkerRequestTooOld(worker)) {
        worker.Abort();
      }
    } catch (...) {
      // One worker's trouble does not stop the others.
    }
  }
}

// ---- the update ----

bool TSetDataOperator::CanStartUpdate() {
  if (!SetDataConnectionCheck("Database update", true)) return false;
  return SetDataHooks.FeedLogonReady();
}

void TSetDataOperator::StartUpdate(const TSourceAddress& target, const TSourceAddress& source) {
  if (Updating()) {
    pendingSources_.Add(target, 0, SourceToText(source));
    try {
      AddChildSource(queueNode_, "Download " + SourceCaption(target), true);
    } catch (const ESourceError&) {
      // A full queue node only loses the explorer's view of the job, not the job.
    }
    return;
  }
  if (!CanStartUpdate()) return;
  update_ = std::make_unique<TUpdateThread>(target, source, PoolPointers(updatePool_));
  std::weak_ptr<bool> alive = alive_;
  update_->SetOnTerminate([this, alive] {
    auto a = alive.lock();
    if (a && *a) UpdateEnded();
  });
  state_ |= StateBusy;
  update_->Resume();
  if (UpdateTimings.StartPauseMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(UpdateTimings.StartPauseMs));
  OnOperatorStateChanged.Raise(this);
  OnUpdateExplorerMenu.Raise(this);
  OnUpdateFilterMenu.Raise(this);
}

void TSetDataOperator::UpdateEnded() {
  if (update_) update_->WaitFor();
  update_.reset();
  StatusText.Set("Data Update Ended");
  ProgressPercent.store(0);
  StatusWindowText.Set("Clear");
  state_ &= static_cast<std::uint8_t>(~StateBusy);
  OnOperatorStateChanged.Raise(this);
  OnUpdateExplorerMenu.Raise(this);
  OnUpdateFilterMenu.Raise(this);
  pendingTimer_.Start(PendingMs, [this] { PendingTick(); });
}

void TSetDataOperator::PendingTick() {
  pendingTimer_.Stop();
  if (Closing.load() || pendingSources_.Count == 0) return;
  const TSourceAddress target = pendingSources_.GetAddress(0);
  TSourceAddress source = target;
  bool readable = true;
  try {
    source = TextToSource(pendingSources_.GetName(0));
  } catch (...) {
    readable = false;  // a damaged entry is dropped rather than run against the wrong list
  }
  pendingSources_.Delete(0);
  if (SourceChildCount(queueNode_) > 0) {
    try {
      DeleteChildSource(queueNode_, 0, true);
    } catch (const ESourceError&) {
    }
  }
  if (readable) StartUpdate(target, source);
}

}  // namespace quorin
