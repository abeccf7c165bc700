#include "gpu/environment.h"

#include "tests/app/tempdir.h"
#include "tests/gpu/execfixture.h"
#include "tests/gpu/hdrfile.h"
#include "tests/gpu/irradiancereference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <vector>

using namespace Tempest;
using Vec4            = GpuExec::Vec4;
using EnvironmentLoad = ZorvaTest::GpuExecTest;
using namespace IrradianceReference;

namespace {

// An image of w x h black pixels, with the given pixel (row, column) set to `value`.
std::vector<float> blackWith(int w, int h, int row, int column, float value) {
  std::vector<float> rgb(size_t(w * h * 3), 0.f);
  if(row >= 0)
    for(int k = 0; k < 3; ++k)
      rgb[size_t((row * w + column) * 3 + k)] = value;
  return rgb;
}

void expectDirection(const std::array<float, 3>& got, const std::array<float, 3>& want, float tolerance) {
  for(size_t k = 0; k < 3; ++k)
    EXPECT_NEAR(got[k], want[k], tolerance) << "component " << k;
}

}

TEST(EnvironmentMaths, MipLevelCountHalvesTheHeight) {
  const std::pair<uint32_t, uint32_t> cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 2}, {512, 10}, {1024, 11}, {1025, 11}};
  for(auto [h, n] : cases)
    EXPECT_EQ(mipLevelCount(h), n) << h;
}

TEST(EnvironmentMaths, LightDirectionSkipsTexelsThatAreNotFinite) {
  // 8 x 4: one bright texel on the horizon straight ahead, next to an infinity and a NaN.
  constexpr uint32_t W = 8, H = 4;
  std::vector<float> rgba(W * H * 4, 0.f);
  auto               at = [&](uint32_t row, uint32_t col) { return &rgba[(row * W + col) * 4]; };
  at(2, 4)[0] = at(2, 4)[1] = at(2, 4)[2] = 5.f;
  at(0, 1)[1]                             = std::numeric_limits<float>::infinity();
  at(3, 6)[2]                             = std::numeric_limits<float>::quiet_NaN();
  at(1, 0)[0]                             = -std::numeric_limits<float>::infinity();
  expectDirection(lightDirectionOf(rgba.data(), W, H), {0, -1, 0}, 1e-6f);

  // Nothing usable at all: the fallback.
  std::vector<float> broken(W * H * 4, std::numeric_limits<float>::quiet_NaN());
  expectDirection(lightDirectionOf(broken.data(), W, H), {0, 0, -1}, 0.f);
  expectDirection(lightDirectionOf(nullptr, 0, 0), {0, 0, -1}, 0.f);
}

TEST_F(EnvironmentLoad, LightComesFromTheBrightestTexels) {
  TempDir dir;
  struct Case {
      const char*          what;
      std::vector<float>   rgb;
      std::array<float, 3> want;
  };
  const Case cases[] = {
      // Every pixel passes the threshold 0 but adds nothing: the fallback (0, 0, 1), negated.
      {"all black", blackWith(8, 4, -1, 0, 0), {0, 0, -1}},
      // Row h/2, column w/2 is the horizon straight ahead.
      {"bright texel ahead", blackWith(8, 4, 2, 4, 20), {0, -1, 0}},
      // The top row looks up.
      {"bright texel overhead", blackWith(8, 4, 0, 4, 20), {0, 0, -1}},
  };
  for(const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto path = dir / "env.hdr";
    ZorvaTest::writeHdr(path, 8, 4, c.rgb);
    const Environment env = loadEnvironment(*ctx, path.string());
    expectDirection(env.lightDirection, c.want, 1e-5f);
  }
}

TEST_F(EnvironmentLoad, OnePixelImageKeepsItsSizeAndTheTemporariesReturnToThePool) {
  TempDir dir;
  ZorvaTest::writeHdr(dir / "one.hdr", 1, 1, {0.5f, 1.f, 2.f});
  ASSERT_EQ(RenderTargetPool::entryCount(), 0u);

  const Environment env = loadEnvironment(*ctx, (dir / "one.hdr").string());
  EXPECT_FALSE(env.isEmpty());
  EXPECT_EQ(env.source.w(), 1u);
  EXPECT_EQ(env.irradiance.w(), 1u);
  EXPECT_EQ(env.irradiance.h(), 1u);
  EXPECT_EQ(env.irradiance.format(), TextureFormat::RGBA32F);
  EXPECT_EQ(env.irradiance.mipCount(), 1u);

  // Both temporaries are pooled: the sampled map at its fixed size and the 1 x 1 sum.
  ASSERT_EQ(RenderTargetPool::entryCount(), 2u);
  {
    RenderTarget sample(dev(), TextureFormat::RGBA32F, EnvironmentSampleWidth, EnvironmentSampleHeight);
    EXPECT_EQ(RenderTargetPool::entryCount(), 1u) << "the sampled map was not 256 x 128";
    RenderTarget sum(dev(), TextureFormat::RGBA32F, 1, 1);
    EXPECT_EQ(RenderTargetPool::entryCount(), 0u);
  }

  // A uniform sky: the mean cosine-weighted sample, about half of the sky's colour, in its
  // proportions.
  const auto px = readRgba32f(env.irradiance.texture());
  EXPECT_NEAR(px[0][0] / 0.5f, 0.55f, 0.01f);
  EXPECT_NEAR(px[0][1] / px[0][0], 2.f, 1e-4f);
  EXPECT_NEAR(px[0][2] / px[0][0], 4.f, 1e-4f);
  EXPECT_EQ(px[0][3], 1.f);
}

TEST_F(EnvironmentLoad, IrradianceMatchesTheProgramsOnTheProcessor) {
  constexpr int      W = 8, H = 4, SW = 256, SH = 128, Slices = 32;
  std::vector<float> rgb;
  for(int i = 0; i < W * H; ++i) {
    // Values that survive the file's shared-exponent encoding unchanged.
    rgb.push_back(float(i % W + 1) / 8);
    rgb.push_back(float(i / W + 1) / 4);
    rgb.push_back(float((i * 5) % 7 + 1) / 8);
  }
  TempDir dir;
  ZorvaTest::writeHdr(dir / "grid.hdr", W, H, rgb);
  const Environment env = loadEnvironment(*ctx, (dir / "grid.hdr").string());
  ASSERT_EQ(env.irradiance.w(), unsigned(W));
  ASSERT_EQ(env.irradiance.h(), unsigned(H));

  // The copy into the sampled map: bilinear with repeat addressing. At this ratio every weight
  // is a multiple of 1/64, exact in any filtering precision.
  auto src = [&](int x, int y, int k) {
    x = ((x % W) + W) % W;
    y = ((y % H) + H) % H;
    return rgb[size_t((y * W + x) * 3 + k)];
  };
  std::vector<Vec4> sample(SW * SH);
  for(int y = 0; y < SH; ++y)
    for(int x = 0; x < SW; ++x) {
      const float sx = (float(x) + 0.5f) / SW * W - 0.5f, sy = (float(y) + 0.5f) / SH * H - 0.5f;
      const int   x0 = int(std::floor(sx)), y0 = int(std::floor(sy));
      const float fx = sx - float(x0), fy = sy - float(y0);
      Vec4&       s = sample[size_t(y * SW + x)];
      for(int k = 0; k < 3; ++k)
        s[size_t(k)] = (src(x0, y0, k) * (1 - fx) + src(x0 + 1, y0, k) * fx) * (1 - fy) +
                       (src(x0, y0 + 1, k) * (1 - fx) + src(x0 + 1, y0 + 1, k) * fx) * fy;
      s[3] = 1;
    }

  // Directions at right angles to the pixel's have a cosine of zero up to rounding, and whether
  // they count as a sample depends on the last bit of the GPU's arithmetic: the mean lies
  // between excluding and including all of them. The GPU's sine and cosine may be off by 2^-11,
  // which moves some samples to the neighbouring texel: hence 2e-3 relative, not less.
  constexpr double Relative  = 2e-3;
  constexpr float  Ambiguous = 1e-4f;
  const auto       got       = readRgba32f(env.irradiance.texture());
  for(int y = 0; y < H; ++y)
    for(int x = 0; x < W; ++x) {
      double sum[3] = {0, 0, 0};
      int    count = 0, ambiguous = 0;
      forEachSample(directionOfPixel(x, y, W, H), Slices, [&](Vec3 d, float c) {
        if(std::abs(c) <= Ambiguous) {
          ++ambiguous;
          return;
        }
        if(c < 0)
          return;
        const auto [tx, ty] = texelOf(d, SW, SH);
        const Vec4& e       = sample[size_t(ty * SW + tx)];
        for(size_t q = 0; q < 3; ++q)
          sum[q] += double(c * e[q]);
        ++count;
      });
      ASSERT_GT(count, 0);
      const Vec4 g = got[size_t(y * W + x)];
      for(size_t q = 0; q < 3; ++q) {
        const double low = sum[q] / (count + ambiguous), high = sum[q] / count;
        EXPECT_GE(g[q], low * (1 - Relative)) << x << "," << y << "[" << q << "] " << ambiguous << " ambiguous";
        EXPECT_LE(g[q], high * (1 + Relative)) << x << "," << y << "[" << q << "] " << ambiguous << " ambiguous";
      }
      EXPECT_EQ(g[3], 1.f);
    }
}

TEST_F(EnvironmentLoad, UnreadableFilesThrowAndLeaveThePoolAsItWas) {
  TempDir dir;
  std::ofstream(dir / "bad.hdr") << "#?RADIANCE\nFORMAT=32-bit_rle_xyze\n\n-Y 4 +X 8\n";
  EXPECT_ANY_THROW(loadEnvironment(*ctx, (dir / "bad.hdr").string()));
  EXPECT_ANY_THROW(loadEnvironment(*ctx, (dir / "missing.hdr").string()));
  EXPECT_EQ(RenderTargetPool::entryCount(), 0u);
}
