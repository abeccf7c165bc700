#pragma once

#include "gpu/attachmentformats.h"
#include "gpu/pixelformat.h"
#include "platform/gfx/attachment.h"
#include "platform/gfx/device.h"

#include <cstdint>
#include <memory>

// An attachment taken from the render-target pool (when one is registered) and handed back to it
// instead of being destroyed. Movable, not copyable; share() gives another owner of the same
// image, which goes back to the pool when its last owner does.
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

    bool                   isEmpty() const { return att == nullptr || att->isEmpty(); }
    uint32_t               w() const { return att ? att->w() : 0; }
    uint32_t               h() const { return att ? att->h() : 0; }
    Tempest::TextureFormat format() const { return att ? att->format() : Tempest::TextureFormat::Undefined; }

    Tempest::Attachment&       attachment();
    const Tempest::Attachment& attachment() const;
    const Tempest::Texture2d&  texture() const { return attachment().texture(); }

    // Another owner of this image (empty for an empty target). What one owner draws, the
    // others see: an owner that hands the image on writes into it only once isShared() is false.
    RenderTarget share() const;
    // Whether another RenderTarget owns the image too.
    bool isShared() const { return att != nullptr && att.use_count() > 1; }

  private:
    void release();

    std::shared_ptr<Tempest::Attachment> att;
};
