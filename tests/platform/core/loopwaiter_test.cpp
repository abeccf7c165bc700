// The loop sleeping in a native waiter: it is handed the time to the next timer, it is woken
// by posted work and exit requests from other threads, and every wake runs exactly one turn.

#include "platform/core/application.h"
#include "platform/core/timer.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

using namespace Tempest;

namespace {

// Sleeps on a condition variable like a window system's event wait; counts waits and wakes.
class FakeWaiter final : public LoopWaiter {
  public:
    void wait(uint64_t timeoutMs) override {
      std::unique_lock<std::mutex> g(lock);
      timeouts.push_back(timeoutMs);
      if(!pending) {
        if(timeoutMs == UINT64_MAX)
          cv.wait(g, [this] { return pending; });
        else
          cv.wait_for(g, std::chrono::milliseconds(timeoutMs), [this] { return pending; });
      }
      pending = false;
    }
    void wake() override {
      {
        std::lock_guard<std::mutex> g(lock);
        pending = true;
        ++wakes;
      }
      cv.notify_all();
    }

    std::mutex              lock;
    std::condition_variable cv;
    bool                    pending = false;
    int                     wakes   = 0;
    std::vector<uint64_t>   timeouts;
};

struct Installed {
    explicit Installed(LoopWaiter& w) { Application::setLoopWaiter(&w); }
    ~Installed() { Application::setLoopWaiter(nullptr); }
};

}

TEST(LoopWaiter, PostedWorkAndExitFromAnotherThreadWakeIt) {
  Application app;
  FakeWaiter  waiter;
  Installed   installed(waiter);
  int         ran = 0;

  std::thread other([&] {
    Application::post([&] { ++ran; });
    Application::post([&] { Application::exit(7); });
  });
  EXPECT_EQ(app.exec(), 7);
  other.join();
  EXPECT_EQ(ran, 1);
  EXPECT_GE(waiter.wakes, 2);
}

TEST(LoopWaiter, IsHandedTheTimeToTheNextTimerAndEachWakeRunsOneTurn) {
  Application app;
  FakeWaiter  waiter;
  Installed   installed(waiter);
  Timer       timer;
  int         fired = 0;
  timer.timeout.connect([&] {
    if(++fired == 3)
      Application::exit();
  });
  timer.start(20);
  const uint64_t turnsBefore = Application::turnCount();
  app.exec();

  EXPECT_EQ(fired, 3);
  ASSERT_FALSE(waiter.timeouts.empty());
  for(uint64_t t : waiter.timeouts)
    EXPECT_LE(t, 20u) << "the wait ends no later than the timer";
  // One turn before the first wait, then one per return from the waiter.
  EXPECT_EQ(Application::turnCount() - turnsBefore, waiter.timeouts.size() + 1);
}

TEST(LoopWaiter, AnIdleLoopWaitsWithoutATimeOut) {
  Application app;
  FakeWaiter  waiter;
  Installed   installed(waiter);
  std::thread other([&] {
    // Exit only once the loop sleeps.
    while(true) {
      {
        std::lock_guard<std::mutex> g(waiter.lock);
        if(!waiter.timeouts.empty())
          break;
      }
      std::this_thread::yield();
    }
    Application::exit();
  });
  app.exec();
  other.join();
  EXPECT_EQ(waiter.timeouts.front(), UINT64_MAX);
}
