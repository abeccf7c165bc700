#pragma once

#include "platform/gfx/attachment.h"
#include "platform/gfx/vulkan/vdevice.h"
#include "platform/gfx/vulkan/vtexture.h"

#include <vulkan/vulkan.h>

#include <memory>
#include <vector>

namespace Tempest::Detail {

// A VkSwapchainKHR over a surface it owns.
//
// Every image has its presentation semaphore (signalled by the submission that draws it, waited
// on by its presentation) and an acquisition semaphore. An acquisition needs its semaphore before
// the image index is known, so one spare semaphore is used and then swapped with the acquired
// image's; the one it gets back was last waited on by that image's previous frame, whose
// timeline value is waited for before the spare serves again.
//
// A recreation does not wait for the queue: the old swapchain is handed to the new one's creation
// and then, with its semaphores, to the device's deferred destruction for presented objects, so
// that it goes only once the frames and presentations that used it have finished.
class VSwapchain {
  public:
    VSwapchain(VDevice& dev, VkSurfaceKHR surface);
    ~VSwapchain();
    VSwapchain(const VSwapchain&)            = delete;
    VSwapchain& operator=(const VSwapchain&) = delete;

    // Rebuilds at (w, h) without waiting for the device; no images when either is zero. An
    // image drawn but not yet presented is dropped.
    void recreate(uint32_t w, uint32_t h);

    uint32_t acquire();
    // False when the device asked to present later (VDevice::present); the image stays
    // acquired and drawn, and the next call presents it.
    bool present(bool evenIfBusy = false);
    bool presentPending() const { return acquired >= 0 && images[size_t(acquired)].link->acquired == VK_NULL_HANDLE; }

    struct Image {
        Attachment                   attachment;
        std::shared_ptr<PresentLink> link;
        VkSemaphore                  acquireSem = VK_NULL_HANDLE;
    };

    VDevice&           dev;
    VkSurfaceKHR       surface = VK_NULL_HANDLE;
    std::vector<Image> images;
    uint32_t           width  = 0;
    uint32_t           height = 0;

  private:
    // A swapchain with every semaphore made for its images; they go together.
    struct Chain {
        VkSwapchainKHR           swapchain = VK_NULL_HANDLE;
        std::vector<VkSemaphore> semaphores;
    };

    // Drops the images and the acquisition state; the swapchain itself stays.
    void releaseImages() noexcept;
    // Hands the chain to the deferred destruction of presented objects.
    void        retire(Chain& c) noexcept;
    void        destroy(Chain& c) noexcept;
    VkSemaphore semaphore();
    Attachment  wrap(VkImage image, VkFormat format, const std::shared_ptr<PresentLink>& link);

    // Kept while the window is minimised too: the next creation retires it.
    Chain       chain;
    VkSemaphore spare       = VK_NULL_HANDLE;
    uint64_t    spareUsedAt = 0;
    // The acquired image, or -1.
    int64_t acquired = -1;
    // The acquisition said suboptimal: the frame goes on, its presentation reports it.
    bool suboptimal = false;
};

}
