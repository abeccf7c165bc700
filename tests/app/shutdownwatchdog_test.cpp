#include "app/shutdownwatchdog.h"

#include "platform/core/log.h"
#include "tests/eventually.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

struct Ended {
    std::atomic<int>        calls{0};
    std::atomic<int>        code{-1};
    ShutdownWatchdog::Ender ender() {
      return [this](int c) {
        code = c;
        ++calls;
      };
    }
};

// The error lines logged while it lives; the watchdog logs from its own thread.
class ErrorLines {
  public:
    ErrorLines() {
      Tempest::Log::setOutputCallback([this](Tempest::Log::Mode mode, const char* text) {
        if(mode != Tempest::Log::Error)
          return;
        std::lock_guard<std::mutex> guard(lock);
        lines.emplace_back(text);
      });
    }
    ~ErrorLines() { Tempest::Log::setOutputCallback(nullptr); }
    std::vector<std::string> get() const {
      std::lock_guard<std::mutex> guard(lock);
      return lines;
    }

  private:
    mutable std::mutex       lock;
    std::vector<std::string> lines;
};

// An abandoned shut-down is not a clean one, whatever the event loop answered, and the log
// names the step that was running: the last one begun, not an earlier one.
TEST(ShutdownWatchdog, AStuckShutDownExitsNonZeroNamingTheStepThatDidNotFinish) {
  const ErrorLines errors;
  Ended            ended;
  ShutdownWatchdog dog(50ms, ended.ender());
  dog.setStage("network");
  dog.setStage("workspace and its workers");
  const auto start = std::chrono::steady_clock::now();
  dog.arm();
  dog.arm(); // a second request does not move the deadline
  ASSERT_TRUE(TestEnv::eventually([&] { return ended.calls.load() == 1; }));
  EXPECT_GE(std::chrono::steady_clock::now() - start, 50ms);
  EXPECT_NE(ended.code.load(), 0);
  EXPECT_EQ(ended.code.load(), ShutdownWatchdog::AbandonedExitCode);
  const auto lines = errors.get();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "shutdown: \"workspace and its workers\" did not finish within 50 ms - abandoned with the "
                      "threads still running; exiting with code " +
                          std::to_string(ShutdownWatchdog::AbandonedExitCode));
}

// A slow shut-down that keeps reaching its steps runs for twice the bound and more; once it
// stops moving, the bound counts from the last step it reached.
TEST(ShutdownWatchdog, TheBoundCountsFromTheLastStepReached) {
  Ended            ended;
  ShutdownWatchdog dog(1s, ended.ender());
  dog.arm();
  const auto start = std::chrono::steady_clock::now();
  while(std::chrono::steady_clock::now() - start < 2500ms) {
    dog.setStage("step");
    std::this_thread::sleep_for(100ms);
  }
  EXPECT_EQ(ended.calls.load(), 0) << "a moving shut-down was cut short";
  // Read before the step: the watchdog's deadline counts from its own reading, taken after.
  const auto lastStep = std::chrono::steady_clock::now();
  dog.setStage("stuck step");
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
    armed.arm();
    EXPECT_TRUE(armed.isArmed());
  } // finishes long before the bound: destroying it disarms at once
  EXPECT_EQ(ended.calls.load(), 0);
}

}
