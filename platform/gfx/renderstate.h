#pragma once

#include <cstdint>

namespace Tempest {

// Fixed-function state of a render pipeline: blending, depth test and face culling.
// Default: no blending (one, zero, add), no depth test, no depth write, no culling.
class RenderState {
  public:
    enum class BlendMode : uint8_t {
      Zero             = 0,
      One              = 1,
      SrcAlpha         = 2,
      OneMinusSrcAlpha = 3,
    };

    enum class BlendOp : uint8_t {
      Add             = 0,
      ReverseSubtract = 1, // destination minus source
      Max             = 2, // factors are ignored
    };

    enum class ZTestMode : uint8_t {
      None   = 0, // no depth test
      Less   = 1,
      LEqual = 2,
      Always = 3,
    };

    enum class CullMode : uint8_t {
      NoCull = 0,
      Back   = 1,
    };

    void setBlendSource(BlendMode m) { blendSrc = m; }
    void setBlendDest(BlendMode m) { blendDst = m; }
    // Factors of the alpha component of their own; until set, alpha blends like colour.
    void setAlphaBlend(BlendMode source, BlendMode dest) {
      alphaSrc      = source;
      alphaDst      = dest;
      separateAlpha = true;
    }
    void setBlendOp(BlendOp op) { blendOp = op; }
    void setZTestMode(ZTestMode m) { zTest = m; }
    void setZWriteEnabled(bool e) { zWrite = e; }
    void setCullFaceMode(CullMode m) { cull = m; }

    BlendMode blendSource() const { return blendSrc; }
    BlendMode blendDest() const { return blendDst; }
    BlendMode alphaBlendSource() const { return separateAlpha ? alphaSrc : blendSrc; }
    BlendMode alphaBlendDest() const { return separateAlpha ? alphaDst : blendDst; }
    BlendOp   blendOperation() const { return blendOp; }
    ZTestMode zTestMode() const { return zTest; }
    bool      isZWriteEnabled() const { return zWrite; }
    CullMode  cullFaceMode() const { return cull; }

    bool hasBlend() const {
      return blendSrc != BlendMode::One || blendDst != BlendMode::Zero || blendOp != BlendOp::Add ||
             alphaBlendSource() != BlendMode::One || alphaBlendDest() != BlendMode::Zero;
    }

  private:
    BlendMode blendSrc      = BlendMode::One;
    BlendMode blendDst      = BlendMode::Zero;
    BlendOp   blendOp       = BlendOp::Add;
    BlendMode alphaSrc      = BlendMode::One;
    BlendMode alphaDst      = BlendMode::Zero;
    bool      separateAlpha = false;
    ZTestMode zTest         = ZTestMode::None;
    bool      zWrite        = false;
    CullMode  cull          = CullMode::NoCull;
};

}
