/*
 * Describes texture reads as plain values that can be copied and compared. A default Sampler has
 * the richest filtering, and the named factories start from it and switch features off. Two
 * samplers are equal only if every field matches, the component mapping included.
 */
#pragma once

#include <cstdint>

namespace Tempest {

enum class Filter : uint8_t {
  Nearest = 0,
  Linear  = 1,
};

enum class ClampMode : uint8_t {
  Repeat         = 0,
  MirroredRepeat = 1,
  ClampToBorder  = 2,
  ClampToEdge    = 3,
};

// Which component of the texture a shader reads in each of its four components.
enum class ComponentSwizzle : uint8_t {
  // Keeps each component in its own place, so a default ComponentMapping changes nothing.
  Identity = 0,
  R        = 1,
  G        = 2,
  B        = 3,
  A        = 4,
};

struct ComponentMapping {
    ComponentSwizzle r = ComponentSwizzle::Identity;
    ComponentSwizzle g = ComponentSwizzle::Identity;
    ComponentSwizzle b = ComponentSwizzle::Identity;
    ComponentSwizzle a = ComponentSwizzle::Identity;

    friend bool operator==(const ComponentMapping&, const ComponentMapping&) = default;
};

// How a texture is read through one binding: filtering, addressing and the component mapping.
// Default-constructed: trilinear filtering with anisotropy, repeat addressing, identity mapping.
class Sampler {
  public:
    Filter           minFilter   = Filter::Linear;
    Filter           magFilter   = Filter::Linear;
    Filter           mipFilter   = Filter::Linear;
    ClampMode        uClamp      = ClampMode::Repeat;
    ClampMode        vClamp      = ClampMode::Repeat;
    ClampMode        wClamp      = ClampMode::Repeat;
    bool             anisotropic = true;
    ComponentMapping mapping;

    // Sets all three axes at once; an axis that should differ must be assigned after this call.
    void setClamping(ClampMode c) { uClamp = vClamp = wClamp = c; }

    static Sampler nearest();
    static Sampler bilinear();
    static Sampler trillinear();
    static Sampler anisotrophy();

    friend bool operator==(const Sampler&, const Sampler&) = default;
};

inline Sampler Sampler::nearest() {
  Sampler s;
  s.minFilter = s.magFilter = s.mipFilter = Filter::Nearest;
  s.anisotropic                           = false;
  return s;
}

inline Sampler Sampler::bilinear() {
  Sampler s;
  // minFilter and magFilter stay linear from the default; only the choice between mip levels
  // becomes nearest, so two levels are not blended.
  s.mipFilter   = Filter::Nearest;
  s.anisotropic = false;
  return s;
}

inline Sampler Sampler::trillinear() {
  Sampler s;
  // Mip levels are still blended; anisotropy is the only difference from the default.
  s.anisotropic = false;
  return s;
}

inline Sampler Sampler::anisotrophy() { return Sampler(); }

}
