#pragma once

#include "designer/opcode.h"

#include <array>
#include <cstdint>

// The per-pixel rules of the material language, shared by the processor fold, the GPU passes
// and the single fragment program, so that a program computes the same thing whichever way it
// is run.
namespace MaterialMath {

using Vec4 = std::array<float, 4>;

// Values closer than this compare equal; a component at least this far from zero counts as set.
constexpr float Tolerance = 1e-4f;

// Clamped to [0, 1]; NaN becomes 0.
float saturate(float v);
// v - floor(v): in [0, 1) for negative values too.
float fract(float v);
// a / b, sign(a) when b is 0.
float divide(float a, float b);
bool  isSet(float v);

// Ops add .. gequal on two constants, each component clamped when `clamp` is set. Any other
// opcode is a broken invariant ("unreachable code").
Vec4 foldTwoInput(Designer::Opcode op, const Vec4& a, const Vec4& b, bool clamp);
// Ops normalize .. sin on a constant.
Vec4 foldUnary(Designer::Opcode op, const Vec4& v, bool clamp);

}
