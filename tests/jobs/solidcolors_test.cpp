/*
 * Looks colours up in the table of one-texel solid-colour targets and checks the format and value
 * each target holds. The fixture builds the table with the device's attachment formats before a
 * test and destroys it afterwards. Texels are read back from the device and widened to four
 * floats, so one comparison serves whichever format a colour was given.
 */
#include "jobs/solidcolors.h"

#include "gpu/pixelformat.h"
#include "platform/gfx/texelconversion.h"
#include "tests/platform/gfx/gpufixture.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <vector>

using namespace Tempest;

namespace {

class SolidColors : public ZorvaTest::GpuTest {
  protected:
    void SetUp() override {
      GpuTest::SetUp();
      // A skip inside GpuTest::SetUp leaves only that function, so this one has to stop by itself
      // before it uses the device.
      if(IsSkipped())
        return;
      formats = AttachmentFormats::forDevice(dev().properties());
      createSolidColors(dev(), formats);
    }
    void TearDown() override {
      destroySolidColors();
      GpuTest::TearDown();
    }

    std::array<float, 4> readBack(const RenderTarget& t) {
      const std::vector<uint8_t> texels = dev().readTexels(t.texture());
      std::array<float, 4>       out{};
      convertTexels(t.format(), texels.data(), TextureFormat::RGBA32F, out.data(), 1);
      return out;
    }

    AttachmentFormats formats;
};

}

TEST_F(SolidColors, EveryColourOfTheTableIsATargetFilledWithIt) {
  const std::array<float, 4> colors[] = {
      {0.f, 0.f, 0.f, 0.f},
      {1.f, 1.f, 1.f, 1.f},
      {0.5f, 0.5f, 0.f, 0.f},
      {0.5f, 0.5f, 0.5f, 0.5f},
      {0.5f, 0.5f, 1.f, 1.f},
      {0.f, 0.f, 0.f, 1.f},
      {0.65f, 0.65f, 0.65f, 1.f},
      {166.f / 255.f, 166.f / 255.f, 166.f / 255.f, 1.f},
      {128.f / 255.f, 128.f / 255.f, 128.f / 255.f, 128.f / 255.f},
  };
  std::vector<const RenderTarget*> seen;
  for(const auto& c : colors) {
    SCOPED_TRACE(testing::Message() << c[0] << " " << c[1] << " " << c[2] << " " << c[3]);
    const RenderTarget* t = solidColorTexture(c);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->w(), 1u);
    EXPECT_EQ(t->h(), 1u);
    const PixelFormat pf = PixelFormat::fromColor(c);
    EXPECT_EQ(t->format(), pf.textureFormat(formats));
    // Every component the format holds (a grey format holds the shared value once).
    const std::array<float, 4> got  = readBack(*t);
    const uint32_t             held = componentsOfTextureFormat(t->texture());
    // In eight bits 0.5 is 127.5 steps, stored as 127 or 128 and so half a step off; 0.6 of a step
    // allows that rounding but not a neighbouring value.
    for(uint32_t i = 0; i < held; ++i)
      EXPECT_NEAR(got[i], c[i], 0.6f / 255.f) << "component " << i;
    seen.push_back(t);
  }
  // Near colours are distinct entries: 0.65 and 166/255, 0.5 and 128/255.
  EXPECT_NE(seen[6], seen[7]);
  // In eight bits 0.65 is 165.75 steps and rounds to 166, so texels may not tell such pairs apart;
  // the pointers do.
  EXPECT_NE(seen[3], seen[8]);
  EXPECT_EQ(solidColorTransparent(), seen[0]);
}

TEST_F(SolidColors, ColoursOutsideTheTableHaveNoTarget) {
  // NaN equals nothing, itself included, so it must not match an entry in one component or in all
  // four.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_EQ(solidColorTexture({0.65f, 0.65f, 0.65f, 0.99f}), nullptr);
  EXPECT_EQ(solidColorTexture({0.f, 0.f, 0.f, nan}), nullptr);
  EXPECT_EQ(solidColorTexture({nan, nan, nan, nan}), nullptr);
  EXPECT_EQ(solidColorTexture({-0.f, 0.f, 0.f, 1.f}), solidColorTexture({0.f, 0.f, 0.f, 1.f})) << "-0 equals 0";
}

TEST_F(SolidColors, NothingIsFoundOnceTheTableIsGone) {
  ASSERT_NE(solidColorTransparent(), nullptr);
  destroySolidColors();
  EXPECT_EQ(solidColorTransparent(), nullptr);
  EXPECT_EQ(solidColorTexture({1.f, 1.f, 1.f, 1.f}), nullptr);
  // The table can be built again after it was destroyed, and TearDown then has one to destroy.
  createSolidColors(dev(), formats);
  EXPECT_NE(solidColorTexture({1.f, 1.f, 1.f, 1.f}), nullptr);
}
