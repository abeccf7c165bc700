/*
 * Renders small targets, dispatches compute work and reads the results back, comparing pixels and
 * buffer contents with values worked out by hand. Shaders come by name out of one table of SPIR-V
 * programs; the fixture turns them into pipelines, keeps a full-screen quad to draw, and reads
 * single pixels back. Most tests record passes through run(), then look at a few pixels chosen on
 * both sides of an edge, so a result that is shifted, clipped or lost shows up. The first two
 * tests need no device, as they only parse and validate the modules. Refusals are checked by their
 * error code where the code matters, and the last test starts devices of its own to try damaged
 * pipeline caches.
 */
#include "platform/core/errors.h"
#include "platform/gfx/embeddedprogram.h"
#include "platform/gfx/spirvreflection.h"
#include "platform/gfx/texelconversion.h"
#include "tests/platform/gfx/gpufixture.h"
#include "tests/platform/gfx/spirvvalidator.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace GfxTestPrograms {
// The table behind program(). An entry's size counts bytes while words points to 32-bit words, so
// a word count is size / 4.
std::span<const EmbeddedProgram> programs();
}

using namespace Tempest;
using ZorvaTest::expectGraphicsError;
using ZorvaTest::GpuTest;

namespace {

// Position in clip coordinates and a texture coordinate, 16 bytes in all. Clip y points down, so y
// = -1 is the target's top row. The two pairs match the two-component inputs that the reflection
// test finds in quad.vert.sprv.
struct Vertex {
    float x, y, u, v;
};

using Rgba = std::array<int, 4>;

// Compares names one by one and returns a reference into the table itself, so nothing is copied.
const EmbeddedProgram& program(const char* name) {
  for(auto& p : GfxTestPrograms::programs())
    if(std::strcmp(p.name, name) == 0)
      return p;
  // A misspelt name ends the test with the name in the message, instead of handing an invalid
  // module to the device.
  throw std::runtime_error(std::string("no test program ") + name);
}

// One pair of factors and one operation serve colour and alpha alike, which the expected alpha
// values of the blend test rely on.
RenderState blendState(RenderState::BlendMode src, RenderState::BlendMode dst, RenderState::BlendOp op) {
  RenderState s;
  s.setBlendSource(src);
  s.setBlendDest(dst);
  s.setBlendOp(op);
  return s;
}

// Each test gets a fresh fixture object, so the quad and the lazily built sampling pipeline are
// shared between the calls of one test but not between tests.
class GpuPipelines : public GpuTest {
  protected:
    void SetUp() override {
      GpuTest::SetUp();
      // A skip in the base SetUp only returns from that function. Without this check the next
      // lines would go on to use a device that the base has just decided to do without.
      if(IsSkipped())
        return;
      // Two triangles that share the diagonal from the top left to the bottom right corner. On
      // screen both run clockwise, the winding that the culling test expects to be the front.
      const Vertex q[] = {{-1, -1, 0, 0}, {1, -1, 1, 0}, {1, 1, 1, 1}, {-1, -1, 0, 0}, {1, 1, 1, 1}, {-1, 1, 0, 1}};
      quad             = dev().vbo(q, 6);
    }

    // Makes a new shader object at each call. The size is passed on in bytes, as the table gives
    // it.
    Shader shader(const char* name) {
      auto& p = program(name);
      return dev().shader(p.words, p.size);
    }

    // The default state does not blend: the source replaces what the target held, alpha included.
    RenderPipeline pipeline(const char* vs, const char* fs, const RenderState& st = RenderState()) {
      return dev().pipeline(Topology::Triangles, st, shader(vs), shader(fs));
    }

    // Reads the whole level back and picks four bytes from it, so it suits formats of one byte per
    // channel only. The caller must keep x and y inside the level, as nothing checks them.
    Rgba pixel(const Texture2d& t, uint32_t x, uint32_t y, uint32_t mip = 0) {
      const auto     px = dev().readTexels(t, mip);
      // A row is as wide as the level, not as the texture: level 1 of a 64-wide target has 32
      // texels per row. The lower bound of 1 matters for a side that reaches one texel before the
      // other does.
      const uint32_t w  = std::max(t.w() >> mip, 1u);
      // For (5, 40) in a 64-wide level this is (40 * 64 + 5) * 4 = 10260, the byte of the red
      // channel.
      const size_t   i  = (size_t(y) * w + x) * 4;
      return {px[i], px[i + 1], px[i + 2], px[i + 3]};
    }

    // What every pixel of a small target gets from `tex` read through `sampler` at (u, 0.5).
    Rgba sampleAt(const Texture2d& tex, const Sampler& sampler, float u) {
      // Built at the first call and reused after that, so a table of many samplers costs one
      // pipeline and one target.
      if(sampleAtPipe.isEmpty()) {
        sampleAtPipe   = pipeline("quad.vert.sprv", "sampleat.frag.sprv");
        sampleAtTarget = dev().attachment(TextureFormat::RGBA8, 4, 4);
      }
      // A new set per call, because the texture and the sampler differ from case to case. The
      // coordinate travels beside it as push constants.
      auto        set   = dev().descriptors(sampleAtPipe);
      const float at[2] = {u, 0.5f};
      set.set(0, tex, sampler);
      run([&](Encoder<CommandBuffer>& enc) {
        enc.setFramebuffer({{sampleAtTarget, AccessOp::Discard}});
        enc.setUniforms(sampleAtPipe, set, at, sizeof(at));
        enc.draw(quad);
      });
      // Every pixel samples the same coordinate, so any one of them would do.
      return pixel(sampleAtTarget, 1, 1);
    }

    // Pushes the colour, 16 bytes, and draws the quad into the current framebuffer. The caller
    // sets the framebuffer first, and a scissor set before this call limits what is filled.
    void fill(Encoder<CommandBuffer>& enc, const RenderPipeline& p, std::array<float, 4> cl) {
      enc.setUniforms(p, cl.data(), sizeof(cl));
      enc.draw(quad);
    }

    // Filled in SetUp; the two members below stay empty until sampleAt() is first called.
    VertexBuffer<Vertex> quad;
    RenderPipeline       sampleAtPipe;
    Attachment           sampleAtTarget;
};

// The tolerance is in steps of an 8-bit channel. Zero asks for the exact value; tests pass 1 where
// a half such as 127.5 may round either way.
void expectNear(const Rgba& got, const Rgba& want, int tolerance, const std::string& what) {
  for(int i = 0; i < 4; ++i)
    EXPECT_NEAR(got[i], want[i], tolerance) << what << ", component " << i;
}

}

// Without the check for an empty table the loop would pass having looked at nothing. Word 1 of a
// SPIR-V header is the version, here 1.0; the validator reports problems as text, so an empty
// string means none were found.
TEST(TestPrograms, AreValidSpirv10Modules) {
  ASSERT_FALSE(GfxTestPrograms::programs().empty());
  for(auto& p : GfxTestPrograms::programs()) {
    EXPECT_EQ(p.words[1], 0x00010000u) << p.name;
    EXPECT_EQ(ZorvaTest::spirvProblems(p.words, p.size), "") << p.name;
  }
}

// Checks what is read out of a module against layouts known from the test shaders: bindings of
// each kind, push constant sizes with their padding, vertex inputs, work group size and
// tessellation output.
TEST(SpirvReflection, ReadsBindingsPushConstantsInputsAndWorkGroups) {
  const auto&     l = program("layout.comp.sprv");
  SpirvReflection r(l.words, l.size);
  EXPECT_EQ(r.stage, SpirvReflection::Stage::Compute);
  EXPECT_EQ(r.entryPoint, "main");
  EXPECT_EQ(r.version, 0x00010000u);
  EXPECT_EQ(r.localSize, (std::array<uint32_t, 3>{4, 2, 1}));
  // The matrix takes 64 bytes from offset 16, so 16 + 64 = 80; the four bytes of padding after the
  // float count too.
  EXPECT_EQ(r.pushConstantSize, 80u); // vec2, float, then a mat4 at offset 16

  using T                                        = SpirvReflection::BindingType;
  // The position in this list is the binding number and the flag says whether the shader only
  // reads the resource. The reflection must therefore return its bindings in ascending order.
  const std::vector<std::pair<T, bool>> expected = {{T::StorageBuffer, true},
                                                    {T::StorageBuffer, false},
                                                    {T::UniformBuffer, false},
                                                    {T::CombinedImageSampler, false},
                                                    {T::StorageImage, false}};
  ASSERT_EQ(r.bindings.size(), expected.size());
  for(size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(r.bindings[i].binding, i);
    EXPECT_EQ(r.bindings[i].type, expected[i].first) << "binding " << i;
    EXPECT_EQ(r.bindings[i].readOnly, expected[i].second) << "binding " << i;
  }
  EXPECT_EQ(r.bindings[4].imageFormat, 3u); // r32f
  EXPECT_EQ(r.bindings[2].name, "params");

  const auto&     q = program("quad.vert.sprv");
  SpirvReflection v(q.words, q.size);
  EXPECT_EQ(v.stage, SpirvReflection::Stage::Vertex);
  ASSERT_EQ(v.vertexInputs.size(), 2u);
  EXPECT_EQ(v.vertexInputs[1].location, 1u);
  EXPECT_EQ(v.vertexInputs[1].components, 2u);
  EXPECT_EQ(v.vertexInputs[1].kind, SpirvReflection::ScalarKind::Float);

  const auto& t = program("tess.tesc.sprv");
  EXPECT_EQ(SpirvReflection(t.words, t.size).outputVertices, 3u);
  const auto& d = program("depth.vert.sprv");
  // A four-float colour and one float of depth, 16 + 4 bytes, the same layout as Push in the depth
  // test.
  EXPECT_EQ(SpirvReflection(d.words, d.size).pushConstantSize, 20u);
}

// Each case damages one thing in a copy of a valid module, so a refusal can be put down to that
// change. The parser must notice by itself, without reading past the given size.
TEST(SpirvReflection, RejectsMalformedModules) {
  const auto&           f = program("fill.frag.sprv");
  std::vector<uint32_t> words(f.words, f.words + f.size / 4);

  // The byte count is passed apart from the words, so a case can claim less than the vector holds,
  // or a size that is not a whole number of words.
  auto bad = [](const std::vector<uint32_t>& w, size_t bytes, const char* what) {
    try {
      SpirvReflection r(w.data(), bytes);
      ADD_FAILURE() << what << ": accepted";
    } catch(const std::system_error& e) {
      // Another error code fails the test as well: it is not enough that something was thrown.
      EXPECT_EQ(e.code(), make_error_code(GraphicsErrc::InvalidShaderModule)) << what;
    }
  };
  bad(words, words.size() * 4 - 2, "size not a multiple of four");
  // Three words, where a SPIR-V header has five.
  bad(words, 12, "header cut short");
  auto longer   = words;
  // The high half of an instruction's first word is its length in words. A module with functions
  // ends in a one-word OpFunctionEnd; claiming five words with the opcode kept makes it reach four
  // words past the end.
  longer.back() = (5u << 16) | (longer.back() & 0xFFFF);
  bad(longer, longer.size() * 4, "last instruction runs past the end");
  auto magic = words;
  magic[0]   = 0x12345678;
  bad(magic, magic.size() * 4, "wrong magic");
  auto bound = words;
  // Word 3 is the bound that every id must stay below, so zero leaves no valid id.
  bound[3]   = 0;
  bad(bound, bound.size() * 4, "zero id bound");
}

// Follows one target through three submissions, so what a pass loads must be what an earlier one
// stored.
TEST_F(GpuPipelines, KeepDiscardAndClearShowTheRightPixels) {
  auto fillPipe = pipeline("quad.vert.sprv", "fill.frag.sprv");
  auto target   = dev().attachment(TextureFormat::RGBA8, 64, 64);
  run([&](Encoder<CommandBuffer>& enc) {
    // Nothing is drawn in this pass. Its clear must still happen, or the next pass would preserve
    // undefined contents.
    enc.setFramebuffer({{target, ClearColor{0, 0, 1, 1}}});
    enc.setFramebuffer({{target, AccessOp::Preserve}});
    enc.setScissor(0, 0, 32, 64);
    fill(enc, fillPipe, {1, 0, 0, 1});
  });
  expectNear(pixel(target, 5, 40), {255, 0, 0, 255}, 0, "drawn half");
  expectNear(pixel(target, 40, 5), {0, 0, 255, 255}, 0, "kept half");

  run([&](Encoder<CommandBuffer>& enc) {
    // The quad covers the whole target, so the discarded contents cannot show. Pixel (40, 5) lies
    // outside the scissor of the first submission, so green there also shows that the scissor did
    // not carry over.
    enc.setFramebuffer({{target, AccessOp::Discard}});
    fill(enc, fillPipe, {0, 1, 0, 1});
  });
  expectNear(pixel(target, 40, 5), {0, 255, 0, 255}, 0, "after a discarding pass");

  // A scissor reaching outside the target is cut, not refused.
  run([&](Encoder<CommandBuffer>& enc) {
    enc.setFramebuffer({{target, AccessOp::Preserve}});
    // Covers columns and rows -16 to 15, of which 0 to 15 remain. Hence (15, 15) is the last pixel
    // inside and (16, 16) the first outside.
    enc.setScissor(-16, -16, 32, 32);
    fill(enc, fillPipe, {1, 1, 1, 1});
  });
  expectNear(pixel(target, 15, 15), {255, 255, 255, 255}, 0, "inside the cut scissor");
  expectNear(pixel(target, 16, 16), {0, 255, 0, 255}, 0, "outside the cut scissor");
}

// Clears to a destination colour, draws one source colour over it and compares with the blend
// equation worked out by hand.
TEST_F(GpuPipelines, BlendStatesCombineSourceAndDestination) {
  using B  = RenderState::BlendMode;
  using Op = RenderState::BlendOp;
  struct Case {
      const char*          what;
      RenderState          state;
      ClearColor           dst;
      std::array<float, 4> src;
      Rgba                 expected;
  };
  // Reverse subtract is destination minus source: 0.75 - 0.25 = 0.5, stored as 128. Max ignores
  // the factors. For "alpha", red is 1 * 0.25, about 64, blue is 1 * 0.75, about 191, and alpha is
  // 0.25 * 0.25 + 1 * 0.75 = 0.8125, about 207.
  const Case cases[] = {
      {"reverse subtract",
       blendState(B::One, B::One, Op::ReverseSubtract),
       {0.75f, 0.75f, 0.75f, 1},
       {0.25f, 0.5f, 0, 0.5f},
       {128, 64, 191, 128}},
      {"max",
       blendState(B::One, B::One, Op::Max),
       {0.2f, 0.8f, 0.5f, 0.5f},
       {0.6f, 0.4f, 0.5f, 0.1f},
       {153, 204, 128, 128}},
      {"alpha",
       blendState(B::SrcAlpha, B::OneMinusSrcAlpha, Op::Add),
       {0, 0, 1, 1},
       {1, 0, 0, 0.25f},
       {64, 0, 191, 207}},
      {"additive",
       blendState(B::One, B::One, Op::Add),
       {0.5f, 0.25f, 0, 0},
       {0.25f, 0.25f, 0.5f, 1},
       {191, 128, 128, 255}},
      {"no blending", RenderState(), {1, 1, 1, 1}, {0.5f, 0, 0, 0}, {128, 0, 0, 0}},
  };
  auto target = dev().attachment(TextureFormat::RGBA8, 64, 64);
  for(auto& c : cases) {
    // The blend state is part of the pipeline, so each case builds its own.
    auto p = pipeline("quad.vert.sprv", "fill.frag.sprv", c.state);
    run([&](Encoder<CommandBuffer>& enc) {
      enc.setFramebuffer({{target, c.dst}});
      fill(enc, p, c.src);
    });
    expectNear(pixel(target, 32, 32), c.expected, 1, c.what);
  }
}

// Depth lives on between the three submissions: the second and third compare against the 0.5 that
// the first one wrote.
TEST_F(GpuPipelines, DepthTestKeepsTheNearestSurface) {
  // Falls back to 16 bits where the device lacks the float format. The equal-depth steps hold in
  // both, as the same 0.5 goes through the same conversion each time.
  const auto zf =
      dev().properties().hasDepthFormat(TextureFormat::Depth32F) ? TextureFormat::Depth32F : TextureFormat::Depth16;
  auto zb     = dev().zbuffer(zf, 64, 64);
  auto target = dev().attachment(TextureFormat::RGBA8, 64, 64);

  // Writing must be on together with the test. Otherwise the buffer would stay at its cleared 1.0
  // and the green quad at 0.7 would pass as well.
  auto state = [](RenderState::ZTestMode m) {
    RenderState s;
    s.setZTestMode(m);
    s.setZWriteEnabled(true);
    return s;
  };
  auto less   = pipeline("depth.vert.sprv", "fill.frag.sprv", state(RenderState::ZTestMode::Less));
  auto lequal = pipeline("depth.vert.sprv", "fill.frag.sprv", state(RenderState::ZTestMode::LEqual));
  // Pushed as one block, with the colour at offset 0 and the depth at 16, as the vertex and
  // fragment programs share the range.
  struct Push {
      float cl[4];
      float z;
  };
  auto draw = [&](Encoder<CommandBuffer>& enc, const RenderPipeline& p, Push push) {
    enc.setUniforms(p, &push, sizeof(push));
    enc.draw(quad);
  };
  run([&](Encoder<CommandBuffer>& enc) {
    // Depth is cleared to 1, the far end, so the red quad at 0.5 passes "less" and leaves 0.5 for
    // the next draw to fail against.
    enc.setFramebuffer({{target, ClearColor{}}}, {zb, 1.f});
    draw(enc, less, {{1, 0, 0, 1}, 0.5f});
    draw(enc, less, {{0, 1, 0, 1}, 0.7f}); // behind: hidden
  });
  expectNear(pixel(target, 10, 10), {255, 0, 0, 255}, 0, "farther surface hidden");

  run([&](Encoder<CommandBuffer>& enc) {
    // Both attachments are preserved: the colour to see whether it changes, the depth to have
    // something to compare with.
    enc.setFramebuffer({{target, AccessOp::Preserve}}, {zb, AccessOp::Preserve});
    draw(enc, less, {{0, 0, 1, 1}, 0.5f}); // equal depth fails "less"
  });
  expectNear(pixel(target, 10, 10), {255, 0, 0, 255}, 0, "equal depth with less");

  run([&](Encoder<CommandBuffer>& enc) {
    enc.setFramebuffer({{target, AccessOp::Preserve}}, {zb, AccessOp::Preserve});
    draw(enc, lequal, {{0, 0, 1, 1}, 0.5f}); // equal depth passes "less or equal"
  });
  expectNear(pixel(target, 10, 10), {0, 0, 255, 255}, 0, "equal depth with less or equal");
}

TEST_F(GpuPipelines, TessellatedPipelineBuildsAndDraws) {
  if(!dev().properties().tessellationShader)
    GTEST_SKIP() << "the device has no tessellation";
  // Stages go in the order vertex, control, evaluation, fragment. The quad's six vertices make two
  // patches of three.
  auto p      = dev().pipeline(Topology::Triangles, RenderState(), shader("tess.vert.sprv"), shader("tess.tesc.sprv"),
                               shader("tess.tese.sprv"), shader("fill.frag.sprv"));
  auto target = dev().attachment(TextureFormat::RGBA8, 64, 64);
  run([&](Encoder<CommandBuffer>& enc) {
    enc.setFramebuffer({{target, ClearColor{}}});
    fill(enc, p, {0, 1, 1, 1});
  });
  // Two opposite corners and one point well inside each triangle, so a missing patch leaves at
  // least one of them at the clear colour.
  for(auto [x, y] : {std::pair{0u, 0u}, {63u, 63u}, {31u, 2u}, {5u, 60u}})
    expectNear(pixel(target, x, y), {0, 255, 255, 255}, 0, "tessellated quad");
}

// Runs one shader over a grid that fills its groups exactly and one that does not. With side 60,
// 60 / 8 rounds up to 8 groups, so invocations 60 to 63 of a row or column exist but must do
// nothing.
TEST_F(GpuPipelines, ComputeWritesStorageBufferAndImage) {
  auto cs = dev().pipeline(shader("write.comp.sprv"));
  for(uint32_t side : {64u, 60u}) {
    auto           img     = dev().attachment(TextureFormat::RGBA8, side, side);
    // Sized for the full 64 x 64 both times, so that writes past the 60 x 60 grid would land in
    // memory that can be read back and checked.
    auto           buf     = dev().ssbo(BufferHeap::Readback, nullptr, 64 * 64 * 4);
    auto           set     = dev().descriptors(cs);
    const uint32_t size[2] = {side, side};
    set.set(0, buf);
    set.set(1, img);
    run([&](Encoder<CommandBuffer>& enc) {
      enc.setUniforms(cs, set, size, sizeof(size));
      enc.dispatchThreads(side, side, 1); // 8 x 8 groups of 8 x 8 both times
    });
    std::vector<uint32_t> data(64 * 64);
    dev().readBytes(buf, data.data(), data.size() * 4);
    int wrong = 0;
    for(uint32_t y = 0; y < 64; ++y)
      for(uint32_t x = 0; x < 64; ++x) {
        // Rows are packed at the grid's width, not at 64. Positions outside the grid are skipped,
        // since their index would fall on another row's element.
        const uint32_t i  = y * side + x;
        const bool     in = x < side && y < side;
        if(in && data[i] != x + 1000 * y)
          ++wrong;
      }
    EXPECT_EQ(wrong, 0) << side;
    // Invocations past the grid write nothing: the buffer's tail stays zero.
    if(side < 64) {
      // Element 3600 is the first one past the 60 x 60 grid, where an unguarded invocation at (0,
      // 60) would write.
      EXPECT_EQ(data[side * side], 0u) << side;
    }
    // The image holds x in red and y in green, which fit a byte because the side is at most 64.
    expectNear(pixel(img, 17, 42), {17, 42, 128, 255}, 0, "image");
    expectNear(pixel(img, side - 1, side - 1), {int(side - 1), int(side - 1), 128, 255}, 0, "image corner");
  }
}

// Repeats the dispatch for each kind of heap, as the guarantee must not depend on where the buffer
// lives.
TEST_F(GpuPipelines, ReadBackWaitsForTheWorkSubmittedBefore) {
  auto           cs      = dev().pipeline(shader("write.comp.sprv"));
  const uint32_t side    = 256;
  const uint32_t size[2] = {side, side};
  auto           img     = dev().attachment(TextureFormat::RGBA8, side, side);
  auto           cmd     = dev().commandBuffer();
  auto           fence   = dev().fence();
  for(auto heap : {BufferHeap::Device, BufferHeap::Readback, BufferHeap::Upload}) {
    auto buf = dev().ssbo(heap, nullptr, side * side * 4);
    auto set = dev().descriptors(cs);
    set.set(0, buf);
    set.set(1, img);
    {
      // The inner scope ends the encoder, and with it the recording, before the buffer is
      // submitted.
      auto enc = cmd.startEncoding(dev());
      enc.setUniforms(cs, set, size, sizeof(size));
      enc.dispatchThreads(side, side, 1);
    }
    dev().submit(cmd, fence);
    // No wait on the fence: the read-back itself waits for the dispatch.
    uint32_t last = 0;
    // Reads only the last element, at byte (65536 - 1) * 4 = 262140. It holds x + 1000 * y with
    // both at 255, so 255 * 1001 = 255255; a read that came too early would most likely miss it.
    dev().readBytes(buf, &last, 4, (side * side - 1) * 4);
    EXPECT_EQ(last, (side - 1) * 1001) << "heap " << int(heap);
  }
}

TEST_F(GpuPipelines, GenerateMipmapsFillsTheChain) {
  auto p      = pipeline("quad.vert.sprv", "fill.frag.sprv");
  auto target = dev().attachment(TextureFormat::RGBA8, 64, 64, true);
  // Sides 64, 32, 16, 8, 4, 2 and 1 make seven levels.
  ASSERT_EQ(target.mipCount(), 7u);
  run([&](Encoder<CommandBuffer>& enc) {
    enc.setFramebuffer({{target, ClearColor{0, 1, 0, 1}}});
    enc.setScissor(0, 0, 32, 64);
    fill(enc, p, {1, 0, 0, 1});
    // An empty framebuffer ends the pass. Vulkan does not allow the blits that fill the levels
    // inside a render pass.
    enc.setFramebuffer({});
    enc.generateMipmaps(target);
  });
  // Level 6 is a single texel of half red and half green, 127.5 in each. Texel (0, 0) of level 1
  // blends four red texels and so stays exact.
  expectNear(pixel(target, 0, 0, 6), {128, 128, 0, 255}, 1, "last level averages both halves");
  expectNear(pixel(target, 0, 0, 1), {255, 0, 0, 255}, 0, "first level keeps the left half");
}

// A rectangle copied as a transfer lands texel for texel where it is asked, leaves the rest of
// the destination alone, and is what a later pass of the same buffer samples.
TEST_F(GpuPipelines, CopyRectMovesOneRectangleBetweenImages) {
  auto fillPipe   = pipeline("quad.vert.sprv", "fill.frag.sprv");
  auto samplePipe = pipeline("quad.vert.sprv", "sample.frag.sprv");
  auto src        = dev().attachment(TextureFormat::RGBA8, 64, 64);
  auto dst        = dev().attachment(TextureFormat::RGBA8, 32, 32);
  auto sampled    = dev().attachment(TextureFormat::RGBA8, 32, 32);
  auto set        = dev().descriptors(samplePipe);
  set.set(0, dst, Sampler::nearest());
  run([&](Encoder<CommandBuffer>& enc) {
    enc.setFramebuffer({{src, ClearColor{0, 0, 1, 1}}});
    // The red square covers columns 40 to 47 and rows 10 to 17 of the source.
    enc.setScissor(40, 10, 8, 8);
    fill(enc, fillPipe, {1, 0, 0, 1});
    enc.setFramebuffer({{dst, ClearColor{0, 1, 0, 1}}});
    // Moves by (-34, +14), so the square lands on columns 6 to 13 and rows 24 to 31, inside a
    // copied area of columns 2 to 17 and rows 20 to 31. The pass on dst has only asked for its
    // clear by now; the green around the area shows that the clear comes before the copy.
    enc.copyRect(src.texture(), 36, 6, dst, 2, 20, 16, 12);
    enc.setFramebuffer({{sampled, AccessOp::Discard}});
    enc.setUniforms(samplePipe, set);
    enc.draw(quad);
  });
  // Source (40, 10) is destination (6, 24).
  expectNear(pixel(dst, 6, 24), {255, 0, 0, 255}, 0, "the drawn square");
  expectNear(pixel(dst, 13, 31), {255, 0, 0, 255}, 0, "its far corner");
  expectNear(pixel(dst, 5, 24), {0, 0, 255, 255}, 0, "the copied rest of the rectangle");
  expectNear(pixel(dst, 1, 24), {0, 255, 0, 255}, 0, "left of the rectangle");
  expectNear(pixel(dst, 6, 19), {0, 255, 0, 255}, 0, "above it");
  expectNear(pixel(dst, 18, 24), {0, 255, 0, 255}, 0, "right of it");
  expectNear(pixel(sampled, 6, 24), {255, 0, 0, 255}, 0, "a later pass samples the copy");

  auto other = dev().attachment(TextureFormat::RGBA16F, 32, 32);
  // Each row breaks one rule. 60 + 8 goes past the source's 64 and 30 + 4 past the destination's
  // 32; the last row is refused for using one image on both sides, although its two areas do not
  // overlap.
  struct Refused {
      const char* name;
      Attachment* into;
      int         sx, sy, dx, dy;
      uint32_t    w, h;
  } const refused[] = {
      {"another format", &other, 0, 0, 0, 0, 4, 4},
      {"past the source", &dst, 60, 0, 0, 0, 8, 4},
      {"past the destination", &dst, 0, 0, 30, 30, 4, 4},
      {"negative", &dst, -1, 0, 0, 0, 4, 4},
      {"one image", &src, 0, 0, 32, 32, 4, 4},
  };
  for(const Refused& r : refused) {
    // A new buffer and encoder for each row, so one refusal cannot influence the next. Nothing
    // here is submitted.
    auto cmd = dev().commandBuffer();
    auto enc = cmd.startEncoding(dev());
    EXPECT_THROW(enc.copyRect(src.texture(), r.sx, r.sy, *r.into, r.dx, r.dy, r.w, r.h), std::system_error) << r.name;
  }
}

TEST_F(GpuPipelines, PassSamplesTheTargetOfThePreviousPass) {
  auto fillPipe   = pipeline("quad.vert.sprv", "fill.frag.sprv");
  auto samplePipe = pipeline("quad.vert.sprv", "sample.frag.sprv");
  auto a          = dev().attachment(TextureFormat::RGBA16F, 64, 64);
  auto b          = dev().attachment(TextureFormat::RGBA8, 64, 64);
  auto set        = dev().descriptors(samplePipe);
  set.set(0, a, Sampler::nearest());
  run([&](Encoder<CommandBuffer>& enc) {
    enc.setFramebuffer({{a, ClearColor{0, 0, 1, 1}}});
    enc.setScissor(0, 0, 16, 64);
    fill(enc, fillPipe, {1, 0.5f, 0, 1});
    // Pixel (50, 3) of this target lies outside the scissor set for the first pass. It is filled
    // only because setting a framebuffer starts again with the whole target.
    enc.setFramebuffer({{b, AccessOp::Discard}});
    enc.setUniforms(samplePipe, set);
    enc.draw(quad);
  });
  expectNear(pixel(b, 3, 50), {255, 128, 0, 255}, 1, "drawn part");
  expectNear(pixel(b, 50, 3), {0, 0, 255, 255}, 0, "cleared part");
}

// A one-channel texture reads as (r, 0, 0, 1), which the identity case expects. The centres of its
// two texels are at u = 0.25 and 0.75; 1.25 wraps round to the first texel and clamps to the
// second.
TEST_F(GpuPipelines, SamplersChooseComponentsAndAddressing) {
  const uint8_t texels[] = {50, 200};
  auto          tex      = dev().texture(TextureFormat::R8, 2, 1, texels);

  Sampler red     = Sampler::nearest();
  red.mapping     = {ComponentSwizzle::R, ComponentSwizzle::R, ComponentSwizzle::R, ComponentSwizzle::R};
  Sampler clamped = Sampler::nearest();
  clamped.setClamping(ClampMode::ClampToEdge);

  struct Case {
      const char* what;
      Sampler     sampler;
      float       u;
      Rgba        expected;
  };
  const Case cases[] = {
      {"identity mapping", Sampler::nearest(), 0.25f, {50, 0, 0, 255}},
      {"red everywhere", red, 0.25f, {50, 50, 50, 50}},
      {"repeat wraps", Sampler::nearest(), 1.25f, {50, 0, 0, 255}},
      {"clamp to edge", clamped, 1.25f, {200, 0, 0, 255}},
  };
  for(auto& c : cases)
    expectNear(sampleAt(tex, c.sampler, c.u), c.expected, 0, c.what);
}

// A picture kept in fewer components reads as the RGBA picture it came from, through any
// sampler mapping and with filtering between texels.
TEST_F(GpuPipelines, PackedPicturesReadAsTheirOriginal) {
  // In the first picture red equals green but blue differs; the second is grey throughout. So the
  // two differ in how many separate channels they need.
  const std::vector<uint8_t> pictures[] = {
      {17, 17, 19, 255, 43, 43, 46, 255},
      {60, 60, 60, 255, 250, 250, 250, 255},
  };
  // Asks for blue, which the packed texture may keep in another component. The sampler's mapping
  // must be applied on top of the one the texture is read with, not replace it.
  Sampler blueEverywhere = Sampler::nearest();
  blueEverywhere.mapping = {ComponentSwizzle::B, ComponentSwizzle::B, ComponentSwizzle::B, ComponentSwizzle::A};
  Sampler between        = Sampler::bilinear();
  between.setClamping(ClampMode::ClampToEdge);
  struct Read {
      const char* what;
      Sampler     sampler;
      float       u;
  };
  const Read reads[] = {
      {"first texel", Sampler::nearest(), 0.25f},
      {"second texel", Sampler::nearest(), 0.75f},
      {"blue everywhere", blueEverywhere, 0.75f},
      {"between the texels", between, 0.5f},
  };
  for(const auto& rgba : pictures) {
    const PackedTexels packed = packOpaqueRgba8(rgba.data(), 2);
    ASSERT_FALSE(packed.texels.empty());
    // packed.read goes along with the texels and tells how their components spread back to RGBA.
    const Device::TextureUpload upload{packed.format, 2, 1, packed.texels.data(), false, false, packed.read};
    const Texture2d             small    = dev().textures({&upload, 1}).front();
    const Texture2d             original = dev().texture(TextureFormat::RGBA8, 2, 1, rgba.data());
    // Compares the two textures with each other instead of with fixed numbers, so filtering at u =
    // 0.5 may round in any way as long as both round alike.
    for(const auto& r : reads)
      expectNear(sampleAt(small, r.sampler, r.u), sampleAt(original, r.sampler, r.u), 0,
                 std::string(formatName(packed.format)) + ": " + r.what);
  }
}

TEST_F(GpuPipelines, IndexedDrawAndViewport) {
  const Vertex   corners[] = {{-1, -1, 0, 0}, {1, -1, 1, 0}, {1, 1, 1, 1}, {-1, 1, 0, 1}};
  const uint32_t idx[]     = {0, 1, 2, 0, 2, 3};
  auto           vbo       = dev().vbo(corners, 4);
  auto           ibo       = dev().ibo(idx, 6);
  auto           p         = pipeline("quad.vert.sprv", "fill.frag.sprv");
  auto           target    = dev().attachment(TextureFormat::RGBA8, 64, 64);
  const float    cl[4]     = {1, 1, 0, 1};
  run([&](Encoder<CommandBuffer>& enc) {
    enc.setFramebuffer({{target, ClearColor{}}});
    // Squeezes the full quad into columns 32 to 63 and rows 0 to 31. The clear ignores the
    // viewport, so the pixels outside show the default clear colour, all zeros.
    enc.setViewport(32, 0, 32, 32);
    enc.setUniforms(p, cl, sizeof(cl));
    enc.draw(vbo, ibo);
  });
  expectNear(pixel(target, 40, 10), {255, 255, 0, 255}, 0, "inside the viewport");
  expectNear(pixel(target, 10, 10), {0, 0, 0, 0}, 0, "left of the viewport");
  expectNear(pixel(target, 40, 40), {0, 0, 0, 0}, 0, "below the viewport");
}

// Takes several vertex and index parts through one upload, then draws, updates and oversteps them,
// to show that each handle behaves like a buffer of its own.
TEST_F(GpuPipelines, PackedBuffersDrawFromTheirOwnRanges) {
  // Two quads with chunk-local indices, the left and the right half of the target, packed with
  // an empty part between them; 24 bytes of indices make the next range start past padding.
  const std::vector<Vertex>   left    = {{-1, -1, 0, 0}, {0, -1, 1, 0}, {0, 1, 1, 1}, {-1, 1, 0, 1}};
  const std::vector<Vertex>   right   = {{0, -1, 0, 0}, {1, -1, 1, 0}, {1, 1, 1, 1}, {0, 1, 0, 1}};
  const std::vector<uint32_t> quadIdx = {0, 1, 2, 0, 2, 3};
  const std::vector<Vertex>   none;
  VertexBuffer<Vertex>        vl, ve, vr;
  IndexBuffer<uint32_t>       il, ir;
  // Gives the handle a buffer before packing. It must draw the right half later, so what it held
  // before has to be gone.
  vr = dev().vbo(left); // replaced by the pack
  BufferPack pack;
  pack.add(vl, left);
  pack.add(il, quadIdx);
  pack.add(ve, none);
  pack.add(vr, right);
  pack.add(ir, quadIdx);
  const auto before = dev().counters().memoryAllocations;
  pack.upload(dev());
  // The counter was read after vr got its first buffer, so the one allocation is that of the pack.
  // The upload also leaves the pack empty.
  EXPECT_EQ(dev().counters().memoryAllocations - before, 1u);
  EXPECT_EQ(pack.byteSize(), 0u);
  EXPECT_EQ(vl.size(), 4u);
  EXPECT_EQ(vr.size(), 4u);
  EXPECT_EQ(ir.size(), 6u);
  EXPECT_TRUE(ve.isEmpty());

  auto p      = pipeline("quad.vert.sprv", "fill.frag.sprv");
  auto target = dev().attachment(TextureFormat::RGBA8, 64, 64);
  auto draw   = [&](const std::function<void(Encoder<CommandBuffer>&)>& body) {
    run([&](Encoder<CommandBuffer>& enc) {
      enc.setFramebuffer({{target, ClearColor{}}});
      body(enc);
    });
  };
  const float red[4] = {1, 0, 0, 1}, green[4] = {0, 1, 0, 1};
  draw([&](Encoder<CommandBuffer>& enc) {
    enc.setUniforms(p, red, sizeof(red));
    enc.draw(vl, il);
    enc.setUniforms(p, green, sizeof(green));
    // Starts at index 3 and takes three: vertices 0, 2 and 3 of the right quad. The indices count
    // from the start of their own vertex part; counted from the start of the shared memory they
    // would pick the left quad's corners.
    enc.draw(vr, ir, 3, 3); // the right quad's second triangle: its lower left half
  });
  expectNear(pixel(target, 10, 32), {255, 0, 0, 255}, 0, "left quad");
  expectNear(pixel(target, 36, 60), {0, 255, 0, 255}, 0, "right quad, second triangle");
  expectNear(pixel(target, 60, 4), {0, 0, 0, 0}, 0, "right quad, first triangle not drawn");

  // An update writes the handle's own range only.
  const std::vector<Vertex> lower = {{0, 0, 0, 0}, {1, 0, 1, 0}, {1, 1, 1, 1}, {0, 1, 0, 1}};
  // Shrinks the right quad to the lower right quarter. The left quad is drawn again afterwards to
  // show that its neighbouring data did not change.
  vr.update(lower.data(), 0, lower.size() * sizeof(Vertex));
  draw([&](Encoder<CommandBuffer>& enc) {
    enc.setUniforms(p, red, sizeof(red));
    enc.draw(vl, il);
    enc.setUniforms(p, green, sizeof(green));
    enc.draw(vr, ir);
  });
  expectNear(pixel(target, 10, 10), {255, 0, 0, 255}, 0, "left quad after the update");
  expectNear(pixel(target, 50, 50), {0, 255, 0, 255}, 0, "moved right quad");
  expectNear(pixel(target, 50, 10), {0, 0, 0, 0}, 0, "where the right quad was");

  // Past a range's end lies the next part's data: refused like the end of a buffer.
  expectGraphicsError([&] { vl.update(lower.data(), sizeof(Vertex), lower.size() * sizeof(Vertex)); },
                      GraphicsErrc::InvalidArgument);
  // Asks for indices 3 to 8 of a part that has six.
  expectGraphicsError(
      [&] {
        draw([&](Encoder<CommandBuffer>& enc) {
          enc.setUniforms(p, red, sizeof(red));
          enc.draw(vl, il, 3, 6);
        });
      },
      GraphicsErrc::InvalidArgument);
  // Asks for vertices 2 to 4 of a part that has four.
  expectGraphicsError(
      [&] {
        draw([&](Encoder<CommandBuffer>& enc) {
          enc.setUniforms(p, red, sizeof(red));
          enc.draw(vl, 2, 3);
        });
      },
      GraphicsErrc::InvalidArgument);
}

TEST_F(GpuPipelines, ResourcesDroppedRightAfterSubmittingOutliveTheWork) {
  auto p      = pipeline("quad.vert.sprv", "sample.frag.sprv");
  auto target = dev().attachment(TextureFormat::RGBA8, 64, 64);
  auto cmd    = dev().commandBuffer();
  auto fence  = dev().fence();
  {
    const uint8_t px[4] = {10, 20, 30, 40};
    auto          tex   = dev().texture(TextureFormat::RGBA8, 1, 1, px);
    auto          set   = dev().descriptors(p);
    // The one-texel texture makes every pixel read the same colour, so any pixel shows whether it
    // was still alive when sampled.
    set.set(0, tex);
    {
      auto enc = cmd.startEncoding(dev());
      enc.setFramebuffer({{target, AccessOp::Discard}});
      enc.setUniforms(p, set);
      enc.draw(quad);
    }
    dev().submit(cmd, fence);
  } // the texture and the set go here, while the GPU may still be reading them
  // The wait comes only after the handles are gone; moved into the block above, it would leave
  // nothing to test.
  fence.wait();
  expectNear(pixel(target, 20, 20), {10, 20, 30, 40}, 0, "sampled texel");
}

// Each call breaks one rule and must fail with the given code while the objects stay usable for
// the next line. The order matters for the encoder, whose first three refusals need it to have no
// framebuffer and no pipeline yet.
TEST_F(GpuPipelines, MisuseIsRefused) {
  auto        fillPipe   = pipeline("quad.vert.sprv", "fill.frag.sprv");
  auto        samplePipe = pipeline("quad.vert.sprv", "sample.frag.sprv");
  auto        cs         = dev().pipeline(shader("write.comp.sprv"));
  auto        target     = dev().attachment(TextureFormat::RGBA8, 8, 8);
  auto        buf        = dev().ssbo(nullptr, 16);
  const float big[8]     = {};

  expectGraphicsError([&] { pipeline("fill.frag.sprv", "quad.vert.sprv"); }, GraphicsErrc::InvalidShaderModule);
  expectGraphicsError([&] { dev().pipeline(shader("quad.vert.sprv")); }, GraphicsErrc::InvalidShaderModule);
  expectGraphicsError([&] { pipeline("gap.vert.sprv", "fill.frag.sprv"); }, GraphicsErrc::InvalidShaderModule);

  auto set = dev().descriptors(samplePipe);
  expectGraphicsError([&] { set.set(0, buf); }, GraphicsErrc::InvalidArgument);
  // The sampling program has no binding 5, while the calls around this one name a binding that
  // exists and give it the wrong kind of resource.
  expectGraphicsError([&] { set.set(5, target); }, GraphicsErrc::InvalidArgument);
  auto cset = dev().descriptors(cs);
  expectGraphicsError([&] { cset.set(0, target); }, GraphicsErrc::InvalidArgument);

  auto cmd = dev().commandBuffer();
  auto enc = cmd.startEncoding(dev());
  expectGraphicsError([&] { enc.setUniforms(fillPipe); }, GraphicsErrc::InvalidArgument);
  expectGraphicsError([&] { enc.draw(quad); }, GraphicsErrc::InvalidArgument);
  expectGraphicsError([&] { enc.dispatch(1, 1, 1); }, GraphicsErrc::InvalidArgument);
  // From here on a target is set, so the next refusals cannot come from a missing one. They are
  // due to 32 bytes pushed where the shader takes 16, and to a set made for the compute pipeline's
  // layout.
  enc.setFramebuffer({{target, AccessOp::Discard}});
  expectGraphicsError([&] { enc.setUniforms(fillPipe, big, sizeof(big)); }, GraphicsErrc::InvalidArgument);
  expectGraphicsError([&] { enc.setUniforms(fillPipe, cset); }, GraphicsErrc::InvalidArgument);
}

TEST_F(GpuPipelines, UniformBuffersAreReadByThePassesThatBindThem) {
  // Four floats match a vec4 in a uniform block, so no padding is needed.
  struct Params {
      float cl[4];
  };
  auto p      = pipeline("quad.vert.sprv", "uniform.frag.sprv");
  auto target = dev().attachment(TextureFormat::RGBA8, 8, 8);
  auto ubo    = dev().ubo(Params{{1, 0, 0, 1}});
  auto set    = dev().descriptors(p);
  set.set(0, ubo);
  auto pass = [&] {
    run([&](Encoder<CommandBuffer>& enc) {
      enc.setFramebuffer({{target, AccessOp::Discard}});
      enc.setUniforms(p, set);
      enc.draw(quad);
    });
  };
  pass();
  expectNear(pixel(target, 4, 4), {255, 0, 0, 255}, 0, "first value");
  // The set is not written again: it must still refer to the same buffer, whose contents alone
  // have changed.
  ubo.update(Params{{0, 0.5f, 1, 1}});
  pass();
  expectNear(pixel(target, 4, 4), {0, 128, 255, 255}, 0, "updated in place");
}

TEST_F(GpuPipelines, BackFaceCullingKeepsTheFullScreenQuad) {
  RenderState cull;
  cull.setCullFaceMode(RenderState::CullMode::Back);
  auto p      = pipeline("quad.vert.sprv", "fill.frag.sprv", cull);
  auto target = dev().attachment(TextureFormat::RGBA8, 8, 8);
  // The same two triangles wound the other way round.
  const Vertex reversed[] = {{-1, -1, 0, 0}, {1, 1, 1, 1}, {1, -1, 1, 0}, {-1, -1, 0, 0}, {-1, 1, 0, 1}, {1, 1, 1, 1}};
  auto         back       = dev().vbo(reversed, 6);
  const float  red[4]     = {1, 0, 0, 1};
  run([&](Encoder<CommandBuffer>& enc) {
    enc.setFramebuffer({{target, ClearColor{}}});
    enc.setUniforms(p, red, sizeof(red));
    enc.draw(back);
  });
  expectNear(pixel(target, 4, 4), {0, 0, 0, 0}, 0, "back faces culled");
  // Clears again and draws the regular quad with the same pipeline. Without this half, a pipeline
  // that culled both windings would pass.
  run([&](Encoder<CommandBuffer>& enc) {
    enc.setFramebuffer({{target, ClearColor{}}});
    enc.setUniforms(p, red, sizeof(red));
    enc.draw(quad);
  });
  expectNear(pixel(target, 4, 4), {255, 0, 0, 255}, 0, "the quad faces the viewer");
}

namespace {

// A cache carries the driver's header: length, version, vendor, device and the cache UUID.
TEST_F(GpuPipelines, APipelineCacheIsTakenBackOnlyFromTheSameDeviceAndDriver) {
  // Builds a pipeline first, so that the cache has been through some work before its data is
  // taken.
  auto cs = dev().pipeline(shader("write.comp.sprv"));
  (void)cs;
  const std::vector<uint8_t> kept = dev().pipelineCacheData();
  // The header is four 32-bit words and a 16-byte UUID, 32 bytes in all. The damage below writes
  // up to byte 16, so a shorter cache must stop the test here.
  ASSERT_GE(kept.size(), 32u);
  uint32_t header[2] = {};
  std::memcpy(header, kept.data(), sizeof(header));
  EXPECT_EQ(header[1], 1u) << "header version one";

  // damage edits a copy of the kept data; taken is whether the device should accept the result.
  struct Case {
      const char*                                name;
      std::function<void(std::vector<uint8_t>&)> damage;
      bool                                       taken;
  };
  // Byte 4 begins the header version, byte 12 the device and byte 16 the UUID, so each change hits
  // a single field. Cutting to 20 bytes leaves only four bytes of the UUID.
  const Case cases[] = {
      {"as it was written", [](std::vector<uint8_t>&) {}, true},
      {"another cache UUID", [](std::vector<uint8_t>& d) { d[16] ^= 0xff; }, false},
      {"another device", [](std::vector<uint8_t>& d) { d[12] ^= 0x01; }, false},
      {"another header version", [](std::vector<uint8_t>& d) { d[4] = 7; }, false},
      {"cut inside the header", [](std::vector<uint8_t>& d) { d.resize(20); }, false},
      {"a header longer than the file",
       [](std::vector<uint8_t>& d) {
         // The two low bytes of the length, which is stored with the lowest byte first: the header
         // now claims at least 65535 bytes.
         d[0] = 0xff;
         d[1] = 0xff;
       },
       false},
      {"empty", [](std::vector<uint8_t>& d) { d.clear(); }, false},
  };
  for(const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from a fresh device, so a cache taken by an earlier one cannot help. The
    // API object is made first because the device refers to it and must go before it.
    auto api    = std::make_unique<VulkanApi>(VulkanApi::Validation);
    auto device = std::make_unique<Device>(*api);
    auto data   = kept;
    c.damage(data);
    EXPECT_EQ(device->usePipelineCache(data), c.taken);
    // Whatever it was given, the device builds pipelines and hands a cache on.
    {
      auto&      p     = program("write.comp.sprv");
      const auto built = device->pipeline(device->shader(p.words, p.size));
      EXPECT_FALSE(built.isEmpty());
      EXPECT_GE(device->pipelineCacheData().size(), 32u);
    }
    // The device is destroyed before the messages are counted, so complaints raised during its
    // destruction count too. The API object has to be alive still to be asked.
    device.reset();
    EXPECT_EQ(api->validationMessages(), 0u);
  }
}

}
