#include "charting/forms/qtscheduler.h"

#include <algorithm>

namespace quorin {

TQtScheduler::~TQtScheduler() = default;

TScheduler::TTimerId TQtScheduler::StartTimer(int intervalMs, std::function<void()> tick) {
  const TTimerId id = next_++;
  auto timer = std::make_unique<QTimer>();
  timer->setInterval(std::max(intervalMs, 1));
  QObject::connect(timer.get(), &QTimer::timeout, [tick = std::move(tick)] { tick(); });
  timer->start();
  timers_[id] = std::move(timer);
  return id;
}

void TQtScheduler::StopTimer(TTimerId id) {
  auto it = timers_.find(id);
  if (it == timers_.end()) return;
  it->second->stop();
  // A tick may be stopping its own timer: the object goes once control is back in the loop.
  it->second.release()->deleteLater();
  timers_.erase(it);
}

}  // namespace quorin
