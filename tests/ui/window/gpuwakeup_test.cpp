#include "ui/window/gpuwakeup.h"

#include "tests/eventually.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

struct Recorder {
    std::mutex               lock;
    std::vector<std::string> ran;
    std::atomic<int>         woken{0};
    void                     note(const std::string& s) {
                          std::lock_guard<std::mutex> g(lock);
                          ran.push_back(s);
    }
    std::vector<std::string> snapshot() {
      std::lock_guard<std::mutex> g(lock);
      return ran;
    }
};

// The wait runs on the waker's thread, the caller goes on; the wake-up comes when it returns.
TEST(GpuWakeup, WakesOnceTheWaitReturnsAndRunsOnlyTheLatestOfTheRequestsMadeMeanwhile) {
  Recorder           r;
  std::promise<void> gpuDone;
  auto               done = gpuDone.get_future().share();
  GpuWakeup          waker([&r] { ++r.woken; });

  waker.request([&r, done] {
    r.note("frames");
    done.wait();
  });
  ASSERT_TRUE(TestEnv::eventually([&] { return r.snapshot().size() == 1; }));
  waker.request([&r] { r.note("stale"); });
  waker.request([&r] { r.note("idle"); });
  EXPECT_EQ(r.woken.load(), 0) << "nothing is done yet";

  gpuDone.set_value();
  ASSERT_TRUE(TestEnv::eventually([&] { return r.woken.load() == 2; }));
  EXPECT_EQ(r.snapshot(), (std::vector<std::string>{"frames", "idle"}));
}

// A failing wait (a lost device) still wakes the caller, who then meets the failure itself.
TEST(GpuWakeup, AFailingWaitStillWakes) {
  std::atomic<int> woken{0};
  GpuWakeup        waker([&woken] { ++woken; });
  waker.request([] { throw std::runtime_error("device lost"); });
  EXPECT_TRUE(TestEnv::eventually([&] { return woken.load() == 1; }));
}

}
