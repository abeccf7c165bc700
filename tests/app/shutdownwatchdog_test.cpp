#include "app/shutdownwatchdog.h"

#include "tests/eventually.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace std::chrono_literals;

namespace {

struct Ended {
    std::atomic<int> calls{0};
    std::atomic<int> code{-1};
    ShutdownWatchdog::Ender ender() {
      return [this](int c) {
        code = c;
        ++calls;
      };
    }
};

TEST(ShutdownWatchdog, AStuckShutDownEndsWithTheCodeItWasArmedWith) {
  Ended            ended;
  ShutdownWatchdog dog(50ms, ended.ender());
  dog.setStage("workspace and its workers");
  const auto start = std::chrono::steady_clock::now();
  dog.arm(3);
  dog.arm(7); // a second request changes neither the code nor the deadline
  ASSERT_TRUE(TestEnv::eventually([&] { return ended.calls.load() == 1; }));
  EXPECT_GE(std::chrono::steady_clock::now() - start, 50ms);
  EXPECT_EQ(ended.code.load(), 3);
}

// A slow shut-down that keeps reaching its steps runs for twice the bound and more; once it
// stops moving, the bound counts from the last step it reached.
TEST(ShutdownWatchdog, TheBoundCountsFromTheLastStepReached) {
  Ended            ended;
  ShutdownWatchdog dog(1s, ended.ender());
  dog.arm(0);
  const auto start = std::chrono::steady_clock::now();
  while(std::chrono::steady_clock::now() - start < 2500ms) {
    dog.setStage("step");
    std::this_thread::sleep_for(100ms);
  }
  EXPECT_EQ(ended.calls.load(), 0) << "a moving shut-down was cut short";
  dog.setStage("stuck step");
  const auto lastStep = std::chrono::steady_clock::now();
  ASSERT_TRUE(TestEnv::eventually([&] { return ended.calls.load() == 1; }));
  EXPECT_GE(std::chrono::steady_clock::now() - lastStep, 1s);
}

TEST(ShutdownWatchdog, AFinishedOrUnarmedShutDownIsLeftAlone) {
  Ended ended;
  {
    ShutdownWatchdog unarmed(1ms, ended.ender());
    std::this_thread::sleep_for(20ms);
  }
  {
    ShutdownWatchdog armed(10s, ended.ender());
    armed.arm(0);
    EXPECT_TRUE(armed.isArmed());
  } // finishes long before the bound: destroying it disarms at once
  EXPECT_EQ(ended.calls.load(), 0);
}

}
