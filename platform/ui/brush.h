#pragma once

#include "platform/gfx/attachment.h"
#include "platform/gfx/sampler.h"
#include "platform/gfx/texture2d.h"
#include "platform/ui/color.h"
#include "platform/ui/sprite.h"

#include <cstdint>

namespace Tempest {

// How a brush or pen combines with what is already drawn.
enum class BlendMode : uint8_t {
  NoBlend = 0, // the colour replaces the target's, alpha included
  Alpha   = 1, // source alpha over the target
};

// What the painter fills with: a colour, or a texture, attachment or atlas sprite multiplied by a
// tint. A texture brush holds a copy of the texture, so a picture that its owner drops lives on
// until every frame recorded with the brush has been drawn.
class Brush {
  public:
    enum class Kind : uint8_t { Color, Texture, Sprite };

    // White, alpha blending: the painter's default.
    Brush() = default;
    Brush(const Color& c, BlendMode blend = BlendMode::Alpha) : tintColor(c), blend(blend) {}
    Brush(const Texture2d& t, const Color& tint = Color(1.f), BlendMode blend = BlendMode::Alpha,
          ClampMode clamp = ClampMode::ClampToEdge)
      : what(Kind::Texture), tex(t), tintColor(tint), blend(blend), clamp(clamp) {}
    Brush(const Texture2d& t, BlendMode blend, ClampMode clamp = ClampMode::ClampToEdge)
      : Brush(t, Color(1.f), blend, clamp) {}
    Brush(const Attachment& a, BlendMode blend = BlendMode::Alpha, ClampMode clamp = ClampMode::ClampToEdge)
      : Brush(a.texture(), Color(1.f), blend, clamp) {}
    Brush(const Sprite& s, const Color& tint = Color(1.f), BlendMode blend = BlendMode::Alpha)
      : what(Kind::Sprite), spr(s), tintColor(tint), blend(blend) {}
    Brush(const Sprite& s, BlendMode blend) : Brush(s, Color(1.f), blend) {}

    Kind kind() const { return what; }
    // The colour of a colour brush, the tint of the others.
    const Color&     color() const { return tintColor; }
    BlendMode        blendMode() const { return blend; }
    ClampMode        clampMode() const { return clamp; }
    const Texture2d& texture() const { return tex; }
    const Sprite&    sprite() const { return spr; }

    // Size in texels of the texture or sprite; 0 for a colour brush.
    uint32_t w() const;
    uint32_t h() const;

    friend bool operator==(const Brush& a, const Brush& b) {
      return a.what == b.what && a.tex == b.tex && a.spr == b.spr && a.tintColor == b.tintColor && a.blend == b.blend &&
             a.clamp == b.clamp;
    }

  private:
    Kind      what = Kind::Color;
    Texture2d tex;
    Sprite    spr;
    Color     tintColor{1.f, 1.f, 1.f, 1.f};
    BlendMode blend = BlendMode::Alpha;
    ClampMode clamp = ClampMode::ClampToEdge;
};

inline uint32_t Brush::w() const { return what == Kind::Texture ? tex.w() : what == Kind::Sprite ? spr.w() : 0u; }

inline uint32_t Brush::h() const { return what == Kind::Texture ? tex.h() : what == Kind::Sprite ? spr.h() : 0u; }

}
