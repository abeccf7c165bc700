#include "platform/core/errors.h"
#include "platform/gfx/mipchain.h"
#include "tests/platform/gfx/gpufixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <vector>

using namespace Tempest;
using ZorvaTest::expectGraphicsError;
using ZorvaTest::GpuTest;

namespace {

std::vector<uint8_t> noise(uint32_t w, uint32_t h, unsigned seed) {
  std::mt19937         rng(seed);
  std::vector<uint8_t> v(size_t(w) * h * 4);
  for(auto& b : v)
    b = uint8_t(rng());
  return v;
}

}

TEST(MipChain, EvenLevelsBlendTwoByTwoAndTheChainEndsAtOneTexel) {
  // 4 x 2: two 2 x 2 blocks, then one texel of both. Half-way steps round up, row blends first:
  // (0, 10 | 20, 31) gives (5 | 26) and then 16, where the exact mean is 15.25.
  const std::vector<uint8_t> px = {
      0,  0,  0,  0,  10, 10, 10, 10, 100, 0, 0, 255, 200, 0, 0, 255, //
      20, 20, 20, 20, 31, 31, 31, 31, 100, 0, 0, 255, 101, 0, 0, 255,
  };
  const auto chain = mipChainRgba8(px.data(), 4, 2);
  ASSERT_EQ(chain.size(), (8u + 2u + 1u) * 4u);
  EXPECT_EQ(mipChainTexelCount(4, 2), 11u);
  EXPECT_TRUE(std::equal(px.begin(), px.end(), chain.begin())) << "the picture itself comes first";
  const uint8_t level1[] = {16, 16, 16, 16, 126, 0, 0, 255};
  EXPECT_TRUE(std::equal(std::begin(level1), std::end(level1), chain.begin() + 32));
  const uint8_t level2[] = {71, 8, 8, 136};
  EXPECT_TRUE(std::equal(std::begin(level2), std::end(level2), chain.begin() + 40));

  EXPECT_TRUE(mipChainRgba8(px.data(), 0, 3).empty());
  EXPECT_EQ(mipChainRgba8(px.data(), 1, 1).size(), 4u);
}

using GpuMipChain = GpuTest;

// The chain made on the processor stands in for the one the device blits: every level of every
// size the interface pictures have (odd sides among them) within one step per channel, also where
// the errors of the levels above would add up.
TEST_F(GpuMipChain, ProcessorChainMatchesTheDevicesBlitWithinOneStep) {
  struct Size {
      uint32_t w, h;
  };
  const Size sizes[] = {{2, 2}, {5, 3}, {20, 20}, {24, 24}, {64, 64}, {1, 7}, {128, 32}, {33, 17}};
  unsigned   seed    = 1;
  for(const auto& s : sizes) {
    const auto                  texels  = noise(s.w, s.h, seed++);
    auto                        blitted = dev().texture(TextureFormat::RGBA8, s.w, s.h, texels.data(), true);
    const auto                  chain   = mipChainRgba8(texels.data(), s.w, s.h);
    const Device::TextureUpload upload{TextureFormat::RGBA8, s.w, s.h, chain.data(), true, true};
    const auto                  before = dev().counters().submissions;
    auto                        given  = dev().textures({&upload, 1});
    EXPECT_EQ(dev().counters().submissions - before, 1u);
    ASSERT_EQ(given[0].mipCount(), blitted.mipCount()) << s.w << "x" << s.h;
    for(uint32_t mip = 0; mip < blitted.mipCount(); ++mip) {
      const auto a = dev().readTexels(blitted, mip);
      const auto b = dev().readTexels(given[0], mip);
      ASSERT_EQ(a.size(), b.size());
      int worst = 0;
      for(size_t i = 0; i < a.size(); ++i)
        worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
      EXPECT_LE(worst, 1) << s.w << "x" << s.h << " mip " << mip;
      if(mip == 0) {
        EXPECT_EQ(b, texels);
      }
    }
  }
}

TEST_F(GpuMipChain, AChainForATextureWithoutMipsIsRefused) {
  const auto                  texels = noise(4, 4, 7);
  const auto                  chain  = mipChainRgba8(texels.data(), 4, 4);
  const Device::TextureUpload upload{TextureFormat::RGBA8, 4, 4, chain.data(), false, true};
  expectGraphicsError([&] { dev().textures({&upload, 1}); }, GraphicsErrc::InvalidArgument);
}

TEST_F(GpuMipChain, SpareStagingIsReleasedAndMadeAgainWhenNeeded) {
  dev().releaseSpareStaging();
  const auto texels = noise(64, 64, 3);
  dev().texture(TextureFormat::RGBA8, 64, 64, texels.data());
  // The upload does not wait for its copy: the staging buffer becomes spare once the copy is done.
  dev().waitIdle();
  EXPECT_GE(dev().releaseSpareStaging(), texels.size()) << "the upload's staging buffer was kept";
  EXPECT_EQ(dev().releaseSpareStaging(), 0u);
  auto again = dev().texture(TextureFormat::RGBA8, 64, 64, texels.data());
  EXPECT_EQ(dev().readTexels(again), texels);
}
