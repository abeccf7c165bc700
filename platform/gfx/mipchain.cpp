#include "platform/gfx/mipchain.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Tempest {

namespace {

// Where one destination texel centre of a side scaled from `src` to `dst` texels samples its
// source: the two neighbouring texels and the weight of the second, in 256ths.
struct Tap {
    uint32_t first, second;
    int      weight;
};

std::vector<Tap> taps(uint32_t src, uint32_t dst) {
  std::vector<Tap> out(dst);
  const float      scale = float(src) / float(dst);
  for(uint32_t i = 0; i < dst; ++i) {
    const float u  = (float(i) + 0.5f) * scale - 0.5f;
    const float lo = std::floor(u);
    const auto  at = [src](float x) { return uint32_t(std::clamp(x, 0.f, float(src - 1))); };
    out[i]         = {at(lo), at(lo + 1.f), int((u - lo) * 256.f)};
  }
  return out;
}

// The filter's interpolation of 8-bit values as the software driver's linear blit computes it:
// in fixed point with 8-bit weights, rounded, first along rows and then between them. Rounding
// once at the end instead drifts by a step a level, which deeper levels add up.
int lerp(int a, int b, int weight) { return a + (((b - a) * weight + 128) >> 8); }

void halve(const uint8_t* src, uint32_t sw, uint32_t sh, uint8_t* dst, uint32_t dw, uint32_t dh) {
  const auto xs = taps(sw, dw);
  const auto ys = taps(sh, dh);
  for(uint32_t y = 0; y < dh; ++y) {
    const uint8_t* row0 = src + size_t(ys[y].first) * sw * 4;
    const uint8_t* row1 = src + size_t(ys[y].second) * sw * 4;
    const int      wy   = ys[y].weight;
    for(uint32_t x = 0; x < dw; ++x) {
      const size_t a = size_t(xs[x].first) * 4, b = size_t(xs[x].second) * 4;
      const int    wx = xs[x].weight;
      for(size_t c = 0; c < 4; ++c) {
        const int top                     = lerp(row0[a + c], row0[b + c], wx);
        const int bottom                  = lerp(row1[a + c], row1[b + c], wx);
        dst[(size_t(y) * dw + x) * 4 + c] = uint8_t(std::clamp(lerp(top, bottom, wy), 0, 255));
      }
    }
  }
}

}

size_t mipChainTexelCount(uint32_t w, uint32_t h) {
  size_t n = 0;
  for(;;) {
    n += size_t(w) * h;
    if(w <= 1 && h <= 1)
      return n;
    w = std::max(w / 2, 1u);
    h = std::max(h / 2, 1u);
  }
}

std::vector<uint8_t> mipChainRgba8(const uint8_t* texels, uint32_t w, uint32_t h) {
  if(w == 0 || h == 0)
    return {};
  std::vector<uint8_t> out(mipChainTexelCount(w, h) * 4);
  std::memcpy(out.data(), texels, size_t(w) * h * 4);
  size_t at = 0;
  while(w > 1 || h > 1) {
    const uint32_t nw = std::max(w / 2, 1u), nh = std::max(h / 2, 1u);
    const size_t   next = at + size_t(w) * h * 4;
    halve(out.data() + at, w, h, out.data() + next, nw, nh);
    at = next;
    w  = nw;
    h  = nh;
  }
  return out;
}

}
