/*
 * Checks texel conversion against expected values written out by hand: half floats in both
 * directions, conversion between texture formats, and packing of opaque RGBA8 pictures. The tests
 * share nothing, and each passes small literal arrays in and compares the result. A picture that
 * cannot be packed is expected back as RGBA8 with no texels and a default mapping.
 */
#include "platform/gfx/texelconversion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

using namespace Tempest;

TEST(TexelConversion, HalfFloatsRoundTripAndRoundToNearestEven) {
  const std::pair<float, uint16_t> cases[] = {
      {0.f, 0x0000},
      {-0.f, 0x8000},
      {1.f, 0x3C00},
      {-2.f, 0xC000},
      {65504.f, 0x7BFF},
      {65536.f, 0x7C00},          // overflow to infinity
      {5.9604645e-8f, 0x0001},    // smallest subnormal
      {1.f + 1.f / 2048, 0x3C00}, // exactly halfway: ties to even
      {1.f + 3.f / 2048, 0x3C02},
      {std::numeric_limits<float>::infinity(), 0x7C00},
  };
  for(auto [f, h] : cases) {
    EXPECT_EQ(floatToHalf(f), h) << f;
    // Ties such as 1 + 1/2048 decode to 1 rather than to the input, so they skip the second
    // comparison.
    if(h != 0x7C00 && f == halfToFloat(h)) {
      EXPECT_EQ(halfToFloat(floatToHalf(f)), f);
    }
  }
  EXPECT_TRUE(std::isnan(halfToFloat(floatToHalf(std::nanf("")))));
  // 0x3555 has exponent bits 13 and mantissa 341: (1 + 341/1024) / 4 = 0.333251953125.
  EXPECT_EQ(halfToFloat(0x3555), 0.333251953125f);
}

TEST(TexelConversion, MissingComponentsAreZeroWithOpaqueAlpha) {
  const uint8_t rg[] = {255, 0, 51, 102};
  float         out[8];
  convertTexels(TextureFormat::RG8, rg, TextureFormat::RGBA32F, out, 2);
  // Bytes are divided by 255, so 51 gives 0.2 and 102 gives 0.4.
  const float expected[] = {1.f, 0.f, 0.f, 1.f, 0.2f, 0.4f, 0.f, 1.f};
  for(int i = 0; i < 8; ++i)
    EXPECT_FLOAT_EQ(out[i], expected[i]) << i;

  // Out of range floats clamp into unsigned normalised targets.
  const float wide[] = {-1.f, 0.5f, 2.f};
  uint16_t    u16[3];
  convertTexels(TextureFormat::RGB32F, wide, TextureFormat::RGB16, u16, 1);
  EXPECT_EQ(u16[0], 0);
  // 0.5 * 65535 is 32767.5, which rounds up.
  EXPECT_EQ(u16[1], 32768);
  EXPECT_EQ(u16[2], 65535);

  // Same component type: bits are copied, extra components dropped.
  const uint8_t rgba[] = {1, 2, 3, 4};
  uint8_t       rgb[3];
  convertTexels(TextureFormat::RGBA8, rgba, TextureFormat::RGB8, rgb, 1);
  EXPECT_EQ(std::vector<uint8_t>(rgb, rgb + 3), (std::vector<uint8_t>{1, 2, 3}));
}

TEST(TexelConversion, OpaquePicturesPackIntoFewerComponentsOnlyWhenExact) {
  using S                     = ComponentSwizzle;
  const ComponentMapping grey = {S::R, S::R, S::R, S::Identity};
  const ComponentMapping rg   = {S::R, S::R, S::G, S::Identity};
  struct Case {
      const char*          what;
      std::vector<uint8_t> rgba;
      TextureFormat        format;
      std::vector<uint8_t> packed;
      ComponentMapping     read;
  };
  // One pixel is enough to prevent packing: alpha 254 in a grey picture, or 43 against 44 in the
  // second pixel.
  const Case cases[] = {
      {"grey", {7, 7, 7, 255, 200, 200, 200, 255}, TextureFormat::R8, {7, 200}, grey},
      {"red equals green",
       {17, 17, 19, 255, 43, 43, 46, 255, 9, 9, 9, 255},
       TextureFormat::RG8,
       {17, 19, 43, 46, 9, 9},
       rg},
      {"translucent", {7, 7, 7, 254}, TextureFormat::RGBA8, {}, {}},
      {"red and green differ", {17, 17, 19, 255, 43, 44, 46, 255}, TextureFormat::RGBA8, {}, {}},
  };
  for(const auto& c : cases) {
    const PackedTexels p = packOpaqueRgba8(c.rgba.data(), c.rgba.size() / 4);
    EXPECT_EQ(p.format, c.format) << c.what;
    EXPECT_EQ(p.texels, c.packed) << c.what;
    EXPECT_EQ(p.read, c.read) << c.what;
  }
}
