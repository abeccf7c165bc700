/*
 * Renders layer merges, mesh projections and brush or mask strokes on the GPU and compares the
 * pixels read back with formulas evaluated on the CPU. Seeded pattern images are uploaded as float
 * textures, so the same arrays feed both the shaders and the expected values. The merge formula is
 * written once for a single pixel and reused by several tests, while hand-set pixels pin down the
 * cases where a formula switches. For tri-planar projection a small mesh with known positions and
 * normals lets the CPU work out what each compared pixel should sample. Pixels whose value depends
 * on filtering or rasterisation choices are skipped.
 */
#include "tests/gpu/cpuimage.h"
#include "tests/gpu/execfixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <sstream>
#include <vector>

using namespace Tempest;
using Vec4 = GpuExec::Vec4;
using ZorvaTest::Image;
using ZorvaTest::pattern;

namespace {

constexpr float Pi = std::numbers::pi_v<float>;

// The blended value of one component, as a layer blend mode defines it.
float blendComponent(float s, float d, int mode) {
  // Mode 0 and numbers without a case both end in the default and return the source. They still
  // differ in mergePixel, which stores a new alpha for mode 0 alone.
  switch(mode) {
  case 1:
    return d + s;
  case 2:
    return d - s;
  case 3:
    return d * s;
  case 4:
    return d + 2 * (s - 0.5f);
  case 5:
    return std::max(d, s);
  case 6:
    return std::min(d, s);
  case 7:
    // A zero source would divide by zero, so the result is then the sign of d. Otherwise it is a
    // plain quotient that may exceed 1: d = 0.5 and s = 0.25 give 2.
    return s != 0 ? d / s : (d > 0 ? 1.f : d < 0 ? -1.f : 0.f);
  case 8:
    // Both halves give s at d = 0.5, so the curve has no jump there: with s = 0.3 the upper one is
    // 1 - 1 * 0.7 = 0.3 and the lower one is 2 * 0.3 * 0.5 = 0.3.
    return d >= 0.5f ? 1 - (1 - 2 * (d - 0.5f)) * (1 - s) : 2 * s * d;
  case 9:
    return 1 - (1 - d) * (1 - s);
  default:
    return s;
  }
}

// The shader-blended merge of one pixel: source s over destination d under the mask value.
Vec4 mergePixel(const Vec4& s, const Vec4& d, float mask, int mode, float opacity) {
  // The mask is clamped before it scales the coverage, so a mask of 1.5 counts as 1 and one of
  // -0.5 removes the source. With source alpha, mask and opacity all 0.5, a is 0.125; over a
  // destination alpha of 0.25 the combined alpha is 0.125 + 0.875 * 0.25 = 0.34375.
  const float a     = s[3] * std::clamp(mask, 0.f, 1.f) * opacity;
  const float alpha = a + (1 - a) * d[3];
  // Must come before the division by alpha below: with no coverage on either side the quotient
  // would be 0 / 0.
  if(alpha <= 0)
    return {0, 0, 0, 0};
  Vec4 r;
  for(size_t k = 0; k < 3; ++k)
    r[k] = (d[k] * (1 - a) * d[3] + blendComponent(s[k], d[k], mode) * a) / alpha;
  // Colour is divided by the combined alpha in all modes, but just mode 0 stores that alpha. The
  // others keep the destination's, so they cannot make a transparent pixel opaque.
  r[3] = mode == 0 ? alpha : d[3];
  return r;
}

using Vec2 = std::array<float, 2>;

// Moves the centre to the origin, rotates, and moves it back, so (0.5, 0.5) maps to itself for any
// angle. A quarter turn takes (1, 0.5) to (0.5, 1).
Vec2 rotateAboutCentre(float u, float v, float angle) {
  const float x = u - 0.5f, y = v - 0.5f;
  return {x * std::cos(angle) - y * std::sin(angle) + 0.5f, x * std::sin(angle) + y * std::cos(angle) + 0.5f};
}

// Each texel of the image as a square of n x n.
Image blocks(const Image& im, uint32_t n) {
  Image r{im.w * n, im.h * n, {}};
  for(uint32_t y = 0; y < r.h; ++y)
    for(uint32_t x = 0; x < r.w; ++x)
      r.px.push_back(im.px[(y / n) * im.w + x / n]);
  return r;
}

// True for the outer ring of each 4 x 4 block, which leaves the four inner pixels to compare. The
// hand-set pixels at W + 1 and W + 2 are (1, 1) and (2, 1), inside the first block.
bool blockEdge(uint32_t x, uint32_t y) { return x % 4 == 0 || x % 4 == 3 || y % 4 == 0 || y % 4 == 3; }

class Merges : public ZorvaTest::GpuExecTest {
  protected:
    Texture2d upload(const Image& im) { return rgba32f(im.w, im.h, im.px); }

    // A float target holding the image.
    RenderTarget targetWith(const Image& im) {
      RenderTarget t(dev(), TextureFormat::RGBA32F, im.w, im.h);
      exec->copyTexture(t, upload(im));
      return t;
    }

    // Compares every pixel with expected(x, y); `skip` leaves pixels out.
    void expectImage(const char* what, const Texture2d& got, const std::function<Vec4(uint32_t, uint32_t)>& expected,
                     float tolerance, const std::function<bool(uint32_t, uint32_t)>& skip = {}) {
      // An empty report means that no compared pixel was off by more than the tolerance; otherwise
      // the report itself shows up in the failure message.
      EXPECT_EQ(ZorvaTest::mismatches(readRgba32f(got), got.w(), got.h(), expected, tolerance, skip), "") << what;
    }

    // Stores addresses of the targets' attachments and owns nothing, so the targets must stay
    // alive and in place until the merge call has used them. Channels not in the list keep their
    // empty initial value.
    static GpuExec::ChannelOutputs outputs(std::initializer_list<std::pair<size_t, RenderTarget*>> list) {
      GpuExec::ChannelOutputs o = {};
      for(auto [i, t] : list)
        o[i] = &t->attachment();
      return o;
    }
};

}

TEST_F(Merges, EveryBlendModeAndAnUnknownOneFollowTheirFormulas) {
  constexpr uint32_t W = 16, H = 16;
  Image              src = pattern(W, H, 11, 0, 1);
  Image              dst = pattern(W, H, 12, 0, 1);
  // The mask is read through the anisotropic sampler, which on some drivers takes several taps
  // even at 1:1, so it holds one value per 4 x 4 block and the block edges are not compared.
  // Values beyond [0, 1] on purpose: the mask is clamped.
  Image mask = blocks(pattern(W / 4, H / 4, 13, -0.5f, 1.5f), 4);
  // The places where formulas switch: a source of 0 (divide), a destination of exactly 0.5
  // (overlay), negative and positive destinations under a zero source.
  src.px[W + 1] = {0, 0, 0, 1};
  dst.px[W + 1] = {0.25f, -0.5f, 0, 1};
  src.px[W + 2] = {0.3f, 0.7f, 0.9f, 1};
  dst.px[W + 2] = {0.5f, 0.5f, 0.4999f, 1};
  // A mask of 1 over the first block makes the coverage of both special pixels exactly the
  // opacity, 0.8. The hand-written expectations at the end of the loop rely on it.
  for(uint32_t y = 0; y < 4; ++y)
    for(uint32_t x = 0; x < 4; ++x)
      mask.px[y * W + x] = {1, 1, 1, 1};
  const Texture2d srcTex = upload(src), dstTex = upload(dst), maskTex = upload(mask);

  const float opacity = 0.8f;
  // 11 has no case in blendComponent, so the expected result is the source colour blended by
  // coverage with the destination's alpha kept.
  for(int mode : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 11}) {
    SCOPED_TRACE(mode);
    RenderTarget             out(dev(), TextureFormat::RGBA32F, W, H);
    GpuExec::ChannelTextures sources = {}, dests = {};
    GpuExec::ChannelBlends   blends = {};
    sources[3]                      = srcTex;
    dests[3]                        = dstTex;
    blends[3]                       = {LayerBlend(mode), opacity};
    exec->mergePaint(outputs({{3, &out}}), sources, dests, blends, maskTex);
    expectImage(
        "merge", out.texture(),
        [&](uint32_t x, uint32_t y) {
          const size_t i = y * W + x;
          return mergePixel(src.px[i], dst.px[i], mask.px[i][0], mode, opacity);
        },
        1e-3f, blockEdge);

    const auto px = readRgba32f(out.texture());
    if(mode == 7) {
      // Opacity 0.8 over an opaque destination: 0.2 d + 0.8 sign(d).
      EXPECT_NEAR(px[W + 1][0], 0.2f * 0.25f + 0.8f, 1e-3f) << "sign of a positive destination where the source is 0";
      EXPECT_NEAR(px[W + 1][1], 0.2f * -0.5f - 0.8f, 1e-3f) << "sign of a negative one";
      EXPECT_NEAR(px[W + 1][2], 0.f, 1e-3f) << "sign of zero";
    }
    if(mode == 8) {
      // Opacity 0.8 over an opaque destination: 0.2 d + 0.8 b.
      EXPECT_NEAR(px[W + 2][0], 0.2f * 0.5f + 0.8f * (1 - (1 - 0.f) * (1 - 0.3f)), 1e-3f)
          << "d = 0.5 takes the upper formula";
      EXPECT_NEAR(px[W + 2][2], 0.2f * 0.4999f + 0.8f * (2 * 0.9f * 0.4999f), 1e-3f)
          << "just below takes the lower one";
    }
  }
}

TEST_F(Merges, CoverageIsSourceAlphaTimesMaskTimesOpacityAndOnlyNormalStoresIt) {
  constexpr uint32_t W = 16, H = 16;
  Image              src  = pattern(W, H, 21, 0, 1);
  Image              dst  = pattern(W, H, 22, 0, 1);
  Image              mask = blocks(pattern(W / 4, H / 4, 23, 0, 1), 4);
  src.px[0]               = {0.2f, 0.4f, 0.6f, 0.5f};
  dst.px[0]               = {0.8f, 0.8f, 0.8f, 0.25f};
  // Pixel 0 lies on a block edge, where the mask may be filtered with its neighbours. The values
  // are therefore copied to W + 2, inside the block, and that copy is the one checked.
  src.px[W + 2]           = src.px[0];
  dst.px[W + 2]           = dst.px[0];
  // Only the first component of the mask is set. Reading the mask from alpha would give no
  // coverage here and fail the checks.
  for(uint32_t y = 0; y < 4; ++y)
    for(uint32_t x = 0; x < 4; ++x)
      mask.px[y * W + x] = {0.5f, 0, 0, 0};
  // Nothing covers the pixel at all: written as transparent black, not divided by zero.
  src.px[W + 1] = {0.7f, 0.7f, 0.7f, 0};
  dst.px[W + 1] = {0.3f, 0.3f, 0.3f, 0};
  for(int mode : {0, 3}) {
    RenderTarget             out(dev(), TextureFormat::RGBA32F, W, H);
    GpuExec::ChannelTextures sources = {}, dests = {};
    GpuExec::ChannelBlends   blends = {};
    sources[0]                      = upload(src);
    dests[0]                        = upload(dst);
    blends[0]                       = {LayerBlend(mode), 0.5f};
    exec->mergePaint(outputs({{0, &out}}), sources, dests, blends, upload(mask));
    const auto  px    = readRgba32f(out.texture());
    // Source alpha, mask and opacity are each 0.5, so a = 0.125 and alpha = 0.34375. Red is then
    // (0.175 + 0.2 * 0.125) / 0.34375, about 0.582, for mode 0 and (0.175 + 0.16 * 0.125) /
    // 0.34375, about 0.567, for mode 3.
    const float a     = 0.5f * 0.5f * 0.5f;
    const float alpha = a + (1 - a) * 0.25f;
    EXPECT_NEAR(px[W + 2][3], mode == 0 ? alpha : 0.25f, 1e-4f) << mode;
    const float b = mode == 0 ? 0.2f : 0.8f * 0.2f;
    EXPECT_NEAR(px[W + 2][0], (0.8f * (1 - a) * 0.25f + b * a) / alpha, 1e-4f) << mode;
    for(size_t k = 0; k < 4; ++k)
      EXPECT_EQ(px[W + 1][k], 0.f) << "mode " << mode << " component " << k;
  }
}

TEST_F(Merges, NormalWithoutDestinationEqualsTheBlendedMergeOverTheOutput) {
  constexpr uint32_t W = 16, H = 16;
  Image              src  = pattern(W, H, 31, 0, 1);
  Image              prev = pattern(W, H, 32, 0, 1);
  // With a destination alpha of 1 the combined alpha is a + (1 - a) = 1, so the merge formula
  // shrinks to d * (1 - a) + s * a, which needs no division.
  for(auto& p : prev.px)
    p[3] = 1; // fixed-function blending cannot divide by the coverage: compare over opaque contents
  const Texture2d maskTex = upload(blocks(pattern(W / 4, H / 4, 33, 0, 1), 4));

  RenderTarget             inPlace = targetWith(prev);
  RenderTarget             blended(dev(), TextureFormat::RGBA32F, W, H);
  GpuExec::ChannelTextures sources = {}, none = {}, dests = {};
  GpuExec::ChannelBlends   blends = {};
  sources[2]                      = upload(src);
  blends[2]                       = {LayerBlend::Normal, 0.7f};
  // The output already holds prev and no destination is bound, so the old contents have to come
  // from the target itself. The second merge gets the same prev as a texture and writes to a
  // separate target.
  exec->mergePaint(outputs({{2, &inPlace}}), sources, none, blends, maskTex);
  dests[2] = upload(prev);
  exec->mergePaint(outputs({{2, &blended}}), sources, dests, blends, maskTex);

  const auto a = readRgba32f(inPlace.texture());
  const auto b = readRgba32f(blended.texture());
  // Alpha included: the coverage of the contents stays as the blended merge leaves it.
  for(size_t i = 0; i < a.size(); ++i)
    for(size_t k = 0; k < 4; ++k)
      ASSERT_NEAR(a[i][k], b[i][k], 1e-3f) << "pixel " << i << " component " << k;
}

TEST_F(Merges, AddWithoutDestinationAddsAndOtherModesReadTransparentBlack) {
  constexpr uint32_t       W = 16, H = 16;
  Image                    src     = pattern(W, H, 41, 0, 1);
  Image                    prev    = pattern(W, H, 42, 0, 1);
  RenderTarget             added   = targetWith(prev);
  RenderTarget             sub     = targetWith(prev);
  GpuExec::ChannelTextures sources = {}, none = {};
  GpuExec::ChannelBlends   blends = {};
  sources[0] = sources[1] = upload(src);
  blends[0]               = {LayerBlend::Add, 0.5f};
  blends[1]               = {LayerBlend::Subtract, 0.5f};
  // One call covers two channels with the same source and no destination, and no mask is given,
  // which the expected values treat as a mask of 1.
  exec->mergePaint(outputs({{0, &added}, {1, &sub}}), sources, none, blends, {});
  expectImage(
      "add", added.texture(),
      [&](uint32_t x, uint32_t y) {
        const Vec4& s = src.px[y * W + x];
        const Vec4& d = prev.px[y * W + x];
        const float a = s[3] * 0.5f;
        // Colour is added at full strength; source alpha and opacity only enter the alpha sum. At
        // source alpha 1 and opacity 0.5, red goes from 0.5 to 0.9 for a source of 0.4, while
        // alpha grows by 0.5.
        return Vec4{d[0] + s[0], d[1] + s[1], d[2] + s[2], d[3] + a};
      },
      1e-3f);
  expectImage(
      "subtract from nothing", sub.texture(),
      [&](uint32_t x, uint32_t y) {
        // Over transparent black, mode 2 leaves (0 - s) * a / a = -s wherever a is above 0, and
        // the stored alpha stays 0. The contents of prev must not show through.
        return mergePixel(src.px[y * W + x], {0, 0, 0, 0}, 1, 2, 0.5f);
      },
      1e-3f);
}

TEST_F(Merges, EmptySourcesLeaveTheirOutputsAndSevenChannelsTakeOneSubmission) {
  constexpr uint32_t        W = 16, H = 16;
  Image                     prev = pattern(W, H, 51, 0, 1);
  Image                     src  = pattern(W, H, 52, 0, 1);
  std::vector<RenderTarget> outs;
  for(size_t i = 0; i < 7; ++i)
    outs.push_back(targetWith(prev));
  GpuExec::ChannelOutputs  o       = {};
  GpuExec::ChannelTextures sources = {}, dests = {};
  GpuExec::ChannelBlends   blends = {};
  // Runs only after outs is complete, because a push_back that reallocates would move the targets
  // and leave the stored attachment addresses dangling.
  for(size_t i = 0; i < 7; ++i) {
    o[i]       = &outs[i].attachment();
    sources[i] = upload(src);
    dests[i]   = upload(prev);
    blends[i]  = {LayerBlend(i), 1.f};
  }
  // Read after the targets and textures are set up, so submissions made by that setup are not
  // counted as the merge's.
  const uint64_t before = exec->submissions();
  exec->mergePaint(o, sources, dests, blends, {});
  EXPECT_EQ(exec->submissions() - before, 1u) << "seven channels, one submission";

  RenderTarget untouched = targetWith(prev);
  o[4]                   = &untouched.attachment();
  // Destinations and blends stay filled from the first call, so the missing sources alone must be
  // enough to skip the channels. The comparison below then uses a tolerance of 0, as nothing may
  // touch the target.
  sources                = {};
  const uint64_t again   = exec->submissions();
  exec->mergePaint(o, sources, dests, blends, {});
  EXPECT_EQ(exec->submissions(), again) << "no channel to draw, nothing submitted";
  expectImage(
      "no source", untouched.texture(), [&](uint32_t x, uint32_t y) { return prev.px[y * W + x]; }, 0);
}

namespace {

// A mesh for the projections: six quads in a 3 x 2 grid of UV cells of tile (tu, tv), five
// with the faces of a unit cube (+X, -X, +Y, -Y, +Z) and one slanted, each with one normal.
// Positions vary linearly across each cell, so the CPU can interpolate them exactly.
struct ProjectionFixture {
    struct Face {
        std::array<float, 3> origin, du, dv, normal;
    };
    std::vector<Face> faces = {
        {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}},
        {{0, 0, 0}, {0, 0, 1}, {0, 1, 0}, {-1, 0, 0}},
        {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
        {{0, 0, 0}, {0, 0, 1}, {1, 0, 0}, {0, -1, 0}},
        {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        {{0.2f, 0.1f, 0.3f}, {0.5f, 0.5f, 0}, {0, 0.3f, 0.8f}, {0.6f, -0.48f, 0.64f}},
    };
    int tu = 0, tv = 0;

    // Cell of face f: column f % 3, row f / 3, in UV of the tile (v up).
    void vertices(std::vector<GpuContext::Vertex>& v, std::vector<uint32_t>& idx) const {
      for(size_t f = 0; f < faces.size(); ++f) {
        // Face 4 lands in column 1, row 1, so its cell starts at u = 1/3 and v = 1/2 and spans a
        // third by a half of the tile.
        const float    u0 = float(f % 3) / 3.f, v0 = float(f / 3) / 2.f;
        const uint32_t base = uint32_t(v.size());
        // a and b run along du and dv as well as along the cell's u and v. This shared
        // parametrisation is what lets at() recover a position from a pixel. The corners go round
        // the quad, so indices 0, 1, 2 and 0, 2, 3 split it along one diagonal.
        for(auto [a, b] : {std::pair{0.f, 0.f}, {1.f, 0.f}, {1.f, 1.f}, {0.f, 1.f}}) {
          GpuContext::Vertex x = {};
          for(size_t k = 0; k < 3; ++k) {
            x.position[k] = faces[f].origin[k] + a * faces[f].du[k] + b * faces[f].dv[k];
            x.normal[k]   = faces[f].normal[k];
          }
          x.uv[0] = float(tu) + u0 + a / 3.f;
          x.uv[1] = float(tv) + v0 + b / 2.f;
          v.push_back(x);
        }
        for(uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u})
          idx.push_back(base + i);
      }
    }

    // The face and its position at the centre of pixel (x, y) of a W x H target; false near the
    // cell borders, where rasterisation may go either way.
    bool at(uint32_t x, uint32_t y, uint32_t W, uint32_t H, size_t& face, std::array<float, 3>& pos) const {
      const float u  = (float(x) + 0.5f) / float(W);
      const float v  = 1.f - (float(y) + 0.5f) / float(H); // v grows upwards
      const float cu = u * 3.f, cv = v * 2.f;
      const float fu = cu - std::floor(cu), fv = cv - std::floor(cv);
      // A margin of 1.5 pixels expressed as a fraction of a cell. At W = 48 a cell is 16 pixels
      // wide and the margin is 4.5 / 48 = 0.09375.
      const float mu = 1.5f * 3.f / float(W), mv = 1.5f * 2.f / float(H);
      if(fu < mu || fu > 1 - mu || fv < mv || fv > 1 - mv)
        return false;
      // The floors cannot leave the 3 x 2 grid, since pixel centres keep u and v strictly between
      // 0 and 1. As v grows upwards, faces 3 to 5 fill the top half of the image.
      face = size_t(std::floor(cv)) * 3 + size_t(std::floor(cu));
      for(size_t k = 0; k < 3; ++k)
        pos[k] = faces[face].origin[k] + fu * faces[face].du[k] + fv * faces[face].dv[k];
      return true;
    }
};

// Zero maps to 0, not to 1. In the tri-planar check this collapses the plane of an axis the normal
// has no part in, which is harmless because that plane's weight is 0 too.
float sgn(float v) { return v > 0 ? 1.f : v < 0 ? -1.f : 0.f; }

}

TEST_F(Merges, UvProjectionRotatesAboutTheCentreThenOffsetsAndScales) {
  constexpr uint32_t       W = 32, H = 24;
  Image                    src = pattern(8, 8, 61, 0.3f, 0.7f);
  // Left without chunks: the UV projection has to fill the whole target without geometry, and no
  // pixel is skipped in the comparison.
  MeshDrawList             mesh;
  GpuExec::MergeProjection p;
  p.rotation  = 0.6f;
  p.offset[0] = 0.25f;
  p.offset[1] = -0.1f;
  p.scale[0]  = 1.5f;
  p.scale[1]  = 0.75f;
  RenderTarget             out(dev(), TextureFormat::RGBA32F, W, H);
  GpuExec::ChannelTextures sources = {}, dests = {};
  GpuExec::ChannelBlends   blends = {};
  sources[0]                      = upload(src);
  dests[0]                        = ctx->fallbackBlack;
  exec->mergeProjected(outputs({{0, &out}}), mesh, 0, 0, sources, dests, blends, {}, p);
  expectImage(
      "uv projection", out.texture(),
      [&](uint32_t x, uint32_t y) {
        // Here v follows the rows downwards, without the flip used for mesh UVs. The offset is
        // added after the rotation and scaled with it: the centre (0.5, 0.5) ends at (0.75 * 1.5,
        // 0.4 * 0.75) = (1.125, 0.3), so sampling beyond 1 is covered as well.
        const Vec2 r = rotateAboutCentre((float(x) + 0.5f) / W, (float(y) + 0.5f) / H, p.rotation);
        Vec4       s = src.linear((r[0] + p.offset[0]) * p.scale[0], (r[1] + p.offset[1]) * p.scale[1]);
        s[3]         = 1; // a projected layer is opaque
        return s;
      },
      2e-3f);
}

TEST_F(Merges, TriPlanarProjectionOverTheCubeFixture) {
  constexpr uint32_t W = 48, H = 32;
  Image              src = pattern(8, 8, 71, 0.2f, 0.8f);
  ProjectionFixture  fx;
  fx.tu = 1; // drawn in UV tile (1, 0): the vertex program subtracts it
  std::vector<GpuContext::Vertex> verts;
  std::vector<uint32_t>           idx;
  // The tile is baked into the UVs here, so fx.tu has to be set first.
  fx.vertices(verts, idx);
  const auto vbo = dev().vbo(verts);
  const auto ibo = dev().ibo(idx);

  MeshDrawList mesh;
  mesh.chunks.push_back({&vbo, &ibo, 0, {{0, idx.size(), 1}}}); // every triangle in tile 1, none in 0
  mesh.chunks.push_back({&vbo, &ibo, 1, {{0, idx.size()}}});    // another material: not drawn
  mesh.materialTiles = {{{0, 0}, {1, 0}}, {{1, 0}}};

  const struct {
      const char*          name;
      float                hardness;
      bool                 yUp;
      std::array<float, 3> boundsMax;
  } cases[] = {
      {"soft weights", 0.2f, false, {2, 4, 0.5f}},
      {"hardness 1 falls back to the largest axis", 1.f, false, {2, 4, 0.5f}},
      {"Y-up turns a quarter more", 0.2f, true, {2, 4, 0.5f}},
      {"a flat box scales by 1", 0.2f, false, {2, 0, 0.5f}},
  };
  for(const auto& c : cases) {
    SCOPED_TRACE(c.name);
    mesh.yUp       = c.yUp;
    mesh.boundsMin = {0, 0, 0};
    mesh.boundsMax = c.boundsMax;
    GpuExec::MergeProjection p;
    p.projection  = GpuExec::MergeProjection::TriPlanar;
    p.rotation    = 0.3f;
    p.hardness    = c.hardness;
    p.scale[0]    = 1.25f;
    p.scale[1]    = 0.8f;
    p.offset3d[0] = 0.1f;
    p.offset3d[1] = 0.2f;
    p.offset3d[2] = -0.3f;

    const auto block = GpuExec::projectedBlock(mesh, 1, 0, p);
    EXPECT_EQ(block.tile[0], 1.f);
    EXPECT_EQ(block.tile[1], 0.f);
    EXPECT_FLOAT_EQ(block.angle, 0.3f + (c.yUp ? Pi / 2 : 0.f));
    // The box starts at 0, so boundsMax is its size and the scales are the reciprocals: 2, 4 and
    // 0.5 give 0.5, 0.25 and 2. One flat axis is enough to make all three scales 1, not just its
    // own.
    const bool sized = c.boundsMax[1] > 0;
    EXPECT_FLOAT_EQ(block.scale3d[0], sized ? 0.5f : 1.f);
    EXPECT_FLOAT_EQ(block.scale3d[1], sized ? 0.25f : 1.f);
    EXPECT_FLOAT_EQ(block.scale3d[2], sized ? 2.f : 1.f);

    RenderTarget             out(dev(), TextureFormat::RGBA32F, W, H);
    GpuExec::ChannelTextures sources = {}, dests = {};
    GpuExec::ChannelBlends   blends = {};
    sources[6]                      = upload(src);
    dests[6]                        = ctx->fallbackBlack;
    exec->mergeProjected(outputs({{6, &out}}), mesh, 1, 0, sources, dests, blends, {}, p);

    expectImage(
        "tri-planar", out.texture(),
        [&](uint32_t x, uint32_t y) {
          size_t               face = 0;
          std::array<float, 3> pos;
          fx.at(x, y, W, H, face, pos);
          const auto&          nrm = fx.faces[face].normal;
          std::array<float, 3> a, n;
          float                sum = 0;
          for(size_t k = 0; k < 3; ++k) {
            a[k] = std::abs(nrm[k]);
            // Hardness is subtracted before normalising, so minor axes drop out as it grows. For
            // the slanted face at 0.2 the weights are 0.4, 0.28 and 0.44 over 1.12, or about 0.36,
            // 0.25 and 0.39. At 1 nothing is left and the fallback below picks z, the largest;
            // ties go to the earlier axis.
            n[k] = std::max(a[k] - p.hardness, 0.f);
            sum += n[k];
          }
          if(sum > 0) {
            for(float& v : n)
              v /= sum;
          } else {
            n = a[0] >= a[1] && a[0] >= a[2] ? std::array<float, 3>{1, 0, 0}
                : a[1] >= a[2]               ? std::array<float, 3>{0, 1, 0}
                                             : std::array<float, 3>{0, 0, 1};
          }
          std::array<float, 3> q;
          // The position is scaled first and the offset added afterwards, so the offset is in
          // texture space and does not depend on the size of the mesh.
          for(size_t k = 0; k < 3; ++k)
            q[k] = pos[k] * block.scale3d[k] + p.offset3d[k];
          auto plane = [&](float s, float t) {
            const Vec2 r = rotateAboutCentre(s, t, block.angle);
            return src.linear(r[0] * p.scale[0], r[1] * p.scale[1]);
          };
          // Each plane uses the two coordinates its axis lacks, both multiplied by the sign of
          // that normal component. Opposite faces therefore sample mirrored coordinates. The order
          // matters too: the z plane takes y before x.
          const Vec4 X = plane(q[1] * sgn(nrm[0]), q[2] * sgn(nrm[0]));
          const Vec4 Y = plane(q[0] * sgn(nrm[1]), q[2] * sgn(nrm[1]));
          const Vec4 Z = plane(q[1] * sgn(nrm[2]), q[0] * sgn(nrm[2]));
          Vec4       r;
          for(size_t k = 0; k < 3; ++k)
            r[k] = X[k] * n[0] + Y[k] * n[1] + Z[k] * n[2];
          r[3] = 1;
          return r;
        },
        3e-3f,
        [&](uint32_t x, uint32_t y) {
          size_t               face;
          std::array<float, 3> pos;
          return !fx.at(x, y, W, H, face, pos);
        });
  }
}

TEST_F(Merges, TriPlanarPlacesVUpwardsAndOneByOneFallsBackToUv) {
  // One small triangle around uv (0.5, 0.25): it must land at row 3H/4.
  constexpr uint32_t              W = 16, H = 16;
  std::vector<GpuContext::Vertex> verts(3);
  const float                     uvs[3][2] = {{0.4f, 0.2f}, {0.6f, 0.2f}, {0.5f, 0.3f}};
  for(size_t i = 0; i < 3; ++i) {
    verts[i].uv[0]     = uvs[i][0];
    verts[i].uv[1]     = uvs[i][1];
    verts[i].normal[2] = 1;
  }
  const auto                  vbo = dev().vbo(verts);
  const std::vector<uint32_t> idx = {0, 1, 2};
  const auto                  ibo = dev().ibo(idx);
  MeshDrawList                mesh;
  mesh.chunks.push_back({&vbo, &ibo, 0, {{0, 3}}});
  mesh.materialTiles = {{{0, 0}}};
  mesh.boundsMax     = {1, 1, 1};

  // A uniform source makes the sampled colour independent of position, so the first part tests
  // only which pixels the triangle covers.
  Image                    white{1, 1, {{1, 1, 1, 1}}};
  GpuExec::MergeProjection p;
  p.projection                     = GpuExec::MergeProjection::TriPlanar;
  GpuExec::ChannelTextures sources = {}, dests = {};
  GpuExec::ChannelBlends   blends = {};
  sources[0]                      = upload(white);
  dests[0]                        = ctx->fallbackBlack;
  RenderTarget out(dev(), TextureFormat::RGBA32F, W, H);
  exec->mergeProjected(outputs({{0, &out}}), mesh, 0, 0, sources, dests, blends, {}, p);
  const auto px = readRgba32f(out.texture());
  // Pixel (8, 12) has its centre at u = 0.531 and v = 1 - 12.5 / 16 = 0.219, inside the triangle.
  // Row 4 is where it would land if v were not flipped.
  EXPECT_EQ(px[12 * W + 8][3], 1.f) << "row 3H/4 is covered";
  EXPECT_EQ(px[4 * W + 8][3], 0.f) << "row H/4 is not";

  // A 1 x 1 output takes the UV programs, with the tri-planar values: its one texel, at the
  // centre (where the rotation changes nothing), is shifted by the 3D offset and scaled.
  Image src     = pattern(4, 4, 81, 0, 1);
  sources[0]    = upload(src);
  p.offset3d[0] = 0.125f;
  p.offset3d[1] = -0.25f;
  p.scale[0]    = 2;
  p.scale[1]    = 0.5f;
  RenderTarget tiny(dev(), TextureFormat::RGBA32F, 1, 1);
  exec->mergeProjected(outputs({{0, &tiny}}), mesh, 0, 0, sources, dests, blends, {}, p);
  // The x and y of the 3D offset stand in for the UV offset and are added before scaling, which
  // gives (1.25, 0.125).
  Vec4       want = src.linear((0.5f + 0.125f) * 2, (0.5f - 0.25f) * 0.5f);
  const auto got  = readRgba32f(tiny.texture())[0];
  for(size_t k = 0; k < 3; ++k)
    EXPECT_NEAR(got[k], want[k], 2e-3f) << k;
}

TEST_F(Merges, BrushApplicationComposesOverAndErases) {
  constexpr uint32_t W = 16, H = 16;
  Image              dest   = pattern(W, H, 91, 0, 1);
  Image              stroke = pattern(W, H, 92, 0, 1);
  dest.px[0]                = {0.5f, 0.5f, 0.5f, 1};
  stroke.px[0]              = {1, 1, 1, 1};
  dest.px[1]                = {0.9f, 0.9f, 0.9f, 0};
  stroke.px[1]              = {0, 0, 0, 0};
  const Vec4      color     = {0.2f, 0.6f, 1.f, 1};
  const Texture2d destTex = upload(dest), strokeTex = upload(stroke);

  // Only the stroke's alpha matters; the painted colour comes from the argument. Pixel 0 has sa =
  // 0.75 over an opaque 0.5, so red becomes 0.5 * 0.25 + 0.2 * 0.75 = 0.275. Pixel 1 has no
  // coverage on either side and must come out as zeros.
  RenderTarget painted = exec->applyBrush(destTex, strokeTex, false, 0.75f, color);
  EXPECT_EQ(painted.format(), TextureFormat::RGBA8);
  EXPECT_EQ(painted.w(), W);
  const auto bytes = dev().readTexels(painted.texture());
  for(uint32_t i = 0; i < W * H; ++i) {
    const Vec4& d    = dest.px[i];
    const float sa   = stroke.px[i][3] * 0.75f;
    const float a    = sa + (1 - sa) * d[3];
    Vec4        want = {0, 0, 0, 0};
    if(a > 0)
      want = {(d[0] * (1 - sa) * d[3] + color[0] * sa) / a, (d[1] * (1 - sa) * d[3] + color[1] * sa) / a,
              (d[2] * (1 - sa) * d[3] + color[2] * sa) / a, a};
    // The result has 8 bits per component, so one step of 1/255 is allowed, plus a little slack
    // for float error.
    for(size_t k = 0; k < 4; ++k)
      ASSERT_NEAR(bytes[i * 4 + k] / 255.f, want[k], 1.01f / 255.f) << "pixel " << i << " component " << k;
  }

  // Erasing scales the destination's alpha by 1 minus the stroke's coverage and takes no colour.
  RenderTarget erased = exec->applyBrush(destTex, strokeTex, true, 1.f);
  EXPECT_EQ(erased.format(), TextureFormat::RGBA8);
  const auto e = dev().readTexels(erased.texture());
  EXPECT_EQ(e[3], 0) << "full stroke, full opacity, opaque destination: erased";
  // 0.5 * 255 is 127.5, which may be stored as 127 or 128.
  EXPECT_NEAR(e[0], 128, 1) << "the colour stays";
  for(uint32_t i = 2; i < W * H; ++i)
    ASSERT_NEAR(e[i * 4 + 3] / 255.f, dest.px[i][3] * (1 - stroke.px[i][3]), 1.01f / 255.f) << i;

  // The result takes the stroke's size.
  Image        small   = pattern(8, 4, 93, 0, 1);
  RenderTarget resized = exec->applyBrush(destTex, upload(small), false, 1.f, color);
  EXPECT_EQ(resized.w(), 8u);
  EXPECT_EQ(resized.h(), 4u);
}

TEST_F(Merges, MaskApplicationMovesTowardsTheValueInTheExecFormat) {
  constexpr uint32_t W = 16, H = 16;
  Image              dest    = pattern(W, H, 101, 0, 1);
  Image              stroke  = pattern(W, H, 102, 0, 1);
  const Texture2d    destTex = upload(dest), strokeTex = upload(stroke);
  for(bool reset : {false, true}) {
    RenderTarget m = exec->applyMask(destTex, strokeTex, reset, 0.6f, 0.9f);
    EXPECT_EQ(m.format(), TextureFormat::R8);
    const auto  bytes = dev().readTexels(m.texture());
    const float value = reset ? 0.f : 0.9f;
    for(uint32_t i = 0; i < W * H; ++i) {
      // The old mask is the alpha of dest, and the stroke's alpha times 0.6 sets how far it moves.
      // From 0.5 under a full stroke it goes to 0.5 * 0.4 + 0.9 * 0.6 = 0.74, or to 0.2 on reset,
      // where the target is 0 and the 0.9 passed in has no effect.
      const float k = stroke.px[i][3] * 0.6f;
      ASSERT_NEAR(bytes[i] / 255.f, dest.px[i][3] * (1 - k) + value * k, 1.01f / 255.f) << i;
      if(reset) {
        ASSERT_LE(bytes[i] / 255.f, dest.px[i][3] + 1.01f / 255.f) << "reset only lowers the mask";
      }
    }
  }
}
