#pragma once

#include "platform/ui/brush.h"
#include "platform/ui/color.h"

namespace Tempest {

// How lines are drawn: their colour, width in pixels and blend mode.
class Pen {
  public:
    Pen() = default;
    Pen(const Color& c, BlendMode blend = BlendMode::Alpha, float width = 1.f) : clr(c), wid(width), blend(blend) {}

    const Color& color() const { return clr; }
    float        width() const { return wid; }
    BlendMode    blendMode() const { return blend; }

    friend bool operator==(const Pen&, const Pen&) = default;

  private:
    Color     clr{1.f, 1.f, 1.f, 1.f};
    float     wid   = 1.f;
    BlendMode blend = BlendMode::Alpha;
};

}
