/*
 * Checks how a colour or a component count and bit depth becomes a texture format, without
 * touching a GPU. PixelFormat describes what is needed, the free functions map between
 * descriptions, codes and formats, and AttachmentFormats narrows the choice to what a device can
 * render to. That device is imitated by a Props value holding just the format bits a test names.
 */
#include "gpu/attachmentformats.h"
#include "gpu/pixelformat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

using Tempest::TextureFormat;
using Props = Tempest::AbstractGraphicsApi::Props;

namespace {

// Stands in for a device: formats not listed keep their bit unset and so count as not renderable.
Props renders(std::initializer_list<TextureFormat> formats) {
  Props p;
  for(auto f : formats)
    p.attachFormats |= Props::bit(f);
  return p;
}

}

TEST(PixelFormat, FromColor) {
  struct Case {
      std::array<float, 4> c;
      uint8_t              bits;
      uint8_t              components;
      bool                 isFloat;
  };
  // Four equal channels need one component, trailing zeros are dropped, and a non-zero alpha keeps
  // all four: 0.3, 0.2, 0, 0 needs two, while 1, 0, 0, 1 needs four. Plain 0 and 1 fit one bit,
  // quarter steps take 8 and other fractions 16. A value outside 0 to 1 takes 32 bits, but of
  // these cases only the negative one also sets isFloat.
  const Case cases[] = {
      {{0.5f, 0.5f, 0.5f, 0.5f}, 8, 1, false},
      {{1, 0, 0, 1}, 1, 4, false},
      {{0.3f, 0.2f, 0, 0}, 16, 2, false},
      {{0.3f, 0.2f, 0.1f, 0}, 16, 3, false},
      {{2, 0, 0, 1}, 32, 4, false},
      {{-1, 0, 0, 1}, 32, 4, true},
      {{0, 0, 0, 0}, 1, 1, false},
      {{0.25f, 0.75f, 0, 1}, 8, 4, false},
  };
  for(auto& c : cases) {
    const auto p = PixelFormat::fromColor(c.c);
    EXPECT_EQ(p.width, 1);
    EXPECT_EQ(p.height, 1);
    EXPECT_EQ(p.bits, c.bits) << c.c[0] << " " << c.c[1] << " " << c.c[2] << " " << c.c[3];
    EXPECT_EQ(p.components, c.components) << c.c[0] << " " << c.c[1] << " " << c.c[2] << " " << c.c[3];
    EXPECT_EQ(p.isFloat, c.isFloat);
  }
}

TEST(PixelFormat, BitsForColorTakesQuarterStepsExactly) {
  EXPECT_EQ(PixelFormat::bitsForColor({0.25f, 0.5f, 0.75f, 1}), 8);
  // There is no tolerance around a quarter step: being off by a millionth already costs 16 bits.
  // The same goes for 0.125, although a float holds it exactly.
  EXPECT_EQ(PixelFormat::bitsForColor({0.25f + 1e-6f, 0, 0, 0}), 16);
  EXPECT_EQ(PixelFormat::bitsForColor({0.125f, 0, 0, 0}), 16);
  EXPECT_EQ(PixelFormat::bitsForColor({1.0001f, 0, 0, 0}), 32);
  // Negative zero compares equal to zero, so it must not count as a negative value.
  EXPECT_EQ(PixelFormat::bitsForColor({-0.f, 1, 0, 1}), 1);
  // NaN fails every ordered comparison, so range tests have to be written so that it ends up in
  // the widest case.
  EXPECT_EQ(PixelFormat::bitsForColor({std::nanf(""), 0, 0, 0}), 32);
}

TEST(PixelFormat, EmptinessIgnoresComponents) {
  EXPECT_FALSE((PixelFormat{512, 512, 8, 0, false}).isEmpty());
  EXPECT_TRUE((PixelFormat{0, 512, 8, 4, false}).isEmpty());
  EXPECT_TRUE((PixelFormat{512, 0, 8, 4, false}).isEmpty());
  EXPECT_TRUE((PixelFormat{512, 512, 0, 4, false}).isEmpty());
  EXPECT_FALSE(PixelFormat().isEmpty());
}

TEST(PixelFormat, MaxIsFieldwise) {
  const PixelFormat a{256, 64, 8, 4, false};
  const PixelFormat b{128, 512, 16, 1, false};
  const PixelFormat c{1, 1, 1, 2, true};
  // The result need not equal either operand: width 256 comes from a, height 512 and 16 bits from
  // b. The float flag is set as soon as one operand has it, as c shows below.
  EXPECT_EQ(PixelFormat::max(a, b), (PixelFormat{256, 512, 16, 4, false}));
  EXPECT_EQ(PixelFormat::max3(a, b, c), (PixelFormat{256, 512, 16, 4, true}));
}

TEST(PixelFormat, FormatNumberingAndPassRunnerCodes) {
  EXPECT_EQ((PixelFormat{1, 1, 16, 1, false}).rgbaFormat(), TextureFormat::RGBA16);
  // Without the float flag, 32 bits falls back to RGBA8 here, whereas baseTextureFormat below
  // answers 32 bits with a float format.
  EXPECT_EQ((PixelFormat{1, 1, 32, 1, false}).rgbaFormat(), TextureFormat::RGBA8);

  // Depths below 8 bits share the 8-bit formats, and the float flag lifts 16 bits to a 32-bit
  // float format.
  EXPECT_EQ(baseTextureFormat(1, 1, false), TextureFormat::R8);
  EXPECT_EQ(baseTextureFormat(3, 8, false), TextureFormat::RGB8);
  EXPECT_EQ(baseTextureFormat(2, 16, false), TextureFormat::RG16);
  EXPECT_EQ(baseTextureFormat(4, 16, true), TextureFormat::RGBA32F);
  EXPECT_EQ(baseTextureFormat(1, 32, false), TextureFormat::R32F);
  // Relies on the enum's numbering: values 1 to 4 are 8-bit, 5 to 8 are 16-bit and 9 to 12 are
  // 32-bit. Inserting or reordering formats there breaks this.
  for(uint8_t v = 1; v <= 12; ++v)
    EXPECT_EQ(bitsOfFormat(TextureFormat(v)), v <= 4 ? 8 : v <= 8 ? 16 : 32) << int(v);

  const std::pair<uint8_t, TextureFormat> codes[] = {{0, TextureFormat::R8},    {2, TextureFormat::RGBA8},
                                                     {3, TextureFormat::RGBA8}, {4, TextureFormat::R16},
                                                     {6, TextureFormat::RGBA8}, {7, TextureFormat::RGBA8}};
  for(auto [code, f] : codes)
    EXPECT_EQ(textureFormatOf(code), f) << int(code);
  // Codes outside the table throw, so a caller can catch them, unlike the process-ending checks in
  // the death test.
  for(uint8_t code : {1, 5, 8, 255})
    EXPECT_THROW(textureFormatOf(code), std::runtime_error) << int(code);
}

// Half floats come in as images (HDR environments) and as some devices' render targets: they
// describe themselves like any other format instead of ending the process.
TEST(PixelFormat, WhatEachTextureFormatHolds) {
  struct Case {
      TextureFormat format;
      uint8_t       bits;
      uint8_t       components;
      bool          isFloat;
  };
  // RGBA16F is the case where depth alone misleads: it has 16 bits like RGBA16 but is float.
  const Case cases[] = {
      {TextureFormat::R8, 8, 1, false},      {TextureFormat::RGB8, 8, 3, false}, {TextureFormat::RG16, 16, 2, false},
      {TextureFormat::RGBA16, 16, 4, false}, {TextureFormat::R32F, 32, 1, true}, {TextureFormat::RGBA32F, 32, 4, true},
      {TextureFormat::RGBA16F, 16, 4, true},
  };
  for(const Case& c : cases) {
    SCOPED_TRACE(int(c.format));
    EXPECT_EQ(bitsOfFormat(c.format), c.bits);
    EXPECT_EQ(componentsOfFormat(c.format), c.components);
    EXPECT_EQ(isFloatFormat(c.format), c.isFloat);
  }
}

TEST(AttachmentFormats, EachColumnTakesTheFewestRenderableComponents) {
  // Only four-component 8-bit targets: every column of the 8-bit row holds format 4.
  const auto only = AttachmentFormats::forDevice(renders({TextureFormat::RGBA8}));
  // Column n serves n + 1 components.
  for(int n = 0; n < 4; ++n)
    EXPECT_EQ(only.rows[AttachmentFormats::Bits8][n], TextureFormat::RGBA8);

  // Three-component formats not renderable, as on the software driver.
  const auto f = AttachmentFormats::forDevice(
      renders({TextureFormat::R8, TextureFormat::RG8, TextureFormat::RGBA8, TextureFormat::R16, TextureFormat::RGBA16,
               TextureFormat::R32F, TextureFormat::RG32F, TextureFormat::RGBA32F}));
  using Row = std::array<TextureFormat, 4>;
  EXPECT_EQ(f.rows[AttachmentFormats::Bits8],
            (Row{TextureFormat::R8, TextureFormat::RG8, TextureFormat::RGBA8, TextureFormat::RGBA8}));
  // RG16 is not in the list, so two components already move up to RGBA16, while RG8 and RG32F keep
  // their own columns in the other rows.
  EXPECT_EQ(f.rows[AttachmentFormats::Bits16],
            (Row{TextureFormat::R16, TextureFormat::RGBA16, TextureFormat::RGBA16, TextureFormat::RGBA16}));
  EXPECT_EQ(f.rows[AttachmentFormats::Float32],
            (Row{TextureFormat::R32F, TextureFormat::RG32F, TextureFormat::RGBA32F, TextureFormat::RGBA32F}));

  // The default descriptor maps to the 8-bit row, one component.
  EXPECT_EQ(PixelFormat().textureFormat(f), TextureFormat::R8);
  // Two components at 16 bits reads the second column of the 16-bit row. On the next line the
  // float flag outweighs the 8 bits and picks the float row, and 32 bits picks that row even
  // without the flag.
  EXPECT_EQ((PixelFormat{1, 1, 16, 2, false}).textureFormat(f), TextureFormat::RGBA16);
  EXPECT_EQ((PixelFormat{1, 1, 8, 3, true}).textureFormat(f), TextureFormat::RGBA32F);
  EXPECT_EQ(textureFormatFor(f, 1, 32, false), TextureFormat::R32F);
}

// Each statement runs in a child process, whose error output must match the pattern. Counts 0 and
// 5 lie just outside the valid 1 to 4, and 33 is just past the largest depth.
TEST(PixelFormatDeathTest, BrokenInvariantsAreFatal) {
  const auto f = AttachmentFormats::forDevice(renders({TextureFormat::RGBA8}));
  EXPECT_DEATH(textureFormatFor(f, 0, 8, false), "invalid component count");
  EXPECT_DEATH(textureFormatFor(f, 5, 8, false), "invalid component count");
  EXPECT_DEATH(textureFormatFor(f, 4, 33, false), "invalid bitcount count");
  EXPECT_DEATH(bitsOfFormat(TextureFormat::Depth16), "unreachable");
  EXPECT_DEATH(componentsOfFormat(TextureFormat::Depth32F), "unreachable");
}
