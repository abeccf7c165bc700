#pragma once

#include <cstdint>
#include <functional>

namespace Tempest {
class Window;
}

// The GPU side of the main window's frames. The loop decides when to draw; the backend owns the
// swapchain, the two frame slots (command buffer, fence, 2D mesh) and the vector image.
class FrameBackend {
  public:
    virtual ~FrameBackend() = default;

    // Waits until the GPU finished the last frame drawn with this slot's objects.
    virtual void waitFence(uint32_t slot) = 0;
    // The swapchain image to draw into; may throw Tempest::SwapchainSuboptimal.
    virtual uint32_t acquireImage() = 0;
    // Paints the widget tree into the vector image (which takes the window's repaint request).
    virtual void paintTree(Tempest::Window& window) = 0;
    // Renders the dirty 3D views for the slot, draws the vector image into the image, submits
    // with the slot's fence and presents; may throw Tempest::SwapchainSuboptimal.
    virtual void drawAndPresent(uint32_t slot, uint32_t image) = 0;
    virtual void waitIdle()                                    = 0;
    virtual void resetSwapchain()                              = 0;
    // False while the swapchain has no images (a minimised window).
    virtual bool hasImages() const = 0;
};

// The main window's frame loop, one turn per idle turn of the event loop: delivers the paint
// worker's results every turn, draws only when the window asked for a repaint, a 3D view is
// dirty or a thread raised the repaint flag, and at most once per FrameInterval milliseconds,
// alternating between two frame slots.
class FrameLoop {
  public:
    static constexpr uint64_t FrameInterval = 10;

    struct Hooks {
        // Hands the paint worker's finished results to their items.
        std::function<void()> deliverPaintResults;
        // Any 3D view needs rendering.
        std::function<bool()> anyViewDirty;
    };

    FrameLoop(FrameBackend& backend, Hooks hooks);

    // One turn; true when a frame was presented.
    bool turn(Tempest::Window& window);

    // Any thread: the widget tree is repainted at the next frame. Wakes a loop blocked in its
    // wait so that the frame comes without other events.
    static void requestRepaint();
    static bool repaintRequested();

    uint32_t slot() const { return current; }
    uint64_t lastFrameTick() const { return lastTick; }

  private:
    FrameBackend& backend;
    Hooks         hooks;
    uint64_t      lastTick = 0;
    uint32_t      current  = 0;
};
