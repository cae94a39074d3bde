#include <gtest/gtest.h>

#include <clocale>

#include "platform/executor.h"
#include "platform/seams.h"
#include "tests/support/wait.h"

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "C");
  quorin::MainThreadExecutor::Instance().SetMainThread();
  // An empty required seam that is called is a programming error: it fails the running test.
  quorin::SetEmptySeamReporter([](const std::string& name) {
    ADD_FAILURE() << "the seam " << name << " was called but nothing fills it";
  });
  // A wait that never ends fails its test instead of hanging the run.
  quorin::test::InstallExecutorWaitBound();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
