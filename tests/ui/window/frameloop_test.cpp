#include "tests/platform/ui/uifixture.h"

#include "platform/core/application.h"
#include "platform/gfx/swapchain.h"
#include "platform/ui/widget.h"
#include "tests/ui/window/fakeframebackend.h"
#include "ui/window/frameloop.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

using namespace Tempest;

namespace {

struct FrameLoopTest : ::testing::Test {
    UiTest::Harness h;
    FakeBackend     gpu{h.clock};
    int             deliveries = 0;
    bool            viewDirty  = false;
    FrameLoop       loop{gpu, {[this] { ++deliveries; }, [this] { return viewDirty; }}};

    FrameLoopTest() {
      // lastFrameTick starts at 0: a clock at 0 would hold the first frame back.
      h.clock.set(1000);
      h.window.takeRepaintRequest();
      // The flag is process-wide: a test that raises it lets a frame take it.
      EXPECT_FALSE(FrameLoop::repaintRequested());
    }

    int present() const { return int(gpu.presentTicks.size()); }
};

TEST_F(FrameLoopTest, IdleTurnsOnlyDeliverResults) {
  for(int i = 0; i < 100; ++i)
    EXPECT_FALSE(loop.turn(h.window));
  EXPECT_EQ(deliveries, 100);
  EXPECT_EQ(present(), 0);
  EXPECT_EQ(h.clock.nowMs(), 1000u) << "an idle turn never sleeps";
}

TEST_F(FrameLoopTest, TwoUpdatesThreeMillisecondsApartDrawTwoFramesTenApart) {
  h.window.update();
  EXPECT_TRUE(loop.turn(h.window));
  h.clock.advance(3);
  h.window.update();
  // The early turn sleeps the rest of the interval (7 ms) and draws nothing; the next one draws.
  EXPECT_FALSE(loop.turn(h.window));
  EXPECT_EQ(h.clock.nowMs(), 1010u);
  EXPECT_TRUE(loop.turn(h.window));
  ASSERT_EQ(present(), 2);
  EXPECT_EQ(gpu.presentTicks[0], 1000u);
  EXPECT_GE(gpu.presentTicks[1], 1010u);
  EXPECT_EQ(gpu.steps, (std::vector<std::string>{"paint", "present 0 0", "paint", "present 1 1"}));
  EXPECT_EQ(loop.lastFrameTick(), 1010u);
  EXPECT_EQ(loop.slot(), 0u);
}

TEST_F(FrameLoopTest, ADirtyViewAlonePresentsWithoutRepaintingTheTree) {
  viewDirty = true;
  EXPECT_TRUE(loop.turn(h.window));
  EXPECT_EQ(gpu.paints, 0);
  EXPECT_EQ(present(), 1);
}

TEST_F(FrameLoopTest, RequestRepaintFromAThreadWakesTheLoopAndRepaintsTheTree) {
  std::thread worker([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    FrameLoop::requestRepaint();
  });
  // Nothing is due: the loop blocks until the worker's wake.
  Application::processEventsBlocking();
  worker.join();
  EXPECT_TRUE(FrameLoop::repaintRequested());
  EXPECT_TRUE(loop.turn(h.window));
  EXPECT_EQ(gpu.paints, 1);
  EXPECT_FALSE(FrameLoop::repaintRequested());
}

TEST_F(FrameLoopTest, SuboptimalSwapchainIsResetAndTheSlotKept) {
  gpu.throwsLeft = 1;
  h.window.update();
  EXPECT_FALSE(loop.turn(h.window));
  EXPECT_EQ(loop.slot(), 0u);
  EXPECT_EQ(loop.lastFrameTick(), 1000u);

  // The reset and the frame come one interval later, in the same slot.
  EXPECT_FALSE(loop.turn(h.window));
  EXPECT_TRUE(loop.turn(h.window));
  EXPECT_EQ(gpu.steps, (std::vector<std::string>{"reset", "paint", "present 0 0"}));
  EXPECT_EQ(gpu.presentTicks, std::vector<uint64_t>{1010});
  EXPECT_EQ(loop.slot(), 1u);
}

TEST_F(FrameLoopTest, AMinimisedWindowDropsItsRequestInsteadOfRetrying) {
  gpu.throwsLeft = 1;
  gpu.images     = false;
  h.window.update();
  EXPECT_FALSE(loop.turn(h.window));
  h.clock.advance(FrameLoop::FrameInterval);
  EXPECT_FALSE(loop.turn(h.window));
  EXPECT_FALSE(h.window.hasRepaintRequest());
  for(int i = 0; i < 5; ++i) {
    h.clock.advance(FrameLoop::FrameInterval);
    EXPECT_FALSE(loop.turn(h.window));
  }
  EXPECT_EQ(gpu.steps, (std::vector<std::string>{"reset"}));
}

// The GPU's queue is shared with the workers, whose passes may hold it for minutes: the loop
// never blocks on it and never polls it. It asks the backend for a wake-up and lets the event
// loop sleep meanwhile (wantsTurn is false), answering whatever events come.
TEST_F(FrameLoopTest, BusyFramesPostponeTheNextFrameUntilTheGpuWakesTheLoop) {
  gpu.busy = true;
  h.window.update();
  EXPECT_TRUE(loop.wantsTurn(h.window.hasRepaintRequest()));
  EXPECT_FALSE(loop.turn(h.window));
  EXPECT_EQ(gpu.wakes, std::vector<std::string>{"frames"});
  EXPECT_FALSE(loop.wantsTurn(h.window.hasRepaintRequest())) << "the event loop may sleep";
  EXPECT_TRUE(h.window.hasRepaintRequest()) << "the request waits for the frame";
  // An input event runs a turn meanwhile: it looks again, never waits.
  EXPECT_FALSE(loop.turn(h.window));
  EXPECT_EQ(h.clock.nowMs(), 1000u);
  EXPECT_TRUE(gpu.steps.empty());

  gpu.finish();
  EXPECT_TRUE(loop.turn(h.window));
  EXPECT_EQ(gpu.steps, (std::vector<std::string>{"paint", "present 0 0"}));
}

// Every turn that cannot go on for the GPU asks for the wake-up that lets it go on.
TEST_F(FrameLoopTest, EachWaitForTheGpuAsksForTheWakeUpItNeeds) {
  struct Case {
      const char* name;
      bool        busyFrames;
      bool        deferred;
      bool        reset;
      uint64_t    laterMs; // after the first turn, the time of the turn looked at
      const char* wake;
  };
  const Case cases[] = {
      {"frames in flight", true, false, false, 0, "frames"},
      {"deferred presentation", false, true, false, 30, "idle 70"},
      {"overdue presentation of an unfinished frame", true, true, false, FrameLoop::MaxPresentDelay, "frames"},
      {"reset while the window's frames run", true, true, true, 10, "frames"},
  };
  for(const Case& c : cases) {
    SCOPED_TRACE(c.name);
    h.clock.advance(1000);
    FakeBackend backend(h.clock);
    FrameLoop   l(backend, {});
    backend.deferPresents = c.deferred;
    h.window.update();
    l.turn(h.window);
    backend.busy = c.busyFrames;
    if(c.reset)
      l.requestReset();
    h.clock.advance(c.laterMs);
    h.window.update();
    backend.wakes.clear();
    EXPECT_FALSE(l.turn(h.window));
    EXPECT_EQ(backend.wakes, std::vector<std::string>{c.wake});
    EXPECT_FALSE(l.wantsTurn(true));
    h.window.takeRepaintRequest();
  }
}

TEST_F(FrameLoopTest, ADeferredPresentationIsFinishedBeforeTheNextFrame) {
  gpu.deferPresents = true;
  h.window.update();
  EXPECT_FALSE(loop.turn(h.window));
  EXPECT_EQ(loop.slot(), 1u) << "the frame was submitted with its slot";
  // While it waits, new requests draw nothing: the acquired image is still to be shown.
  h.window.update();
  for(int i = 0; i < 3; ++i) {
    h.clock.advance(FrameLoop::FrameInterval);
    EXPECT_FALSE(loop.turn(h.window));
  }
  gpu.deferPresents = false;
  h.clock.advance(FrameLoop::FrameInterval);
  EXPECT_TRUE(loop.turn(h.window));
  h.clock.advance(FrameLoop::FrameInterval);
  EXPECT_TRUE(loop.turn(h.window));
  EXPECT_EQ(gpu.steps, (std::vector<std::string>{"paint", "deferred 0 0", "finish", "paint", "present 1 1"}));
}

// The interval is kept between drawn frames: a late presentation of one frame does not hold the
// next frame back another interval.
TEST_F(FrameLoopTest, AFrameAfterALatePresentationIsDrawnAtOnce) {
  gpu.deferPresents = true;
  h.window.update();
  EXPECT_FALSE(loop.turn(h.window));
  h.window.update();
  h.clock.advance(3 * FrameLoop::FrameInterval);
  EXPECT_FALSE(loop.turn(h.window));
  gpu.deferPresents = false;
  EXPECT_TRUE(loop.turn(h.window)) << "the waiting frame is presented";
  EXPECT_TRUE(loop.turn(h.window)) << "the next frame waited for the interval again";
  EXPECT_EQ(gpu.steps, (std::vector<std::string>{"paint", "deferred 0 0", "finish", "paint", "present 1 1"}));
  EXPECT_EQ(gpu.presentTicks,
            (std::vector<uint64_t>{1000u + 3 * FrameLoop::FrameInterval, 1000u + 3 * FrameLoop::FrameInterval}));
}

TEST_F(FrameLoopTest, WorkersThatKeepTheQueueBusyCannotStarveTheWindow) {
  gpu.deferPresents = true; // the queue never becomes idle
  h.window.update();
  EXPECT_FALSE(loop.turn(h.window));
  int turns = 0;
  while(gpu.presentTicks.empty() && turns++ < 50) {
    h.clock.advance(FrameLoop::FrameInterval);
    loop.turn(h.window);
  }
  ASSERT_EQ(gpu.presentTicks.size(), 1u);
  EXPECT_EQ(gpu.presentTicks[0], 1000u + FrameLoop::MaxPresentDelay);
  EXPECT_EQ(gpu.steps, (std::vector<std::string>{"paint", "deferred 0 0", "finish overdue"}));
}

// A resize waits at most for the window's own frame, never for the work other threads queued.
TEST_F(FrameLoopTest, AResetWaitsForTheFramesInFlightButNotForTheQueue) {
  gpu.deferPresents = true; // other threads' work keeps the queue busy throughout
  h.window.update();
  EXPECT_FALSE(loop.turn(h.window));
  gpu.busy = true;
  loop.requestReset();
  for(int i = 0; i < 3; ++i) {
    h.clock.advance(FrameLoop::FrameInterval);
    EXPECT_FALSE(loop.turn(h.window));
  }
  EXPECT_EQ(gpu.steps, (std::vector<std::string>{"paint", "deferred 0 0"}));
  gpu.busy = false;
  h.clock.advance(FrameLoop::FrameInterval);
  loop.turn(h.window);
  // The reset drops the image that waited and the window is drawn anew at its new size, while
  // the queue is still busy.
  EXPECT_EQ(gpu.steps, (std::vector<std::string>{"paint", "deferred 0 0", "reset", "paint", "deferred 1 1"}));
}

TEST_F(FrameLoopTest, ContinuousChangesNeverDrawFasterThanTheInterval) {
  // A view that is dirty on every turn: the turns that come early sleep, never spin.
  viewDirty = true;
  int turns = 0;
  while(h.clock.nowMs() < 1100) {
    loop.turn(h.window);
    ++turns;
  }
  EXPECT_EQ(present(), 10);
  EXPECT_LE(turns, 20);
  for(size_t i = 1; i < gpu.presentTicks.size(); ++i)
    EXPECT_GE(gpu.presentTicks[i] - gpu.presentTicks[i - 1], FrameLoop::FrameInterval);
}

TEST_F(FrameLoopTest, SpareMemoryGoesOnlyAfterTheDelayWithoutFrames) {
  for(int i = 0; i < 3; ++i)
    loop.turn(h.window);
  h.clock.advance(FrameLoop::SpareMemoryDelay);
  Application::processEvents();
  EXPECT_EQ(gpu.spareReleases, 0) << "nothing was drawn yet";

  // A drag: a frame every 16 ms with idle turns between them keeps the memory.
  for(int frame = 0; frame < 200; ++frame) {
    h.window.update();
    EXPECT_TRUE(loop.turn(h.window));
    EXPECT_FALSE(loop.turn(h.window));
    h.clock.advance(16);
    Application::processEvents();
  }
  EXPECT_EQ(gpu.spareReleases, 0) << "released between the frames of a drag";

  // Quiet for the delay after the last frame: released once, and not again while idle.
  h.clock.advance(FrameLoop::SpareMemoryDelay);
  Application::processEvents();
  EXPECT_EQ(gpu.spareReleases, 1);
  for(int i = 0; i < 3; ++i) {
    EXPECT_FALSE(loop.turn(h.window));
    h.clock.advance(FrameLoop::SpareMemoryDelay);
    Application::processEvents();
  }
  EXPECT_EQ(gpu.spareReleases, 1);

  // Frames drawn without an idle turn between them hold the release back too.
  h.window.update();
  EXPECT_TRUE(loop.turn(h.window));
  EXPECT_FALSE(loop.turn(h.window));
  h.clock.advance(FrameLoop::SpareMemoryDelay - 1);
  h.window.update();
  EXPECT_TRUE(loop.turn(h.window));
  h.clock.advance(FrameLoop::SpareMemoryDelay - 1);
  Application::processEvents();
  EXPECT_EQ(gpu.spareReleases, 1);
  EXPECT_FALSE(loop.turn(h.window));
  h.clock.advance(FrameLoop::SpareMemoryDelay);
  Application::processEvents();
  EXPECT_EQ(gpu.spareReleases, 2);
}

}
