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

FrameLoop::FrameLoop(FrameBackend& backend, Hooks hooks) : backend(backend), hooks(std::move(hooks)) {
  spareMemoryTimer.timeout.connect([this] {
    spareMemoryTimer.stop();
    this->backend.releaseSpareMemory();
  });
}

void FrameLoop::requestRepaint() {
  repaintFlag.exchange(true);
  Application::wake();
}

bool FrameLoop::repaintRequested() { return repaintFlag.load(); }

bool FrameLoop::wantsTurn(bool repaint) const {
  return !waitingForGpu && (repaint || repaintFlag.load() || resetRequested || backend.presentPending());
}

bool FrameLoop::waitForGpu(uint64_t now) {
  waitingForGpu = true;
  if(resetRequested) {
    // The old images and their semaphores outlive the reset until the GPU is done with them:
    // only the window's own frames in flight are waited for, never the workers' queued work.
    if(!backend.framesDone()) {
      backend.wakeWhenFramesDone();
      return true;
    }
  } else if(backend.presentPending()) {
    if(!backend.gpuIdle()) {
      const uint64_t due = drawnAt + MaxPresentDelay;
      if(now < due) {
        backend.wakeWhenGpuIdle(due - now);
        return true;
      }
      // Overdue: presented behind the work queued meanwhile, once the frame itself is done.
      if(!backend.framesDone()) {
        backend.wakeWhenFramesDone();
        return true;
      }
    }
  } else if(!backend.framesDone()) {
    backend.wakeWhenFramesDone();
    return true;
  }
  waitingForGpu = false;
  return false;
}

bool FrameLoop::retryLater(uint64_t now) {
  // The GPU got ready between the look and the step: the next turn tries again at once.
  if(!waitForGpu(now))
    Application::wake();
  return false;
}

bool FrameLoop::turn(Window& window) {
  if(hooks.deliverPaintResults)
    hooks.deliverPaintResults();

  const bool viewsDirty = hooks.anyViewDirty && hooks.anyViewDirty();
  if(!window.hasRepaintRequest() && !viewsDirty && !repaintFlag.load() && !backend.presentPending() &&
     !resetRequested) {
    waitingForGpu = false;
    if(drewSinceIdle) {
      drewSinceIdle = false;
      spareMemoryTimer.start(SpareMemoryDelay);
    }
    return false;
  }

  const uint64_t now = Application::tickCount();
  if(waitForGpu(now))
    return false;
  // The interval is between drawn frames: a turn that only presents the frame drawn before does
  // not count, so the frame after it (a stroke's next segment) is not held back another interval.
  if(!backend.presentPending() || resetRequested) {
    if(now - lastTick < FrameInterval) {
      // Sleeping here rather than spinning: the next turn comes when the interval is over.
      Application::sleep(lastTick + FrameInterval - now);
      Application::wake();
      return false;
    }
    lastTick = now;
  }

  try {
    if(resetRequested) {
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
    drewSinceIdle = true;
    spareMemoryTimer.stop();
    if(backend.presentPending()) {
      const bool overdue = now - drawnAt >= MaxPresentDelay;
      if(!backend.finishPresent(overdue))
        return retryLater(now);
      return true;
    }
    const uint32_t image = backend.acquireImage();
    if(window.hasRepaintRequest() || repaintFlag.load()) {
      repaintFlag.exchange(false);
      backend.paintTree(window);
    }
    const bool shown = backend.drawAndPresent(current, image);
    current ^= 1u;
    drawnAt = now;
    if(!shown)
      return retryLater(now);
  } catch(const SwapchainSuboptimal&) {
    // The frame is abandoned with its slot; the swapchain is made anew once the frames are done.
    resetRequested = true;
    return retryLater(now);
  }
  return true;
}
