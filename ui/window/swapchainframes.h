#pragma once

#include "platform/gfx/commandbuffer.h"
#include "platform/gfx/fence.h"
#include "platform/gfx/swapchain.h"
#include "platform/ui/vectorimage.h"
#include "ui/window/frameloop.h"
#include "ui/window/gpuwakeup.h"

#include <array>
#include <atomic>
#include <functional>

namespace Tempest {
class Device;
class TextureAtlas;
}

// The frame loop's GPU side on a window's swapchain: two slots, each with its command buffer,
// fence and 2D mesh, and the vector image the widget tree paints into.
class SwapchainFrames : public FrameBackend {
  public:
    // Renders the dirty 3D views of a slot into their own targets, before the window's image.
    using ViewRenderer = std::function<void(Tempest::Encoder<Tempest::CommandBuffer>& enc, uint32_t slot)>;

    // Told on the UI thread, once it is known, how long a frame drawn with a slot took from its
    // submission to its completion: what the views drawn in it cost on this device.
    using FrameCostReport = std::function<void(uint32_t slot, uint64_t gpuMs)>;

    SwapchainFrames(Tempest::Device& device, Tempest::SwapchainSurface& surface, Tempest::TextureAtlas& atlas,
                    ViewRenderer renderViews = {}, FrameCostReport reportCost = {});
    // Waits for the device before the frame objects go.
    ~SwapchainFrames() override;
    SwapchainFrames(const SwapchainFrames&)            = delete;
    SwapchainFrames& operator=(const SwapchainFrames&) = delete;

    bool framesDone() override;
    // An empty swapchain (a minimised window) counts as suboptimal: the loop resets it.
    uint32_t acquireImage() override;
    void     paintTree(Tempest::Window& window) override;
    bool     drawAndPresent(uint32_t slot, uint32_t image) override;
    bool     presentPending() const override;
    bool     finishPresent(bool evenIfBusy) override;
    bool     gpuIdle() override;
    void     wakeWhenFramesDone() override;
    void     wakeWhenGpuIdle(uint64_t timeoutMs) override;
    void     releaseSpareMemory() override;
    void     resetSwapchain() override;
    bool     hasImages() const override;

    // Blocks until both slots finished.
    void waitAllFences();

    Tempest::Swapchain& swapchain() { return chain; }

  private:
    Tempest::Device&                          dev;
    Tempest::TextureAtlas&                    atlas;
    ViewRenderer                              renderViews;
    Tempest::Swapchain                        chain;
    Tempest::VectorImage                      image;
    std::array<Tempest::VectorImage::Mesh, 2> meshes;
    std::array<Tempest::CommandBuffer, 2>     commands;
    std::array<Tempest::Fence, 2>             fences;
    // Logs the first presented frame once, and each frame presented at another size than the
    // last; answers presented.
    bool     notePresented(bool presented);
    bool     presentedOnce = false;
    uint32_t shownW        = 0;
    uint32_t shownH        = 0;
    // Hands the completion times the clock thread measured to reportCost.
    void                                reportFrameCosts();
    FrameCostReport                     reportCost;
    std::array<std::atomic<int64_t>, 2> frameMs{-1, -1};
    // Last: their waits end once the destructor has waited for the device.
    GpuWakeup gpuWakeup;
    // Waits for each submitted frame's fence, to time it.
    GpuWakeup frameClock;
};
