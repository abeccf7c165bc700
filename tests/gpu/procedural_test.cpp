/*
 * Draws generator pipelines into 32-bit float targets, reads the pixels back and checks them on
 * the CPU. The first test compares pixel by pixel with the ProceduralRef formulas, fed with the
 * coordinates the device itself produced. The other two check properties of the image: that
 * patterns join up across the texture's edges, and that a cell keeps one grey. Parameters travel
 * as raw byte blocks, so a block's field order and types have to match what the pipeline reads.
 */
#include "tests/gpu/execfixture.h"
#include "tests/gpu/proceduralreference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <vector>

using namespace Tempest;
namespace ref = ProceduralRef;
using ref::Vec2;

namespace {

// Side of the square target in pixels. It also turns a flat pixel index into x = i % Size and y =
// i / Size, which holds only for targets of this width.
constexpr uint32_t Size = 32;

// One 32-bit field of a parameter block; the generators' blocks are all 4-byte fields.
struct Field {
    // The constructors are implicit so that a brace list can mix floats and ints. The literal's
    // type picks the bytes: 1.f is stored as 0x3F800000, but 1 as 0x00000001.
    Field(float f) { std::memcpy(bytes, &f, 4); }
    Field(int i) { std::memcpy(bytes, &i, 4); }
    uint8_t bytes[4];
};

// Packs the fields back to back in list order, without padding: {4.f, 4.f, 0.7f, 1} becomes 16
// bytes.
std::vector<uint8_t> block(std::initializer_list<Field> fields) {
  std::vector<uint8_t> out;
  for(auto& f : fields)
    out.insert(out.end(), f.bytes, f.bytes + 4);
  return out;
}

using Pixel = std::array<float, 4>;

// Lifts a scalar formula to four equal components, so alpha is compared as well. f is captured by
// value because the returned function outlives the parameter.
std::function<Pixel(Vec2)> grey(std::function<float(Vec2)> f) {
  return [f](Vec2 tc) {
    const float v = f(tc);
    return Pixel{v, v, v, v};
  };
}

// push and expected state the same parameters twice, once as bytes and once inside the formula.
// Nothing ties them together, so change both at once. The pipeline is a pointer to member,
// resolved against ctx->pipelines when the case is drawn.
struct GeneratorCase {
    const char*    name;
    RenderPipeline PipelineLibrary::*pipe;
    std::vector<uint8_t>             push;
    std::function<Pixel(Vec2)>       expected;
    // Largest difference allowed per component, and how many pixels may exceed it. The lattice
    // hash multiplies a sine by 43758, so a device's sine a few units in the last place off moves
    // those patterns by up to about 0.005, and a pixel at a cell edge may fall on either side.
    float  tolerance;
    // Useful for outputs that jump between 0 and 1, where a pixel on the other side of a threshold
    // is off by 1 and no small tolerance absorbs it. Only the cell edges case sets it: 8 of 1024
    // pixels.
    size_t outliers = 0;
};

class Generators : public ZorvaTest::GpuExecTest {
  protected:
    // The texture coordinates the fragment programs see, read back from the coordinate pass:
    // the white noise hashes their bits, so the reference must use exactly these.
    std::vector<Vec2> texcoords() {
      // Same size and row order as draw() with its defaults, so tc[i] belongs to pixel i of a
      // drawn pattern.
      RenderTarget t(dev(), TextureFormat::RGBA32F, Size, Size);
      exec->drawTextures(t, {}, ctx->pipelines.uv_pipe, Sampler::nearest(), false);
      std::vector<Vec2> tc;
      for(auto& px : readRgba32f(t.texture()))
        tc.push_back({px[0], px[1]});
      return tc;
    }

    std::vector<Pixel> draw(const RenderPipeline& p, const std::vector<uint8_t>& push, uint32_t w = Size,
                            uint32_t h = Size) {
      RenderTarget t(dev(), TextureFormat::RGBA32F, w, h);
      exec->drawFullscreen(t, {}, push.data(), push.size(), p, Sampler::nearest(), false);
      return readRgba32f(t.texture());
    }
};

}

TEST_F(Generators, MatchTheirFormulas) {
  using S                     = ref::Shape;
  // Tolerances follow the arithmetic: 1e-6 where the value comes straight from the integer hash,
  // 1e-4 for gradient noise with its cosines, and 1e-2 where hash2's amplified sine feeds a
  // continuous value.
  const GeneratorCase cases[] = {
      {"white noise", &PipelineLibrary::wnoise_pipe, block({0.f}), grey([](Vec2 tc) { return ref::wnoise(tc, 0); }),
       1e-6f},
      {"white noise, other disorder", &PipelineLibrary::wnoise_pipe, block({3.7f}),
       grey([](Vec2 tc) { return ref::wnoise(tc, 3.7f); }), 1e-6f},
      {"blue noise", &PipelineLibrary::bnoise_pipe, block({1.f}), grey([](Vec2 tc) { return ref::bnoise(tc, 1); }),
       1e-6f},
      {"pixel random", &PipelineLibrary::randf_pipe, block({4.f, 4.f, 2.f}), grey([](Vec2 tc) {
         return ref::pixelRand(tc, {4, 4}, 2);
       }),
       1e-6f},
      {"pixel random colour", &PipelineLibrary::rand_rgba_pipe, block({5.f, 3.f, 0.5f}),
       [](Vec2 tc) {
         return ref::pixelRandRgba(tc, {5, 3}, 0.5f);
       },
       1e-6f},
      {"gradient noise", &PipelineLibrary::perlin_pipe, block({4.f, 4.f, 0.f}), grey([](Vec2 tc) {
         return ref::gradientNoise(tc, {4, 4}, 0);
       }),
       1e-4f},
      {"gradient noise, uneven scale", &PipelineLibrary::perlin_pipe, block({3.f, 5.f, 1.5f}), grey([](Vec2 tc) {
         return ref::gradientNoise(tc, {3, 5}, 1.5f);
       }),
       1e-4f},
      {"fractal noise", &PipelineLibrary::fract_noise_pipe, block({0.8f, 0.9f, 1, 3, 0.2f}),
       grey([](Vec2 tc) { return ref::fractNoise(tc, 0.8f, 0.9f, 1, 3, 0.2f); }), 1e-4f},
      {"fractal noise, one level", &PipelineLibrary::fract_noise_pipe, block({1.f, 0.5f, 0, 0, 0.f}), grey([](Vec2 tc) {
         // With only level 0, fractNoise gives (0.5 * (2n - 1) + 0.5) * 0.5 = 0.5n for gradient
         // noise n at scale 1. Roughness plays no part, as it first counts at level 1.
         return ref::gradientNoise(tc, {1, 1}, 0) * 0.5f;
       }),
       1e-4f},
      {"simplex noise", &PipelineLibrary::simplex_pipe, block({8.f, 8.f, 0.3f}), grey([](Vec2 tc) {
         return ref::simplex(tc, {8, 8}, 0.3f);
       }),
       1e-2f},
      {"anisotropic noise", &PipelineLibrary::anoise_pipe, block({4.f, 4.f, 0.7f, 0}), grey([](Vec2 tc) {
         return ref::anoise(tc, {4, 4}, 0.7f, false);
       }),
       1e-2f},
      {"anisotropic noise, flipped", &PipelineLibrary::anoise_pipe, block({4.f, 4.f, 0.7f, 1}), grey([](Vec2 tc) {
         return ref::anoise(tc, {4, 4}, 0.7f, true);
       }),
       1e-2f},
      {"cells", &PipelineLibrary::cells1_pipe, block({4.f, 4.f, 0.5f}), grey([](Vec2 tc) {
         return ref::cells1(tc, {4, 4}, 0.5f);
       }),
       1e-2f},
      {"crystals", &PipelineLibrary::crystal1_pipe, block({4.f, 4.f, 0.5f}), grey([](Vec2 tc) {
         return ref::crystal1(tc, {4, 4}, 0.5f);
       }),
       1e-2f},
      {"cell edges", &PipelineLibrary::cells2_pipe, block({4.f, 4.f, 0.05f, 0.5f}), grey([](Vec2 tc) {
         return ref::cells2(tc, {4, 4}, 0.05f, 0.5f);
       }),
       1e-3f, 8},
      {"square", &PipelineLibrary::square_pipe, block({2.f, 2.f, 0.5f, 0.7f, 0.3f}), grey([](Vec2 tc) {
         return ref::shape(S::Square, tc, {2, 2}, {0.5f, 0.7f}, 0.3f);
       }),
       1e-4f},
      {"disc", &PipelineLibrary::disc_pipe, block({2.f, 2.f, 0.5f, 0.7f, 0.3f}), grey([](Vec2 tc) {
         return ref::shape(S::Disc, tc, {2, 2}, {0.5f, 0.7f}, 0.3f);
       }),
       1e-4f},
      {"disc beyond its cell", &PipelineLibrary::disc_pipe, block({1.f, 1.f, 1.5f, 1.5f, 0.f}), grey([](Vec2 tc) {
         // The radius of 1.5 exceeds the cell's half width of 1, so neighbouring copies overlap
         // and add up: at 0.9 from the centre along x, this disc and the next both give 1, and the
         // expected value is 2.
         return ref::shape(S::Disc, tc, {1, 1}, {1.5f, 1.5f}, 0);
       }),
       1e-4f},
      {"paraboloid", &PipelineLibrary::paraboloid_pipe, block({2.f, 2.f, 0.5f, 0.7f, 0.3f}), grey([](Vec2 tc) {
         return ref::shape(S::Paraboloid, tc, {2, 2}, {0.5f, 0.7f}, 0.3f);
       }),
       1e-4f},
      {"bell", &PipelineLibrary::bell_pipe, block({2.f, 2.f, 0.5f, 0.7f, 0.3f}), grey([](Vec2 tc) {
         return ref::shape(S::Bell, tc, {2, 2}, {0.5f, 0.7f}, 0.3f);
       }),
       1e-3f},
      {"gauss", &PipelineLibrary::gauss_pipe, block({2.f, 2.f, 0.5f, 0.7f, 0.3f}), grey([](Vec2 tc) {
         return ref::shape(S::Gauss, tc, {2, 2}, {0.5f, 0.7f}, 0.3f);
       }),
       1e-4f},
      {"thorn", &PipelineLibrary::thorn_pipe, block({1.f, 3.f, 1.2f, 0.4f, 0.1f}), grey([](Vec2 tc) {
         return ref::shape(S::Thorn, tc, {1, 3}, {1.2f, 0.4f}, 0.1f);
       }),
       1e-4f},
      {"pyramid", &PipelineLibrary::pyramid_pipe, block({2.f, 2.f, 0.5f, 0.7f, 0.3f}), grey([](Vec2 tc) {
         return ref::shape(S::Pyramid, tc, {2, 2}, {0.5f, 0.7f}, 0.3f);
       }),
       1e-4f},
      {"triangle", &PipelineLibrary::polygon_pipe, block({3, 0.f, 0, 0.2f, 1.f}),
       grey([](Vec2 tc) { return ref::polygon(tc, 3, 0, 0, 0.2f, 1); }), 1e-4f},
      {"triangle, bright edges", &PipelineLibrary::polygon_pipe, block({3, 0.f, 1, 0.2f, 1.f}),
       grey([](Vec2 tc) { return ref::polygon(tc, 3, 0, 1, 0.2f, 1); }), 1e-4f},
      {"exploded hexagon", &PipelineLibrary::polygon_pipe, block({6, 0.2f, 2, 0.f, 0.8f}),
       grey([](Vec2 tc) { return ref::polygon(tc, 6, 0.2f, 2, 0, 0.8f); }), 1e-4f},
  };

  const auto tc = texcoords();
  for(auto& c : cases) {
    const auto         got = draw(ctx->pipelines.*c.pipe, c.push);
    size_t             bad = 0;
    std::ostringstream first;
    for(size_t i = 0; i < got.size(); ++i) {
      const Pixel want = c.expected(tc[i]);
      // The check is a negated <= so that a NaN, for which the comparison is false, counts as a
      // mismatch.
      for(size_t k = 0; k < 4; ++k)
        if(!(std::abs(got[i][k] - want[k]) <= c.tolerance)) {
          if(bad == 0)
            first << " first at pixel " << i % Size << "," << i / Size << " component " << k << ": " << got[i][k]
                  << " for " << want[k];
          // Leaving after the first bad component counts a pixel once, which keeps bad in the same
          // unit as outliers.
          ++bad;
          break;
        }
    }
    EXPECT_LE(bad, c.outliers) << c.name << first.str();
  }
}

// Every pattern with a whole-number scale tiles: across the texture's edges the values step no
// more than between neighbouring pixels inside it.
TEST_F(Generators, WholeNumberScalesTile) {
  // Fractal noise doubles its scale per level, so levels 0 to 3 use 1, 2, 4 and 8, all whole
  // numbers.
  const struct {
      const char*    name;
      RenderPipeline PipelineLibrary::*pipe;
      std::vector<uint8_t>             push;
  } cases[] = {
      {"gradient noise", &PipelineLibrary::perlin_pipe, block({4.f, 4.f, 0.f})},
      {"simplex noise", &PipelineLibrary::simplex_pipe, block({8.f, 8.f, 0.3f})},
      {"fractal noise", &PipelineLibrary::fract_noise_pipe, block({1.f, 1.f, 0, 3, 0.6f})},
      {"cells", &PipelineLibrary::cells1_pipe, block({3.f, 4.f, 0.5f})},
  };
  for(auto& c : cases) {
    const auto px     = draw(ctx->pipelines.*c.pipe, c.push);
    auto       at     = [&](uint32_t x, uint32_t y) { return px[y * Size + x][0]; };
    // inside is the largest step between direct neighbours in rows and columns. across is the same
    // for the first against the last pixel, which become neighbours once the texture repeats.
    float      inside = 0, across = 0;
    for(uint32_t a = 0; a < Size; ++a) {
      for(uint32_t b = 0; b + 1 < Size; ++b)
        inside = std::max({inside, std::abs(at(b, a) - at(b + 1, a)), std::abs(at(a, b) - at(a, b + 1))});
      across = std::max({across, std::abs(at(0, a) - at(Size - 1, a)), std::abs(at(a, 0) - at(a, Size - 1))});
    }
    // A constant image would have both steps at 0 and pass the next check, so it is ruled out
    // here.
    EXPECT_GT(inside, 0.f) << c.name;
    // The extra half allows for sampled steps that miss the pattern's steepest place.
    EXPECT_LE(across, inside * 1.5f) << c.name;
  }
}

// The grey of a cell is named by its feature point, so it is one value over the whole cell, also
// for a cell that crosses the texture's edge. Pixels close to a border between cells are left out:
// there the device's sine decides which point is nearer.
TEST_F(Generators, CellGreysAreOneValuePerCell) {
  const Vec2  scale    = {4, 4};
  const float disorder = 0.5f;
  const auto  got      = draw(ctx->pipelines.cells3_pipe, block({scale.x, scale.y, disorder}));
  const auto  tc       = texcoords();

  // Keys are wrapped cell numbers, so the parts of a cell on opposite edges share one entry.
  std::map<std::pair<int, int>, float>                 grey;
  std::map<std::pair<int, int>, std::pair<bool, bool>> touches; // left and right edges
  for(size_t i = 0; i < got.size(); ++i) {
    const auto cell = ProceduralRef::nearestCell(tc[i], scale, disorder);
    if(cell.margin < 0.05f)
      continue;
    const std::pair<int, int> key{cell.x, cell.y};
    EXPECT_GE(got[i][0], 0.f);
    EXPECT_LT(got[i][0], 1.f);
    // emplace keeps an existing entry, so the first pixel sets the cell's grey and later ones must
    // equal it exactly.
    auto [it, first] = grey.emplace(key, got[i][0]);
    if(!first) {
      EXPECT_EQ(got[i][0], it->second) << "cell " << cell.x << "," << cell.y << " at pixel " << i % Size << ","
                                       << i / Size;
    }
    if(i % Size == 0)
      touches[key].first = true;
    if(i % Size == Size - 1)
      touches[key].second = true;
  }
  std::set<float> values;
  for(auto& [key, v] : grey)
    values.insert(v);
  EXPECT_EQ(values.size(), grey.size()) << "two cells share a grey";
  // Without a cell seen at both the left and right edge, the equality check above would not have
  // tested wrapping in x.
  bool crossing = false;
  for(auto& [key, t] : touches)
    crossing = crossing || (t.first && t.second);
  EXPECT_TRUE(crossing) << "no cell crosses the edge with these parameters";
}
