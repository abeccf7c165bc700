/*
 * Turns a window's repaint request into a presented frame. render() first brings the swapchain to
 * the surface's size, then paints, records, submits and presents with the objects of the current
 * slot. The slot changes only after a successful present.
 */
#include "platform/ui/framepresenter.h"

#include "platform/gfx/device.h"
#include "platform/ui/window.h"

namespace Tempest {

FramePresenter::FramePresenter(Device& device, SwapchainSurface& s)
  : dev(device), surface(s), chain(device, s),
    sprites(device), meshes{VectorImage::Mesh(device), VectorImage::Mesh(device)},
    commands{device.commandBuffer(), device.commandBuffer()}, fences{device.fence(), device.fence()} {}

FramePresenter::~FramePresenter() { dev.waitIdleForTeardown(); }

void FramePresenter::reset() {
  dev.waitIdle();
  chain.reset();
  resetPending = false;
  ++resets;
}

bool FramePresenter::render(Window& window) {
  if(!window.hasRepaintRequest())
    return false;

  uint32_t w = 0, h = 0;
  surface.drawableSize(w, h);
  if(resetPending || w != chain.w() || h != chain.h())
    reset();
  if(chain.isEmpty()) {
    window.takeRepaintRequest();
    return false;
  }

  // The slot's mesh and command buffer may still be in use by its last frame, so neither is
  // rewritten before its fence is done.
  fences[slot].wait();
  try {
    const uint32_t index = chain.currentImage();
    window.dispatchPaintEvent(image, sprites);
    meshes[slot].update(image);
    {
      auto enc = commands[slot].startEncoding(dev);
      enc.setFramebuffer({ColorTarget(chain.image(index), ClearColor{0.f, 0.f, 0.f, 0.f})});
      meshes[slot].draw(enc);
    }
    dev.submit(commands[slot], fences[slot]);
    // A software device presents once the queue is drained; the windows drawn here share it
    // with no long-running work, so waiting for it is short.
    while(!dev.present(chain))
      dev.waitSubmitted(PresentWaitMs);
  } catch(const SwapchainSuboptimal&) {
    // The abandoned frame showed nothing, so update() asks for another paint.
    reset();
    window.update();
    return false;
  }
  slot = 1 - slot;
  ++presented;
  return true;
}

}
