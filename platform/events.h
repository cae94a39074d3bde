// Program-wide change-event slots: each holds one handler (a routine and the object it
// belongs to). Raising an event on a worker thread hands the call to the main thread and
// returns once the handler has run, so the raiser finds it finished.
#pragma once

#include <functional>
#include <mutex>
#include <utility>

#include "platform/executor.h"

namespace quorin {

template <class... Args>
class TEventSlot {
 public:
  using Handler = std::function<void(Args...)>;

  void Bind(const void* object, Handler handler) {
    std::lock_guard lock(mutex_);
    object_ = object;
    handler_ = std::move(handler);
  }
  void Unbind() { Bind(nullptr, nullptr); }
  // Unbinds only when the slot still belongs to object (a window that closes).
  void UnbindFrom(const void* object) {
    std::lock_guard lock(mutex_);
    if (object_ == object) {
      object_ = nullptr;
      handler_ = nullptr;
    }
  }
  bool Bound() const {
    std::lock_guard lock(mutex_);
    return static_cast<bool>(handler_);
  }
  const void* Object() const {
    std::lock_guard lock(mutex_);
    return object_;
  }

  // Calls the handler on the main thread; nothing when no handler is bound. The slot's lock
  // is not held during the call.
  void Raise(Args... args) const {
    Handler h;
    {
      std::lock_guard lock(mutex_);
      h = handler_;
    }
    if (!h) return;
    MainThreadExecutor::Instance().RunAndWait([&] { h(args...); });
  }

 private:
  mutable std::mutex mutex_;
  const void* object_ = nullptr;
  Handler handler_;
};

}  // namespace quorin
