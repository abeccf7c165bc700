#pragma once

#include "platform/core/timer.h"

#include <cstdint>
#include <functional>

namespace Tempest {
class Window;
}

// The GPU side of the main window's frames. The loop decides when to draw; the backend owns the
// swapchain, the two frame slots (command buffer, fence, 2D mesh) and the vector image.
//
// Nothing here makes the UI thread wait for the GPU while the program runs: the GPU's one queue
// is shared with the workers, whose passes can hold it for a long time, and a UI thread blocked
// behind them neither repaints nor answers a close request.
class FrameBackend {
  public:
    virtual ~FrameBackend() = default;

    // Whether the GPU finished the frames drawn with both slots; never waits.
    virtual bool framesDone() = 0;
    // The swapchain image to draw into; may throw Tempest::SwapchainSuboptimal.
    virtual uint32_t acquireImage() = 0;
    // Paints the widget tree into the vector image (which takes the window's repaint request).
    virtual void paintTree(Tempest::Window& window) = 0;
    // Renders the dirty 3D views for the slot, draws the vector image into the image, submits
    // with the slot's fence and presents; may throw Tempest::SwapchainSuboptimal. False when
    // the presentation was deferred: finishPresent() makes it later.
    virtual bool drawAndPresent(uint32_t slot, uint32_t image) = 0;
    // A drawn frame waits for its presentation.
    virtual bool presentPending() const = 0;
    // Presents the frame that waits; false while it still has to wait. With evenIfBusy it is
    // presented in any case (the workers keep the queue busy; the frame itself is done). May
    // throw Tempest::SwapchainSuboptimal.
    virtual bool finishPresent(bool evenIfBusy) = 0;
    // Whether the GPU's queue has finished everything submitted so far; never waits.
    virtual bool gpuIdle() = 0;
    // Have the event loop woken (Application::wake) once framesDone() may hold; never wait.
    virtual void wakeWhenFramesDone() = 0;
    // As above, once gpuIdle() may hold or timeoutMs passed (NoTimeout: none), whichever is first.
    static constexpr uint64_t NoTimeout                           = UINT64_MAX;
    virtual void              wakeWhenGpuIdle(uint64_t timeoutMs) = 0;
    // The window has gone idle after drawing: memory kept only to make the next transfers faster
    // can go.
    virtual void releaseSpareMemory() = 0;
    // Makes the swapchain anew without waiting (the old images go once the GPU is done with
    // them); the loop calls it once framesDone().
    virtual void resetSwapchain() = 0;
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
    // A done frame waits at most this long for a moment when the queue is idle; then it is
    // presented behind the work queued meanwhile, so busy workers cannot starve the window.
    static constexpr uint64_t MaxPresentDelay = 100;
    // Memory kept to make the next transfers faster goes once no frame was drawn for this long:
    // between the frames of a drag or a stroke the loop goes idle too, and giving the memory
    // back there would make every frame allocate it anew.
    static constexpr uint64_t SpareMemoryDelay = 1000;

    struct Hooks {
        // Hands the paint worker's finished results to their items.
        std::function<void()> deliverPaintResults;
        // Any 3D view needs rendering.
        std::function<bool()> anyViewDirty;
    };

    FrameLoop(FrameBackend& backend, Hooks hooks);

    // One turn; true when a frame was presented.
    bool turn(Tempest::Window& window);
    // Whether the event loop should run a turn without blocking: a frame is wanted (`repaint`:
    // the window asks for one) and the GPU is not known to be busy with the previous ones. While
    // it is, the backend wakes the loop once it is done.
    bool wantsTurn(bool repaint) const;
    // The swapchain is made anew (at the window's new size) once the frames in flight are done.
    void requestReset() { resetRequested = true; }

    // Any thread: the widget tree is repainted at the next frame. Wakes a loop blocked in its
    // wait so that the frame comes without other events.
    static void requestRepaint();
    static bool repaintRequested();

    uint32_t slot() const { return current; }
    uint64_t lastFrameTick() const { return lastTick; }

  private:
    // True when the next step has to wait for the GPU; the backend then wakes the loop when it
    // may go on. Never waits.
    bool waitForGpu(uint64_t now);
    // The GPU was not ready for a step after all: another turn comes once it may be.
    bool retryLater(uint64_t now);

    FrameBackend& backend;
    Hooks         hooks;
    uint64_t      lastTick       = 0;
    uint32_t      current        = 0;
    bool          resetRequested = false;
    // A frame was drawn since the loop last went idle.
    bool drewSinceIdle = false;
    // Runs once SpareMemoryDelay after the last idle turn that followed a frame.
    Tempest::Timer spareMemoryTimer;
    // A frame is wanted but the GPU still works on the previous ones; the backend wakes the loop.
    bool waitingForGpu = false;
    // When the frame that waits for its presentation was drawn.
    uint64_t drawnAt = 0;
};
