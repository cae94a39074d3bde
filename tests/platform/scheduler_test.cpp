/*
 * Drives TManualScheduler by hand. Timers are started with a callback, and the callbacks run
 * inside Advance, so tick counts and their order are exact. TScopedScheduler makes such a
 * scheduler the one Scheduler() returns, which is where TSchedulerTimer starts.
 */
#include "platform/scheduler.h"

#include <gtest/gtest.h>

#include <vector>

namespace quorin {
namespace {

TEST(ManualSchedulerTest, TimersTickOncePerWholeIntervalInTimeOrder) {
  TManualScheduler s;
  std::vector<char> ticks;
  auto a = s.StartTimer(30, [&] { ticks.push_back('a'); });
  s.StartTimer(20, [&] { ticks.push_back('b'); });
  s.Advance(29);
  EXPECT_EQ(ticks, (std::vector<char>{'b'}));
  s.Advance(31);  // t = 60: b at 40, a at 30 and 60, b at 60
  EXPECT_EQ(ticks, (std::vector<char>{'b', 'a', 'b', 'a', 'b'}));
  s.StopTimer(a);
  s.StopTimer(999);  // unknown: ignored
  ticks.clear();
  // From 60 to 120, b ticks at 80, 100 and 120.
  s.Advance(60);
  EXPECT_EQ(ticks, (std::vector<char>{'b', 'b', 'b'}));
  EXPECT_EQ(s.TimerCount(), 1);
}

TEST(ManualSchedulerTest, ATickMayStopItsOwnTimer) {
  TManualScheduler s;
  int n = 0;
  // Declared first because the callback reads it by reference; the assignment is done before
  // Advance runs a tick.
  TScheduler::TTimerId id = 0;
  id = s.StartTimer(10, [&] {
    ++n;
    s.StopTimer(id);
  });
  s.Advance(100);
  EXPECT_EQ(n, 1);
  EXPECT_EQ(s.TimerCount(), 0);
}

TEST(ManualSchedulerTest, ScopedTimerStopsOnTheSchedulerItStartedOn) {
  TManualScheduler s;
  int n = 0;
  {
    TScopedScheduler scoped(s);
    EXPECT_EQ(&Scheduler(), &s);
    TSchedulerTimer timer;
    timer.Start(0, [&] { ++n; });  // at least 1 ms
    EXPECT_TRUE(timer.Running());
    s.Advance(3);
    EXPECT_EQ(n, 3);
  }
  EXPECT_NE(&Scheduler(), &s);
  EXPECT_EQ(s.TimerCount(), 0);
}

}  // namespace
}  // namespace quorin
