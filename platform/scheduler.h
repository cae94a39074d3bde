// Timers of the logic layer. The logic asks for repeating timers here; the shell backs the
// interface with QTimer on the main thread, and tests install a TManualScheduler and move
// its time on by hand, so no test waits for a real timer.
#pragma once

#include <functional>
#include <map>
#include <mutex>

namespace quorin {

class TScheduler {
 public:
  using TTimerId = int;
  virtual ~TScheduler() = default;
  // A repeating timer whose tick runs on the main thread every intervalMs (at least 1).
  virtual TTimerId StartTimer(int intervalMs, std::function<void()> tick) = 0;
  // Stops the timer; an unknown id is ignored. After it returns the tick is not called again.
  virtual void StopTimer(TTimerId id) = 0;
};

// Time moves only when Advance is called (main thread); each timer then ticks once for every
// whole interval that has passed since it started or last ticked.
class TManualScheduler : public TScheduler {
 public:
  TTimerId StartTimer(int intervalMs, std::function<void()> tick) override;
  void StopTimer(TTimerId id) override;
  void Advance(int milliseconds);
  int TimerCount() const;

 private:
  struct TTimer {
    int Interval = 1;
    long long Due = 0;
    std::function<void()> Tick;
  };
  mutable std::mutex mutex_;
  std::map<TTimerId, TTimer> timers_;
  TTimerId next_ = 1;
  long long now_ = 0;
};

// The scheduler every timer goes through: the installed one, else a process-wide manual
// scheduler whose time never moves (nothing ticks until the shell installs its own).
TScheduler& Scheduler();
// Installs a scheduler (not owned; it must outlive its timers); nullptr restores the default.
void SetScheduler(TScheduler* scheduler);

class TScopedScheduler {
 public:
  explicit TScopedScheduler(TScheduler& scheduler);
  ~TScopedScheduler();
  TScopedScheduler(const TScopedScheduler&) = delete;
  TScopedScheduler& operator=(const TScopedScheduler&) = delete;

 private:
  TScheduler* previous_;
};

// A timer that stops itself when it goes out of scope, on the scheduler it was started on.
class TSchedulerTimer {
 public:
  TSchedulerTimer() = default;
  ~TSchedulerTimer() { Stop(); }
  TSchedulerTimer(const TSchedulerTimer&) = delete;
  TSchedulerTimer& operator=(const TSchedulerTimer&) = delete;

  void Start(int intervalMs, std::function<void()> tick);
  void Stop();
  bool Running() const { return scheduler_ != nullptr; }

 private:
  TScheduler* scheduler_ = nullptr;
  TScheduler::TTimerId id_ = 0;
};

}  // namespace quorin
