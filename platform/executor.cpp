/*
 * Passes jobs through one mutex-guarded queue to the thread recorded as main. Workers add jobs
 * with Post or block in RunAndWait; the main thread runs them in arrival order in Drain, called
 * directly or from within WaitUntil. A worker in RunAndWait therefore gets on only while the main
 * thread drains. Jobs and installed callbacks run with the mutex released, so they may call back
 * into the executor.
 */
#include "platform/executor.h"

#include <chrono>
#include <exception>
#include <memory>
#include <string>

namespace quorin {

MainThreadExecutor& MainThreadExecutor::Instance() {
  static MainThreadExecutor instance;
  return instance;
}

// Whichever thread first calls Instance() counts as main until SetMainThread says otherwise.
MainThreadExecutor::MainThreadExecutor() : main_(std::this_thread::get_id()) {}

void MainThreadExecutor::SetMainThread() {
  std::lock_guard lock(mutex_);
  main_ = std::this_thread::get_id();
}

bool MainThreadExecutor::IsMainThread() const {
  std::lock_guard lock(mutex_);
  return std::this_thread::get_id() == main_;
}

void MainThreadExecutor::Post(std::function<void()> job) {
  std::function<void()> wake;
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(job));
    wake = wakeup_;
  }
  cv_.notify_all();
  if (wake) wake();
}

void MainThreadExecutor::RunAndWait(const std::function<void()>& job) {
  if (IsMainThread()) {
    job();
    return;
  }
  struct Done {
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    std::exception_ptr error;
  };
  // Shared, because the waiter may see done and return before the main thread reaches notify_all;
  // the job's copy keeps the condition variable alive until then. The job itself can be captured
  // by reference, since the caller stays blocked while it runs.
  auto state = std::make_shared<Done>();
  Post([state, &job] {
    try {
      job();
    } catch (...) {
      state->error = std::current_exception();
    }
    {
      std::lock_guard lock(state->m);
      state->done = true;
    }
    state->cv.notify_all();
  });
  std::unique_lock lock(state->m);
  state->cv.wait(lock, [&] { return state->done; });
  if (state->error) std::rethrow_exception(state->error);
}

int MainThreadExecutor::Drain() {
  int ran = 0;
  for (;;) {
    std::function<void()> job;
    {
      std::lock_guard lock(mutex_);
      // The queue is looked at afresh each round, so jobs posted by a running job are run in the
      // same call and counted too.
      if (queue_.empty()) return ran;
      job = std::move(queue_.front());
      queue_.pop_front();
    }
    job();
    ++ran;
  }
}

void MainThreadExecutor::WaitUntil(const std::function<bool()>& done, std::source_location where) {
  using namespace std::chrono_literals;
  std::chrono::milliseconds limit{0};
  TWaitExpired expired;
  {
    std::lock_guard lock(mutex_);
    limit = waitLimit_;
    expired = waitExpired_;
  }
  const auto deadline = std::chrono::steady_clock::now() + limit;
  auto runOut = [&] {
    if (limit.count() <= 0 || std::chrono::steady_clock::now() < deadline) return;
    if (expired) expired(where, limit);
    throw EWaitExpired(std::string("a wait at ") + where.file_name() + ":" + std::to_string(where.line()) +
                       " ran past " + std::to_string(limit.count()) + " ms");
  };
  if (!IsMainThread()) {
    while (!done()) {
      runOut();
      std::this_thread::sleep_for(1ms);
    }
    return;
  }
  while (!done()) {
    runOut();
    Drain();
    std::function<void()> pump;
    {
      std::lock_guard lock(mutex_);
      pump = pump_;
    }
    if (pump) pump();
    std::unique_lock lock(mutex_);
    // The 2 ms bound matters: done() can turn true without a job being posted, and the shell's
    // messages need pumping even when the queue stays empty.
    cv_.wait_for(lock, 2ms, [&] { return !queue_.empty(); });
  }
  // Runs what was queued before done() turned true but not yet drained, so the caller finds those
  // jobs finished.
  Drain();
}

void MainThreadExecutor::SetWaitLimit(std::chrono::milliseconds limit, TWaitExpired expired) {
  std::lock_guard lock(mutex_);
  waitLimit_ = limit;
  waitExpired_ = std::move(expired);
}

void MainThreadExecutor::SetWakeup(std::function<void()> wakeup) {
  std::lock_guard lock(mutex_);
  wakeup_ = std::move(wakeup);
}

void MainThreadExecutor::SetPump(std::function<void()> pump) {
  std::lock_guard lock(mutex_);
  pump_ = std::move(pump);
}

}  // namespace quorin
