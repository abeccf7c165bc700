#include "platform/gfx/vulkan/vswapchain.h"

#include "platform/core/errors.h"
#include "platform/gfx/swapchain.h"
#include "platform/gfx/vulkan/vkcheck.h"

#include <algorithm>
#include <string>

namespace Tempest::Detail {

namespace {

// The widgets draw colours that are already sRGB-encoded, as into the offscreen RGBA8 targets,
// so a UNORM format shows them unchanged.
VkSurfaceFormatKHR chooseFormat(const std::vector<VkSurfaceFormatKHR>& list) {
  for(VkFormat want : {VK_FORMAT_B8G8R8A8_UNORM, VK_FORMAT_R8G8B8A8_UNORM})
    for(auto& f : list)
      if(f.format == want && f.colorSpace == VK_COLOR_SPACE_SRGB_NONLINEAR_KHR)
        return f;
  throw std::system_error(make_error_code(GraphicsErrc::UnsupportedFormat),
                          "the window offers no 8-bit RGBA or BGRA format to present");
}

}

VSwapchain::VSwapchain(VDevice& dev, VkSurfaceKHR surface) : dev(dev), surface(surface) {
  VkBool32       supported = VK_FALSE;
  const VkResult r         = vkGetPhysicalDeviceSurfaceSupportKHR(dev.physical, dev.queueFamily, surface, &supported);
  if(r != VK_SUCCESS || !supported) {
    vkDestroySurfaceKHR(dev.instance, surface, nullptr);
    if(r != VK_SUCCESS)
      throwVkError(r, "vkGetPhysicalDeviceSurfaceSupportKHR");
    throw std::system_error(make_error_code(GraphicsErrc::NoDevice),
                            "the graphics device cannot present to this window");
  }
}

VSwapchain::~VSwapchain() {
  // A lost device: its queue is idle anyway, and the handles still have to go. The idle queue has
  // finished every presentation, and the chains retired before went with the wait.
  dev.waitIdleForTeardown();
  releaseImages();
  dev.collect();
  destroy(chain);
  vkDestroySurfaceKHR(dev.instance, surface, nullptr);
}

void VSwapchain::releaseImages() noexcept {
  // A drawn frame is dropped with the images.
  if(presentPending())
    dev.frameShown();
  // The views of the images are retired by their textures, before the chain that owns the
  // images, which the device's deferred destruction keeps in order.
  images.clear();
  spare       = VK_NULL_HANDLE;
  spareUsedAt = 0;
  acquired    = -1;
  suboptimal  = false;
}

void VSwapchain::destroy(Chain& c) noexcept {
  for(VkSemaphore s : c.semaphores)
    vkDestroySemaphore(dev.device, s, nullptr);
  if(c.swapchain != VK_NULL_HANDLE)
    vkDestroySwapchainKHR(dev.device, c.swapchain, nullptr);
  c = Chain();
}

void VSwapchain::retire(Chain& c) noexcept {
  if(c.swapchain == VK_NULL_HANDLE && c.semaphores.empty())
    return;
  // The frames drawn into its images and their presentations may still run: the semaphores
  // they wait on and signal, and the images, stay until a later submission has completed.
  try {
    dev.retireAfterPresentations([d = dev.device, old = c]() {
      for(VkSemaphore s : old.semaphores)
        vkDestroySemaphore(d, s, nullptr);
      if(old.swapchain != VK_NULL_HANDLE)
        vkDestroySwapchainKHR(d, old.swapchain, nullptr);
    });
  } catch(...) {
    // No memory for the record: only an idle queue is done with them.
    dev.waitIdleForTeardown();
    destroy(c);
  }
  c = Chain();
}

VkSemaphore VSwapchain::semaphore() {
  VkSemaphoreCreateInfo info = {};
  info.sType                 = VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO;
  VkSemaphore s              = VK_NULL_HANDLE;
  chain.semaphores.reserve(chain.semaphores.size() + 1);
  vkCheck(vkCreateSemaphore(dev.device, &info, nullptr, &s), "vkCreateSemaphore");
  chain.semaphores.push_back(s);
  return s;
}

Attachment VSwapchain::wrap(VkImage image, VkFormat format, const std::shared_ptr<PresentLink>& link) {
  return Attachment(Texture2d(std::make_shared<VTexture>(dev, image, format, width, height, link)));
}

void VSwapchain::recreate(uint32_t w, uint32_t h) {
  releaseImages();
  Chain old = std::move(chain);
  chain     = Chain();
  width = height = 0;

  // A minimised window may still report its old extent: the window's own word counts. The old
  // swapchain is kept for the next creation to retire (a surface has one that is not retired).
  if(w == 0 || h == 0) {
    chain = std::move(old);
    return;
  }
  VkSurfaceCapabilitiesKHR caps = {};
  VkResult                 r    = vkGetPhysicalDeviceSurfaceCapabilitiesKHR(dev.physical, surface, &caps);
  if(r != VK_SUCCESS) {
    chain = std::move(old);
    throwVkError(r, "vkGetPhysicalDeviceSurfaceCapabilitiesKHR");
  }
  // The window system may fix the size, and some report zero while minimised.
  if(caps.currentExtent.width != UINT32_MAX) {
    w = caps.currentExtent.width;
    h = caps.currentExtent.height;
  }
  if(w == 0 || h == 0) {
    chain = std::move(old);
    return;
  }
  w = std::clamp(w, caps.minImageExtent.width, caps.maxImageExtent.width);
  h = std::clamp(h, caps.minImageExtent.height, caps.maxImageExtent.height);

  VkSurfaceFormatKHR format = {};
  try {
    uint32_t n = 0;
    vkCheckList(vkGetPhysicalDeviceSurfaceFormatsKHR(dev.physical, surface, &n, nullptr),
                "vkGetPhysicalDeviceSurfaceFormatsKHR");
    std::vector<VkSurfaceFormatKHR> formats(n);
    vkCheckList(vkGetPhysicalDeviceSurfaceFormatsKHR(dev.physical, surface, &n, formats.data()),
                "vkGetPhysicalDeviceSurfaceFormatsKHR");
    formats.resize(n);
    format = chooseFormat(formats);
  } catch(...) {
    chain = std::move(old);
    throw;
  }

  uint32_t count = caps.minImageCount + 1;
  if(caps.maxImageCount != 0)
    count = std::min(count, caps.maxImageCount);

  VkSwapchainCreateInfoKHR info = {};
  info.sType                    = VK_STRUCTURE_TYPE_SWAPCHAIN_CREATE_INFO_KHR;
  info.surface                  = surface;
  info.minImageCount            = count;
  info.imageFormat              = format.format;
  info.imageColorSpace          = format.colorSpace;
  info.imageExtent              = {w, h};
  info.imageArrayLayers         = 1;
  info.imageUsage               = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
  info.imageSharingMode         = VK_SHARING_MODE_EXCLUSIVE;
  info.preTransform             = (caps.supportedTransforms & VK_SURFACE_TRANSFORM_IDENTITY_BIT_KHR)
                                      ? VK_SURFACE_TRANSFORM_IDENTITY_BIT_KHR
                                      : caps.currentTransform;
  info.compositeAlpha           = (caps.supportedCompositeAlpha & VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR)
                                      ? VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR
                                      : VkCompositeAlphaFlagBitsKHR(caps.supportedCompositeAlpha & -caps.supportedCompositeAlpha);
  info.presentMode              = VK_PRESENT_MODE_FIFO_KHR;
  info.clipped                  = VK_TRUE;
  info.oldSwapchain             = old.swapchain;
  r                             = vkCreateSwapchainKHR(dev.device, &info, nullptr, &chain.swapchain);
  // Retired by the creation even when it failed.
  retire(old);
  if(r != VK_SUCCESS) {
    chain.swapchain = VK_NULL_HANDLE;
    throwVkError(r, "vkCreateSwapchainKHR");
  }

  try {
    uint32_t n = 0;
    vkCheckList(vkGetSwapchainImagesKHR(dev.device, chain.swapchain, &n, nullptr), "vkGetSwapchainImagesKHR");
    std::vector<VkImage> list(n);
    vkCheckList(vkGetSwapchainImagesKHR(dev.device, chain.swapchain, &n, list.data()), "vkGetSwapchainImagesKHR");
    list.resize(n);

    width  = w;
    height = h;
    spare  = semaphore();
    for(VkImage img : list) {
      Image entry;
      entry.link           = std::make_shared<PresentLink>();
      entry.link->rendered = semaphore();
      entry.acquireSem     = semaphore();
      entry.attachment     = wrap(img, format.format, entry.link);
      images.push_back(std::move(entry));
    }
  } catch(...) {
    // Nothing has used the new chain yet.
    releaseImages();
    dev.collect();
    destroy(chain);
    width = height = 0;
    throw;
  }
}

uint32_t VSwapchain::acquire() {
  if(images.empty())
    throw std::system_error(make_error_code(GraphicsErrc::InvalidArgument), "the swapchain has no images");
  if(acquired >= 0)
    return uint32_t(acquired);

  // The spare was last waited on by a frame of the image it came from.
  dev.wait(spareUsedAt);
  uint32_t       index = 0;
  const VkResult r     = vkAcquireNextImageKHR(dev.device, chain.swapchain, UINT64_MAX, spare, VK_NULL_HANDLE, &index);
  if(r == VK_ERROR_OUT_OF_DATE_KHR)
    throw SwapchainSuboptimal();
  if(r != VK_SUBOPTIMAL_KHR)
    vkCheck(r, "vkAcquireNextImageKHR");
  suboptimal = r == VK_SUBOPTIMAL_KHR;

  Image& img = images[index];
  std::swap(spare, img.acquireSem);
  spareUsedAt        = img.link->submittedAt;
  img.link->acquired = img.acquireSem;
  acquired           = index;
  return index;
}

bool VSwapchain::present(bool evenIfBusy) {
  if(acquired < 0)
    throw std::system_error(make_error_code(GraphicsErrc::InvalidArgument), "no swapchain image was acquired");
  Image& img = images[size_t(acquired)];
  if(img.link->acquired != VK_NULL_HANDLE)
    throw std::system_error(make_error_code(GraphicsErrc::InvalidArgument),
                            "a swapchain image is presented without a submission that drew into it");

  const uint32_t   index  = uint32_t(acquired);
  VkPresentInfoKHR info   = {};
  info.sType              = VK_STRUCTURE_TYPE_PRESENT_INFO_KHR;
  info.waitSemaphoreCount = 1;
  info.pWaitSemaphores    = &img.link->rendered;
  info.swapchainCount     = 1;
  info.pSwapchains        = &chain.swapchain;
  info.pImageIndices      = &index;
  const VkResult r        = dev.present(info, evenIfBusy);
  if(r == VK_NOT_READY)
    return false;
  acquired = -1;
  dev.frameShown();
  if(r == VK_ERROR_OUT_OF_DATE_KHR || r == VK_SUBOPTIMAL_KHR || (r == VK_SUCCESS && suboptimal))
    throw SwapchainSuboptimal();
  vkCheck(r, "vkQueuePresentKHR");
  return true;
}

}
