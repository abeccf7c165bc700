/*
 * Runs small fragment programs through GpuExec::runProgram and checks how arguments reach them and
 * which format the result gets. The fixture finds a program by name and joins it with the
 * full-screen vertex program into a pipeline. A run then takes a list of textures or constants and
 * a PixelFormat, which is input and output at once: it carries the declared size and format in and
 * the deduced format out. The rendered target is read back as floats and compared with values
 * worked out by hand.
 */
#include "gpu/embeddedshaders.h"
#include "gpu/pixelformat.h"
#include "tests/gpu/execfixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace GpuTestPrograms {
std::span<const EmbeddedProgram> programs();
}

using namespace Tempest;
using Vec4 = GpuExec::Vec4;

namespace {

class CompiledPrograms : public ZorvaTest::GpuExecTest {
  protected:
    // A test program over the full-screen vertex program, as the compiler builds them.
    RenderPipeline pipeline(const char* name) {
      // The lookup is by exact name, and an unknown name throws, so a misspelt program fails its
      // test instead of drawing nothing.
      for(auto& p : GpuTestPrograms::programs())
        if(std::strcmp(p.name, name) == 0) {
          const auto vs = EmbeddedShaders::get("node.vert.sprv");
          return dev().pipeline(Topology::Triangles, RenderState(), dev().shader(vs.data, size_t(vs.size)),
                                dev().shader(p.words, p.size));
        }
      throw std::runtime_error(std::string("no test program ") + name);
    }

    // The size is used for both sides; the default of 4 gives 16 pixels.
    static PixelFormat declared(uint8_t components, uint8_t bits, bool isFloat, int32_t size = 4) {
      PixelFormat f;
      f.width      = size;
      f.height     = size;
      f.components = components;
      f.bits       = bits;
      f.isFloat    = isFloat;
      return f;
    }
};

}

TEST_F(CompiledPrograms, ArgumentsAreTexturesOrConstants) {
  // The expected values below follow 2 * a - b for each component: {1, 2, 3, 4} and {1, 1, 1, 1}
  // give {1, 3, 5, 7}.
  const auto program = pipeline("twoarguments.frag.sprv");
  const auto a       = rgba32f(2, 2, {{1, 2, 3, 4}, {0, 0, 0, 0}, {-1, 0.5f, 0, 1}, {0.25f, 0.25f, 0.25f, 0.25f}});
  const auto b       = rgba32f(2, 2, {{1, 1, 1, 1}, {2, 2, 2, 2}, {0, 0, 0, 0}, {0.5f, 0, 0.5f, 0}});
  const Vec4 ca      = {0.5f, 1, -1, 0};
  const Vec4 cb      = {0.1f, 0.2f, 0.3f, 0.4f};
  // A constant argument must not be read from the texture bound in its place.
  const uint8_t grey[1] = {200};
  // One texel serves all four result pixels. Its red value of 200 / 255 must arrive in all four
  // components, alpha included, which is why the expected values start from 400 / 255 each.
  const auto    r8      = dev().texture(TextureFormat::R8, 1, 1, grey);

  const struct {
      const char*                           name;
      // A lone texture makes a texture argument; an empty texture followed by a Vec4 makes a
      // constant one.
      std::vector<GpuExec::ProgramArgument> args;
      std::vector<Vec4>                     expected;
  } cases[] = {
      {"two textures", {{a}, {b}}, {{1, 3, 5, 7}, {-2, -2, -2, -2}, {-2, 1, 0, 2}, {0, 0.5f, 0, 0.5f}}},
      {"texture and constant",
       {{a}, {{}, cb}},
       {{1.9f, 3.8f, 5.7f, 7.6f}, {-0.1f, -0.2f, -0.3f, -0.4f}, {-2.1f, 0.8f, -0.3f, 1.6f}, {0.4f, 0.3f, 0.2f, 0.1f}}},
      {"constant and texture", {{{}, ca}, {b}}, {{0, 1, -3, -1}, {-1, 0, -4, -2}, {1, 2, -2, 0}, {0.5f, 2, -2.5f, 0}}},
      {"one-component texture reads grey",
       {{r8}, {{}, cb}},
       std::vector<Vec4>(4, Vec4{400 / 255.f - 0.1f, 400 / 255.f - 0.2f, 400 / 255.f - 0.3f, 400 / 255.f - 0.4f})},
  };
  for(auto& c : cases) {
    // Made anew for each case because runProgram may change it. Four float components of 32 bits
    // are already the widest case here, so results such as -2 or 7.6 are stored unclamped.
    PixelFormat        f = declared(4, 32, true, 2);
    const RenderTarget t = exec->runProgram(program, c.args, f);
    ASSERT_EQ(t.format(), TextureFormat::RGBA32F) << c.name;
    const auto got = readRgba32f(t.texture());
    for(size_t i = 0; i < 4; ++i)
      for(size_t k = 0; k < 4; ++k)
        EXPECT_NEAR(got[i][k], c.expected[i][k], 1e-5f) << c.name << " pixel " << i << " component " << k;
  }

  PixelFormat        f = declared(4, 32, true, 2);
  const RenderTarget t = exec->runProgram(pipeline("noarguments.frag.sprv"), {}, f);
  // Index 3 is the last pixel of the 2 x 2 target. The four values are exact in binary, so they
  // can be compared without a tolerance.
  EXPECT_EQ(readRgba32f(t.texture())[3], (Vec4{0.25f, 0.5f, 0.75f, 1}));

  // Eight arguments are too many even when all of them are constants, and a size of zero is
  // refused with the same exception.
  EXPECT_THROW(exec->runProgram(program, std::vector<GpuExec::ProgramArgument>(8, {{}, cb}), f), std::invalid_argument);
  PixelFormat none = declared(4, 32, true, 0);
  EXPECT_THROW(exec->runProgram(program, {}, none), std::invalid_argument);
}

// The declared format only ever widens, and only where the result needs it; the result is
// stored in the widened format, so nothing a narrow format would clamp is lost.
TEST_F(CompiledPrograms, ResultFormatIsDeducedFromTheValues) {
  const auto program = pipeline("twoarguments.frag.sprv");
  const Vec4 zero    = {0, 0, 0, 0};
  // The second argument is zero, so the doubled first one decides. 0.75 becomes 1.5, above 1, and
  // raises 8 bits to 32. A result of -0.5 sets isFloat but leaves the bit count at 8, although the
  // target itself becomes RGBA32F. A single channel of 8 or 16 bits keeps its format whatever the
  // values are, while one of 32 bits can still gain the sign.
  const struct {
      const char*   name;
      PixelFormat   format;
      Vec4          a; // the result is a * 2
      PixelFormat   expected;
      TextureFormat stored;
  } cases[] = {
      {"one 8-bit channel is not deduced even when negative",
       declared(1, 8, false),
       {-1, -1, -1, -1},
       declared(1, 8, false),
       TextureFormat::R8},
      {"one 16-bit channel is not deduced",
       declared(1, 16, false),
       {3, 0, 0, 0},
       declared(1, 16, false),
       TextureFormat::R16},
      {"values above 1 need 32 bits",
       declared(4, 8, false),
       {0.75f, 0.75f, 0.75f, 0.75f},
       declared(4, 32, false),
       TextureFormat::RGBA32F},
      {"equal components keep the declared count",
       declared(4, 8, false),
       {0.25f, 0.25f, 0.25f, 0.25f},
       declared(4, 8, false),
       TextureFormat::RGBA8},
      {"different components need four",
       declared(2, 8, false),
       {0.1f, 0.2f, 0.2f, 0.2f},
       declared(4, 8, false),
       TextureFormat::RGBA8},
      {"negative values need a sign",
       declared(4, 16, false),
       {-0.1f, -0.1f, -0.1f, -0.1f},
       declared(4, 16, true),
       TextureFormat::RGBA32F},
      {"negative values in 8 bits need a sign",
       declared(4, 8, false),
       {-0.25f, -0.25f, -0.25f, -0.25f},
       declared(4, 8, true),
       TextureFormat::RGBA32F},
      {"a single float channel reads as four equal ones",
       declared(1, 32, true),
       {0.3f, 0.1f, 0.2f, 0.4f},
       declared(1, 32, true),
       TextureFormat::R32F},
      {"a single unsigned channel of 32 bits is deduced",
       declared(1, 32, false),
       {-0.2f, 0.2f, 0.2f, 0.3f},
       declared(1, 32, true),
       TextureFormat::R32F},
  };
  for(auto& c : cases) {
    // A copy, so that the declared format stays intact in the table while the call updates f.
    PixelFormat        f = c.format;
    const RenderTarget t = exec->runProgram(program, {{{}, c.a}, {{}, zero}}, f);
    EXPECT_EQ(f, c.expected) << c.name;
    EXPECT_EQ(t.format(), c.stored) << c.name;
    EXPECT_EQ(t.w(), 4u) << c.name;
  }

  // The values themselves survive in the widened target.
  for(const float v : {0.75f, -0.25f}) {
    PixelFormat        f = declared(4, 8, false);
    const RenderTarget t = exec->runProgram(program, {{{}, {v, v, v, v}}, {{}, zero}}, f);
    ASSERT_EQ(t.format(), TextureFormat::RGBA32F) << v;
    // Index 5 is pixel (1, 1), inside the 4 x 4 target. The declared RGBA8 would have cut 1.5 to 1
    // and -0.5 to 0; the widened target must hold both exactly.
    EXPECT_EQ(readRgba32f(t.texture())[5], (Vec4{2 * v, 2 * v, 2 * v, 2 * v})) << v;
  }
}
