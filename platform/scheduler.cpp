/*
 * Keeps repeating timers on a hand-driven clock and routes timer requests to whichever scheduler
 * is installed. TSchedulerTimer asks Scheduler() when it starts and remembers the answer, so a
 * later change of scheduler does not affect a running timer. Advance takes one due timer at a time
 * under the mutex and runs its tick unlocked.
 */
#include "platform/scheduler.h"

#include <algorithm>
#include <atomic>
#include <utility>
#include <vector>

namespace quorin {

TScheduler::TTimerId TManualScheduler::StartTimer(int intervalMs, std::function<void()> tick) {
  std::lock_guard lock(mutex_);
  TTimer timer;
  // An interval of 0 would leave Due unchanged after a tick, and the loop in Advance would never
  // end.
  timer.Interval = std::max(1, intervalMs);
  timer.Due = now_ + timer.Interval;
  timer.Tick = std::move(tick);
  TTimerId id = next_++;
  timers_[id] = std::move(timer);
  return id;
}

void TManualScheduler::StopTimer(TTimerId id) {
  std::lock_guard lock(mutex_);
  timers_.erase(id);
}

void TManualScheduler::Advance(int milliseconds) {
  long long target;
  {
    std::lock_guard lock(mutex_);
    target = now_ + std::max(0, milliseconds);
  }
  // Ticks run in time order without the lock held, so a tick may start or stop timers.
  for (;;) {
    std::function<void()> tick;
    {
      std::lock_guard lock(mutex_);
      auto next = timers_.end();
      // The strict comparison gives equal due times to the lower id. With intervals 10 and 15,
      // Advance(30) ticks at 10, 15, 20, then both at 30, the first timer leading.
      for (auto it = timers_.begin(); it != timers_.end(); ++it)
        if (it->second.Due <= target && (next == timers_.end() || it->second.Due < next->second.Due)) next = it;
      if (next == timers_.end()) {
        now_ = target;
        return;
      }
      now_ = next->second.Due;
      next->second.Due += next->second.Interval;
      // Copied because the tick may stop its own timer, which erases the map entry.
      tick = next->second.Tick;
    }
    if (tick) tick();
  }
}

int TManualScheduler::TimerCount() const {
  std::lock_guard lock(mutex_);
  return static_cast<int>(timers_.size());
}

namespace {
std::atomic<TScheduler*> installed{nullptr};
TManualScheduler& DefaultScheduler() {
  static TManualScheduler scheduler;
  return scheduler;
}
}  // namespace

TScheduler& Scheduler() {
  TScheduler* s = installed.load();
  return s ? *s : DefaultScheduler();
}

void SetScheduler(TScheduler* scheduler) { installed.store(scheduler); }

TScopedScheduler::TScopedScheduler(TScheduler& scheduler) : previous_(installed.load()) { SetScheduler(&scheduler); }
TScopedScheduler::~TScopedScheduler() { SetScheduler(previous_); }

void TSchedulerTimer::Start(int intervalMs, std::function<void()> tick) {
  Stop();
  scheduler_ = &Scheduler();
  id_ = scheduler_->StartTimer(intervalMs, std::move(tick));
}

void TSchedulerTimer::Stop() {
  if (!scheduler_) return;
  scheduler_->StopTimer(id_);
  scheduler_ = nullptr;
  id_ = 0;
}

}  // namespace quorin
