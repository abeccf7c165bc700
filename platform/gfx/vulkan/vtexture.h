#pragma once

#include "platform/gfx/sampler.h"
#include "platform/gfx/textureformat.h"
#include "platform/gfx/vulkan/vdevice.h"

#include <vulkan/vulkan.h>

#include <mutex>
#include <vector>

namespace Tempest::Detail {

enum class TextureKind : uint8_t {
  Sampled,    // uploaded image: sampled, copied, read back
  Attachment, // render target: also drawn into and, where the format allows, a storage image
  Depth,      // depth buffer
};

// What a frame's submission needs of the swapchain image it draws into: the semaphore its
// acquisition signals and the one its presentation waits on. The swapchain sets them per
// acquisition; `submitted` learns the timeline value of the submission that waited.
struct PresentLink {
    VkSemaphore acquired    = VK_NULL_HANDLE;
    VkSemaphore rendered    = VK_NULL_HANDLE;
    uint64_t    submittedAt = 0;
};

// One image with its memory and the views made of it.
//
// Colour images rest in the shader-read layout between commands: every recorder moves an image
// out of it for rendering, storage writes or copies and back afterwards, so any command buffer
// can use any image without knowing what other threads recorded before. Depth images rest in
// the depth-attachment layout.
class VTexture {
  public:
    VTexture(VDevice& dev, TextureFormat format, uint32_t w, uint32_t h, uint32_t mips, TextureKind kind);
    // An image of a swapchain, which owns it: rendered into as an attachment, never sampled, and
    // resting in the present layout. Drawing into it makes the submission wait for the image's
    // acquisition and signal its presentation (`link`).
    VTexture(VDevice& dev, VkImage swapchainImage, VkFormat vkFormat, uint32_t w, uint32_t h,
             std::shared_ptr<PresentLink> link);
    ~VTexture();

    VTexture(const VTexture&)            = delete;
    VTexture& operator=(const VTexture&) = delete;

    VDevice&            dev;
    const TextureFormat format; // as reported to the program
    const TextureFormat stored; // as held on the device
    const VkFormat      vkFormat;
    const uint32_t      w;
    const uint32_t      h;
    const uint32_t      mips;
    const TextureKind   kind;
    VkImage             image = VK_NULL_HANDLE;
    Allocation          mem;
    VkImageAspectFlags  aspect     = VK_IMAGE_ASPECT_COLOR_BIT;
    bool                storage    = false;
    bool                linearBlit = false;
    // Set for swapchain images only.
    std::shared_ptr<PresentLink> present;
    // How samplers see the stored components (Device::TextureUpload::read); views for rendering
    // and storage read them as stored.
    ComponentMapping readAs;

    VkImageLayout restingLayout() const;
    // A view over every mip level with the given component mapping.
    VkImageView view(const ComponentMapping& m);
    // A view of one mip level with the identity mapping (render and storage targets).
    VkImageView mipView(uint32_t mip);

  private:
    struct ViewEntry {
        ComponentMapping mapping;
        uint32_t         baseMip  = 0;
        uint32_t         mipCount = 0;
        VkImageView      view     = VK_NULL_HANDLE;
    };
    VkImageView viewOf(const ComponentMapping& m, uint32_t baseMip, uint32_t mipCount);

    std::mutex             viewLock;
    std::vector<ViewEntry> views;
};

// The Vulkan format of a texture format, exactly (three-component formats included).
VkFormat vkFormatOf(TextureFormat f);
// floor(log2(max(w, h))) + 1.
uint32_t fullMipCount(uint32_t w, uint32_t h);

}
