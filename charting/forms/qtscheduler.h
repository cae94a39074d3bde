// The logic's timers on Qt's event loop: every timer is a QTimer of the main thread.
#pragma once

#include <QObject>
#include <QTimer>
#include <map>
#include <memory>

#include "platform/scheduler.h"

namespace quorin {

class TQtScheduler : public TScheduler {
 public:
  TQtScheduler() = default;
  ~TQtScheduler() override;
  TTimerId StartTimer(int intervalMs, std::function<void()> tick) override;
  void StopTimer(TTimerId id) override;

 private:
  std::map<TTimerId, std::unique_ptr<QTimer>> timers_;
  TTimerId next_ = 1;
};

}  // namespace quorin
