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

bool FrameLoop::turn(Window& window) {
  if(hooks.deliverPaintResults)
    hooks.deliverPaintResults();

  const bool viewsDirty = hooks.anyViewDirty && hooks.anyViewDirty();
  if(!window.hasRepaintRequest() && !viewsDirty && !repaintFlag.load())
    return false;

  const uint64_t now = Application::tickCount();
  if(now - lastTick < FrameInterval) {
    // Sleeping here rather than spinning: the next turn comes when the interval is over.
    Application::sleep(lastTick + FrameInterval - now);
    return false;
  }
  lastTick = now;

  try {
    backend.waitFence(current);
    const uint32_t image = backend.acquireImage();
    if(window.hasRepaintRequest() || repaintFlag.load()) {
      repaintFlag.exchange(false);
      backend.paintTree(window);
    }
    backend.drawAndPresent(current, image);
  } catch(const SwapchainSuboptimal&) {
    // The frame is abandoned with its slot; the next attempt comes one interval later.
    backend.waitIdle();
    backend.resetSwapchain();
    // A minimised window has nothing to draw into: its request is dropped rather than retried
    // every interval, and showing the window again asks for a repaint.
    if(!backend.hasImages())
      window.takeRepaintRequest();
    return false;
  }
  current ^= 1u;
  return true;
}
