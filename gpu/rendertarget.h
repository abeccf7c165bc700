#pragma once

#include "gpu/attachmentformats.h"
#include "gpu/pixelformat.h"
#include "platform/gfx/attachment.h"
#include "platform/gfx/device.h"

#include <cstdint>

// An attachment taken from the render-target pool (when one is registered) and handed back to it
// instead of being destroyed. Movable, not copyable.
class RenderTarget {
  public:
    struct Size {
        uint32_t w = 0;
        uint32_t h = 0;
    };

    RenderTarget() = default;
    RenderTarget(Tempest::Device& device, Tempest::TextureFormat format, uint32_t w, uint32_t h, bool mips = false);
    RenderTarget(Tempest::Device& device, Tempest::TextureFormat format, Size size, bool mips = false);
    // The format the device renders that content in, its size, no mip levels.
    RenderTarget(Tempest::Device& device, const AttachmentFormats& formats, const PixelFormat& pf);

    RenderTarget(RenderTarget&& other) noexcept = default;
    RenderTarget& operator=(RenderTarget&& other) noexcept;
    RenderTarget(const RenderTarget&)            = delete;
    RenderTarget& operator=(const RenderTarget&) = delete;
    ~RenderTarget();

    bool                   isEmpty() const { return att.isEmpty(); }
    uint32_t               w() const { return att.w(); }
    uint32_t               h() const { return att.h(); }
    Tempest::TextureFormat format() const { return att.format(); }

    Tempest::Attachment&       attachment() { return att; }
    const Tempest::Attachment& attachment() const { return att; }
    const Tempest::Texture2d&  texture() const { return att.texture(); }

  private:
    Tempest::Attachment att;
};
