/*
 * Reports a wait that runs out as a HANG line on stderr plus a test failure at the caller's source
 * location. WaitUntil keeps its deadline inside the predicate it hands to the executor;
 * InstallExecutorWaitBound sets a limit on the executor's own waits. By default the first bound
 * (60000 ms) lies below the second (120000 ms), so the message saying what was awaited comes
 * first.
 */
#include "tests/support/wait.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "platform/executor.h"

namespace quorin::test {

std::string CurrentTestName() {
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  if (!info) return "(no test)";
  return std::string(info->test_suite_name()) + "." + info->name();
}

bool WaitUntil(std::string_view what, const std::function<bool()>& done, std::chrono::milliseconds bound,
               std::source_location where) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  bool ranOut = false;
  MainThreadExecutor::Instance().WaitUntil(
      [&] {
        // Checked before the clock, so a condition that holds at the deadline still counts as
        // success.
        if (done()) return true;
        ranOut = std::chrono::steady_clock::now() >= deadline;
        // True here also ends the executor's wait; ranOut then tells a timeout from success.
        return ranOut;
      },
      where);
  if (!ranOut) return true;
  // A string_view need not end in a null, hence the explicit length.
  std::fprintf(stderr, "[  HANG    ] %s: waited %lld ms for %.*s (%s:%u)\n", CurrentTestName().c_str(),
               static_cast<long long>(bound.count()), static_cast<int>(what.size()), what.data(), where.file_name(),
               where.line());
  ADD_FAILURE_AT(where.file_name(), static_cast<int>(where.line()))
      << CurrentTestName() << ": waited " << bound.count() << " ms for " << what;
  return false;
}

void InstallExecutorWaitBound() {
  MainThreadExecutor::Instance().SetWaitLimit(
      ExecutorWaitBound, [](const std::source_location& where, std::chrono::milliseconds limit) {
        // Written at once: the throw that follows may end the process (a wait in a destructor).
        std::fprintf(stderr, "[  HANG    ] %s: the wait at %s:%u did not end within %lld ms\n",
                     CurrentTestName().c_str(), where.file_name(), where.line(),
                     static_cast<long long>(limit.count()));
        std::fflush(stderr);
        ADD_FAILURE_AT(where.file_name(), static_cast<int>(where.line()))
            << CurrentTestName() << ": the wait did not end within " << limit.count() << " ms";
      });
}

}  // namespace quorin::test
