/*
 * Checks GpuExec::tileSampler pixel by pixel against a model computed on the CPU. A Scatter serves
 * as both sides of the comparison: run() turns its values into one-texel textures and renders
 * them, while expected() places the same copies in plain arithmetic. Since each map is constant,
 * all cells of a setup share one scale, offset, rotation and source. The cases start from the
 * defaults and change only the fields they are about.
 */
#include "tests/gpu/execfixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <stdexcept>
#include <vector>

using namespace Tempest;
using Vec4 = GpuExec::Vec4;

namespace {

constexpr uint32_t Size = 16;

// One tile-sampler setup with every map constant, and its result worked out on the CPU.
struct Scatter {
    const char*       name;
    GpuExec::Vec2     tiling     = {2, 2};
    int               blend      = 1;
    // Used twice: it multiplies the scale map, and it sets how far outside the grid cells are
    // searched.
    float             scaleMax   = 1;
    float             scale      = 0.5f;               // scale map, red
    Vec4              disp       = {0.5f, 0.5f, 0, 0}; // displacement map: 0.5 is no displacement
    float             rotation   = 0;                  // rotation map, red (turns, times 3.14159 * 2)
    Vec4              tint       = {1, 1, 1, 1};
    float             mask       = 1;
    float             distrib    = 0;
    std::vector<Vec4> sources    = {{0.8f, 0.2f, 0.6f, 0.5f}};
    Vec4              background = {0.5f, 0.5f, 0.5f, 1};

    Vec4 blended(Vec4 dst, Vec4 src) const {
      Vec4 r;
      // Works on alpha like on the colours. The clamp sends out-of-range modes to the nearest end,
      // so 9 acts as 3, the maximum.
      for(size_t k = 0; k < 4; ++k)
        switch(std::clamp(blend, 0, 3)) {
        case 0:
          // With the default source and background, red becomes 0.8 * 0.5 + 0.5 * (1 - 0.5) =
          // 0.65.
          r[k] = src[k] * src[3] + dst[k] * (1 - src[3]);
          break;
        case 1:
          r[k] = dst[k] + src[k];
          break;
        case 2:
          r[k] = dst[k] - src[k];
          break;
        default:
          r[k] = std::max(dst[k], src[k]);
        }
      return r;
    }

    Vec4 source() const {
      const size_t n = sources.size();
      size_t       i = 0;
      // The thresholds are strict and the highest is tested first: among four sources 0.8 picks
      // index 3, among three 0.5 picks index 1. A single source stays at index 0. The list must
      // not be empty, which expected() rules out before it calls this.
      if(n == 2)
        i = distrib > 0.5f ? 1 : 0;
      if(n == 3)
        i = distrib > 0.66f ? 2 : distrib > 0.33f ? 1 : 0;
      if(n == 4)
        i = distrib > 0.75f ? 3 : distrib > 0.5f ? 2 : distrib > 0.25f ? 1 : 0;
      const Vec4& s = sources[i];
      // The tint scales the colour only; its own alpha is ignored and the source's alpha passes
      // through.
      return {s[0] * tint[0], s[1] * tint[1], s[2] * tint[2], s[3]};
    }

    Vec4 expected(float u, float v) const {
      Vec4      acc = background;
      // Truncated, not rounded, so a tiling of 0.9 counts as 0 and leaves the bare background.
      const int gx = int(tiling[0]), gy = int(tiling[1]);
      if(gx < 1 || gy < 1 || sources.empty() || scaleMax <= 0)
        return acc;
      // The mask is a switch, not a factor: a value above 0 keeps the full scale.
      const float s  = std::max(0.f, scale * scaleMax * (mask <= 0 ? 0.f : 1.f));
      const float a  = rotation * 2 * 3.14159f;
      // Maps 0..1 to an offset of -1..1 cells: 0.75 moves a copy half a cell to the right and 0.25
      // half a cell back.
      const float dx = disp[0] * 2 - 1, dy = disp[1] * 2 - 1;
      // Copies from outside the grid can reach in when displaced, rotated or enlarged. A scaleMax
      // of 1 gives a margin of 2 cells and a scaleMax of 2 gives 3.
      const int   r = int(std::sqrt(2.f) * scaleMax) + 1;
      // Row by row, left to right. Where copies overlap in mode 0, this order decides which one
      // ends up on top.
      for(int y = -r; y < gy + r; ++y)
        for(int x = -r; x < gx + r; ++x) {
          // The pixel in the copy's own square [-1, 1]^2: undo the placement, the rotation, the scale.
          const float px = (u * float(gx) - float(x) - dx) * 2 - 1;
          const float py = (v * float(gy) - float(y) - dy) * 2 - 1;
          const float lx = (px * std::cos(a) + py * std::sin(a)) / s;
          const float ly = (-px * std::sin(a) + py * std::cos(a)) / s;
          // A scale of zero makes the divisions above infinite or NaN, so s is tested as well.
          // With the default scale of 0.5 and cells 8 pixels wide, a copy covers pixels 2 to 5 of
          // its cell.
          if(s > 0 && std::abs(lx) < 1 && std::abs(ly) < 1)
            acc = blended(acc, source());
        }
      return acc;
    }
};

class TileSampler : public ZorvaTest::GpuExecTest {
  protected:
    // One texel, so a lookup gives the same value wherever the shader samples it.
    Texture2d constant(const Vec4& v) { return rgba32f(1, 1, {v}); }

    std::vector<Vec4> run(const Scatter& s) {
      // Single-valued maps carry their number in red, while displacement and tint use the whole
      // vector.
      GpuExec::TileMaps maps = {constant({s.scale, 0, 0, 1}),    constant(s.disp),
                                constant({s.rotation, 0, 0, 1}), constant(s.tint),
                                constant({s.mask, 0, 0, 1}),     constant({s.distrib, 0, 0, 1})};
      GpuExec::Textures sources;
      for(auto& src : s.sources)
        sources.push_back(constant(src));
      RenderTarget t(dev(), TextureFormat::RGBA32F, Size, Size);
      exec->tileSampler(t, s.tiling, s.blend, s.scaleMax, maps, constant(s.background), sources);
      return readRgba32f(t.texture());
    }
};

}

TEST_F(TileSampler, CellsMatchTheirPlacement) {
  std::vector<Scatter> setups = {
      {.name = "over by alpha", .blend = 0},
      {.name = "added", .blend = 1},
      {.name = "subtracted", .blend = 2},
      {.name = "maximum", .blend = 3},
      {.name = "blend beyond the last is the maximum", .blend = 9},
      {.name = "displaced: the cells left of the grid reach in", .disp = {0.75f, 0.25f, 0, 0}},
      {.name = "rotated", .scale = 0.6f, .rotation = 0.125f},
      {.name = "larger than a cell: neighbours overlap", .scaleMax = 2, .scale = 0.7f},
      {.name = "tinted", .tint = {0.5f, 1, 0.25f, 0.1f}},
      {.name = "masked out", .mask = 0},
      {.name = "two sources", .distrib = 0.6f, .sources = {{1, 0, 0, 1}, {0, 1, 0, 1}}},
      {.name = "three sources", .distrib = 0.5f, .sources = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}}},
      {.name = "four sources", .distrib = 0.8f, .sources = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 1, 1}}},
      {.name = "a tiling below one cell draws only the background", .tiling = {0.9f, 3}},
      {.name = "no sources draws only the background", .sources = {}},
      {.name = "no scale draws only the background", .scaleMax = 0},
  };
  for(auto& s : setups) {
    const auto         got = run(s);
    size_t             bad = 0;
    std::ostringstream first;
    for(uint32_t y = 0; y < Size; ++y)
      for(uint32_t x = 0; x < Size; ++x) {
        // Evaluated at the pixel's centre, where the rasterizer samples too.
        const Vec4 want = s.expected((float(x) + 0.5f) / Size, (float(y) + 0.5f) / Size);
        const Vec4 g    = got[y * Size + x];
        // The comparison is written as a negated "within tolerance" so that a NaN counts as a
        // mismatch. The break counts a pixel once however many components differ.
        for(size_t k = 0; k < 4; ++k)
          if(!(std::abs(g[k] - want[k]) <= 1e-5f)) {
            if(bad++ == 0)
              first << " first at " << x << "," << y << "[" << k << "]: " << g[k] << " for " << want[k];
            break;
          }
      }
    EXPECT_EQ(bad, 0u) << s.name << first.str();
  }
}

TEST_F(TileSampler, MoreThanFourSourcesAreRefused) {
  Scatter s{.name = "five", .sources = std::vector<Vec4>(5, Vec4{1, 1, 1, 1})};
  // The maps and all five source textures are created without complaint; the exception is expected
  // from the sampler call.
  EXPECT_THROW(run(s), std::invalid_argument);
}
