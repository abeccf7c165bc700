// A real SDL window on a private X server: its swapchain (drawing and presenting with the
// validation layer on, a reset at a new size, no images while minimised, a reset that does not
// wait for a held queue, the wait of other threads for a drawn frame's presentation), the frame
// presenter,
// the title by native handle, and the clipboard with text that is not UTF-8.

#include "app/shellservices.h"
#include "platform/core/application.h"
#include "platform/gfx/device.h"
#include "platform/ui/framepresenter.h"
#include "platform/ui/window.h"
#include "platform/window/sdlclipboard.h"
#include "platform/window/sdlwindow.h"
#include "tests/platform/gfx/gpufixture.h"
#include "tests/platform/gfx/heldqueue.h"
#include "tests/platform/window/sdlwindowfixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <thread>

using namespace Tempest;

namespace {

class SdlWindowTest : public ZorvaTest::SdlWindowFixture {
  protected:
    static std::pair<uint32_t, uint32_t> sizeOf(const NativeWindow& w) {
      uint32_t x = 0, y = 0;
      w.drawableSize(x, y);
      return {x, y};
    }

    // The current image cleared and submitted, without waiting for it.
    Fence queueFrame(Swapchain& sc) {
      auto           cmd   = dev().commandBuffer();
      Fence          fence = dev().fence();
      const uint32_t i     = sc.currentImage();
      {
        auto enc = cmd.startEncoding(dev());
        enc.setFramebuffer({ColorTarget(sc.image(i), ClearColor{0.2f, 0.4f, 0.6f, 1.f})});
      }
      dev().submit(cmd, fence);
      return fence;
    }
    // The current image cleared and submitted, done on the GPU, not yet presented.
    void draw(Swapchain& sc) { queueFrame(sc).wait(); }
    // One frame: drawn, then presented.
    void present(Swapchain& sc) {
      draw(sc);
      ASSERT_TRUE(dev().present(sc)) << "nothing else is queued once the frame is done";
    }
};

}

TEST_F(SdlWindowTest, SwapchainPresentsResetsAtTheNewSizeAndHasNoImagesWhileMinimised) {
  Swapchain sc(dev(), *native);
  EXPECT_EQ(sc.w(), 320u);
  EXPECT_EQ(sc.h(), 200u);
  ASSERT_GE(sc.imageCount(), 2u);
  for(int i = 0; i < 6; ++i)
    present(sc);
  EXPECT_EQ(sc.currentImage(), sc.currentImage()) << "the acquired image stays until it is presented";
  ZorvaTest::expectGraphicsError([&] { dev().readPixels(sc.image(0)); }, GraphicsErrc::InvalidArgument);
  ZorvaTest::expectGraphicsError([&] { sc.image(sc.imageCount()); }, GraphicsErrc::InvalidArgument);
  {
    // The acquired image must be drawn before it can be presented.
    auto  cmd   = dev().commandBuffer();
    Fence fence = dev().fence();
    {
      auto enc = cmd.startEncoding(dev());
      enc.setFramebuffer({ColorTarget(sc.image(sc.currentImage()), ClearColor{})});
    }
    dev().submit(cmd, fence);
    fence.wait();
    dev().present(sc);
  }

  SDL_SetWindowSize(SDL_GetWindowFromID(native->sdlId()), 400, 260);
  ASSERT_TRUE(pumpUntil(*native, [&] { return sizeOf(*native) == std::make_pair(400u, 260u); }));
  try {
    present(sc);
  } catch(const SwapchainSuboptimal&) {
    // The driver may tell at once that the old size no longer fits; either way a reset follows.
    dev().waitIdle();
  }
  sc.reset();
  EXPECT_EQ(sc.w(), 400u);
  EXPECT_EQ(sc.h(), 260u);
  present(sc);

  SDL_HideWindow(SDL_GetWindowFromID(native->sdlId()));
  ASSERT_TRUE(pumpUntil(*native, [&] { return native->isMinimized(); }));
  sc.reset();
  EXPECT_TRUE(sc.isEmpty());
  EXPECT_EQ(sc.imageCount(), 0u);

  SDL_ShowWindow(SDL_GetWindowFromID(native->sdlId()));
  ASSERT_TRUE(pumpUntil(*native, [&] { return !native->isMinimized(); }));
  sc.reset();
  EXPECT_FALSE(sc.isEmpty());
  present(sc);
}

// Frames are drawn and presented right before each reset: the old images' semaphores, which
// those presentations wait on, must outlive them (the validation layer reports any that is
// destroyed while in use). A reset does not wait for the queue, even when other work holds it.
TEST_F(SdlWindowTest, AResetRightAfterPresentingNeitherWaitsForTheQueueNorDropsWhatPresentationsUse) {
  Swapchain   sc(dev(), *native);
  SDL_Window* sdl   = SDL_GetWindowFromID(native->sdlId());
  const auto  apply = [&](int w, int h) {
    SDL_SetWindowSize(sdl, w, h);
    return pumpUntil(*native, [&] { return sizeOf(*native) == std::make_pair(uint32_t(w), uint32_t(h)); });
  };
  for(int i = 0; i < 6; ++i) {
    ASSERT_TRUE(apply(300 + 10 * i, 200 + 5 * i));
    // The window system may already have said the size changed; the frame is then dropped.
    try {
      present(sc);
    } catch(const SwapchainSuboptimal&) {
    }
    sc.reset();
    EXPECT_EQ(sc.w(), uint32_t(300 + 10 * i));
  }

  {
    ZorvaTest::HeldQueue held(dev());
    // A frame drawn behind the held work, never presented: the reset drops it.
    Fence behind = queueFrame(sc);
    EXPECT_FALSE(dev().waitFramesPresented(0));
    ASSERT_TRUE(apply(360, 240));
    sc.reset();
    EXPECT_TRUE(held.held()) << "the reset waited for the queue";
    EXPECT_EQ(sc.w(), 360u);
    EXPECT_EQ(sc.h(), 240u);
    EXPECT_TRUE(dev().waitFramesPresented(0)) << "the frame went with the old images";
    Fence next = queueFrame(sc);
    EXPECT_FALSE(next.isComplete());
    EXPECT_TRUE(held.held());
    held.release();
    next.wait();
    EXPECT_TRUE(behind.isComplete());
    ASSERT_TRUE(dev().present(sc));
  }
  present(sc);
}

TEST_F(SdlWindowTest, AWaitForFramesPresentedEndsWhenTheDrawnFrameIsPresentedOrDropped) {
  Swapchain sc(dev(), *native);
  EXPECT_TRUE(dev().waitFramesPresented(0)) << "no frame drawn";
  draw(sc);
  EXPECT_FALSE(dev().waitFramesPresented(0)) << "drawn, not presented";
  // Another thread waits, as a worker does between the pieces of its work.
  bool        shown = false;
  std::thread worker([&] { shown = dev().waitFramesPresented(60000); });
  ASSERT_TRUE(dev().present(sc));
  worker.join();
  EXPECT_TRUE(shown);
  EXPECT_TRUE(dev().waitFramesPresented(0));

  draw(sc);
  EXPECT_FALSE(dev().waitFramesPresented(0));
  sc.reset();
  EXPECT_TRUE(dev().waitFramesPresented(0)) << "the frame went with the images";
}

TEST_F(SdlWindowTest, PresenterDrawsOnlyWhenAskedAndNothingWhileMinimised) {
  Application app;
  SdlWindow*  raw = native.get();
  Window      window(dev(), std::move(native));
  EXPECT_EQ(window.w(), 320);
  FramePresenter& frames = *window.presenter();

  window.renderFrame();
  EXPECT_EQ(frames.framesPresented(), 1u) << "a new window draws its first frame";
  window.renderFrame();
  EXPECT_EQ(frames.framesPresented(), 1u) << "nothing asked for a repaint";
  window.update();
  window.renderFrame();
  EXPECT_EQ(frames.framesPresented(), 2u);

  SDL_HideWindow(SDL_GetWindowFromID(raw->sdlId()));
  ASSERT_TRUE(pumpUntil(*raw, [&] { return raw->isMinimized(); }));
  window.update();
  window.renderFrame();
  EXPECT_EQ(frames.framesPresented(), 2u);
  EXPECT_FALSE(window.hasRepaintRequest()) << "a minimised window must not keep the loop busy";

  SDL_ShowWindow(SDL_GetWindowFromID(raw->sdlId()));
  ASSERT_TRUE(pumpUntil(*raw, [&] { return !raw->isMinimized() && window.hasRepaintRequest(); }))
      << "showing the window again asks for a repaint";
  window.renderFrame();
  EXPECT_EQ(frames.framesPresented(), 3u);
}

TEST_F(SdlWindowTest, TitleByNativeHandle) {
  ASSERT_NE(native->nativeHandle(), 0u);
  EXPECT_EQ(SdlWindow::find(native->nativeHandle()), native.get());
  EXPECT_EQ(SdlWindow::find(native->nativeHandle() + 1), nullptr);
  setNativeTitle(native->nativeHandle(), "Zorva Materials \xe2\x80\x94 t\xc3\xaate");
  EXPECT_STREQ(SDL_GetWindowTitle(SDL_GetWindowFromID(native->sdlId())), "Zorva Materials \xe2\x80\x94 t\xc3\xaate");
  setNativeTitle(native->nativeHandle(), "bad \xff title");
  EXPECT_STREQ(SDL_GetWindowTitle(SDL_GetWindowFromID(native->sdlId())), "bad \xef\xbf\xbd title");
}

TEST_F(SdlWindowTest, ClipboardReplacesTextThatIsNotUtf8) {
  SdlClipboard clip;
  clip.setText("h\xc3\xa9llo");
  EXPECT_EQ(clip.text(), "h\xc3\xa9llo");
  // As another program might leave it.
  ASSERT_EQ(SDL_SetClipboardText("a\xff"
                                 "b\xc3"),
            0);
  EXPECT_EQ(clip.text(), "a\xef\xbf\xbd"
                         "b\xef\xbf\xbd");
}
