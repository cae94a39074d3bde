// Bounded waits for tests. A wait that runs out fails the running test with its name and
// what it waited for, and returns false, so a hang in the program under test never hangs
// the run.
#pragma once

#include <chrono>
#include <functional>
#include <source_location>
#include <string>
#include <string_view>

namespace quorin::test {

// No single wait of a test is anywhere near this, even under sanitizers on a busy machine.
inline constexpr std::chrono::milliseconds WaitBound{60000};
// The bound every MainThreadExecutor::WaitUntil of a test runs under (test_main installs it).
inline constexpr std::chrono::milliseconds ExecutorWaitBound{120000};

// "Suite.Name" of the running test ("(no test)" outside one).
std::string CurrentTestName();

// Waits on the main thread (draining the executor) until done() holds or bound has passed.
bool WaitUntil(std::string_view what, const std::function<bool()>& done, std::chrono::milliseconds bound = WaitBound,
               std::source_location where = std::source_location::current());

// Installs ExecutorWaitBound on the executor with a reporter that names the test and the wait.
void InstallExecutorWaitBound();

}  // namespace quorin::test
