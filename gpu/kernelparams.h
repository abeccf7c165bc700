#pragma once

// The parameter blocks of the node-kernel programs as their push constants lay them out: vec2 =
// two floats, vec4 = four floats at a 16-byte offset. The comment names the block in the program.

#include <array>
#include <cstdint>

namespace KernelParams {

using Vec2 = std::array<float, 2>;
using Vec4 = std::array<float, 4>;

// UboVal: the constant operand of two-operand kernels.
struct Constant {
    Vec4 val;
};

// UboMerge.
struct Opacity {
    float opacity;
};

// UboBlur of "blur_pipe": one pixel along the direction a step, r pixels either side.
struct Blur {
    Vec2  dir;
    float r;
};

// UboBlur of the slope programs.
struct Radius {
    float r;
};

// UboH2N, UboCurvature and UboWarp of "warp_pipe": a texture size and an intensity.
struct SizedIntensity {
    Vec2  texSz;
    float intensity;
};

// UboWarp of "dwarp_pipe".
struct DirectionalWarp {
    float gIntensity;
    float angle;
    float angleMul;
};

// UboWarp of "dwarp_nu_pipe".
struct MappedWarp {
    float gIntensity;
    float angleMul;
};

// UboWarp of "levels_pipe".
struct Levels {
    Vec4 srcMin;
    Vec4 srcMid;
    Vec4 srcMax;
    Vec4 dstMin;
    Vec4 dstMax;
};

// Ubo of "mirror_pipe".
struct Mirror {
    float x;
    float mx;
    float y;
    float my;
};

// UboTransform2d.
struct Transform2d {
    Vec2  offset;
    Vec2  scale;
    float rotate;
    float clamp;
};

// Ubo of the lattice noises and cell patterns, and of the pixel random (scale = size).
struct Lattice {
    Vec2  scale;
    float disorder;
};

// Ubo of "cells2_pipe".
struct CellEdges {
    Vec2  scale;
    float eWidth;
    float disorder;
};

// Ubo of "anoise_pipe".
struct Anisotropic {
    Vec2    scale;
    float   disorder;
    int32_t doFlip;
};

// Ubo of the white and blue noises.
struct Disorder {
    float disorder;
};

// Ubo of "fract_noise_pipe".
struct FractalNoise {
    float   rougness;
    float   opacity;
    int32_t minLvl;
    int32_t maxLvl;
    float   disorder;
};

// Ubo of "gradient_lin_pipe".
struct LinearGradient {
    float tiling;
    float position;
    float rotation;
};

// UboShape.
struct Shape {
    Vec2  tiling;
    Vec2  size;
    float rotate;
};

// Ubo of "polygon_pipe".
struct Polygon {
    int32_t sides;
    float   explode;
    int32_t gradMode;
    float   rotation;
    float   scale;
};

// UboTiling: the grid, the cell drawn and the largest scale.
struct Tiling {
    Vec2  tiling;
    Vec2  id;
    float scaleMax;
};

static_assert(sizeof(Constant) == 16 && sizeof(Blur) == 12 && sizeof(Levels) == 80 && sizeof(Transform2d) == 24);
static_assert(sizeof(FractalNoise) == 20 && sizeof(Shape) == 20 && sizeof(Polygon) == 20 && sizeof(Anisotropic) == 16);

}
