// The frame loop on a real SDL window's swapchain on a private X server, with the validation
// layer on: frames alternate between the two slots, and a minimised window's empty swapchain is
// reset without a frame.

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

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>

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
