#pragma once

#include "platform/gfx/texture2d.h"

namespace Tempest {

namespace Detail {
class VCommandBuffer;
class VSwapchain;
}

// A texture that can be rendered into (and, where the format allows, written as a storage
// image). It converts to a Texture2d that shares its image, so it binds and reads back like one.
class Attachment {
  public:
    Attachment()                                 = default;
    Attachment(Attachment&&) noexcept            = default;
    Attachment& operator=(Attachment&&) noexcept = default;
    Attachment(const Attachment&)                = delete;
    Attachment& operator=(const Attachment&)     = delete;

    bool          isEmpty() const { return tex.isEmpty(); }
    uint32_t      w() const { return tex.w(); }
    uint32_t      h() const { return tex.h(); }
    TextureFormat format() const { return tex.format(); }
    uint32_t      mipCount() const { return tex.mipCount(); }

    const Texture2d& texture() const { return tex; }
                     operator const Texture2d&() const { return tex; }

  private:
    explicit Attachment(Texture2d t) : tex(std::move(t)) {}
    Texture2d tex;

    friend class Device;
    template <class>
    friend class Encoder;
    friend class Detail::VCommandBuffer;
    friend class Detail::VSwapchain;
};

}
