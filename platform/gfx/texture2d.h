#pragma once

#include "platform/gfx/textureformat.h"

#include <cstdint>
#include <memory>

namespace Tempest {

namespace Detail {
class VTexture;
class VCommandBuffer;
class VSwapchain;
}

// A sampled 2D texture. Copies share the image; the image is destroyed when the last copy is
// gone and the GPU has finished every submission made before that.
class Texture2d {
  public:
    Texture2d() = default;

    bool          isEmpty() const { return impl == nullptr; }
    uint32_t      w() const;
    uint32_t      h() const;
    TextureFormat format() const;
    uint32_t      mipCount() const;

    friend bool operator==(const Texture2d& a, const Texture2d& b) { return a.impl == b.impl; }

  private:
    explicit Texture2d(std::shared_ptr<Detail::VTexture> t) : impl(std::move(t)) {}
    std::shared_ptr<Detail::VTexture> impl;

    friend class Device;
    friend class Attachment;
    friend class DescriptorSet;
    template <class>
    friend class Encoder;
    friend class Detail::VCommandBuffer;
    friend class Detail::VSwapchain;
};

}
