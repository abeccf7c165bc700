/*
 * Draws GPU image passes into small float targets, reads the pixels back and compares them with
 * what the processor works out. For most passes a test fills an Image, uploads it and hands check
 * both the draw and a formula that samples the same Image, so the pixels must be final before the
 * upload. The generator passes have no formula here: their output is compared with a direct draw
 * of the pipeline from a hand-written parameter block, which tests how the arguments are converted
 * and not the pattern itself. Tables of cases hold the pass beside its reference, and the case
 * name is printed on failure.
 */
#include "gpu/kernelparams.h"
#include "tests/gpu/cpuimage.h"
#include "tests/gpu/execfixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <sstream>
#include <vector>

using namespace Tempest;
using Vec4 = GpuExec::Vec4;
using ZorvaTest::Image;
using ZorvaTest::pattern;

namespace {

// Turns to radians: the cos and sin passes, the blur angle and the transform's rotation count 1 as
// a full circle.
constexpr float TwoPi = 6.28318531f;

Vec4 each(const Vec4& a, const std::function<float(float)>& f) { return {f(a[0]), f(a[1]), f(a[2]), f(a[3])}; }

Vec4 each(const Vec4& a, const Vec4& b, const std::function<float(float, float)>& f) {
  return {f(a[0], b[0]), f(a[1], b[1]), f(a[2], b[2]), f(a[3], b[3])};
}

float dot4(const Vec4& a, const Vec4& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3]; }

// Equality with a margin: 0.5 and 0.50005 are equal, 0.5 and 0.5002 are not. The references of all
// six comparisons are built on it, so for ordinary numbers exactly one of less, eq and greater is
// 1.
bool same(float a, float b) { return std::abs(a - b) < 0.0001f; }

class Kernels : public ZorvaTest::GpuExecTest {
  protected:
    // The float format keeps values outside 0..1, which the patterns from -2 to 2 need.
    Texture2d upload(const Image& im) { return rgba32f(im.w, im.h, im.px); }

    // Runs the pass into a float target of w x h and compares every pixel with expected(u, v).
    void check(const char* name, uint32_t w, uint32_t h, const std::function<void(RenderTarget&)>& pass,
               const std::function<Vec4(float, float)>& expected, float tolerance) {
      // A fresh target for each check, so no case can pass on pixels left by the one before.
      RenderTarget t(dev(), TextureFormat::RGBA32F, w, h);
      pass(t);
      const auto got = readRgba32f(t.texture());
      // The comparison gives a text that is empty when the pixels agree, so a failure prints the
      // text beside the name of the pass.
      EXPECT_EQ(ZorvaTest::mismatches(
                    got, w, h,
                    [&](uint32_t x, uint32_t y) {
                      // The centre of the pixel, where the GPU evaluates a full-screen draw: x = 0
                      // of 4 gives u = 0.125. When source and target have the same size, a nearest
                      // read there falls in the middle of one texel and not on an edge between
                      // two.
                      return expected((float(x) + 0.5f) / float(w), (float(y) + 0.5f) / float(h));
                    },
                    tolerance),
                "")
          << name;
    }
};

}

TEST_F(Kernels, OneTextureMathsPerComponent) {
  Image x = pattern(4, 4, 1, -2, 2);
  // Values the edge cases need: a quarter turn, a zero vector, a vector just shorter than 0.0001.
  x.px[0]             = {0.25f, 0.5f, 0, -0.25f};
  x.px[1]             = {0, 0, 0, 0};
  // Its length of 0.00005 is below the limit, so normalize must give zeros instead of blowing it
  // up to unit length.
  x.px[2]             = {0.00005f, 0, 0, 0};
  // The first component sits exactly on the limit of all and any, which count 0.0001 as set: all
  // gives 1 here. For pixel 0 it gives 0, because of the zero in blue, while any gives 1.
  x.px[3]             = {0.0001f, 0.2f, 3, 1};
  // Uploaded only after the edits above, since the references read x and the passes read the
  // texture.
  const Texture2d tex = upload(x);

  auto normalized = [](const Vec4& v) {
    // The length takes in all four components, alpha included.
    const float len = std::sqrt(dot4(v, v));
    return len < 0.0001f ? Vec4{0, 0, 0, 0} : each(v, [&](float c) { return c / len; });
  };
  const struct {
      const char* name;
      // A member pointer, so one loop can run every one-texture pass through the same check.
      void (GpuExec::*op)(GpuExec::Target, const Texture2d&);
      std::function<Vec4(const Vec4&)> ref;
  } cases[] = {
      {"abs", &GpuExec::abs, [](const Vec4& v) { return each(v, [](float c) { return std::abs(c); }); }},
      {"ceil", &GpuExec::ceil, [](const Vec4& v) { return each(v, [](float c) { return std::ceil(c); }); }},
      {"floor", &GpuExec::floor, [](const Vec4& v) { return each(v, [](float c) { return std::floor(c); }); }},
      {"fract", &GpuExec::fract, [](const Vec4& v) { return each(v, [](float c) { return c - std::floor(c); }); }},
      {"cos", &GpuExec::cos, [](const Vec4& v) { return each(v, [](float c) { return std::cos(TwoPi * c); }); }},
      {"sin", &GpuExec::sin, [](const Vec4& v) { return each(v, [](float c) { return std::sin(TwoPi * c); }); }},
      {"sqrt", &GpuExec::sqrt,
       [](const Vec4& v) { return each(v, [](float c) { return std::sqrt(std::max(c, 0.f)); }); }},
      {"normalize", &GpuExec::normalize, normalized},
      {"all", &GpuExec::all,
       [](const Vec4& v) {
         const bool a = std::all_of(v.begin(), v.end(), [](float c) { return std::abs(c) >= 0.0001f; });
         return Vec4{float(a), float(a), float(a), float(a)};
       }},
      {"any", &GpuExec::any,
       [](const Vec4& v) {
         const bool a = std::any_of(v.begin(), v.end(), [](float c) { return std::abs(c) >= 0.0001f; });
         return Vec4{float(a), float(a), float(a), float(a)};
       }},
      {"flip normals", &GpuExec::flipNormals,
       [](const Vec4& v) {
         // Only green is mirrored, and without a clamp: -2 becomes 3, 0.5 stays 0.5.
         return Vec4{v[0], 1 - v[1], v[2], v[3]};
       }},
  };
  // The call goes through exec.get() because the standard smart pointers offer -> but not ->*.
  for(auto& c : cases)
    check(
        c.name, 4, 4, [&](RenderTarget& t) { (exec.get()->*c.op)(t, tex); },
        [&](float u, float v) { return c.ref(x.nearest(u, v)); }, 2e-6f);
}

// Every two-operand operation in its three forms: texture-texture, texture-constant and
// constant-texture. The inputs hold equal values, values 0.00005 apart (equal) and 0.0002 apart
// (not equal), and zero divisors.
TEST_F(Kernels, TwoOperandsInEveryForm) {
  Image a            = pattern(4, 4, 2, -2, 2);
  Image b            = pattern(4, 4, 3, -2, 2);
  // Against b below, the components are in turn equal within the margin, less, exactly equal, and
  // a negative number over zero, for which div gives -1.
  a.px[0]            = {0.5f, 0.5f, 0.5f, -3};
  b.px[0]            = {0.50005f, 0.5002f, 0.5f, 0};
  // Over the zeros of b, div gives the sign of the dividend: 0, 1, -1, 1.
  a.px[1]            = {0, 1, -1, 0.5f};
  b.px[1]            = {0, 0, 0, 0};
  // Serves as right operand against a and as left operand against b. Its zero is a divisor in the
  // first role: 0.5 / 0 gives 1. In the second role its components over the zeros of b's pixel 1
  // give 1, 0, -1, 1.
  const Vec4      c  = {0.50005f, 0, -1, 0.4998f};
  const Texture2d ta = upload(a);
  const Texture2d tb = upload(b);

  using TT          = void (GpuExec::*)(GpuExec::Target, const Texture2d&, const Texture2d&);
  using TC          = void (GpuExec::*)(GpuExec::Target, const Texture2d&, const Vec4&);
  using CT          = void (GpuExec::*)(GpuExec::Target, const Vec4&, const Texture2d&);
  // Lifts a function of two floats to whole pixels. It is captured by value because the returned
  // lambda outlives the parameter.
  auto perComponent = [](std::function<float(float, float)> f) {
    return [f](const Vec4& x, const Vec4& y) { return each(x, y, f); };
  };
  const struct {
      const char*                                   name;
      // Each operation is three overloads under one name; the type of the field decides which of
      // them an expression such as &GpuExec::add stands for.
      TT                                            tt;
      TC                                            tc;
      CT                                            ct;
      std::function<Vec4(const Vec4&, const Vec4&)> ref;
  } cases[] = {
      {"add", &GpuExec::add, &GpuExec::add, &GpuExec::add, perComponent([](float x, float y) { return x + y; })},
      {"sub", &GpuExec::sub, &GpuExec::sub, &GpuExec::sub, perComponent([](float x, float y) { return x - y; })},
      {"mul", &GpuExec::mul, &GpuExec::mul, &GpuExec::mul, perComponent([](float x, float y) { return x * y; })},
      {"div", &GpuExec::div, &GpuExec::div, &GpuExec::div,
       perComponent([](float x, float y) { return y == 0 ? float((x > 0) - (x < 0)) : x / y; })},
      {"dot", &GpuExec::dot, &GpuExec::dot, &GpuExec::dot,
       [](const Vec4& x, const Vec4& y) {
         // The sum over all four components is repeated in each component of the result.
         const float d = dot4(x, y);
         return Vec4{d, d, d, d};
       }},
      {"diff", &GpuExec::diff, &GpuExec::diff, &GpuExec::diff,
       perComponent([](float x, float y) { return std::abs(x - y); })},
      {"eq", &GpuExec::eq, &GpuExec::eq, &GpuExec::eq,
       perComponent([](float x, float y) { return float(same(x, y)); })},
      {"neq", &GpuExec::neq, &GpuExec::neq, &GpuExec::neq,
       perComponent([](float x, float y) { return float(!same(x, y)); })},
      {"less", &GpuExec::less, &GpuExec::less, &GpuExec::less,
       perComponent([](float x, float y) { return float(!same(x, y) && x < y); })},
      {"leq", &GpuExec::leq, &GpuExec::leq, &GpuExec::leq,
       perComponent([](float x, float y) { return float(same(x, y) || x < y); })},
      {"greater", &GpuExec::greater, &GpuExec::greater, &GpuExec::greater,
       perComponent([](float x, float y) { return float(!same(x, y) && x > y); })},
      {"geq", &GpuExec::geq, &GpuExec::geq, &GpuExec::geq,
       perComponent([](float x, float y) { return float(same(x, y) || x > y); })},
  };
  for(auto& k : cases) {
    const std::string name = k.name;
    // The joined name is a temporary that lives until the end of this statement, so the pointer
    // stays valid throughout the check.
    check((name + " texture-texture").c_str(), 4, 4, [&](RenderTarget& t) { (exec.get()->*k.tt)(t, ta, tb); },
          [&](float u, float v) { return k.ref(a.nearest(u, v), b.nearest(u, v)); }, 1e-5f);
    check((name + " texture-constant").c_str(), 4, 4, [&](RenderTarget& t) { (exec.get()->*k.tc)(t, ta, c); },
          [&](float u, float v) { return k.ref(a.nearest(u, v), c); }, 1e-5f);
    // The constant is the left operand here. sub, div and the ordered comparisons would show it if
    // the pass swapped the two.
    check((name + " constant-texture").c_str(), 4, 4, [&](RenderTarget& t) { (exec.get()->*k.ct)(t, c, tb); },
          [&](float u, float v) { return k.ref(c, b.nearest(u, v)); }, 1e-5f);
  }
}

// Channels 4 and -1 lie just outside the range on either side. The tolerance is 0, as a picked
// component is copied without arithmetic.
TEST_F(Kernels, SplitChannelPicksOneComponentOrDrawsNothing) {
  const Image     x   = pattern(4, 4, 4, 0, 1);
  const Texture2d tex = upload(x);
  for(int channel : {0, 1, 2, 3, 4, -1})
    check(("channel " + std::to_string(channel)).c_str(), 4, 4,
          [&](RenderTarget& t) {
            // 9 cannot come from a source that lies within 0..1, so pixels the pass leaves alone
            // can be told from drawn ones.
            exec->clear(t, {9, 9, 9, 9});
            exec->splitChannel(t, tex, channel);
          },
          [&](float u, float v) {
            if(channel < 0 || channel > 3)
              return Vec4{9, 9, 9, 9};
            const float c = x.nearest(u, v)[size_t(channel)];
            return Vec4{c, c, c, c};
          },
          0);
}

namespace {

struct Vec3 {
    float x, y, z;
};

// Needs a vector of non-zero length; the callers pass z = 1, which keeps the length at 1 or more.
Vec3 normalized(Vec3 v) {
  const float l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  return {v.x / l, v.y / l, v.z / l};
}

Vec3 cross(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }

// The normal of a height map's red component by central differences, as the programs take it.
Vec3 heightNormal(const Image& m, float u, float v, float intensity) {
  const float sx = 1.f / float(m.w), sy = 1.f / float(m.h);
  // Left minus right, so the normal leans towards the lower side. The factor makes up for the size
  // of the texels: the same slope on a map twice as wide differs half as much from texel to texel
  // and gets twice the factor. On a 16-wide map, 0.9 on the left and 0.4 on the right give 0.5 *
  // 16 / 512 = 0.015625.
  const float dX = (m.linear(u - sx, v)[0] - m.linear(u + sx, v)[0]) * (float(m.w) / 512.f);
  const float dY = (m.linear(u, v - sy)[0] - m.linear(u, v + sy)[0]) * (float(m.h) / 512.f);
  return normalized({dX * intensity, dY * intensity, 1});
}

// A bell curve whose standard deviation is a third of r: 1 at the centre and about 0.011 at x = r.
// It is not scaled to a unit sum, so the blurs add up the weights and divide by them. r must not
// be 0.
float gauss(float x, float r) { return std::exp(-4.5f * x * x / (r * r)); }

// Maps lo to 0, mid to 0.5 and hi to 1 in two straight pieces, clamps, then stretches the result
// to the output range.
float level(float x, float lo, float mid, float hi, float dstMin, float dstMax) {
  // Three swaps sort the points, so they may come in any order: 0.8, 0.5, 0.1 becomes 0.5, 0.8,
  // 0.1, then 0.5, 0.1, 0.8, and at last 0.1, 0.5, 0.8.
  if(mid < lo)
    std::swap(lo, mid);
  if(hi < mid)
    std::swap(mid, hi);
  if(mid < lo)
    std::swap(lo, mid);
  // Coinciding points would divide by zero; they make a step instead. With all three at 0.5,
  // values below 0.5 give 0 and the rest give 1. With 0.2, 0.5 and 0.9, an x of 0.7 gives 0.5 +
  // 0.5 * 0.2 / 0.4 = 0.75.
  float t =
      x < mid ? (lo == mid ? 0 : 0.5f * (x - lo) / (mid - lo)) : (hi == mid ? 1 : 0.5f + 0.5f * (x - mid) / (hi - mid));
  // dstMin may be above dstMax, which inverts the channel: t = 0.25 on a range from 1 to 0 gives
  // 0.75.
  return dstMin + std::clamp(t, 0.f, 1.f) * (dstMax - dstMin);
}

Vec4 scaled(const Vec4& a, float s) {
  return each(a, [&](float c) { return c * s; });
}

Vec4 plus(const Vec4& a, const Vec4& b) {
  return each(a, b, [](float x, float y) { return x + y; });
}

}

// Channel, blend, filter and warp passes against their formulas, sampled as the GPU samples.
TEST_F(Kernels, FiltersAndWarps) {
  const Image src    = pattern(16, 16, 5, 0, 1);
  const Image other  = pattern(16, 16, 6, 0, 1);
  const Image height = pattern(16, 16, 7, 0, 1);
  const Image wide   = pattern(64, 2, 8, 0, 1);
  const Image tall   = pattern(2, 64, 9, 0, 1);
  Image       holes  = pattern(16, 16, 10, 0, 1);
  // Every third pixel loses its alpha. As 16 is not a multiple of 3, the holes shift from row to
  // row and so meet their neighbours from different sides.
  for(size_t i = 0; i < holes.px.size(); i += 3)
    holes.px[i][3] = 0;
  const Image mask     = holes; // the curvature counts alpha of 0.5 or more as covered
  // Reaches past 0..1 at both ends, so the gradient map has to clamp its lookups.
  const Image value    = pattern(16, 16, 11, -0.2f, 1.2f);
  const Image gradient = pattern(4, 1, 12, 0, 1);

  const Texture2d tSrc = upload(src), tOther = upload(other), tHeight = upload(height), tWide = upload(wide),
                  tTall = upload(tall), tHoles = upload(holes), tMask = upload(mask), tValue = upload(value),
                  tGradient = upload(gradient);

  // Bytes that give round values when read as byte / 255: 51 is 0.2, 102 is 0.4, 204 is 0.8.
  const uint8_t   redBytes[4]   = {0, 51, 102, 255};
  const uint8_t   greenBytes[4] = {255, 204, 153, 0};
  const Texture2d r8            = dev().texture(TextureFormat::R8, 2, 2, redBytes);
  const Texture2d g8            = dev().texture(TextureFormat::R8, 2, 2, greenBytes);
  const Image     small         = pattern(2, 2, 13, 0, 1);
  const Texture2d tSmall        = upload(small);

  // One situation per channel: red has its points in rising order, green in falling order, blue
  // has all three in one place and alpha spans 0 to 1.
  const Vec4      lo = {0.2f, 0.8f, 0.5f, 0}, mid = {0.5f, 0.5f, 0.5f, 0.5f}, hi = {0.9f, 0.1f, 0.5f, 1};
  // Alpha runs from 1 down to 0, which covers an inverted output range.
  const Vec4      dMin = {0, 0.1f, 0.2f, 1}, dMax = {1, 0.9f, 0.7f, 0};
  auto            constant = [](uint32_t w, uint32_t h, Vec4 v) { return Image{w, h, std::vector<Vec4>(w * h, v)}; };
  // Flat textures with the same values as the constants, so both levels passes must meet the one
  // reference below.
  const Texture2d tLo = upload(constant(16, 16, lo)), tMid = upload(constant(16, 16, mid)),
                  tHi = upload(constant(16, 16, hi)), tDMin = upload(constant(16, 16, dMin)),
                  tDMax = upload(constant(16, 16, dMax));
  auto levelsRef        = [&](float u, float v) {
    const Vec4 x = src.nearest(u, v);
    Vec4       r;
    for(size_t k = 0; k < 4; ++k)
      r[k] = level(x[k], lo[k], mid[k], hi[k], dMin[k], dMax[k]);
    return r;
  };

  const struct {
      const char*                        name;
      uint32_t                           w, h;
      std::function<void(RenderTarget&)> pass;
      std::function<Vec4(float, float)>  ref;
      // Nearest reads get by with 1e-5 or 1e-4. Passes that filter between texel centres need 1e-3
      // or more, as the hardware rounds its filter weights.
      float                              tolerance;
  } cases[] = {
      {"merge rgba", 2, 2, [&](RenderTarget& t) { exec->mergeRgba(t, r8, g8, tSmall, tSmall); },
       [&](float u, float v) {
         // Row times width plus column: u = 0.75, v = 0.25 is index 1, with red 0.2 and green 0.8.
         // Blue and alpha both take the red component of the same small texture.
         const size_t i = size_t(v * 2) * 2 + size_t(u * 2);
         return Vec4{redBytes[i] / 255.f, greenBytes[i] / 255.f, small.nearest(u, v)[0], small.nearest(u, v)[0]};
       },
       1e-5f},
      {"mix", 16, 16, [&](RenderTarget& t) { exec->mix(t, tSrc, tOther, 0.3f); },
       [&](float u, float v) { return plus(scaled(src.nearest(u, v), 0.7f), scaled(other.nearest(u, v), 0.3f)); },
       1e-5f},
      {"premultiply adds", 16, 16,
       [&](RenderTarget& t) {
         // The pass adds to what the target holds, so it starts from a known colour: red 0.1 and a
         // source of 0.6 at half strength give 0.4.
         exec->clear(t, {0.1f, 0.2f, 0.3f, 0.4f});
         exec->premultiply(t, tSrc, 0.5f);
       },
       [&](float u, float v) {
         return plus(Vec4{0.1f, 0.2f, 0.3f, 0.4f}, scaled(src.nearest(u, v), 0.5f));
       },
       1e-5f},
      {"gradient map, clamped at the ends", 16, 16, [&](RenderTarget& t) { exec->gradientMap(t, tValue, tGradient); },
       [&](float u, float v) { return gradient.linear(value.nearest(u, v)[0], 0, true); }, 1e-3f},
      {"blur along u", 64, 2, [&](RenderTarget& t) { exec->blur(t, tWide, 0, 0.1f); },
       [&](float u, float v) {
         // The strength becomes a radius in texels: 0.1 * 0.5 * 64 = 3.2, so three samples are
         // taken on each side of the centre.
         const float r = 0.1f * 0.5f * 64, du = std::cos(0.f) / 64;
         Vec4        s = wide.linear(u, v);
         float       w = 1;
         for(float x = 1; x <= r; x += 1) {
           s = plus(s, scaled(plus(wide.linear(u + x * du, v), wide.linear(u - x * du, v)), gauss(x, r)));
           w += 2 * gauss(x, r);
         }
         // Dividing by the sum of the weights keeps a flat picture at its own value.
         return scaled(s, 1 / w);
       },
       1e-3f},
      {"blur along v", 2, 64, [&](RenderTarget& t) { exec->blur(t, tTall, 0.25f, 0.5f); },
       [&](float u, float v) {
         // The pass is given 0.5 but the reference counts with 0.1, so the strength is expected to
         // be capped there: a radius of 3.2 and not 16. A quarter turn leaves practically no step
         // in u and one texel in v.
         const float r = 0.1f * 0.5f * 64, du = std::cos(TwoPi * 0.25f) / 2, dv = std::sin(TwoPi * 0.25f) / 64;
         Vec4        s = tall.linear(u, v);
         float       w = 1;
         for(float x = 1; x <= r; x += 1) {
           s = plus(
               s, scaled(plus(tall.linear(u + x * du, v + x * dv), tall.linear(u - x * du, v - x * dv)), gauss(x, r)));
           w += 2 * gauss(x, r);
         }
         return scaled(s, 1 / w);
       },
       1e-3f},
      {"height to normal", 16, 16, [&](RenderTarget& t) { exec->h2n(t, tHeight, 3); },
       [&](float u, float v) {
         const Vec3 n = heightNormal(height, u, v, 3);
         // Packed from -1..1 into 0..1: a flat area gives 0.5, 0.5, 1. Alpha is 0 here, whereas
         // the variant with holes passes on the alpha of its source.
         return Vec4{n.x * 0.5f + 0.5f, n.y * 0.5f + 0.5f, n.z * 0.5f + 0.5f, 0};
       },
       1e-4f},
      {"height with holes to normal", 16, 16, [&](RenderTarget& t) { exec->d2n(t, tHoles, 2); },
       [&](float u, float v) {
         const Vec4 c  = holes.nearest(u, v);
         // A neighbour without alpha counts as being as high as the centre, so the rim of a hole
         // makes no false slope. With 0.6 at the centre, a hole on the left and 0.4 on the right,
         // dX is 0.2 / 32 = 0.00625.
         auto       hA = [&](float du, float dv) {
           const Vec4 s = holes.nearest(u + du, v + dv);
           return s[3] < 0.0001f ? c[0] : s[0];
         };
         const float sx = 1.f / 16, sy = 1.f / 16;
         const float dX = (hA(-sx, 0) - hA(sx, 0)) * (16.f / 512), dY = (hA(0, -sy) - hA(0, sy)) * (16.f / 512);
         const Vec3  n = normalized({dX * 2, dY * 2, 1});
         return Vec4{n.x * 0.5f + 0.5f, n.y * 0.5f + 0.5f, n.z * 0.5f + 0.5f, c[3]};
       },
       1e-4f},
      {"curvature", 16, 16, [&](RenderTarget& t) { exec->curvature(t, tSrc, tMask, 0.7f); },
       [&](float u, float v) {
         const float cover = mask.nearest(u, v)[3];
         // Uncovered pixels get the neutral grey and keep their own alpha.
         if(cover < 0.5f)
           return Vec4{0.5f, 0.5f, 0.5f, cover};
         const Vec4 s   = src.nearest(u, v);
         const Vec3 nz  = {s[0] * 2 - 1, s[1] * 2 - 1, s[2] * 2 - 1};
         // Builds a frame round the pixel's normal. For a flat normal (0, 0, 1), nx is (-1, 0, 0)
         // and ny is (0, 1, 0), so d below becomes (-dx, -dy, 0), the very direction in which the
         // neighbour is read.
         const Vec3 nx  = cross(nz, {0, 1, 0});
         const Vec3 ny  = cross(nx, nz);
         float      val = 0;
         for(int i = 0; i < 4; ++i) {
           const float a = TwoPi * float(i) / 4, dx = std::cos(a), dy = std::sin(a);
           const float au = u - dx / 16, av = v - dy / 16;
           // Neighbours outside the mask add nothing, and the sum is not rescaled for them.
           if(mask.nearest(au, av)[3] < 0.5f)
             continue;
           const Vec4  ns = src.nearest(au, av);
           const Vec3  n  = {ns[0] * 2 - 1, ns[1] * 2 - 1, ns[2] * 2 - 1};
           const Vec3  d  = {dx * nx.x - dy * ny.x, dx * nx.y - dy * ny.y, dx * nx.z - dy * ny.z};
           // Positive when the neighbour's normal leans away from this pixel, so ridges come out
           // bright and hollows dark. Two neighbours at 0.1 each give 0.5 + 0.2 * 0.7 = 0.64.
           const float c  = d.x * n.x + d.y * n.y + d.z * n.z;
           // The sign turns for normals that do not point out of the picture.
           val += nz.z > 0 ? c : -c;
         }
         const float g = 0.5f + val * 0.7f;
         return Vec4{g, g, g, cover};
       },
       1e-4f},
      {"warp", 16, 16, [&](RenderTarget& t) { exec->warp(t, tSrc, tHeight, 5); },
       [&](float u, float v) {
         const Vec3 n = heightNormal(height, u, v, 5);
         // The x and y of the unit normal serve directly as an offset in texture coordinates, not
         // in texels.
         return src.linear(u - n.x, v - n.y);
       },
       2e-3f},
      {"directional warp", 16, 16, [&](RenderTarget& t) { exec->dwarp(t, tSrc, tHeight, 0.2f, 0.3f, 0.5f); },
       [&](float u, float v) {
         // The last argument sets the range of the angle: 0.3 of half a turn is about 0.942
         // radians. The height sets the distance, so 0.5 moves the read by 0.1, which is about
         // 0.059 in u and 0.081 in v.
         const float a = 0.3f * (0.5f * TwoPi), i = height.linear(u, v)[0] * 0.2f;
         return src.linear(u - std::cos(a) * i, v - std::sin(a) * i);
       },
       2e-3f},
      {"directional warp by an angle map", 16, 16,
       [&](RenderTarget& t) { exec->dwarpNu(t, tSrc, tHeight, 0.2f, tOther, 0.5f); },
       [&](float u, float v) {
         // Same as above, but the angle varies from pixel to pixel with the red of the second map.
         const float a = other.linear(u, v)[0] * (0.5f * TwoPi), i = height.linear(u, v)[0] * 0.2f;
         return src.linear(u - std::cos(a) * i, v - std::sin(a) * i);
       },
       2e-3f},
      {"levels", 16, 16, [&](RenderTarget& t) { exec->levels(t, tSrc, lo, mid, hi, dMin, dMax); }, levelsRef, 1e-5f},
      {"levels from textures", 16, 16, [&](RenderTarget& t) { exec->levelsNu(t, tSrc, tLo, tMid, tHi, tDMin, tDMax); },
       levelsRef, 1e-5f},
      {"mirror u beyond x, v before y", 16, 16,
       [&](RenderTarget& t) { exec->mirror(t, tSrc, 0.3f, true, 0.6f, false); },
       [&](float u, float v) { return src.linear(u > 0.3f ? 0.6f - u : u, v < 0.6f ? 1.2f - v : v); }, 1e-3f},
      {"transform, clamped onto the mate", 16, 16,
       [&](RenderTarget& t) {
         exec->transform(t, tSrc, {0.1f, -0.2f}, {1.5f, 0.8f}, 0.1f, true, tOther);
       },
       [&](float u, float v) {
         // Works backwards from target to source: shift, turn about the centre, then divide by the
         // scale. The order matters as the scale is uneven. The point u = 0.4, v = 0.7 lands on
         // the centre of the source.
         const float px = u + 0.1f - 0.5f, py = v - 0.2f - 0.5f, a = 0.1f * TwoPi;
         const float tu = (px * std::cos(a) - py * std::sin(a)) / 1.5f + 0.5f;
         const float tv = (px * std::sin(a) + py * std::cos(a)) / 0.8f + 0.5f;
         // Outside the source the mate shows through at the untransformed position.
         if(tu < 0 || tu > 1 || tv < 0 || tv > 1)
           return other.linear(u, v);
         return src.linear(tu, tv);
       },
       1e-3f},
      {"cartesian to polar", 16, 16, [&](RenderTarget& t) { exec->cartesianToPolar(t, tSrc); },
       [&](float u, float v) {
         // u of the source follows the angle and v the distance from the centre, which is 1 at the
         // middle of an edge. The point u = 1, v = 0.5 has angle 0 and reads (0.5, 1).
         const float px = (u - 0.5f) * 2, py = (v - 0.5f) * 2;
         return src.linear((std::atan2(py, px) / 3.14159265f + 1) * 0.5f, std::sqrt(px * px + py * py));
       },
       1e-3f},
      {"polar to cartesian", 16, 16, [&](RenderTarget& t) { exec->polarToCartesian(t, tSrc); },
       [&](float u, float v) {
         // The inverse of the mapping above: u = 0.5, v = 1 reads (1, 0.5).
         const float a = (u - 0.5f) * 2 * 3.14159265f;
         return src.linear(0.5f + std::cos(a) * v * 0.5f, 0.5f + std::sin(a) * v * 0.5f);
       },
       1e-3f},
  };
  for(auto& c : cases)
    check(c.name, c.w, c.h, c.pass, c.ref, c.tolerance);

  // The slope filters walk downhill one source pixel a step: minimum, maximum, one-sided blur.
  for(int kind : {1, 2, 0, 7}) {
    const float r = 0.1f * 0.5f * 16;
    check(("slope " + std::to_string(kind)).c_str(), 16, 16,
          [&](RenderTarget& t) { exec->slope(t, kind, tSrc, tHeight, 0.5f); },
          [&](float u, float v) {
            const Vec3  n  = heightNormal(height, u, v, 1);
            const float du = -n.x / 16, dv = -n.y / 16;
            Vec4        acc = src.linear(u, v);
            float       w   = 1;
            for(float x = 1; x <= r; x += 1) {
              const Vec4 s = src.linear(u + x * du, v + x * dv);
              if(kind == 1)
                acc = each(acc, s, [](float a, float b) { return std::min(a, b); });
              else if(kind == 2)
                acc = each(acc, s, [](float a, float b) { return std::max(a, b); });
              else {
                acc = plus(acc, scaled(s, gauss(x, r)));
                w += gauss(x, r);
              }
            }
            return scaled(acc, 1 / w);
          },
          1e-3f);
  }
}

// The generator passes: their parameters reach the programs clamped and converted, and the
// degenerate ones clear the target.
TEST_F(Kernels, GeneratorPassesClampAndGuardTheirParameters) {
  namespace KP = KernelParams;
  auto drawn   = [&](const std::function<void(RenderTarget&)>& pass) {
    // The sides differ, so a scale limited by the wrong side of the target would show.
    RenderTarget t(dev(), TextureFormat::RGBA32F, 16, 8);
    // 7 is neither drawn by the direct reference nor equal to the expected zeros, so a degenerate
    // pass has to clear the target and not merely return.
    exec->clear(t, {7, 7, 7, 7});
    pass(t);
    return readRgba32f(t.texture());
  };
  // Bypasses the method under test and draws its program with a parameter block written out by
  // hand, through the same target size and clear.
  auto direct = [&](const RenderPipeline& p, const auto& block) {
    return drawn([&](RenderTarget& t) { exec->drawFullscreen(t, {}, block, p, Sampler::nearest(), false); });
  };
  const auto&     lib     = ctx->pipelines;
  const auto      cleared = std::vector<Vec4>(16 * 8, Vec4{0, 0, 0, 0});
  constexpr float Tau     = 6.28318531f;

  const struct {
      const char*                        name;
      std::function<void(RenderTarget&)> pass;
      // Drawn while the table is built. It is compared without tolerance: the same program with
      // the same block must give the same pixels.
      std::vector<Vec4>                  expected;
  } cases[] = {
      {"noise scale clamped to 1..256",
       [&](RenderTarget& t) {
         exec->perlin(t, {0.5f, 1000}, 0.3f);
       },
       direct(lib.perlin_pipe, KP::Lattice{{1, 256}, 0.3f})},
      {"simplex scale clamped to 1..256",
       [&](RenderTarget& t) {
         // Each axis is clamped on its own: 300 drops to 256 and 0 rises to 1.
         exec->simplex(t, {300, 0}, 0.3f);
       },
       direct(lib.simplex_pipe, KP::Lattice{{256, 1}, 0.3f})},
      {"cell scale clamped to the target",
       [&](RenderTarget& t) {
         // The upper limit is the size of the target per axis, so 40 by 40 becomes 16 by 8.
         exec->cells1(t, {40, 40}, 0.1f);
       },
       direct(lib.cells1_pipe, KP::Lattice{{16, 8}, 0.1f})},
      {"cell edges",
       [&](RenderTarget& t) {
         exec->cells2(t, {0, 3}, 0.1f, 0.2f);
       },
       direct(lib.cells2_pipe, KP::CellEdges{{1, 3}, 0.1f, 0.2f})},
      {"cell greys",
       [&](RenderTarget& t) {
         exec->cells3(t, {3, 20}, 0.2f);
       },
       direct(lib.cells3_pipe, KP::Lattice{{3, 8}, 0.2f})},
      {"crystals",
       [&](RenderTarget& t) {
         exec->crystal1(t, {4, 4}, 0.2f);
       },
       direct(lib.crystal1_pipe, KP::Lattice{{4, 4}, 0.2f})},
      {"anisotropic noise flipped",
       [&](RenderTarget& t) {
         // 4 fits the width and stays, 30 is cut to the height of 8, and the flag reaches the
         // program as 1.
         exec->anoise(t, {4, 30}, true, 0.4f);
       },
       direct(lib.anoise_pipe, KP::Anisotropic{{4, 8}, 0.4f, 1})},
      {"white noise", [&](RenderTarget& t) { exec->wnoise(t, 0.4f); }, direct(lib.wnoise_pipe, KP::Disorder{0.4f})},
      {"blue noise", [&](RenderTarget& t) { exec->bnoise(t, 0.4f); }, direct(lib.bnoise_pipe, KP::Disorder{0.4f})},
      {"fractal levels in either order", [&](RenderTarget& t) { exec->fractNoise(t, 0.7f, 0.9f, 3, 1, 0.5f); },
       direct(lib.fract_noise_pipe, KP::FractalNoise{0.7f, 0.9f, 1, 3, 0.5f})},
      {"pixel random grey",
       [&](RenderTarget& t) {
         // The flag only chooses between two programs; the parameter block is the same for grey
         // and colour.
         exec->pixelRand(t, {3, 3}, 0.5f, false);
       },
       direct(lib.randf_pipe, KP::Lattice{{3, 3}, 0.5f})},
      {"pixel random colour",
       [&](RenderTarget& t) {
         exec->pixelRand(t, {3, 3}, 0.5f, true);
       },
       direct(lib.rand_rgba_pipe, KP::Lattice{{3, 3}, 0.5f})},
      {"shape size scaled, rotation in turns",
       [&](RenderTarget& t) {
         // The common size multiplies both sides, 0.5 * {1, 1.6} = {0.5, 0.8}, and a quarter turn
         // becomes about 1.571 radians.
         exec->shape(t, 3, {2, 1}, 0.5f, {1, 1.6f}, 0.25f);
       },
       direct(lib.bell_pipe, KP::Shape{{2, 1}, {0.5f, 0.8f}, 0.25f * Tau})},
      {"shape of zero size",
       [&](RenderTarget& t) {
         exec->shape(t, 1, {1, 1}, 0, {1, 1}, 0);
       },
       cleared},
      {"shape of negative size",
       [&](RenderTarget& t) {
         // One negative side is enough to leave the shape empty.
         exec->shape(t, 6, {1, 1}, 1, {0.5f, -1}, 0);
       },
       cleared},
      {"polygon explode clamped at 0", [&](RenderTarget& t) { exec->polygon(t, 5, -1, 1, 0.5f, 0.9f); },
       direct(lib.polygon_pipe, KP::Polygon{5, 0, 1, 0.5f * Tau, 0.9f})},
      {"polygon of two sides", [&](RenderTarget& t) { exec->polygon(t, 2, 0, 0, 0, 1); }, cleared},
      {"polygon of zero scale", [&](RenderTarget& t) { exec->polygon(t, 4, 0, 0, 0, 0); }, cleared},
  };
  for(auto& c : cases)
    EXPECT_EQ(drawn(c.pass), c.expected) << c.name;

  // Each shape kind draws its own program.
  const RenderPipeline* shapes[] = {&lib.square_pipe, &lib.disc_pipe,  &lib.paraboloid_pipe, &lib.bell_pipe,
                                    &lib.gauss_pipe,  &lib.thorn_pipe, &lib.pyramid_pipe};
  // The kind is an index into the array above, so the order of its entries is part of what is
  // tested.
  for(int kind = 0; kind < 7; ++kind)
    EXPECT_EQ(drawn([&](RenderTarget& t) {
                exec->shape(t, kind, {1, 1}, 1, {0.6f, 0.9f}, 0.1f);
              }),
              direct(*shapes[kind], KP::Shape{{1, 1}, {0.6f, 0.9f}, 0.1f * Tau}))
        << "shape " << kind;
}

TEST_F(Kernels, LinearGradientRampsTowardsItsPosition) {
  // 3.9 checks that the rotation is cut to a whole number, here 3, and 4 checks a value past the
  // last direction.
  for(float rotation : {0.f, 1.f, 2.f, 3.9f, 4.f})
    check(("rotation " + std::to_string(rotation)).c_str(), 16, 16,
          [&](RenderTarget& t) { exec->gradientLinear(t, 2, 0.3f, rotation); },
          [&](float u, float v) {
            const int dir = int(rotation);
            // An unknown direction pins x to 0, which makes the whole target 0, alpha included.
            float     x   = dir == 0 ? u : dir == 1 ? v : dir == 2 ? 1 - u : dir == 3 ? 1 - v : 0;
            // Keeps the fraction, so the ramp repeats twice across the target.
            x             = x * 2 - std::floor(x * 2);
            // Rises from 0 to 1 at the position 0.3, then falls back to 0 at the end of the
            // repeat. For direction 0, pixel 9 has u = 0.59375, so x is 0.1875 and the grey 1 -
            // 0.1125 / 0.3 = 0.625.
            const float g = x < 0.3f ? 1 - (0.3f - x) / 0.3f : 1 - (x - 0.3f) / 0.7f;
            return Vec4{g, g, g, g};
          },
          1e-5f);
}
