#pragma once

// The environment-lighting programs on the processor, with their own constants: directions of
// the equirectangular map and the sample directions of the irradiance slices.

#include <cmath>
#include <utility>

namespace IrradianceReference {

constexpr float Pi    = 3.14159f;
constexpr float TwoPi = 6.28319f;

struct Vec3 {
    float x, y, z;
};

inline float dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

inline Vec3 direction(float lon, float lat) {
  return {std::sin(lon) * std::cos(lat), std::cos(lon) * std::cos(lat), std::sin(lat)};
}

// The direction of the centre of pixel (x, y) of a w x h map.
inline Vec3 directionOfPixel(int x, int y, int w, int h) {
  return direction(((float(x) + 0.5f) / float(w)) * TwoPi - Pi, (0.5f - (float(y) + 0.5f) / float(h)) * Pi);
}

// The texel (column, row) of a w x h map read without filtering in direction d, repeating.
inline std::pair<int, int> texelOf(Vec3 d, int w, int h) {
  const float u = (std::atan2(d.x, d.y) + Pi) / TwoPi;
  const float v = 0.5f - std::atan2(d.z, std::sqrt(d.x * d.x + d.y * d.y)) / Pi;
  return {((int(std::floor(u * float(w))) % w) + w) % w, ((int(std::floor(v * float(h))) % h) + h) % h};
}

// Calls visit(d, c) for every sample direction d of `slices` slices, with its cosine c to r
// (samples with c <= 0 included: the caller decides).
template <class Visit>
void forEachSample(Vec3 r, int slices, Visit&& visit) {
  for(int k = 0; k < slices; ++k) {
    const float lat = std::asin((float(k) / float(slices)) * 2 - 1);
    const int   m   = 1 + int(float(slices - 1) * std::cos(lat));
    for(int j = 0; j < m; ++j) {
      const Vec3 d = direction(float(j) / float(m) * TwoPi, lat);
      visit(d, dot(r, d));
    }
  }
}

}
