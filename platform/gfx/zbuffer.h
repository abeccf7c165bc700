/*
 * Wraps a Texture2d as a move-only depth buffer, exposing just its emptiness, size and format.
 * Outside code can create only empty ones; the friends build filled ones and reach the texture.
 */
#pragma once

#include "platform/gfx/texture2d.h"

namespace Tempest {

namespace Detail {
class VCommandBuffer;
}

// A depth buffer (formats Depth16 and Depth32F).
class ZBuffer {
  public:
    ZBuffer()                              = default;
    ZBuffer(ZBuffer&&) noexcept            = default;
    ZBuffer& operator=(ZBuffer&&) noexcept = default;
    ZBuffer(const ZBuffer&)                = delete;
    ZBuffer& operator=(const ZBuffer&)     = delete;

    bool          isEmpty() const { return tex.isEmpty(); }
    uint32_t      w() const { return tex.w(); }
    uint32_t      h() const { return tex.h(); }
    TextureFormat format() const { return tex.format(); }

  private:
    // The format is not checked here, so the caller must pass a depth texture.
    explicit ZBuffer(Texture2d t) : tex(std::move(t)) {}
    Texture2d tex;

    friend class Device;
    template <class>
    friend class Encoder;
    friend class Detail::VCommandBuffer;
};

}
