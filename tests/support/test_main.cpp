#include <gtest/gtest.h>

#include <clocale>

#include "platform/executor.h"

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "C");
  quorin::MainThreadExecutor::Instance().SetMainThread();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
