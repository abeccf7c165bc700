#include "platform/core/application.h"
#include "platform/core/timer.h"
#include "tests/eventually.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

using namespace Tempest;

TEST(Timer, FiresOnTheLoopThreadInDueOrderWithAManualClock) {
  ManualClock clock;
  Application app(&clock);

  Timer            slow, fast;
  std::vector<int> fired;
  slow.timeout.connect([&] { fired.push_back(10); });
  fast.timeout.connect([&] { fired.push_back(3); });
  slow.start(10);
  fast.start(3);

  EXPECT_FALSE(app.processEvents());
  clock.advance(3);
  EXPECT_TRUE(app.processEvents());
  EXPECT_EQ(fired, (std::vector<int>{3}));

  clock.advance(3);
  app.processEvents();
  clock.advance(4);
  app.processEvents();
  // At 10 the fast timer, due at 9, runs before the slow one due at 10.
  EXPECT_EQ(fired, (std::vector<int>{3, 3, 3, 10}));
}

TEST(Timer, LateTimerFiresOnceThenKeepsItsPeriodFromNow) {
  ManualClock clock;
  Application app(&clock);
  Timer       t;
  int         n = 0;
  t.timeout.connect([&] { ++n; });
  t.start(1);
  clock.advance(50);
  app.processEvents();
  EXPECT_EQ(n, 1);
  app.processEvents();
  EXPECT_EQ(n, 1);
  clock.advance(1);
  app.processEvents();
  EXPECT_EQ(n, 2);
}

TEST(Timer, StoppedOrDestroyedTimersDoNotFire) {
  ManualClock clock;
  Application app(&clock);
  int         n = 0;
  Timer       stopped;
  stopped.timeout.connect([&] { ++n; });
  stopped.start(1);
  stopped.stop();
  {
    Timer gone;
    gone.timeout.connect([&] { ++n; });
    gone.start(1);
  }
  // A listener that deletes a timer due in the same turn.
  auto  victim = std::make_unique<Timer>();
  Timer killer;
  killer.timeout.connect([&] { victim.reset(); });
  victim->timeout.connect([&] { ++n; });
  killer.start(1);
  victim->start(2);
  clock.advance(5);
  app.processEvents();
  EXPECT_EQ(n, 0);
  EXPECT_FALSE(stopped.isRunning());
}

TEST(Application, ExecBlocksUntilExitFromAnotherThreadAndRunsPostedEvents) {
  Application       app;
  std::atomic<bool> ranOnLoop{false};
  const auto        loopThread = std::this_thread::get_id();
  std::atomic<bool> ran{false};
  std::thread       other([&] {
    Application::post([&] {
      ranOnLoop = std::this_thread::get_id() == loopThread;
      ran       = true;
    });
    // Exit only once the loop has run the event, however busy the machine is.
    TestEnv::eventually([&] { return ran.load(); });
    Application::exit(7);
  });
  EXPECT_EQ(app.exec(), 7);
  other.join();
  EXPECT_TRUE(ranOnLoop);
}

TEST(Application, ExecWakesForRealTimers) {
  Application app;
  Timer       t;
  int         n = 0;
  t.timeout.connect([&] {
    if(++n == 3)
      Application::exit(0);
  });
  const auto start = Application::tickCount();
  t.start(5);
  EXPECT_EQ(app.exec(), 0);
  EXPECT_EQ(n, 3);
  EXPECT_GE(Application::tickCount() - start, 15u);
}

TEST(Timer, StartedBeforeTheApplicationFollowsItsClock) {
  Timer early;
  int   n = 0;
  early.timeout.connect([&] { ++n; });
  early.start(5);

  ManualClock clock;
  clock.set(1000);
  Application app(&clock);
  app.processEvents();
  EXPECT_EQ(n, 0);
  clock.advance(5);
  app.processEvents();
  EXPECT_EQ(n, 1);
}

// SIGINT is turned into exit() on another thread from the first moments of start-up, before
// the application object exists; that request must still end the loop.
TEST(Application, ExitRequestedBeforeTheApplicationEndsItsLoop) {
  Application::exit(3);
  Application app;
  Timer       fallback;
  fallback.timeout.connect([] { Application::exit(-1); });
  fallback.start(200);
  EXPECT_EQ(app.exec(), 3);
}

TEST(Application, ExitRequestOfAFinishedApplicationDoesNotReachTheNext) {
  {
    Application first;
    Application::exit(3);
  }
  Application second;
  Timer       t;
  t.timeout.connect([] { Application::exit(4); });
  t.start(1);
  EXPECT_EQ(second.exec(), 4);
}

// A modal loop that runs before exec() may be ended by exit(); exec() must then return at once.
TEST(Application, ExitRequestStaysUntilTheApplicationIsDestroyed) {
  ManualClock clock;
  Application app(&clock);
  Application::exit(5);
  EXPECT_FALSE(Application::isRunning());
  EXPECT_EQ(app.exec(), 5);
  EXPECT_EQ(app.exec(), 5);
  EXPECT_FALSE(Application::isRunning());
}

TEST(Timer, DoesNotFireAgainWhileItsOwnHandlerRuns) {
  ManualClock clock;
  Application app(&clock);
  Timer       t, other;
  int         depth = 0, maxDepth = 0, otherFired = 0;
  other.timeout.connect([&] { ++otherFired; });
  other.start(1);
  t.timeout.connect([&] {
    maxDepth = std::max(maxDepth, ++depth);
    // A handler that pumps the loop itself, as a question asked from a timer does.
    for(int i = 0; i < 5; ++i) {
      clock.advance(10);
      Application::processEvents();
    }
    --depth;
  });
  t.start(1);
  clock.advance(1);
  Application::processEvents();
  EXPECT_EQ(maxDepth, 1);
  EXPECT_GE(otherFired, 5); // the other timer still runs inside
}
