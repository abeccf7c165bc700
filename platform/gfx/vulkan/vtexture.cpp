/*
 * Creates 2D images with their memory, or wraps images owned by a swapchain, and hands out views
 * of both. A created texture is validated first, then checked against the device's format
 * features, then given image and memory, with each failure undoing the steps before it. Views are
 * made on demand and cached by component mapping and mip range until the texture dies. The
 * destructor passes the handles to the device's retirement, so that they can outlast the object.
 */
#include "platform/gfx/vulkan/vtexture.h"

#include "platform/core/errors.h"
#include "platform/gfx/vulkan/vkcheck.h"

#include <string>

namespace Tempest::Detail {

namespace {

VkComponentSwizzle vkSwizzle(ComponentSwizzle s) {
  switch(s) {
  case ComponentSwizzle::Identity:
    return VK_COMPONENT_SWIZZLE_IDENTITY;
  case ComponentSwizzle::R:
    return VK_COMPONENT_SWIZZLE_R;
  case ComponentSwizzle::G:
    return VK_COMPONENT_SWIZZLE_G;
  case ComponentSwizzle::B:
    return VK_COMPONENT_SWIZZLE_B;
  case ComponentSwizzle::A:
    return VK_COMPONENT_SWIZZLE_A;
  }
  return VK_COMPONENT_SWIZZLE_IDENTITY;
}

// What a binding reads through `outer` from a texture whose own components come from the
// stored ones through `read`.
ComponentMapping compose(const ComponentMapping& outer, const ComponentMapping& read) {
  // Identity means the component's own position, so it is first replaced by that component and
  // then looked up in read. If read.g is R, an outer Identity at G yields R.
  const auto one = [&read](ComponentSwizzle asked, ComponentSwizzle self) {
    const ComponentSwizzle component = asked == ComponentSwizzle::Identity ? self : asked;
    const ComponentSwizzle stored    = component == ComponentSwizzle::R   ? read.r
                                       : component == ComponentSwizzle::G ? read.g
                                       : component == ComponentSwizzle::B ? read.b
                                                                          : read.a;
    // The component is named outright, because Identity would refer to the position in the result:
    // outer.r = A with read.a = Identity must give A, whereas Identity at that place would read R.
    return stored == ComponentSwizzle::Identity ? component : stored;
  };
  return {one(outer.r, ComponentSwizzle::R), one(outer.g, ComponentSwizzle::G), one(outer.b, ComponentSwizzle::B),
          one(outer.a, ComponentSwizzle::A)};
}

[[noreturn]] void invalid(const std::string& what) {
  throw std::system_error(make_error_code(GraphicsErrc::InvalidArgument), what);
}

}

VkFormat vkFormatOf(TextureFormat f) {
  switch(f) {
  case TextureFormat::Undefined:
    return VK_FORMAT_UNDEFINED;
  case TextureFormat::R8:
    return VK_FORMAT_R8_UNORM;
  case TextureFormat::RG8:
    return VK_FORMAT_R8G8_UNORM;
  case TextureFormat::RGB8:
    return VK_FORMAT_R8G8B8_UNORM;
  case TextureFormat::RGBA8:
    return VK_FORMAT_R8G8B8A8_UNORM;
  case TextureFormat::R16:
    return VK_FORMAT_R16_UNORM;
  case TextureFormat::RG16:
    return VK_FORMAT_R16G16_UNORM;
  case TextureFormat::RGB16:
    return VK_FORMAT_R16G16B16_UNORM;
  case TextureFormat::RGBA16:
    return VK_FORMAT_R16G16B16A16_UNORM;
  case TextureFormat::R32F:
    return VK_FORMAT_R32_SFLOAT;
  case TextureFormat::RG32F:
    return VK_FORMAT_R32G32_SFLOAT;
  case TextureFormat::RGB32F:
    return VK_FORMAT_R32G32B32_SFLOAT;
  case TextureFormat::RGBA32F:
    return VK_FORMAT_R32G32B32A32_SFLOAT;
  case TextureFormat::Depth16:
    return VK_FORMAT_D16_UNORM;
  case TextureFormat::Depth32F:
    return VK_FORMAT_D32_SFLOAT;
  case TextureFormat::RGBA16F:
    return VK_FORMAT_R16G16B16A16_SFLOAT;
  }
  // Reached only by a value without a case above.
  return VK_FORMAT_UNDEFINED;
}

// Counts the halvings of the longer side down to 1: 640x480 gives 10 levels, 5x3 gives 3 (5, 2,
// 1). A size of 0x0 gives 0.
uint32_t fullMipCount(uint32_t w, uint32_t h) {
  uint32_t side = w > h ? w : h;
  uint32_t n    = 0;
  while(side > 0) {
    ++n;
    side >>= 1;
  }
  return n;
}

VTexture::VTexture(VDevice& dev, TextureFormat format, uint32_t w, uint32_t h, uint32_t mips, TextureKind kind)
  : dev(dev), format(format), stored(storageFormat(format)), vkFormat(vkFormatOf(storageFormat(format))), w(w), h(h),
    mips(mips), kind(kind) {
  // Depth formats and the Depth kind must come together: a depth format as Sampled throws, and so
  // does a colour format as Depth.
  if(!isValid(format) || isDepthFormat(format) != (kind == TextureKind::Depth))
    invalid(std::string("texture format not valid here: ") + formatName(format));
  if(w == 0 || h == 0 || w > dev.props.maxTextureSize || h > dev.props.maxTextureSize)
    invalid("texture size " + std::to_string(w) + "x" + std::to_string(h) + " out of range");
  // The size is known to be non-zero here, so the full count is at least 1 and a single mip is
  // accepted for each size.
  if(mips == 0 || mips > fullMipCount(w, h))
    invalid("invalid mip count " + std::to_string(mips));

  // The features are those of the stored format under optimal tiling, which is also how the image
  // is created below; the error message names the requested format instead.
  const VkFormatFeatureFlags features = dev.formatProperties(vkFormat).optimalTilingFeatures;
  VkFormatFeatureFlags       need     = 0;
  VkImageUsageFlags          usage    = 0;
  switch(kind) {
  case TextureKind::Sampled:
    need =
        VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT | VK_FORMAT_FEATURE_TRANSFER_DST_BIT | VK_FORMAT_FEATURE_TRANSFER_SRC_BIT;
    usage = VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT;
    break;
  case TextureKind::Attachment:
    need = VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT | VK_FORMAT_FEATURE_COLOR_ATTACHMENT_BIT |
           VK_FORMAT_FEATURE_TRANSFER_DST_BIT | VK_FORMAT_FEATURE_TRANSFER_SRC_BIT;
    usage = VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT |
            VK_IMAGE_USAGE_TRANSFER_SRC_BIT;
    // Storage use is optional: a format without it still makes an attachment, and the storage flag
    // records which case holds.
    if(features & VK_FORMAT_FEATURE_STORAGE_IMAGE_BIT) {
      usage |= VK_IMAGE_USAGE_STORAGE_BIT;
      storage = true;
    }
    break;
  case TextureKind::Depth:
    // No sampled or transfer use is requested, so a depth texture serves as a depth attachment
    // only.
    need   = VK_FORMAT_FEATURE_DEPTH_STENCIL_ATTACHMENT_BIT;
    usage  = VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT;
    aspect = VK_IMAGE_ASPECT_DEPTH_BIT;
    break;
  }
  // A mip chain needs a format that can be blitted from and to; a texture with one level is spared
  // this demand.
  if(mips > 1)
    need |= VK_FORMAT_FEATURE_BLIT_SRC_BIT | VK_FORMAT_FEATURE_BLIT_DST_BIT;
  if((features & need) != need)
    throw std::system_error(make_error_code(GraphicsErrc::UnsupportedFormat),
                            std::string("texture format not supported by the device: ") + formatName(format));
  // Missing linear filtering does not fail the creation; it is only recorded.
  linearBlit = (features & VK_FORMAT_FEATURE_SAMPLED_IMAGE_FILTER_LINEAR_BIT) != 0;

  VkImageCreateInfo info = {};
  info.sType             = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
  info.imageType         = VK_IMAGE_TYPE_2D;
  info.format            = vkFormat;
  info.extent            = {w, h, 1};
  info.mipLevels         = mips;
  info.arrayLayers       = 1;
  info.samples           = VK_SAMPLE_COUNT_1_BIT;
  info.tiling            = VK_IMAGE_TILING_OPTIMAL;
  info.usage             = usage;
  info.sharingMode       = VK_SHARING_MODE_EXCLUSIVE;
  info.initialLayout     = VK_IMAGE_LAYOUT_UNDEFINED;
  vkCheck(vkCreateImage(dev.device, &info, nullptr, &image), "vkCreateImage");

  // The destructor does not run if this constructor throws, so the image must be destroyed here on
  // failure.
  try {
    VkMemoryRequirements req = {};
    vkGetImageMemoryRequirements(dev.device, image, &req);
    mem              = dev.allocate(req, MemoryHeap::Device);
    const VkResult r = vkBindImageMemory(dev.device, image, mem.memory, 0);
    if(r != VK_SUCCESS) {
      // Only the memory is released here; the throw that follows lands in the catch below, which
      // destroys the image.
      dev.free(mem);
      throwVkError(r, "vkBindImageMemory");
    }
  } catch(...) {
    vkDestroyImage(dev.device, image, nullptr);
    throw;
  }
  // Counted only once nothing can fail any more, so that the destructor's bookkeeping balances it.
  dev.textureMemoryTaken(mem.size);
  ++dev.liveObjects;
}

// Takes no memory and does not own the image. The format reads RGBA8 even when the swapchain uses
// BGRA; views are created with vkFormat, which holds the real order. The link is what later marks
// the texture as a swapchain image, so it must not be null.
VTexture::VTexture(VDevice& dev, VkImage swapchainImage, VkFormat vkFormat, uint32_t w, uint32_t h,
                   std::shared_ptr<PresentLink> link)
  : dev(dev), format(TextureFormat::RGBA8), stored(TextureFormat::RGBA8), vkFormat(vkFormat), w(w), h(h), mips(1),
    kind(TextureKind::Attachment), image(swapchainImage), present(std::move(link)) {
  ++dev.liveObjects;
}

VTexture::~VTexture() {
  // The view handles are copied out, because the callback may run when the cache no longer exists.
  std::vector<VkImageView> v;
  for(auto& e : views)
    v.push_back(e.view);
  if(present) {
    // The swapchain owns the image itself.
    dev.retire([d = dev.device, v = std::move(v)]() {
      for(auto view : v)
        vkDestroyImageView(d, view, nullptr);
    });
    --dev.liveObjects;
    return;
  }
  // Views go before their image, and the image before the memory bound to it. The byte count drops
  // inside the callback, when the memory is really freed, whereas liveObjects drops at once. The
  // device is captured by reference and must still exist when the callback runs.
  dev.retire([&vd = dev, d = dev.device, v = std::move(v), img = image, mem = mem.memory, bytes = mem.size]() {
    for(auto view : v)
      vkDestroyImageView(d, view, nullptr);
    vkDestroyImage(d, img, nullptr);
    vkFreeMemory(d, mem, nullptr);
    vd.textureMemoryFreed(bytes);
  });
  --dev.liveObjects;
}

VkImageLayout VTexture::restingLayout() const {
  // Vulkan requires this layout of an image handed to presentation.
  if(present)
    return VK_IMAGE_LAYOUT_PRESENT_SRC_KHR;
  return kind == TextureKind::Depth ? VK_IMAGE_LAYOUT_DEPTH_ATTACHMENT_OPTIMAL
                                    : VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
}

// Covers all mips. The requested mapping applies to the texture's own components, so it is
// composed with readAs to reach the stored ones; a default readAs needs no composing.
VkImageView VTexture::view(const ComponentMapping& m) {
  return readAs == ComponentMapping() ? viewOf(m, 0, mips) : viewOf(compose(m, readAs), 0, mips);
}

// Exposes a single level with the stored components as they are: readAs plays no part here.
VkImageView VTexture::mipView(uint32_t mip) { return viewOf(ComponentMapping(), mip, 1); }

VkImageView VTexture::viewOf(const ComponentMapping& m, uint32_t baseMip, uint32_t mipCount) {
  // Held across search and creation, so that two threads asking for the same view cannot both
  // create it.
  std::lock_guard<std::mutex> g(viewLock);
  // The mapping and the mip range together form the key. With one mip and default mappings, view
  // and mipView(0) share an entry.
  for(auto& e : views)
    if(e.mapping == m && e.baseMip == baseMip && e.mipCount == mipCount)
      return e.view;

  VkImageViewCreateInfo info = {};
  info.sType                 = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
  info.image                 = image;
  info.viewType              = VK_IMAGE_VIEW_TYPE_2D;
  info.format                = vkFormat;
  info.components            = {vkSwizzle(m.r), vkSwizzle(m.g), vkSwizzle(m.b), vkSwizzle(m.a)};
  info.subresourceRange      = {aspect, baseMip, mipCount, 0, 1};
  VkImageView v              = VK_NULL_HANDLE;
  vkCheck(vkCreateImageView(dev.device, &info, nullptr, &v), "vkCreateImageView");
  // The cache owns the view from here on; callers must not destroy the handle they get.
  views.push_back({m, baseMip, mipCount, v});
  return v;
}

}
