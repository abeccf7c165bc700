#include "platform/core/application.h"
#include "platform/core/clock.h"
#include "platform/core/timer.h"
#include "platform/ui/modalloop.h"
#include "platform/ui/systemapi.h"
#include "platform/ui/window.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

using namespace Tempest;

namespace {

// Counts the turns in which the window was asked for a frame.
class CountingWindow : public Window {
  public:
    CountingWindow() : Window(100, 100) {}
    int  frames = 0;
    void renderFrame() override {
      if(takeRepaintRequest())
        ++frames;
    }
};

// Disconnects a listener of SystemApi::onModalLoopStarted when the test ends.
struct ModalScript {
    Signal<void(ModalLoop&)>::Id id;
    template <class F>
    explicit ModalScript(F&& fn) : id(SystemApi::onModalLoopStarted().connect(std::forward<F>(fn))) {}
    ~ModalScript() { SystemApi::onModalLoopStarted().disconnect(id); }
};

}

TEST(ModalLoop, RunsBeforeExecNestsTwoDeepWithTimersAndExitEndsEveryLoop) {
  ManualClock clock;
  Application app(&clock);
  Window      window(200, 100);

  std::vector<std::string> trace;
  Timer                    tick;
  int                      ticks = 0;
  tick.timeout.connect([&] { ++ticks; });
  tick.start(5);

  ModalLoop   outer, inner;
  ModalScript script([&](ModalLoop& loop) {
    if(&loop == &outer) {
      trace.push_back("outer started");
      Application::post([&] {
        trace.push_back("outer posted");
        inner.exec();
        trace.push_back("inner returned");
      });
    } else {
      trace.push_back("inner started");
      Application::post([&] {
        clock.advance(5);
        Application::post([&] {
          clock.advance(5);
          Application::post([&] {
            trace.push_back("ticks " + std::to_string(ticks));
            SystemApi::exit();
          });
        });
      });
    }
  });

  const int outerResult = outer.exec();
  trace.push_back("outer returned " + std::to_string(outerResult));
  EXPECT_FALSE(Application::isRunning());

  // The exit request still stands: the outer loop returns without waiting for anything (a
  // wait would never end, nothing else is queued).
  EXPECT_EQ(app.exec(), 0);
  EXPECT_EQ(trace, (std::vector<std::string>{"outer started", "outer posted", "inner started", "ticks 2",
                                             "inner returned", "outer returned -1"}));
}

TEST(ModalLoop, ExitCodeOfTheLoopAndTheLoopGoesOn) {
  ManualClock clock;
  Application app(&clock);
  Window      window(10, 10);
  ModalLoop   loop;
  ModalScript script([&](ModalLoop& l) { Application::post([&l] { l.exit(7); }); });
  EXPECT_EQ(loop.exec(), 7);
  EXPECT_TRUE(Application::isRunning());
}

TEST(ModalLoop, ATimerDoesNotFireAgainWhileItsHandlerRunsALoop) {
  ManualClock clock;
  Application app(&clock);
  Timer       ask;
  int         asked = 0;
  ModalLoop   question;
  ask.timeout.connect([&] {
    ++asked;
    // The question stays open for several periods of the timer that opened it.
    Application::post([&] {
      clock.advance(50);
      Application::post([&] { question.exit(); });
    });
    question.exec();
  });
  ask.start(10);
  clock.advance(10);
  Application::processEvents();
  EXPECT_EQ(asked, 1);
  // Back in the outer loop the timer runs again, a period after its handler returned.
  clock.advance(10);
  Application::processEvents();
  EXPECT_EQ(asked, 2);
}

TEST(ModalLoop, DeferredDeletionWaitsForTheLoopThatRequestedIt) {
  ManualClock clock;
  Application app(&clock);
  Window      window(10, 10);
  auto&       doomed = window.addWidget(new Widget());
  WidgetRef   ref(&doomed);
  ModalLoop   dialog;
  bool        aliveInDialog = false;
  ModalScript script([&](ModalLoop& l) {
    Application::post([&] {
      Application::post([&] {
        aliveInDialog = bool(ref);
        l.exit();
      });
    });
  });
  doomed.deleteLater();
  dialog.exec();
  EXPECT_TRUE(aliveInDialog);
  Application::processEvents();
  EXPECT_FALSE(ref);
}

TEST(EventLoop, UpdateWakesTheLoopAndFramesFollowRepaintRequests) {
  ManualClock    clock;
  Application    app(&clock);
  CountingWindow window;
  Application::processEvents(); // the first frame of a new window
  EXPECT_EQ(window.frames, 1);
  Application::processEvents();
  EXPECT_EQ(window.frames, 1);

  auto& child = window.addWidget(new Widget());
  Application::processEvents();
  child.update();
  child.update();
  Application::processEvents();
  EXPECT_EQ(window.frames, 3);
}

TEST(EventLoop, BlockingTurnWaitsWithoutSpinningAndWakesOnPost) {
  Application app;
  Window      window(10, 10);
  Application::processEvents();
  bool        ran = false;
  std::thread poster([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    Application::post([&] { ran = true; });
  });
  const auto  cpu0 = std::clock();
  Application::processEventsBlocking();
  const auto cpu = double(std::clock() - cpu0) / CLOCKS_PER_SEC;
  poster.join();
  EXPECT_TRUE(ran);
  EXPECT_LT(cpu, 0.03);
}

TEST(EventLoop, SleepOnTheLoopThreadAdvancesAManualClock) {
  ManualClock clock;
  Application app(&clock);
  const auto  wall0 = std::chrono::steady_clock::now();
  Application::sleep(10000);
  EXPECT_EQ(Application::tickCount(), 10000u);
  // Had it slept on the wall clock, it would have taken all ten seconds.
  EXPECT_LT(std::chrono::steady_clock::now() - wall0, std::chrono::seconds(5));

  std::thread other([] { Application::sleep(5); });
  other.join();
  EXPECT_EQ(Application::tickCount(), 10000u);
}

TEST(EventLoop, ClosingTheLastWindowEndsTheLoopUnlessCloseIsAccepted) {
  struct Asking : Window {
      Asking() : Window(10, 10) {}
      bool stay = true;
      void closeEvent(CloseEvent& e) override {
        if(stay)
          e.accept();
      }
  };
  ManualClock clock;
  Application app(&clock);
  Asking      window;
  EXPECT_FALSE(window.requestClose());
  EXPECT_TRUE(Application::isRunning());
  window.stay = false;
  EXPECT_TRUE(window.requestClose());
  EXPECT_FALSE(Application::isRunning());
}

// A window that draws at most once per 10 ms, sleeping away the rest of an early turn, as the
// main window's frame loop does. With a manual clock the sleep moves the clock, so the limit is
// checked without waiting.
TEST(EventLoop, FrameRateLimitRunsOnTheManualClock) {
  class Limited : public Window {
    public:
      Limited() : Window(10, 10) {}
      std::vector<uint64_t> frameTimes;
      uint64_t              lastFrame = 0;
      void                  renderFrame() override {
        if(!hasRepaintRequest())
          return;
        const uint64_t now = Application::tickCount();
        if(!frameTimes.empty() && now - lastFrame < 10) {
                           Application::sleep(lastFrame + 10 - now);
                           return;
        }
        lastFrame = now;
        takeRepaintRequest();
        frameTimes.push_back(now);
        if(frameTimes.size() == 1)
          Application::post([this] {
            // Two requests 3 ms apart make one frame, 10 ms after the first.
            Application::sleep(3);
            update();
            Application::sleep(3);
            update();
          });
        else
          SystemApi::exit();
      }
  };
  ManualClock clock;
  clock.set(100);
  Application app(&clock);
  Limited     window;
  EXPECT_EQ(app.exec(), 0);
  EXPECT_EQ(window.frameTimes, (std::vector<uint64_t>{100, 110}));
}
