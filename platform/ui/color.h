#pragma once

namespace Tempest {

// A colour with float components in straight (not premultiplied) alpha. Components above 1
// are kept: as a tint they brighten what they multiply.
struct Color {
    float r = 0.f;
    float g = 0.f;
    float b = 0.f;
    float a = 0.f;

    constexpr Color() = default;
    constexpr explicit Color(float grey, float alpha = 1.f) : r(grey), g(grey), b(grey), a(alpha) {}
    constexpr Color(float r, float g, float b, float a = 1.f) : r(r), g(g), b(b), a(a) {}

    friend constexpr bool operator==(const Color&, const Color&) = default;
};

}
