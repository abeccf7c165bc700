/*
 * Evaluates the patterns for one texture coordinate per call and keeps no state, so calls may come
 * in any order. Randomness has two sources: an integer hash over bit patterns, turned into a float
 * in [0, 1), and hash2, which amplifies a sine. Lattice noises scale the coordinate into cells,
 * hash wrapped corners and blend them. Cell patterns search 16 jittered points around the
 * coordinate, and shapes are tested in cells that run from -1 to 1.
 */
#include "tests/gpu/proceduralreference.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace ProceduralRef {

namespace {

constexpr float Pi = 3.14159265f;

uint32_t bits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}

float fract(float x) { return x - std::floor(x); }

float mix(float a, float b, float t) { return a * (1.f - t) + b * t; }

float dot(Vec2 a, Vec2 b) { return a.x * b.x + a.y * b.y; }

float length(Vec2 a) { return std::sqrt(dot(a, a)); }

Vec2 sub(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }

// Maps a cell number into [0, s), so cells past an edge hash like those on the far side: wrap(-1,
// 4) is 3 and wrap(4, 4) is 0. The two corrections catch rounding in x / s. s must not be 0.
float wrap(float x, float s) {
  float m = x - s * std::floor(x / s);
  if(m >= s)
    m -= s;
  if(m < 0)
    m += s;
  return m;
}

}

// Relies on unsigned arithmetic wrapping modulo 2^32. Each step maps 0 to 0, so hash(0) is 0.
uint32_t hash(uint32_t x) {
  x += x << 10;
  x ^= x >> 6;
  x += x << 3;
  x ^= x >> 11;
  x += x << 15;
  return x;
}

// Puts the low 23 bits under the exponent of 1.0, giving [1, 2), then subtracts 1, so 1 is never
// returned. 0x00400000 gives 1.5 - 1 = 0.5.
float floatConstruct(uint32_t h) {
  const uint32_t u = (h & 0x007FFFFFu) | 0x3F800000u;
  float          f;
  std::memcpy(&f, &u, 4);
  return f - 1.f;
}

float rand(uint32_t a, uint32_t b, float disorder) { return floatConstruct(hash(a ^ hash(b ^ hash(bits(disorder))))); }

float randf(float a, float b, float disorder) { return rand(bits(a), bits(b), disorder); }

float rand1(float n) { return floatConstruct(hash(bits(n))); }

Vec2 hash2(Vec2 p, Vec2 scale, float disorder) {
  // Flooring gives all points of a cell the same vector, and wrapping before the sine makes the
  // pattern repeat after scale cells.
  p              = {wrap(std::floor(p.x), scale.x), wrap(std::floor(p.y), scale.y)};
  // This shorter 3.14159f is not interchangeable with Pi: the factor 43758 below can magnify even
  // that small difference into another result.
  const float tw = disorder * 2.f * 3.14159f;
  const float qx = (p.x * 127.1f + p.y * 311.7f + disorder) + tw;
  const float qy = (p.x * 269.5f + p.y * 183.3f + disorder) + tw;
  return {-1.f + 2.f * fract(std::sin(qx) * 43758.5453f), -1.f + 2.f * fract(std::sin(qy) * 43758.5453f)};
}

float gradientNoise(Vec2 tc, Vec2 scale, float disorder) {
  const Vec2 p  = {tc.x * scale.x, tc.y * scale.y};
  const Vec2 f  = {fract(p.x), fract(p.y)};
  const int  px = int(std::floor(p.x));
  const int  py = int(std::floor(p.y));
  float      d[4];
  for(int k = 0; k < 4; ++k) {
    const int   cx    = px + (k & 1);
    const int   cy    = py + (k >> 1);
    // Only the hash takes the wrapped corner; the offset is measured from the unwrapped one. At
    // scale 4, corner 4 hashes as 0 yet stays at position 4.
    const int   wx    = int(wrap(float(cx), scale.x));
    const int   wy    = int(wrap(float(cy), scale.y));
    const float angle = rand(uint32_t(wx), uint32_t(wy), disorder) * 2.f * Pi;
    d[k]              = dot({std::cos(angle), std::sin(angle)}, sub(p, {float(cx), float(cy)}));
  }
  // Smoothstep weights are flat at both ends, so slopes meet at cell borders; 0.25 becomes
  // 0.15625.
  const Vec2  u = {f.x * f.x * (3.f - 2.f * f.x), f.y * f.y * (3.f - 2.f * f.y)};
  const float n = mix(mix(d[0], d[1], u.x), mix(d[2], d[3], u.x), u.y);
  return 0.5f + 0.5f * n;
}

float wnoise(Vec2 tc, float disorder) { return randf(tc.x, tc.y, disorder); }

float bnoise(Vec2 tc, float disorder) {
  const float w = wnoise(tc, disorder);
  return w * w;
}

float pixelRand(Vec2 tc, Vec2 size, float disorder) {
  return randf(std::floor(tc.x * size.x), std::floor(tc.y * size.y), disorder);
}

std::array<float, 4> pixelRandRgba(Vec2 tc, Vec2 size, float disorder) {
  const float cx = std::floor(tc.x * size.x);
  const float cy = std::floor(tc.y * size.y);
  return {randf(cx, cy, disorder + 0.f), randf(cx, cy, disorder + 14.f), randf(cx, cy, disorder + 27.f),
          randf(cx, cy, disorder + 89.f)};
}

float simplex(Vec2 tc, Vec2 scale, float disorder) {
  const Vec2  p    = {tc.x * scale.x, tc.y * scale.y};
  const Vec2  i    = {std::floor(p.x), std::floor(p.y)};
  const Vec2  f    = {fract(p.x), fract(p.y)};
  const Vec2  bx   = f.y < f.x ? Vec2{1, 0} : Vec2{0, 1};
  const Vec2  a    = f;
  const Vec2  b    = sub(f, bx);
  const Vec2  c    = sub(f, {1, 1});
  // The clamp is needed because the weight is raised to the fourth power below, which would turn a
  // negative one positive and let a far corner count.
  const float h[3] = {std::max(0.5f - dot(a, a), 0.f), std::max(0.5f - dot(b, b), 0.f),
                      std::max(0.5f - dot(c, c), 0.f)};
  const float n[3] = {dot(a, hash2(i, scale, disorder)), dot(b, hash2({i.x + bx.x, i.y + bx.y}, scale, disorder)),
                      dot(c, hash2({i.x + 1, i.y + 1}, scale, disorder))};
  float       sum  = 0;
  for(int k = 0; k < 3; ++k)
    sum += h[k] * h[k] * h[k] * h[k] * n[k] * 70.f;
  return 0.5f + 0.5f * sum;
}

float anoise(Vec2 tc, Vec2 scale, float disorder, bool flip) {
  if(flip)
    std::swap(tc.x, tc.y);
  const float off = rand1(std::floor(tc.y * scale.y + disorder));
  const Vec2  p   = {(tc.x + off) * scale.x, tc.y * scale.y};
  // With y at 0 only the x parts of the hashed vectors count, so a row is one-dimensional noise.
  const Vec2  f   = {fract(p.x), 0};
  const float u   = f.x * f.x * (3.f - 2.f * f.x);
  return 0.5f + mix(dot(hash2(p, scale, disorder), f), dot(hash2({p.x + 1, p.y}, scale, disorder), {f.x - 1, 0}), u);
}

float fractNoise(Vec2 tc, float rougness, float opacity, int minLvl, int maxLvl, float disorder) {
  float sum = 0, amplitude = 1, s = 1;
  for(int i = 0; i <= maxLvl; ++i) {
    const float l = 2.f * gradientNoise(tc, {s, s}, disorder) - 1.f;
    if(i >= minLvl)
      sum += l * amplitude;
    // Runs for skipped levels too: with rougness 0.8, a minLvl of 1 starts at amplitude 0.4 and
    // scale 2, not at 1 and 1.
    amplitude *= rougness * 0.5f;
    s *= 2.f;
  }
  return (0.5f * sum + 0.5f) * opacity;
}

namespace {

// The arrays share one index. f and point are measured from the corner of the cell that holds the
// coordinate, and cell is a neighbour's whole-number offset from it.
struct Cells {
    Vec2 f;
    Vec2 point[16];
    Vec2 cell[16];
    Vec2 jitter[16];
};

Cells featurePoints(Vec2 tc, Vec2 scale, float disorder) {
  Cells      c;
  const Vec2 p = {tc.x * scale.x, tc.y * scale.y};
  c.f          = {fract(p.x), fract(p.y)};
  int k        = 0;
  for(int x = -1; x <= 2; ++x)
    for(int y = -1; y <= 2; ++y) {
      const Vec2 o = {float(x), float(y)};
      const Vec2 h = hash2({p.x + o.x, p.y + o.y}, scale, disorder);
      c.cell[k]    = o;
      c.jitter[k]  = {0.5f * h.x, 0.5f * h.y};
      c.point[k]   = {o.x + c.jitter[k].x, o.y + c.jitter[k].y};
      ++k;
    }
  return c;
}

std::array<int, 4> nearestFour(const Cells& c) {
  float d[16];
  for(int i = 0; i < 16; ++i) {
    const Vec2 v = sub(c.point[i], c.f);
    d[i]         = dot(v, v);
  }
  std::array<int, 4> best{};
  // Four passes give the indices by rising distance; on a tie the strict < keeps the lower index.
  for(int n = 0; n < 4; ++n) {
    int   at = 0;
    float bd = 3.4e38f;
    for(int i = 0; i < 16; ++i)
      if(d[i] < bd) {
        bd = d[i];
        at = i;
      }
    best[size_t(n)] = at;
    d[at]           = std::numeric_limits<float>::infinity(); // taken; the program's 3.5e38 overflows to infinity too
  }
  return best;
}

}

float cells1(Vec2 tc, Vec2 scale, float disorder) {
  const Cells c = featurePoints(tc, scale, disorder);
  // Starting at 1 makes the result 0 beyond distance 1. A nearest point at 0.6 gives sqrt(1 -
  // 0.36) = 0.8.
  float       d = 1;
  for(auto& pt : c.point) {
    const Vec2 v = sub(pt, c.f);
    d            = std::min(d, dot(v, v));
  }
  return std::sqrt(std::max(1.f - d, 0.f));
}

float crystal1(Vec2 tc, Vec2 scale, float disorder) {
  const Cells c = featurePoints(tc, scale, disorder);
  const auto  n = nearestFour(c);
  return length(sub(c.f, c.point[n[1]])) - length(sub(c.f, c.point[n[0]]));
}

float cells2(Vec2 tc, Vec2 scale, float eWidth, float disorder) {
  const Cells c  = featurePoints(tc, scale, disorder);
  const auto  n  = nearestFour(c);
  const Vec2  w0 = c.point[n[0]];
  const Vec2  df = sub(c.f, w0);
  for(int i = 1; i < 4; ++i) {
    const Vec2  dir = sub(c.point[n[size_t(i)]], w0);
    const float len = length(dir);
    if(len <= 0)
      return 0;
    // This is the distance to the line halfway between the two points. With points 1 apart and the
    // coordinate 0.48 along, 0.5 - 0.48 = 0.02 is below a width of 0.05.
    if(len / 2 - dot(dir, df) / len < eWidth)
      return 1;
  }
  return 0;
}

NearestCell nearestCell(Vec2 tc, Vec2 scale, float disorder) {
  const Cells c  = featurePoints(tc, scale, disorder);
  const auto  n  = nearestFour(c);
  const Vec2  d0 = sub(c.point[n[0]], c.f);
  const Vec2  d1 = sub(c.point[n[1]], c.f);
  // Adds the offset to the coordinate's own cell, then wraps: at scale 4, offset 1 from cell 3
  // gives cell 0.
  return {int(wrap(c.cell[n[0]].x + std::floor(tc.x * scale.x), scale.x)),
          int(wrap(c.cell[n[0]].y + std::floor(tc.y * scale.y), scale.y)), dot(d1, d1) - dot(d0, d0)};
}

namespace {

float shapeAt(Shape kind, Vec2 q, Vec2 size, float rotate) {
  const float c = std::cos(rotate), s = std::sin(rotate);
  q             = {q.x * c - q.y * s, q.x * s + q.y * c};
  const float l = length({q.x / size.x, q.y / size.y});
  switch(kind) {
  case Shape::Square:
    return std::abs(q.x) < size.x && std::abs(q.y) < size.y ? 1.f : 0.f;
  case Shape::Disc:
    return l <= 1 ? 1.f : 0.f;
  case Shape::Paraboloid:
    return l <= 1 ? 1 - l * l : 0.f;
  case Shape::Bell:
    return l <= 1 ? std::sqrt(1 - l * l) : 0.f;
  case Shape::Gauss:
    return l <= 1 ? std::exp(-4.5f * l * l) : 0.f;
  case Shape::Thorn:
    return std::max(1 - l, 0.f);
  case Shape::Pyramid:
    q = {std::abs(q.x), std::abs(q.y)};
    if(q.x <= 1 && q.y <= 1)
      return std::max(1 - std::max(q.x / size.x, q.y / size.y), 0.f);
    return 0;
  }
  return 0;
}

}

float shape(Shape kind, Vec2 tc, Vec2 tiling, Vec2 size, float rotate) {
  const Vec2 q = {fract(tc.x * tiling.x) * 2 - 1, fract(tc.y * tiling.y) * 2 - 1};
  float      v = 0;
  // A cell is 2 wide, so shifts of 2 bring in the four side neighbours, but not the diagonal ones.
  // Overlapping copies add up.
  for(Vec2 o : {Vec2{0, 0}, Vec2{-2, 0}, Vec2{2, 0}, Vec2{0, -2}, Vec2{0, 2}})
    v += shapeAt(kind, {q.x + o.x, q.y + o.y}, size, rotate);
  return v;
}

float polygon(Vec2 tc, int sides, float explode, int gradMode, float rotation, float scale) {
  Vec2 p = {(tc.x - 0.5f) / scale, (tc.y - 0.5f) / scale};
  // The centre has no direction for atan2 to pick a sector by. It counts as covered unless the
  // sectors are pushed outwards.
  if(p.x == 0 && p.y == 0)
    return explode <= 0 ? 1.f : 0.f;
  std::swap(p.x, p.y);
  const float c = std::cos(rotation), s = std::sin(rotation);
  p                  = {p.x * c - p.y * s, p.x * s + p.y * c};
  const float ns     = float(sides);
  const float t      = (std::atan2(p.y, p.x) / Pi + 1) / 2;
  const float sector = std::floor(t * ns) / ns;
  // Middle angle of the sector. For 3 sides and t = 0.5 the sector is 1/3, and (1/3 + 1/6) * 2 - 1
  // = 0. A t of exactly 1 lands one full turn past the first sector, which is the same direction.
  const float a      = ((sector + 0.5f / ns) * 2 - 1) * Pi;
  const Vec2  n      = {std::cos(a), std::sin(a)};
  // For corners at distance 1, these are a side's distance from the centre and half its length:
  // 0.5 and 0.866 for a triangle.
  const float maxLen = std::cos(Pi / ns);
  const float maxW   = std::sin(Pi / ns);
  p                  = {2 * p.x - n.x * explode, 2 * p.y - n.y * explode};
  const float len    = dot(n, p);
  const float w      = std::abs(dot({n.y, -n.x}, p));
  // The allowed half width grows linearly from the centre: a triangle at len 0.25 allows w up to
  // 0.433.
  if(len < 0 || len > maxLen || w > maxW * len / maxLen)
    return 0;
  if(gradMode == 1)
    return len / maxLen;
  if(gradMode == 2)
    return 1 - len / maxLen;
  return 1;
}

}
