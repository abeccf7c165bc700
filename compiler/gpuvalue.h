#pragma once

#include "gpu/rendertarget.h"
#include "platform/gfx/texture2d.h"

#include <array>
#include <cstdint>

class MaterialExec;

// What one register of a running material program holds: nothing, a constant vector the
// processor computes with, a texture someone else owns, or a render target of its own. A
// constant keeps a 1x1 texture of its colour once one was needed, so later reads cost no pass;
// the 1x1 is made again once the constant differs from the colour it was made for.
class GpuValue {
  public:
    enum Tag : uint8_t {
      Empty    = 0,
      Constant = 1,
      Borrowed = 2,
      Owned    = 3,
    };
    using Vec4 = std::array<float, 4>;

    GpuValue()                               = default;
    GpuValue(GpuValue&&) noexcept            = default;
    GpuValue& operator=(GpuValue&&) noexcept = default;
    GpuValue(const GpuValue&)                = delete;
    GpuValue& operator=(const GpuValue&)     = delete;

    Tag tag() const { return tagValue; }
    // A borrowed or owned texture.
    bool isTexture() const { return tagValue == Borrowed || tagValue == Owned; }

    // Tag 1; a texture the value owned goes back to the pool.
    void setConstant(const Vec4& v);
    // Tag 2: the texture must outlive the value; an owned target goes back to the pool.
    void setTexture(const Tempest::Texture2d* t);
    // Tag 3: takes the target; the previous one goes back to the pool.
    void setAttachment(RenderTarget&& t);
    // Moves the owned target out; the value becomes empty.
    RenderTarget takeTexture();
    // Back to empty, its target returned to the pool.
    void reset();

    // The borrowed texture, else the owned target's.
    const Tempest::Texture2d& texture() const;
    // A texture of this value on the GPU: a constant or an empty value becomes a shared solid
    // colour of the executor or its own cached 1x1 target. The tag does not change.
    const Tempest::Texture2d& toTexture(MaterialExec& exec);
    // The constant, or texel (0, 0) of the texture read back (again on every call).
    Vec4        toConstant(MaterialExec& exec);
    float*      constantPtr() { return constant.data(); }
    const Vec4& constantValue() const { return constant; }

    // The owned target, for passes that draw into it; empty unless tag 3 (or a cached colour).
    RenderTarget&       target() { return owned; }
    const RenderTarget& target() const { return owned; }

    uint32_t width() const;
    uint32_t height() const;

    bool isZero() const;
    bool isOne() const;

  private:
    const Tempest::Texture2d* borrowed = nullptr;
    RenderTarget              owned;
    Vec4                      constant  = {};
    Vec4                      cachedFor = {}; // the colour of the cached 1x1 in `owned`
    Tag                       tagValue  = Empty;
};
