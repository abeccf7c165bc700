/*
 * Forwards the public swapchain calls to a Vulkan implementation object that holds the images.
 * Each reset asks the surface for its current drawable size and passes it on, and the accessors
 * read back whatever the implementation then holds.
 */
#include "platform/gfx/swapchain.h"

#include "platform/core/errors.h"
#include "platform/gfx/device.h"
#include "platform/gfx/vulkan/vswapchain.h"

#include <string>

namespace Tempest {

Swapchain::Swapchain(Device& device, SwapchainSurface& surface) : src(surface) {
  Detail::VDevice& dev = device.vdevice();
  VkSurfaceKHR     s   = VkSurfaceKHR(surface.createVulkanSurface(dev.instance));
  impl                 = std::make_unique<Detail::VSwapchain>(dev, s);
  // The implementation must exist by now, since reset() calls through it.
  reset();
}

Swapchain::~Swapchain() = default;

void Swapchain::reset() {
  uint32_t w = 0, h = 0;
  src.drawableSize(w, h);
  impl->recreate(w, h);
}

bool     Swapchain::isEmpty() const { return impl->images.empty(); }
uint32_t Swapchain::w() const { return impl->width; }
uint32_t Swapchain::h() const { return impl->height; }
uint32_t Swapchain::imageCount() const { return uint32_t(impl->images.size()); }
uint32_t Swapchain::currentImage() { return impl->acquire(); }
bool     Swapchain::presentPending() const { return impl->presentPending(); }

Attachment& Swapchain::image(uint32_t i) {
  // With no images this rejects index 0 too, so an empty swapchain throws here.
  if(i >= impl->images.size())
    throw std::system_error(make_error_code(GraphicsErrc::InvalidArgument),
                            "swapchain image " + std::to_string(i) + " out of range");
  return impl->images[i].attachment;
}

}
