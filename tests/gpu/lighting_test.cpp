/*
 * Checks two GPU lighting passes against references computed on the CPU. The BRDF table is
 * integrated again here by sampling half vectors, then compared texel by texel. The irradiance
 * test draws a sum, resolves it into a mean, and rebuilds both from the same environment texels
 * with the sample loop and texel lookup of the reference header. Results are read back as floats,
 * so values above 1 survive.
 */
#include "tests/gpu/execfixture.h"
#include "tests/gpu/irradiancereference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

using namespace Tempest;
using Vec4        = GpuExec::Vec4;
using GpuLighting = ZorvaTest::GpuExecTest;
using namespace IrradianceReference;

namespace {

// Mirrors the 32 bits and scales by 2^-32, giving well spread fractions: 1 becomes 0.5, 2 becomes
// 0.25 and 3 becomes 0.75.
float bitReverse(uint32_t i) {
  uint32_t r = 0;
  for(int b = 0; b < 32; ++b)
    r |= ((i >> b) & 1u) << (31 - b);
  return float(r) * 2.3283064365386963e-10f;
}

std::array<float, 2> brdf(float cosLo, float roughness) {
  // Keeps the division by h.z * cosLo below finite at grazing angles.
  cosLo             = std::max(cosLo, 0.001f);
  const float alpha = roughness * roughness;
  const float k     = alpha / 2;
  const Vec3  lo    = {std::sqrt(1 - cosLo * cosLo), 0, cosLo};
  auto        g1    = [&](float c) { return c / (c * (1 - k) + k); };
  float       a = 0, b = 0;
  for(uint32_t i = 0; i < 1024; ++i) {
    const float phi      = 2 * Pi * (float(i) / 1024);
    const float xiy      = bitReverse(i);
    const float cosTheta = std::clamp(std::sqrt((1 - xiy) / std::max(0.001f, 1 + (alpha * alpha - 1) * xiy)), 0.f, 1.f);
    const float sinTheta = std::sqrt(1 - cosTheta * cosTheta);
    const Vec3  h        = {sinTheta * std::cos(phi), sinTheta * std::sin(phi), cosTheta};
    const float loh      = dot(lo, h);
    // Mirrors lo about h; directions that end below the surface add nothing but still count in the
    // 1024.
    const Vec3  li       = {2 * loh * h.x - lo.x, 2 * loh * h.y - lo.y, 2 * loh * h.z - lo.z};
    if(li.z > 0) {
      const float gv = g1(li.z) * g1(cosLo) * std::max(loh, 0.f) / (h.z * cosLo);
      const float fc = std::pow(1 - std::max(loh, 0.f), 5.f);
      a += (1 - fc) * gv;
      b += fc * gv;
    }
  }
  return {a / 1024, b / 1024};
}

}

TEST_F(GpuLighting, BrdfTableIntegratesTheSplitSum) {
  RenderTarget t(dev(), TextureFormat::RGBA32F, 8, 8);
  exec->renderBrdfLut(t);
  const auto px = readRgba32f(t.texture());
  for(int y = 0; y < 8; ++y)
    for(int x = 0; x < 8; ++x) {
      // Columns are cosLo and rows are roughness, both at texel centres, so px[7] stands for
      // 0.9375 and 0.0625.
      const auto want = brdf((float(x) + 0.5f) / 8, (float(y) + 0.5f) / 8);
      const Vec4 got  = px[size_t(y * 8 + x)];
      EXPECT_NEAR(got[0], want[0], 2e-3f) << x << "," << y;
      EXPECT_NEAR(got[1], want[1], 2e-3f) << x << "," << y;
      EXPECT_EQ(got[2], 0.f);
    }
  // A smooth surface seen head-on reflects everything: (1, 0).
  EXPECT_NEAR(px[7][0], 1.f, 0.05f);
  EXPECT_NEAR(px[7][1], 0.f, 0.05f);
}

TEST_F(GpuLighting, IrradianceAddsItsSlicesAndResolvesToTheirMean) {
  constexpr int     W = 8, H = 4, Slices = 4;
  std::vector<Vec4> env;
  for(int i = 0; i < W * H; ++i)
    env.push_back({float(i % W) / W, float(i / W) / H, 0.5f, 1});
  const auto environment = rgba32f(W, H, env);

  RenderTarget sum(dev(), TextureFormat::RGBA32F, W, H), mean(dev(), TextureFormat::RGBA32F, W, H);
  // The expected sum starts from zero, so any of these fives left in the target would fail the
  // comparison.
  exec->clear(sum, {5, 5, 5, 5});
  exec->irradiance(sum, environment, Slices);
  exec->irradianceResolve(mean, sum.texture());
  const auto gotSum  = readRgba32f(sum.texture());
  const auto gotMean = readRgba32f(mean.texture());

  for(int y = 0; y < H; ++y)
    for(int x = 0; x < W; ++x) {
      Vec4 want = {0, 0, 0, 0};
      forEachSample(directionOfPixel(x, y, W, H), Slices, [&](Vec3 d, float c) {
        if(c <= 0)
          return;
        const auto [tx, ty] = texelOf(d, W, H);
        const Vec4& e       = env[size_t(ty * W + tx)];
        // Colour is weighted by the cosine while the fourth component counts samples, so the mean
        // divides by the count, not by the total weight.
        for(size_t q = 0; q < 3; ++q)
          want[q] += c * e[q];
        want[3] += 1;
      });
      const Vec4 s = gotSum[size_t(y * W + x)];
      for(size_t q = 0; q < 4; ++q)
        EXPECT_NEAR(s[q], want[q], 1e-3f) << x << "," << y << "[" << q << "]";
      const Vec4 mn = gotMean[size_t(y * W + x)];
      for(size_t q = 0; q < 3; ++q)
        EXPECT_NEAR(mn[q], want[q] / want[3], 1e-3f) << x << "," << y << "[" << q << "]";
      EXPECT_EQ(mn[3], 1.f);
    }
}
