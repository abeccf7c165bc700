/*
 * Records a window's frames in two slots, submits them and puts them on the screen. The widget
 * tree is painted into the one shared vector image first; drawAndPresent then records the 3D
 * views, updates the slot's mesh from that image, submits with the slot's fence and presents.
 * Waits that must not hold up the UI thread go to two GpuWakeup objects, and the frame times come
 * back through atomics that framesDone and drawAndPresent empty.
 */
#include "ui/window/swapchainframes.h"

#include "platform/core/application.h"
#include "platform/core/freedmemory.h"
#include "platform/core/log.h"
#include "platform/gfx/device.h"
#include "platform/ui/window.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

using namespace Tempest;

SwapchainFrames::SwapchainFrames(Device& device, SwapchainSurface& surface, TextureAtlas& atlas,
                                 ViewRenderer renderViews, FrameCostReport reportCost)
  : dev(device), atlas(atlas), renderViews(std::move(renderViews)),
    chain(device, surface), meshes{VectorImage::Mesh(device), VectorImage::Mesh(device)},
    commands{device.commandBuffer(), device.commandBuffer()}, fences{device.fence(), device.fence()},
    reportCost(std::move(reportCost)), gpuWakeup([] { Application::wake(); }), frameClock([] {}) {}

// gpuWakeup and frameClock, declared last, are destroyed first, so frameMs, which the clock's wait
// writes to, outlives them.
SwapchainFrames::~SwapchainFrames() { dev.waitIdleForTeardown(); }

bool SwapchainFrames::framesDone() {
  reportFrameCosts();
  return fences[0].isComplete() && fences[1].isComplete();
}

void SwapchainFrames::reportFrameCosts() {
  for(uint32_t slot = 0; slot < frameMs.size(); ++slot) {
    // Taking the time and putting back -1 is one atomic step, so a stored value is handed on at
    // most once: 7 is reported as 7, and the next call finds -1 and skips the slot. 0 is a real
    // time, a frame under one millisecond.
    const int64_t ms = frameMs[slot].exchange(-1);
    if(ms >= 0 && reportCost)
      reportCost(slot, uint64_t(ms));
  }
}

void SwapchainFrames::waitAllFences() {
  for(const Fence& f : fences)
    f.wait();
}

uint32_t SwapchainFrames::acquireImage() {
  if(chain.isEmpty())
    throw SwapchainSuboptimal();
  return chain.currentImage();
}

void SwapchainFrames::paintTree(Window& window) { window.dispatchPaintEvent(image, atlas); }

bool SwapchainFrames::drawAndPresent(uint32_t slot, uint32_t index) {
  // Before the slot is recorded again: a time still held for it belongs to the views of an earlier
  // frame, not to those drawn below.
  reportFrameCosts();
  {
    auto enc = commands[slot].startEncoding(dev);
    if(renderViews)
      renderViews(enc, slot);
    enc.setFramebuffer({ColorTarget(chain.image(index), ClearColor{0.f, 0.f, 0.f, 0.f})});
    meshes[slot].update(image);
    meshes[slot].draw(enc);
  }
  dev.submit(commands[slot], fences[slot]);
  if(reportCost) {
    // Timed on a thread of its own, which only waits: the UI thread never does. A frame whose
    // wait is replaced by the next one's before it began goes untimed.
    using Clock = std::chrono::steady_clock;
    frameClock.request([this, slot, done = fences[slot], submitted = Clock::now()] {
      done.wait("the main window's frame clock");
      const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - submitted);
      frameMs[slot].store(int64_t(took.count()));
    });
  }
  return notePresented(dev.present(chain));
}

bool SwapchainFrames::presentPending() const { return chain.presentPending(); }

bool SwapchainFrames::finishPresent(bool evenIfBusy) { return notePresented(dev.present(chain, evenIfBusy)); }

bool SwapchainFrames::notePresented(bool presented) {
  // Only a frame that got through updates the shown size, so a resize whose present is held back
  // is logged once finishPresent succeeds.
  if(presented && (chain.w() != shownW || chain.h() != shownH)) {
    // When a new size reached the screen: what a resize costs the user.
    shownW = chain.w();
    shownH = chain.h();
    Tempest::Log::d("frame presented at ", shownW, "x", shownH);
  }
  if(presented && !presentedOnce) {
    presentedOnce = true;
    Tempest::Log::d("first frame presented");
    // The start-up benchmark waits for this line on the program's output.
    if(std::getenv("ZORVA_REPORT_FIRST_FRAME") != nullptr) {
      std::printf("first frame presented\n");
      // Output to a pipe is buffered: without the flush the line could sit unseen while the
      // benchmark waits.
      std::fflush(stdout);
    }
  }
  return presented;
}

bool SwapchainFrames::gpuIdle() { return dev.isIdle(); }

void SwapchainFrames::wakeWhenFramesDone() {
  // Copies: the loop reuses the slots' fences for the next frames.
  gpuWakeup.request([done = fences] {
    for(const Fence& f : done)
      f.wait("the main window's wake-up for its drawn frames");
  });
}

void SwapchainFrames::wakeWhenGpuIdle(uint64_t timeoutMs) {
  gpuWakeup.request([this, timeoutMs] { dev.waitSubmitted(timeoutMs); });
}

void SwapchainFrames::releaseSpareMemory() {
  dev.releaseSpareStaging();
  returnFreedMemory();
}

void SwapchainFrames::resetSwapchain() { chain.reset(); }

bool SwapchainFrames::hasImages() const { return !chain.isEmpty(); }
