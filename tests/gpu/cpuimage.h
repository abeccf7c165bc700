#pragma once

// RGBA float images on the CPU for comparing GPU passes with their formulas.

#include "gpu/gpuexec.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace ZorvaTest {

// An RGBA float image on the CPU, read as the samplers read it: repeat addressing, texel centres
// at half-pixel offsets.
struct Image {
    uint32_t                   w = 0;
    uint32_t                   h = 0;
    std::vector<GpuExec::Vec4> px;

    GpuExec::Vec4 at(int x, int y) const {
      x = ((x % int(w)) + int(w)) % int(w);
      y = ((y % int(h)) + int(h)) % int(h);
      return px[size_t(y) * w + size_t(x)];
    }
    GpuExec::Vec4 nearest(float u, float v) const {
      return at(int(std::floor(u * float(w))), int(std::floor(v * float(h))));
    }
    GpuExec::Vec4 linear(float u, float v, bool clampToEdge = false) const {
      const float x  = u * float(w) - 0.5f;
      const float y  = v * float(h) - 0.5f;
      const int   x0 = int(std::floor(x));
      const int   y0 = int(std::floor(y));
      const float fx = x - float(x0);
      const float fy = y - float(y0);
      auto        t  = [&](int xi, int yi) {
        if(clampToEdge) {
          xi = std::clamp(xi, 0, int(w) - 1);
          yi = std::clamp(yi, 0, int(h) - 1);
        }
        return at(xi, yi);
      };
      GpuExec::Vec4 r;
      for(size_t k = 0; k < 4; ++k)
        r[k] = (t(x0, y0)[k] * (1 - fx) + t(x0 + 1, y0)[k] * fx) * (1 - fy) +
               (t(x0, y0 + 1)[k] * (1 - fx) + t(x0 + 1, y0 + 1)[k] * fx) * fy;
      return r;
    }
};

// Deterministic values in [lo, hi).
inline Image pattern(uint32_t w, uint32_t h, uint32_t seed, float lo, float hi) {
  Image im{w, h, {}};
  for(uint32_t i = 0; i < w * h; ++i) {
    GpuExec::Vec4 v;
    for(auto& c : v) {
      seed = seed * 1664525u + 1013904223u;
      c    = lo + (hi - lo) * float(seed >> 8) / float(1u << 24);
    }
    im.px.push_back(v);
  }
  return im;
}

// Compares w x h pixels with expected(x, y), leaving out those `skip` names. Empty when every
// component is within the tolerance; otherwise the count and the first mismatch.
inline std::string mismatches(const std::vector<GpuExec::Vec4>& got, uint32_t w, uint32_t h,
                              const std::function<GpuExec::Vec4(uint32_t, uint32_t)>& expected, float tolerance,
                              const std::function<bool(uint32_t, uint32_t)>& skip = {}) {
  size_t             bad = 0;
  std::ostringstream first;
  for(uint32_t y = 0; y < h; ++y)
    for(uint32_t x = 0; x < w; ++x) {
      if(skip && skip(x, y))
        continue;
      const GpuExec::Vec4 want = expected(x, y);
      const GpuExec::Vec4 g    = got[size_t(y) * w + x];
      for(size_t k = 0; k < 4; ++k)
        if(!(std::abs(g[k] - want[k]) <= tolerance)) {
          if(bad++ == 0)
            first << " first at " << x << "," << y << "[" << k << "]: " << g[k] << " for " << want[k];
          break;
        }
    }
  if(bad == 0)
    return {};
  return std::to_string(bad) + " pixels differ," + first.str();
}

}
