/*
 * Checks how work from other threads reaches the main thread. A worker that raises an event or
 * calls RunAndWait is held until the main thread has run the job, and the main thread runs such
 * jobs inside WaitUntil or Drain. The tests therefore wait on a flag with WaitUntil before they
 * join the worker.
 */
#include "platform/executor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

#include "platform/events.h"

namespace quorin {
namespace {

TEST(ExecutorThread, RaiseFromWorkerRunsHandlerOnMainThreadAndWaits) {
  auto& ex = MainThreadExecutor::Instance();
  TEventSlot<int> slot;
  std::thread::id ranOn;
  int got = 0;
  slot.Bind(this, [&](int v) {
    ranOn = std::this_thread::get_id();
    got = v;
  });
  std::atomic<bool> returned{false};
  std::atomic<int> seenAfterReturn{-1};
  std::thread worker([&] {
    slot.Raise(42);
    seenAfterReturn = got;  // the handler has finished before Raise returns
    returned = true;
  });
  // Joining first would deadlock: the worker sits in Raise until this thread runs the handler.
  ex.WaitUntil([&] { return returned.load(); });
  worker.join();
  EXPECT_EQ(ranOn, std::this_thread::get_id());
  EXPECT_EQ(seenAfterReturn.load(), 42);
}

TEST(ExecutorThread, MainWaitingOnWorkerThatRaisesDoesNotDeadlock) {
  auto& ex = MainThreadExecutor::Instance();
  TEventSlot<> slot;
  int calls = 0;
  slot.Bind(this, [&] { ++calls; });
  std::atomic<bool> done{false};
  std::thread worker([&] {
    for (int i = 0; i < 100; ++i) slot.Raise();
    done = true;
  });
  ex.WaitUntil([&] { return done.load(); });  // drains while waiting
  worker.join();
  EXPECT_EQ(calls, 100);
}

TEST(ExecutorThread, ExceptionOfTheJobReachesTheRaiser) {
  auto& ex = MainThreadExecutor::Instance();
  std::atomic<bool> caught{false}, done{false};
  std::thread worker([&] {
    // Caught inside the worker, since an exception that leaves a thread's function ends the
    // program.
    try {
      ex.RunAndWait([] { throw std::runtime_error("boom"); });
    } catch (const std::runtime_error&) {
      caught = true;
    }
    done = true;
  });
  ex.WaitUntil([&] { return done.load(); });
  worker.join();
  EXPECT_TRUE(caught);
}

TEST(EventSlot, UnboundRaiseDoesNothingAndUnbindFromChecksOwner) {
  TEventSlot<int> slot;
  // Raising with no handler bound must simply return.
  slot.Raise(1);
  int a = 0, b = 0;
  slot.Bind(&a, [&](int v) { a = v; });
  slot.UnbindFrom(&b);  // another owner: stays bound
  slot.Raise(5);
  EXPECT_EQ(a, 5);
  slot.UnbindFrom(&a);
  EXPECT_FALSE(slot.Bound());
}

TEST(Executor, PostRunsOnlyWhenDrained) {
  auto& ex = MainThreadExecutor::Instance();
  int n = 0;
  ex.Post([&] { ++n; });
  ex.Post([&] { ++n; });
  EXPECT_EQ(n, 0);
  // Drain returns the number of jobs it ran.
  EXPECT_EQ(ex.Drain(), 2);
  EXPECT_EQ(n, 2);
}

}  // namespace
}  // namespace quorin
