// The frame loop on a real SDL window's swapchain on a private X server, with the validation
// layer on: frames alternate between the two slots, a minimised window's empty swapchain is
// reset without a frame, and frames keep coming through minimise, restore and resize while a
// worker's passes share the queue.

#include "tests/eventually.h"
#include "tests/platform/gfx/heldqueue.h"
#include "tests/platform/window/sdlwindowfixture.h"

#include "platform/core/application.h"
#include "platform/core/clock.h"
#include "platform/gfx/device.h"
#include "platform/ui/panel.h"
#include "platform/ui/textureatlas.h"
#include "platform/ui/window.h"
#include "platform/window/sdlwindow.h"
#include "ui/window/frameloop.h"
#include "ui/window/swapchainframes.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

using namespace Tempest;

namespace {

using SwapchainFramesTest = ZorvaTest::SdlWindowFixture;

}

TEST_F(SwapchainFramesTest, FramesAlternateSlotsAndAnEmptySwapchainIsReset) {
  ManualClock clock;
  clock.set(1000);
  Application app(&clock);
  SdlWindow*  raw = native.get();
  Window      window(std::move(native));
  window.addWidget(new Panel()).setGeometry(0, 0, 320, 200);
  TextureAtlas atlas(dev());
  int          viewRenders = 0;
  {
    SwapchainFrames frames(dev(), *raw, atlas, [&](Encoder<CommandBuffer>&, uint32_t) { ++viewRenders; });
    FrameLoop       loop(frames, {});
    // A software device presents a drawn frame only once the queue is idle: the next turn,
    // after its fences, presents it.
    const auto turnShown = [&] {
      if(loop.turn(window))
        return true;
      frames.waitAllFences();
      clock.advance(FrameLoop::FrameInterval);
      return loop.turn(window);
    };

    for(uint32_t expectedSlot : {0u, 1u, 0u}) {
      window.update();
      EXPECT_EQ(loop.slot(), expectedSlot);
      EXPECT_TRUE(turnShown());
      EXPECT_FALSE(window.hasRepaintRequest());
      clock.advance(FrameLoop::FrameInterval);
    }
    EXPECT_EQ(viewRenders, 3);

    SDL_HideWindow(SDL_GetWindowFromID(raw->sdlId()));
    ASSERT_TRUE(pumpUntil(*raw, [&] { return raw->isMinimized(); }));
    frames.resetSwapchain();
    ASSERT_TRUE(frames.swapchain().isEmpty());
    window.update();
    EXPECT_FALSE(loop.turn(window));
    // The swapchain is made anew at a later turn, once the queue is idle.
    frames.waitAllFences();
    clock.advance(FrameLoop::FrameInterval);
    EXPECT_FALSE(loop.turn(window));
    EXPECT_EQ(loop.slot(), 1u) << "an abandoned frame keeps its slot";
    EXPECT_FALSE(window.hasRepaintRequest()) << "a minimised window must not keep the loop busy";

    SDL_ShowWindow(SDL_GetWindowFromID(raw->sdlId()));
    ASSERT_TRUE(pumpUntil(*raw, [&] { return !raw->isMinimized() && window.hasRepaintRequest(); }))
        << "showing the window again asks for a repaint";
    clock.advance(FrameLoop::FrameInterval);
    frames.resetSwapchain();
    EXPECT_TRUE(turnShown());
    EXPECT_EQ(loop.slot(), 0u);
    frames.waitAllFences();
  }
}

namespace {

// A worker's passes, one after the other, each waited for on the worker's thread as the node and
// paint workers do.
class Worker {
  public:
    explicit Worker(Device& device)
      : thread([this, &device] {
          auto target = device.attachment(TextureFormat::RGBA8, 256, 256);
          auto cmd    = device.commandBuffer();
          auto fence  = device.fence();
          while(!stop.load()) {
            {
              auto enc = cmd.startEncoding(device);
              enc.setFramebuffer({{target, ClearColor{0.f, 1.f, 0.f, 1.f}}});
            }
            device.submit(cmd, fence);
            fence.wait("the test's worker");
            ++passes;
          }
        }) {}
    ~Worker() {
      stop = true;
      thread.join();
    }
    Worker(const Worker&)            = delete;
    Worker& operator=(const Worker&) = delete;

    std::atomic<uint64_t> passes{0};

  private:
    std::atomic<bool> stop{false};
    std::thread       thread;
};

}

// Every way the window's swapchain goes while a frame is in some state: a frame drawn and waiting
// for its presentation behind other work, an image acquired and not drawn, a window resized with
// and without a reset request, minimised and restored. An acquisition whose semaphore no
// submission waits on, or a submission that waits on one nothing signals, would stop the one
// queue for good (the validation layer reports both): afterwards frames must still be presented
// and the worker's passes still finish.
TEST_F(SwapchainFramesTest, FramesKeepComingThroughMinimiseRestoreAndResizeWhileAWorkerRuns) {
  ManualClock clock;
  clock.set(1000);
  Application app(&clock);
  SdlWindow*  raw = native.get();
  SDL_Window* sdl = SDL_GetWindowFromID(raw->sdlId());
  Window      window(std::move(native));
  window.addWidget(new Panel()).setGeometry(0, 0, 320, 200);
  TextureAtlas atlas(dev());
  Worker       worker(dev());

  SwapchainFrames frames(dev(), *raw, atlas);
  FrameLoop       loop(frames, {});
  // Turns as the event loop does, never blocking: where the loop waits for the GPU, the next turn
  // looks again.
  const auto presentFrame = [&] {
    window.update();
    return TestEnv::eventually([&] {
      raw->processInput();
      clock.advance(FrameLoop::FrameInterval);
      return loop.turn(window);
    });
  };
  const auto turnUntil = [&](const std::function<bool()>& done) {
    return TestEnv::eventually([&] {
      raw->processInput();
      clock.advance(FrameLoop::FrameInterval);
      loop.turn(window);
      return done();
    });
  };
  const auto resize = [&](int w, int h) {
    SDL_SetWindowSize(sdl, w, h);
    return pumpUntil(*raw, [&] {
      uint32_t dw = 0, dh = 0;
      raw->drawableSize(dw, dh);
      return dw == uint32_t(w) && dh == uint32_t(h);
    });
  };
  const auto minimise = [&] {
    SDL_HideWindow(sdl);
    return pumpUntil(*raw, [&] { return raw->isMinimized(); });
  };
  const auto restore = [&] {
    SDL_ShowWindow(sdl);
    return pumpUntil(*raw, [&] { return !raw->isMinimized(); });
  };
  // Leaves a frame drawn whose presentation waits for the queue that a pass of another thread
  // holds: the state the presentation of a software device is deferred in.
  const auto drawBehindHeldQueue = [&](std::unique_ptr<ZorvaTest::HeldQueue>& held) {
    frames.waitAllFences();
    held = std::make_unique<ZorvaTest::HeldQueue>(dev());
    window.update();
    return turnUntil([&] { return frames.presentPending(); });
  };

  struct Case {
      const char*                   what;
      std::function<void()>         disturb;
      std::pair<uint32_t, uint32_t> size;
  };
  std::unique_ptr<ZorvaTest::HeldQueue> held;
  const Case                            cases[] = {
                                 {"a frame waits for its presentation, then the window is minimised and restored",
                                  [&] {
         ASSERT_TRUE(drawBehindHeldQueue(held));
         ASSERT_TRUE(minimise());
         loop.requestReset();
         loop.turn(window);
         held->release();
         ASSERT_TRUE(turnUntil([&] { return frames.swapchain().isEmpty(); }));
         ASSERT_TRUE(restore());
         loop.requestReset();
       },
                                  {320, 200}},
                                 {"a frame waits for its presentation, then the window is resized",
                                  [&] {
         ASSERT_TRUE(drawBehindHeldQueue(held));
         ASSERT_TRUE(resize(360, 240));
         loop.requestReset();
         loop.turn(window);
         held->release();
       },
                                  {360, 240}},
                                 {"an image is acquired and not drawn, then the window is minimised and restored",
                                  [&] {
         frames.waitAllFences();
         frames.acquireImage();
         ASSERT_TRUE(minimise());
         frames.resetSwapchain();
         ASSERT_TRUE(frames.swapchain().isEmpty());
         ASSERT_TRUE(restore());
         loop.requestReset();
       },
                                  {360, 240}},
                                 {"an image is acquired and not drawn, then the window is resized",
                                  [&] {
         frames.waitAllFences();
         frames.acquireImage();
         ASSERT_TRUE(resize(300, 180));
         frames.resetSwapchain();
       },
                                  {300, 180}},
                                 {"the window is resized and the swapchain finds out by itself", [&] { ASSERT_TRUE(resize(340, 220)); }, {0, 0}},
                                 {"the window is minimised and restored with frames in flight",
                                  [&] {
         ASSERT_TRUE(minimise());
         loop.requestReset();
         ASSERT_TRUE(turnUntil([&] { return frames.swapchain().isEmpty(); }));
         ASSERT_TRUE(restore());
         loop.requestReset();
       },
                                  {0, 0}},
  };

  ASSERT_TRUE(presentFrame());
  for(const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.disturb();
    ASSERT_FALSE(HasFatalFailure());
    held.reset();
    const uint64_t passesBefore = worker.passes.load();
    for(int frame = 0; frame < 3; ++frame)
      ASSERT_TRUE(presentFrame()) << "frame " << frame << " was not presented";
    if(c.size.first != 0) {
      EXPECT_EQ(frames.swapchain().w(), c.size.first);
      EXPECT_EQ(frames.swapchain().h(), c.size.second);
    }
    EXPECT_TRUE(TestEnv::eventually([&] { return worker.passes.load() > passesBefore; }))
        << "the worker's passes stopped";
  }
  frames.waitAllFences();
}

// What a frame cost the GPU is timed from its submission to its completion, on a thread that
// waits for its fence: a frame queued behind a pass that holds the queue is told at least as
// long as the hold, and is told on the UI thread once it completed, without it waiting.
TEST_F(SwapchainFramesTest, AFrameIsTimedFromItsSubmissionToItsCompletion) {
  Application  app;
  SdlWindow*   raw = native.get();
  Window       window(std::move(native));
  TextureAtlas atlas(dev());
  window.addWidget(new Panel()).setGeometry(0, 0, 320, 200);
  std::vector<std::pair<uint32_t, uint64_t>> told;
  SwapchainFrames frames(dev(), *raw, atlas, {}, [&](uint32_t slot, uint64_t ms) { told.emplace_back(slot, ms); });

  using Clock           = std::chrono::steady_clock;
  constexpr auto HoldMs = std::chrono::milliseconds(40);
  const auto     before = Clock::now();
  {
    ZorvaTest::HeldQueue held(dev());
    frames.paintTree(window);
    frames.drawAndPresent(1, frames.acquireImage());
    // The time the frame is to take: the queue is held that long after its submission.
    std::this_thread::sleep_for(HoldMs);
    EXPECT_TRUE(held.held());
    EXPECT_FALSE(frames.framesDone());
    EXPECT_TRUE(told.empty()) << "nothing is told before the frame completed";
  }
  ASSERT_TRUE(TestEnv::eventually([&] { return frames.framesDone() && !told.empty(); }));
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - before);
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0].first, 1u);
  EXPECT_GE(told[0].second, uint64_t(HoldMs.count()));
  EXPECT_LE(told[0].second, uint64_t(elapsed.count()));
  if(frames.presentPending()) {
    EXPECT_TRUE(TestEnv::eventually([&] { return frames.finishPresent(true); }));
  }
  frames.waitAllFences();
}
