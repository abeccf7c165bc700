#pragma once

#include "platform/ui/geometry.h"

namespace Tempest {

// A 2D affine map: x' = m11 x + m21 y + dx, y' = m12 x + m22 y + dy.
struct Transform {
    float m11 = 1.f, m12 = 0.f;
    float m21 = 0.f, m22 = 1.f;
    float dx = 0.f, dy = 0.f;

    PointF map(float x, float y) const { return PointF{m11 * x + m21 * y + dx, m12 * x + m22 * y + dy}; }
    // Without rotation or shear, rectangles stay axis-aligned.
    bool  isAxisAligned() const { return m12 == 0.f && m21 == 0.f; }
    float determinant() const { return m11 * m22 - m12 * m21; }

    // This map applied after `inner`: (this * inner)(p) = this(inner(p)).
    Transform operator*(const Transform& inner) const {
      Transform r;
      r.m11 = m11 * inner.m11 + m21 * inner.m12;
      r.m12 = m12 * inner.m11 + m22 * inner.m12;
      r.m21 = m11 * inner.m21 + m21 * inner.m22;
      r.m22 = m12 * inner.m21 + m22 * inner.m22;
      r.dx  = m11 * inner.dx + m21 * inner.dy + dx;
      r.dy  = m12 * inner.dx + m22 * inner.dy + dy;
      return r;
    }

    static Transform translation(float x, float y) { return Transform{1.f, 0.f, 0.f, 1.f, x, y}; }
    static Transform scaling(float sx, float sy) { return Transform{sx, 0.f, 0.f, sy, 0.f, 0.f}; }
    // Clockwise on screen (y grows downwards) for a positive angle.
    static Transform rotation(float degrees);

    friend bool operator==(const Transform&, const Transform&) = default;
};

}
