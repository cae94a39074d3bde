// Work over a list spread on worker threads, with its results taken in the list's order on the
// calling thread, so that everything done with them (records, files, texts, progress) is what a
// one-thread run does.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

namespace quorin {

// Computes compute(i) for every i in [0, count) on `workers` threads (0: one per core; never more
// than count) and hands each result to take(i, result) on the calling thread in index order. take
// returning false ends the run: no further index is handed out, each worker finishes the one in
// hand, and all are joined before the return. An exception thrown by compute(i) is rethrown here
// when index i's turn comes. With one worker, or when no thread can be started, the calling
// thread does the work itself. idle (when given) is called while the calling thread waits for a
// result, between short waits (the main thread keeps its executor running there).
template <class R>
void RunInOrder(int count, int workers, const std::function<R(int)>& compute,
                const std::function<bool(int, R&)>& take, const std::function<void()>& idle = {}) {
  if (count <= 0) return;
  const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  workers = std::clamp(workers > 0 ? workers : cores, 1, count);
  if (workers == 1) {
    for (int i = 0; i < count; ++i) {
      R r = compute(i);
      if (!take(i, r)) return;
    }
    return;
  }

  struct Slot {
    std::optional<R> value;
    std::exception_ptr error;
    bool done = false;
  };
  std::vector<Slot> slots(static_cast<std::size_t>(count));
  std::mutex mutex;
  std::condition_variable wake;
  int claimed = 0;     // indices handed to a worker so far (under mutex)
  bool leave = false;  // the taking has ended: hand out no further index

  auto work = [&] {
    for (;;) {
      int i;
      {
        std::lock_guard lock(mutex);
        if (leave || claimed >= count) return;
        i = claimed++;
      }
      std::optional<R> value;
      std::exception_ptr error;
      try {
        value.emplace(compute(i));
      } catch (...) {
        error = std::current_exception();
      }
      {
        std::lock_guard lock(mutex);
        Slot& s = slots[static_cast<std::size_t>(i)];
        s.value = std::move(value);
        s.error = error;
        s.done = true;
      }
      wake.notify_all();
    }
  };

  std::vector<std::thread> pool;
  // However the taking ends (done, stopped, or an exception), the workers are told to leave and
  // are joined before the slots they write to go away.
  struct Joiner {
    std::vector<std::thread>& pool;
    std::mutex& mutex;
    bool& leave;
    ~Joiner() {
      {
        std::lock_guard lock(mutex);
        leave = true;
      }
      for (auto& t : pool) t.join();
    }
  } joiner{pool, mutex, leave};
  try {
    pool.reserve(static_cast<std::size_t>(workers));
    for (int w = 0; w < workers; ++w) pool.emplace_back(work);
  } catch (const std::system_error&) {
    // No further thread to be had: those that started carry on.
  }
  if (pool.empty()) {
    for (int i = 0; i < count; ++i) {
      R r = compute(i);
      if (!take(i, r)) return;
    }
    return;
  }
  for (int i = 0; i < count; ++i) {
    Slot taken;
    {
      std::unique_lock lock(mutex);
      Slot& s = slots[static_cast<std::size_t>(i)];
      if (idle) {
        while (!wake.wait_for(lock, std::chrono::milliseconds(2), [&] { return s.done; })) {
          lock.unlock();
          idle();
          lock.lock();
        }
      } else {
        wake.wait(lock, [&] { return s.done; });
      }
      taken = std::move(s);  // the slot's memory goes with this turn
      s = Slot{};
    }
    if (taken.error) std::rethrow_exception(taken.error);
    if (!take(i, *taken.value)) return;
  }
}

}  // namespace quorin
