#pragma once

// The procedural generators' formulas on the CPU, in single precision as the GPU programs
// compute them, for comparing their output pixel by pixel.

#include <array>
#include <cstdint>

namespace ProceduralRef {

struct Vec2 {
    float x = 0;
    float y = 0;
};

uint32_t hash(uint32_t x);
float    floatConstruct(uint32_t h);
float    rand(uint32_t a, uint32_t b, float disorder);
float    randf(float a, float b, float disorder);
float    rand1(float n);
Vec2     hash2(Vec2 p, Vec2 scale, float disorder);
float    gradientNoise(Vec2 tc, Vec2 scale, float disorder);

float                wnoise(Vec2 tc, float disorder);
float                bnoise(Vec2 tc, float disorder);
float                pixelRand(Vec2 tc, Vec2 size, float disorder);
std::array<float, 4> pixelRandRgba(Vec2 tc, Vec2 size, float disorder);
float                simplex(Vec2 tc, Vec2 scale, float disorder);
float                anoise(Vec2 tc, Vec2 scale, float disorder, bool flip);
float                fractNoise(Vec2 tc, float rougness, float opacity, int minLvl, int maxLvl, float disorder);

float cells1(Vec2 tc, Vec2 scale, float disorder);
float crystal1(Vec2 tc, Vec2 scale, float disorder);
float cells2(Vec2 tc, Vec2 scale, float eWidth, float disorder);
// The lattice cell (wrapped at the scale) of the feature point nearest to tc, and how much
// nearer it is than the second nearest (in squared cell units).
struct NearestCell {
    int   x      = 0;
    int   y      = 0;
    float margin = 0;
};
NearestCell nearestCell(Vec2 tc, Vec2 scale, float disorder);

enum class Shape { Square, Disc, Paraboloid, Bell, Gauss, Thorn, Pyramid };
float shape(Shape kind, Vec2 tc, Vec2 tiling, Vec2 size, float rotate);

float polygon(Vec2 tc, int sides, float explode, int gradMode, float rotation, float scale);

}
