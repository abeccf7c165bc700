#include "ui/window/frameloop.h"

#include "platform/core/application.h"
#include "platform/gfx/swapchain.h"
#include "platform/ui/window.h"

#include <atomic>

using namespace Tempest;

namespace {
// Raised by worker threads (the bake worker when it starts a map), taken by the UI thread.
std::atomic<bool> repaintFlag{false};
}

FrameLoop::FrameLoop(FrameBackend& backend, Hooks hooks) : backend(backend), hooks(std::move(hooks)) {}

void FrameLoop::requestRepaint() {
  repaintFlag.exchange(true);
  Application::wake();
}

bool FrameLoop::repaintRequested() { return repaintFlag.load(); }

bool FrameLoop::retryLater() {
  waitingForGpu = true;
  // The event loop may have nothing else to wake it: the turn that tries again is asked for
  // here, and the frame interval keeps the retries from spinning.
  Application::wake();
  return false;
}

bool FrameLoop::turn(Window& window) {
  if(hooks.deliverPaintResults)
    hooks.deliverPaintResults();

  const bool viewsDirty = hooks.anyViewDirty && hooks.anyViewDirty();
  const bool pending    = backend.presentPending();
  if(!window.hasRepaintRequest() && !viewsDirty && !repaintFlag.load() && !pending && !resetRequested &&
     !waitingForGpu)
    return false;

  const uint64_t now = Application::tickCount();
  if(now - lastTick < FrameInterval) {
    // Sleeping here rather than spinning: the next turn comes when the interval is over.
    Application::sleep(lastTick + FrameInterval - now);
    if(pending || resetRequested || waitingForGpu)
      Application::wake();
    return false;
  }
  lastTick      = now;
  waitingForGpu = false;

  try {
    if(resetRequested) {
      if(!backend.gpuIdle())
        return retryLater();
      resetRequested = false;
      backend.resetSwapchain();
      // A minimised window has nothing to draw into: its request is dropped rather than retried
      // every interval, and showing the window again asks for a repaint.
      if(!backend.hasImages()) {
        window.takeRepaintRequest();
        return false;
      }
      window.update();
    }
    // A reset drops the image that waited for its presentation.
    if(backend.presentPending()) {
      const bool overdue = now - drawnAt >= MaxPresentDelay && backend.framesDone();
      if(!backend.finishPresent(overdue))
        return retryLater();
      return true;
    }
    if(!backend.framesDone())
      return retryLater();
    const uint32_t image = backend.acquireImage();
    if(window.hasRepaintRequest() || repaintFlag.load()) {
      repaintFlag.exchange(false);
      backend.paintTree(window);
    }
    const bool shown = backend.drawAndPresent(current, image);
    current ^= 1u;
    drawnAt = now;
    if(!shown)
      return retryLater();
  } catch(const SwapchainSuboptimal&) {
    // The frame is abandoned with its slot; the swapchain is made anew once the queue is idle.
    resetRequested = true;
    return retryLater();
  }
  return true;
}
