// THistoric: the worker thread that brings one stock's quote file at one timeframe up to
// date. Its owner (a pool of the download dispatcher or of the database update) gives it a
// job with SetJob, resumes it, and may cut a hanging request with Abort; the worker loads
// the record, plans what is missing, asks one of the history sources, merges, saves and
// raises OnStockDataChanged, then clears its Key and sleeps until the next Resume.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "market_data/historysources.h"

namespace quorin {

// What to fetch for the key whose record was just loaded into data (see the .cpp).
TDownloadPlan PlanDownload(const TStockDataRef& key, const TOHLCData& data);
// A record whose newest point is not valid drops it, unless that would leave fewer than two.
void DropInvalidLastPoint(TOHLCData& data);
// Appends the valid bars (list ended by the first bar whose Valid is not 1; bars with a date
// of 0 or less skipped) as new points; the number appended. -1 when they would pass the
// record's last point: the record is then emptied and must not be saved.
int MergeHistoryBars(TOHLCData& data, const TPriceBar* bars, int count);

class THistoric {
 public:
  // Starts the thread suspended, with a cleared Key.
  THistoric();
  // Ends the thread: cuts what runs, wakes it and joins it.
  ~THistoric();
  THistoric(const THistoric&) = delete;
  THistoric& operator=(const THistoric&) = delete;

  // The owner's side (any thread).
  void SetJob(const TStockDataRef& key);
  void Resume();
  bool Suspended() const { return suspended_.load(); }
  TStockDataRef Key() const;
  // When the request in flight started (local time); 0 while none runs.
  double StartTime() const { return control_.StartTime(); }
  // How long the request in flight has run (monotonic); -1 while none runs.
  long long RequestRunningMs() const { return control_.RunningMs(); }
  // Cuts the request in flight, or, while the job's next try is still to start, that try;
  // StartTime := 0. Without a job it does nothing. Never throws.
  void Abort() noexcept;
  // Asks the thread to end at the next job boundary.
  void Terminate();
  // Jobs finished (with or without the event) since the start; for owners that wait.
  int JobsDone() const { return jobsDone_.load(); }
  // The thread has left its loop (closing, or terminated) and runs no more jobs.
  bool Finished() const { return finished_.load(); }
  // The handle on the requests' tries (a test's probe goes here).
  TRequestControl& RequestControl() { return control_; }
  // Called on the worker thread with the job's key when a job is given up on an error (no
  // OnStockDataChanged follows), so that the owner can forget the request instead of
  // refusing the key for the rest of the run. Set before the first job.
  void SetOnJobAbandoned(std::function<void(const TStockDataRef&)> handler);

 private:
  void Execute();
  bool WaitForResume();  // false when the thread is to end
  void RunJob(const TStockDataRef& key);

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  bool resumeRequested_ = false;
  TStockDataRef key_;
  std::atomic<bool> suspended_{true};
  std::atomic<bool> terminated_{false};
  std::atomic<int> jobsDone_{0};
  std::atomic<bool> finished_{false};
  std::function<void(const TStockDataRef&)> onAbandoned_;
  TRequestControl control_;
  THistoryJob job_;
  std::thread thread_;
};

}  // namespace quorin
