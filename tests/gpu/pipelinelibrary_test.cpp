/*
 * Each test draws or dispatches with pipelines from a PipelineLibrary on small RGBA8 textures,
 * reads the result back and compares exact values. The fixture builds a quad and a fresh library
 * per test once the base fixture has a device. pass() records one draw of that quad, with a
 * descriptor set only when there is a source texture; the compute test binds its own set and
 * dispatches through run().
 */
#include "gpu/gpucontext.h"
#include "gpu/pipelinelibrary.h"
#include "tests/platform/gfx/gpufixture.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <vector>

using namespace Tempest;

namespace {

class GpuLibrary : public ZorvaTest::GpuTest {
  protected:
    void SetUp() override {
      GpuTest::SetUp();
      // A skip raised in the base SetUp only leaves that function, so without this check the code
      // below would go on to use dev().
      if(IsSkipped())
        return;
      std::vector<GpuContext::Vertex> q;
      // Two triangles cover clip space from -1 to 1, and (x + 1) / 2 turns the same corners into
      // texture coordinates: -1 becomes 0 and 1 becomes 1.
      for(auto [x, y] : {std::pair{-1.f, -1.f}, {1.f, -1.f}, {1.f, 1.f}, {-1.f, -1.f}, {1.f, 1.f}, {-1.f, 1.f}})
        q.push_back({{x, y, 0}, {(x + 1) / 2, (y + 1) / 2}, {}, {}, {}, {}});
      quad = dev().vbo(q);
      lib  = std::make_unique<PipelineLibrary>(dev());
    }
    void TearDown() override {
      // The library was made from dev(), so it goes before the base tears down. After a skipped
      // SetUp the pointer is still null and reset() does nothing.
      lib.reset();
      GpuTest::TearDown();
    }

    // One full-screen pass of `p` over `src` (none when empty) into `target`.
    void pass(Attachment& target, const RenderPipeline& p, const Texture2d* src, const void* push = nullptr,
              size_t size = 0) {
      DescriptorSet set;
      if(src != nullptr) {
        set = dev().descriptors(p);
        set.set(0, *src, Sampler::nearest());
      }
      run([&](Encoder<CommandBuffer>& enc) {
        // Discard drops what the target held before, which is fine because the quad writes every
        // pixel.
        enc.setFramebuffer({{target, AccessOp::Discard}});
        if(src != nullptr)
          enc.setUniforms(p, set, push, size);
        else
          enc.setUniforms(p, push, size);
        enc.draw(quad);
      });
    }

    std::unique_ptr<PipelineLibrary> lib;
    VertexBuffer<GpuContext::Vertex> quad;
};

}

TEST_F(GpuLibrary, RegistersItselfWhileItLives) {
  EXPECT_EQ(PipelineLibrary::instance(), lib.get());
  EXPECT_FALSE(lib->readpixel.isEmpty());
  EXPECT_FALSE(lib->imm_pipe.isEmpty());
  EXPECT_FALSE(lib->uv_pipe.isEmpty());
  EXPECT_FALSE(lib->tex_pipe.isEmpty());
  EXPECT_FALSE(lib->set_alpha_pipe.isEmpty());
  // Ends the library early to see that instance() falls back to null and doesn't keep a dangling
  // pointer.
  lib.reset();
  EXPECT_EQ(PipelineLibrary::instance(), nullptr);
}

TEST_F(GpuLibrary, CorePassesFillCopyAndReadTexels) {
  const uint8_t texels[16] = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120, 130, 140, 150, 160};
  auto          src        = dev().texture(TextureFormat::RGBA8, 2, 2, texels);
  auto          target     = dev().attachment(TextureFormat::RGBA8, 2, 2);

  // In 8 bits 0.5 is 127.5, stored as 128, and 0.25 is 63.75, stored as 64.
  const float cl[4] = {1, 0.5f, 0, 0.25f};
  pass(target, lib->imm_pipe, nullptr, cl, sizeof(cl));
  EXPECT_EQ(dev().readTexels(target),
            (std::vector<uint8_t>{255, 128, 0, 64, 255, 128, 0, 64, 255, 128, 0, 64, 255, 128, 0, 64}));

  // Source and target are both 2x2 and sampling is nearest, so each texel must arrive unchanged.
  pass(target, lib->tex_pipe, &src);
  EXPECT_EQ(dev().readTexels(target), std::vector<uint8_t>(texels, texels + 16));

  // The first source texel is 10, 20, 30, 40: its alpha must become 255 while blue stays 30.
  pass(target, lib->set_alpha_pipe, &src);
  EXPECT_EQ(dev().readTexels(target)[3], 255);
  EXPECT_EQ(dev().readTexels(target)[2], 30);

  pass(target, lib->uv_pipe, nullptr);
  // Pixel centres of a 2x2 target sit at 0.25 and 0.75.
  EXPECT_EQ(dev().readTexels(target),
            (std::vector<uint8_t>{64, 64, 0, 255, 191, 64, 0, 255, 64, 191, 0, 255, 191, 191, 0, 255}));

  auto fill = lib->loadFillPipeline("imm_pipe");
  pass(target, fill, nullptr, cl, sizeof(cl));
  EXPECT_EQ(dev().readTexels(target)[1], 128);
}

TEST_F(GpuLibrary, ReadPixelReturnsTheFirstTexelNotAnAverage) {
  // Red, green, blue and transparent black: an average would give 0.25, 0.25, 0.25, 0.75, far from
  // the expected pure red.
  const uint8_t texels[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 0, 0, 0, 0};
  auto          src        = dev().texture(TextureFormat::RGBA8, 2, 2, texels, true);
  // Sixteen bytes hold the four floats that the shader writes.
  auto          out        = dev().ssbo(BufferHeap::Readback, nullptr, 16);
  auto          set        = dev().descriptors(lib->readpixel);
  set.set(0, src, Sampler::anisotrophy());
  set.set(1, out);
  run([&](Encoder<CommandBuffer>& enc) {
    enc.setUniforms(lib->readpixel, set);
    enc.dispatch(1, 1, 1);
  });
  float v[4];
  dev().readBytes(out, v, sizeof(v));
  EXPECT_FLOAT_EQ(v[0], 1.f);
  EXPECT_FLOAT_EQ(v[1], 0.f);
  EXPECT_FLOAT_EQ(v[2], 0.f);
  EXPECT_FLOAT_EQ(v[3], 1.f);
}
