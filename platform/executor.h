// The main-thread executor: the one place where work is handed from worker threads to the
// main thread. The shell wakes its event loop to drain it; tests drain it by hand.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <source_location>
#include <stdexcept>
#include <thread>

namespace quorin {

class MainThreadExecutor {
 public:
  static MainThreadExecutor& Instance();

  // Makes the calling thread the main thread (start-up, and each test's fixture).
  void SetMainThread();
  bool IsMainThread() const;

  // Runs job on the main thread and returns once it has run; on the main thread it runs at
  // once. An exception thrown by the job is rethrown to the caller.
  void RunAndWait(const std::function<void()>& job);
  // Queues job for the main thread and returns at once.
  void Post(std::function<void()> job);
  // Runs every queued job (main thread only); returns how many ran.
  int Drain();

  // Waits on the main thread until done() is true, draining the executor and pumping the
  // shell's message loop meanwhile; on another thread it simply waits. Without a wait limit
  // (the program's case) it waits as long as it takes.
  void WaitUntil(const std::function<bool()>& done, std::source_location where = std::source_location::current());

  // A bound for every WaitUntil (tests set one: a wait that never ends must fail its test,
  // not hang the run). When a wait runs past it, expired is called with the place of the
  // wait and WaitUntil throws EWaitExpired. A limit of zero removes the bound.
  using TWaitExpired = std::function<void(const std::source_location& where, std::chrono::milliseconds limit)>;
  void SetWaitLimit(std::chrono::milliseconds limit, TWaitExpired expired);

  // Set by the shell: wake its loop when a job is queued, and pump its messages during waits.
  void SetWakeup(std::function<void()> wakeup);
  void SetPump(std::function<void()> pump);

 private:
  MainThreadExecutor();
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> queue_;
  std::thread::id main_;
  std::function<void()> wakeup_;
  std::function<void()> pump_;
  std::chrono::milliseconds waitLimit_{0};
  TWaitExpired waitExpired_;
};

// A bounded wait that ran out.
class EWaitExpired : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace quorin
