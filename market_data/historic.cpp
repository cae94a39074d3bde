#include "market_data/historic.h"

#include <algorithm>
#include <vector>

#include "market_data/_charting.h"
#include "market_data/_fundamental.h"
#include "market_data/dataevents.h"
#include "market_data/markettime.h"
#include "market_data/settings.h"
#include "market_data/timeframes.h"
#include "platform/executor.h"

namespace quorin {

namespace {

std::uint16_t ClampDay(int day) { return static_cast<std::uint16_t>(std::clamp(day, 0, 65535)); }

bool IsIndexStock(int stock) {
  return stock >= 0 && stock <= 65535 && IndexStocks.IndexOf(static_cast<std::uint16_t>(stock)) >= 0;
}

}  // namespace

// 1. Without a quote file: the Download/Days setting's days up to the market date.
// 2. Otherwise the trading days missing since the last received day; when they are more than
//    the setting allows, the received day is refreshed from the record first.
// 3. Intraday timeframes ask the feed; the indices (but "^TMW") the CSV table; other daily
//    requests the HTML table, or for 1,000 days and more the linked file.
TDownloadPlan PlanDownload(const TStockDataRef& key, const TOHLCData& data) {
  TDownloadPlan plan;
  const int days = std::clamp(DownloadDays.load(), 0, MaxDownloadDays);
  if (!HasStockDataFile(key)) {
    plan.Days = static_cast<std::uint16_t>(days);
    plan.LastDay = ClampDay(MarketDate());
    plan.FirstDay = ClampDay(plan.LastDay - days);
  } else {
    TMissingDays missing = MissingTradingDays(key);
    if (missing.Count > days) {
      UpdateStockSummary(data);
      missing = MissingTradingDays(key);
    }
    plan.Days = missing.Count;
    plan.FirstDay = missing.First;
    plan.LastDay = missing.Last;
  }
  plan.Needed = plan.Days > 0;
  if (key.Timeframe != DailyTimeframe) plan.Source = SourceFeed;
  else if (IsIndexStock(key.Stock) && DatabaseSymbol(key.Stock) != "^TMW") plan.Source = SourceCsvTable;
  else plan.Source = plan.Days < 1000 ? SourceHistoryTable : SourceHistoryFile;
  return plan;
}

void DropInvalidLastPoint(TOHLCData& data) {
  if (!data.Allocated) return;
  int last = data.SafeLast();
  if (last >= 2 && data.Valid[last] == 0) data.Last = last - 1;
}

// The answer replaces the stored bars only over the days it covers (ReplaceBarsOverSpan): a
// cut or short answer keeps the stored bars it does not reach, and a bar without its prices is
// no bar.
int MergeHistoryBars(TOHLCData& data, const TPriceBar* bars, int count) {
  std::vector<TPriceBar> answer;
  for (int i = 0; i < count && bars[i].Valid == 1; ++i) answer.push_back(bars[i]);
  int merged = ReplaceBarsOverSpan(data, answer, false);
  if (merged < 0) ClearOHLCData(data);
  return merged;
}

THistoric::THistoric() {
  job_.Control = &control_;
  job_.StillSet = [this] { return !(Key() == ClearedStockDataRef()) && !terminated_.load() && !Closing.load(); };
  thread_ = std::thread([this] { Execute(); });
}

THistoric::~THistoric() {
  Terminate();
  // The thread may be handing its event to the main thread: keep draining until it is out.
  MainThreadExecutor::Instance().WaitUntil([this] { return finished_.load(); });
  if (thread_.joinable()) thread_.join();
}

void THistoric::SetJob(const TStockDataRef& key) {
  std::lock_guard lock(mutex_);
  key_ = key;
}

TStockDataRef THistoric::Key() const {
  std::lock_guard lock(mutex_);
  return key_;
}

void THistoric::Resume() {
  {
    std::lock_guard lock(mutex_);
    resumeRequested_ = true;
  }
  wake_.notify_all();
}

void THistoric::Abort() noexcept {
  try {
    // Under the lock that ends a job: an abort either reaches this job or finds none, and
    // never lingers to cut the next job's first try.
    std::lock_guard lock(mutex_);
    if (key_ == ClearedStockDataRef()) return;
    control_.Abort();
  } catch (...) {
    // The watchdog only wants the request gone; a failed disconnect changes nothing for it.
  }
}

void THistoric::Terminate() {
  {
    std::lock_guard lock(mutex_);
    terminated_.store(true);
  }
  control_.AbortAll();
  wake_.notify_all();
}

bool THistoric::WaitForResume() {
  std::unique_lock lock(mutex_);
  suspended_.store(true);
  wake_.wait(lock, [this] { return resumeRequested_ || terminated_.load(); });
  resumeRequested_ = false;
  suspended_.store(false);
  return !terminated_.load();
}

void THistoric::Execute() {
  while (WaitForResume()) {
    if (Closing.load() || DownloadsClosing.load() || terminated_.load()) break;
    RunJob(Key());
    job_.Bars.clear();
    job_.Bars.shrink_to_fit();
    FreeOHLCData(job_.Data);
    {
      std::lock_guard lock(mutex_);
      key_ = ClearedStockDataRef();
      control_.DropHeldAbort();
    }
    jobsDone_.fetch_add(1);
  }
  suspended_.store(true);
  finished_.store(true);
}

void THistoric::RunJob(const TStockDataRef& key) {
  try {
    // No clearing of the abort state here: an abort that came since the job was given must
    // still end its first try.
    job_.Key = key;
    ClearHistoryBars(job_);
    if (!IsStockDataRefInRange(key) || key.Extra != -1) return;
    LoadOHLCData(job_.Data, key);
    DropInvalidLastPoint(job_.Data);
    job_.Plan = PlanDownload(key, job_.Data);
    if (job_.Plan.Needed) {
      switch (job_.Plan.Source) {
        case SourceHistoryFile: GetHistoryFile(job_); break;
        case SourceHistoryTable: GetHistoryTable(job_); break;
        case SourceFeed: GetFeedBars(job_); break;
        case SourceCsvTable: GetCsvTable(job_); break;
        default: break;
      }
    }
    if (job_.Plan.Source != SourceFeed) {
      // Saved only when bars arrived, and never when they would overflow the record.
      int merged = MergeHistoryBars(job_.Data, job_.Bars.data(), HistoryBarCount);
      if (merged > 0 && job_.Data.Last > 1) SaveOHLCData(job_.Data);
      FreeOHLCData(job_.Data);
    }
    OnStockDataChanged.Raise(key);
  } catch (...) {
    // The job is given up: nothing merged, saved or announced; the owner is told so that the
    // key can be asked for again.
    std::function<void(const TStockDataRef&)> abandoned;
    {
      std::lock_guard lock(mutex_);
      abandoned = onAbandoned_;
    }
    if (abandoned) abandoned(key);
  }
}

void THistoric::SetOnJobAbandoned(std::function<void(const TStockDataRef&)> handler) {
  std::lock_guard lock(mutex_);
  onAbandoned_ = std::move(handler);
}

}  // namespace quorin
