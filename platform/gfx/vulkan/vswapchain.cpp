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
  // A lost device: its queue is idle anyway, and the handles still have to go.
  dev.waitIdleForTeardown();
  release();
  if(swapchain != VK_NULL_HANDLE)
    vkDestroySwapchainKHR(dev.device, swapchain, nullptr);
  vkDestroySurfaceKHR(dev.instance, surface, nullptr);
}

void VSwapchain::release() noexcept {
  // A drawn frame is dropped with the images.
  if(presentPending())
    dev.frameShown();
  for(auto& img : images) {
    vkDestroySemaphore(dev.device, img.acquireSem, nullptr);
    vkDestroySemaphore(dev.device, img.link->rendered, nullptr);
  }
  // The views of the images are destroyed once the device has finished with them, which the
  // callers have waited for: collect() runs those destructions now, before the swapchain goes.
  images.clear();
  dev.collect();
  if(spare != VK_NULL_HANDLE)
    vkDestroySemaphore(dev.device, spare, nullptr);
  spare       = VK_NULL_HANDLE;
  spareUsedAt = 0;
  acquired    = -1;
  suboptimal  = false;
}

VkSemaphore VSwapchain::semaphore() {
  VkSemaphoreCreateInfo info = {};
  info.sType                 = VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO;
  VkSemaphore s              = VK_NULL_HANDLE;
  vkCheck(vkCreateSemaphore(dev.device, &info, nullptr, &s), "vkCreateSemaphore");
  return s;
}

Attachment VSwapchain::wrap(VkImage image, VkFormat format, const std::shared_ptr<PresentLink>& link) {
  return Attachment(Texture2d(std::make_shared<VTexture>(dev, image, format, width, height, link)));
}

void VSwapchain::recreate(uint32_t w, uint32_t h) {
  // The semaphores go with the images, and presentations wait on them: only an idle queue
  // has finished with them.
  dev.waitIdle();
  release();
  VkSwapchainKHR old = swapchain;
  swapchain          = VK_NULL_HANDLE;
  width = height = 0;

  // A minimised window may still report its old extent: the window's own word counts.
  if(w == 0 || h == 0) {
    if(old != VK_NULL_HANDLE)
      vkDestroySwapchainKHR(dev.device, old, nullptr);
    return;
  }
  VkSurfaceCapabilitiesKHR caps = {};
  VkResult                 r    = vkGetPhysicalDeviceSurfaceCapabilitiesKHR(dev.physical, surface, &caps);
  if(r != VK_SUCCESS) {
    if(old != VK_NULL_HANDLE)
      vkDestroySwapchainKHR(dev.device, old, nullptr);
    throwVkError(r, "vkGetPhysicalDeviceSurfaceCapabilitiesKHR");
  }
  // The window system may fix the size, and some report zero while minimised.
  if(caps.currentExtent.width != UINT32_MAX) {
    w = caps.currentExtent.width;
    h = caps.currentExtent.height;
  }
  if(w == 0 || h == 0) {
    if(old != VK_NULL_HANDLE)
      vkDestroySwapchainKHR(dev.device, old, nullptr);
    return;
  }
  w = std::clamp(w, caps.minImageExtent.width, caps.maxImageExtent.width);
  h = std::clamp(h, caps.minImageExtent.height, caps.maxImageExtent.height);

  uint32_t n = 0;
  vkCheckList(vkGetPhysicalDeviceSurfaceFormatsKHR(dev.physical, surface, &n, nullptr),
              "vkGetPhysicalDeviceSurfaceFormatsKHR");
  std::vector<VkSurfaceFormatKHR> formats(n);
  vkCheckList(vkGetPhysicalDeviceSurfaceFormatsKHR(dev.physical, surface, &n, formats.data()),
              "vkGetPhysicalDeviceSurfaceFormatsKHR");
  formats.resize(n);
  const VkSurfaceFormatKHR format = chooseFormat(formats);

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
  info.oldSwapchain             = old;
  r                             = vkCreateSwapchainKHR(dev.device, &info, nullptr, &swapchain);
  if(old != VK_NULL_HANDLE)
    vkDestroySwapchainKHR(dev.device, old, nullptr);
  vkCheck(r, "vkCreateSwapchainKHR");

  n = 0;
  vkCheckList(vkGetSwapchainImagesKHR(dev.device, swapchain, &n, nullptr), "vkGetSwapchainImagesKHR");
  std::vector<VkImage> list(n);
  vkCheckList(vkGetSwapchainImagesKHR(dev.device, swapchain, &n, list.data()), "vkGetSwapchainImagesKHR");
  list.resize(n);

  width  = w;
  height = h;
  try {
    spare = semaphore();
    for(VkImage img : list) {
      Image entry;
      entry.link           = std::make_shared<PresentLink>();
      entry.link->rendered = semaphore();
      entry.acquireSem     = semaphore();
      entry.attachment     = wrap(img, format.format, entry.link);
      images.push_back(std::move(entry));
    }
  } catch(...) {
    release();
    vkDestroySwapchainKHR(dev.device, swapchain, nullptr);
    swapchain = VK_NULL_HANDLE;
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
  const VkResult r     = vkAcquireNextImageKHR(dev.device, swapchain, UINT64_MAX, spare, VK_NULL_HANDLE, &index);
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
  info.pSwapchains        = &swapchain;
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
