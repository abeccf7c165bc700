#pragma once

#include "platform/gfx/commandbuffer.h"
#include "platform/gfx/fence.h"
#include "platform/gfx/swapchain.h"
#include "platform/ui/textureatlas.h"
#include "platform/ui/vectorimage.h"

#include <array>
#include <cstdint>

namespace Tempest {

class Device;
class Window;

// Shows a window's widget tree on its native surface: paints the tree into a vector image,
// clears the current swapchain image to transparent black, draws the frame slot's mesh into it,
// submits with the slot's fence and presents. Two slots, so the processor prepares a frame while
// the GPU still draws the previous one.
class FramePresenter {
  public:
    FramePresenter(Device& device, SwapchainSurface& surface);
    // Waits for the device before the frame objects go.
    ~FramePresenter();
    FramePresenter(const FramePresenter&)            = delete;
    FramePresenter& operator=(const FramePresenter&) = delete;

    // Draws when the window has a repaint request; true when a frame was presented. A window of
    // zero size draws nothing (its request is dropped: showing it again repaints it). A swapchain
    // that no longer fits abandons the frame, is reset, and the window repaints at the next turn.
    bool render(Window& window);
    // The swapchain is made anew at the next frame (the window was resized).
    void requestReset() { resetPending = true; }

    Swapchain&    swapchain() { return chain; }
    TextureAtlas& atlas() { return sprites; }
    uint64_t      framesPresented() const { return presented; }
    uint64_t      swapchainResets() const { return resets; }

  private:
    static constexpr uint64_t PresentWaitMs = 100;
    void                      reset();

    Device&                          dev;
    SwapchainSurface&                surface;
    Swapchain                        chain;
    TextureAtlas                     sprites;
    VectorImage                      image;
    std::array<VectorImage::Mesh, 2> meshes;
    std::array<CommandBuffer, 2>     commands;
    std::array<Fence, 2>             fences;
    uint32_t                         slot         = 0;
    bool                             resetPending = false;
    uint64_t                         presented    = 0;
    uint64_t                         resets       = 0;
};

}
