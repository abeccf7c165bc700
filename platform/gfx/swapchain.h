#pragma once

#include "platform/gfx/attachment.h"

#include <cstdint>
#include <exception>
#include <memory>

namespace Tempest {

class Device;
namespace Detail {
class VSwapchain;
}

// The swapchain no longer matches its window (resized, moved to another screen): the frame is
// abandoned and the swapchain reset.
class SwapchainSuboptimal : public std::exception {
  public:
    const char* what() const noexcept override { return "swapchain suboptimal"; }
};

// What a swapchain presents to: the surface of a native window.
class SwapchainSurface {
  public:
    virtual ~SwapchainSurface() = default;
    // A Vulkan surface of the window on `vkInstance` (a VkInstance), as a VkSurfaceKHR handle.
    // Throws std::runtime_error naming the cause when none can be made.
    virtual uint64_t createVulkanSurface(void* vkInstance) = 0;
    // The size in pixels of what the window shows; zero while it is minimised.
    virtual void drawableSize(uint32_t& w, uint32_t& h) const = 0;
};

// The images a window shows, drawn into as colour targets and handed to the window by
// Device::present. A window of zero size has no images until reset() finds it restored.
class Swapchain {
  public:
    Swapchain(Device& device, SwapchainSurface& surface);
    ~Swapchain();
    Swapchain(const Swapchain&)            = delete;
    Swapchain& operator=(const Swapchain&) = delete;

    // Makes the images anew at the window's current size without waiting for the device: the
    // old images and their semaphores go once the frames and presentations that used them are
    // done. A frame drawn and not yet presented is dropped.
    void reset();

    bool     isEmpty() const;
    uint32_t w() const;
    uint32_t h() const;
    uint32_t imageCount() const;

    // The image the next frame draws into, acquired from the window when none is; the same
    // index until it is presented. Throws SwapchainSuboptimal when the swapchain is out of date.
    uint32_t    currentImage();
    Attachment& image(uint32_t i);
    // An image was drawn and its presentation deferred (Device::present returned false).
    bool presentPending() const;

  private:
    SwapchainSurface&                   src;
    std::unique_ptr<Detail::VSwapchain> impl;
    friend class Device;
};

}
