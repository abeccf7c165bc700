// The mask blend graph of the standard library as the fragment pass its callers run: each
// mode and opacity against the blend formulas, including the switch of "Overlay" at a mask
// value of exactly one half.

#include "compiler/nodegraphcompiler.h"
#include "designer/nodegraph.h"
#include "gpu/gpucontext.h"
#include "platform/core/file.h"
#include "tests/gpu/execfixture.h"
#include "tests/stdlib/stdlibfixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using StdLibTest::Installed;

class BlendGraph : public ZorvaTest::GpuExecTest {
  protected:
    // Runs the pipeline over w x h texels: "mode" and "opacity" as constants, "src" and "dst"
    // from float textures.
    std::vector<float> draw(const Tempest::RenderPipeline& p, uint32_t w, uint32_t h, float mode, float opacity,
                            const std::vector<float>& src, const std::vector<float>& dst) {
      auto       target = dev().attachment(Tempest::TextureFormat::RGBA32F, w, h);
      const auto rgba   = [](const std::vector<float>& v) {
        std::vector<float> out;
        for(float f : v)
          out.insert(out.end(), {f, f, f, 1.f});
        return out;
      };
      const auto s = rgba(src), d = rgba(dst);
      auto       texS = dev().texture(Tempest::TextureFormat::RGBA32F, w, h, s.data());
      auto       texD = dev().texture(Tempest::TextureFormat::RGBA32F, w, h, d.data());
      // Four argument vectors, then the mask of the arguments given as constants.
      std::array<float, 16> vec{};
      vec[0]  = mode;
      vec[12] = opacity;
      std::vector<uint8_t> push(4 * 16 + 4);
      std::memcpy(push.data(), vec.data(), 64);
      const uint32_t mask = 0b1001;
      std::memcpy(push.data() + 64, &mask, 4);

      Tempest::DescriptorSet set = dev().descriptors(p);
      set.set(0, texS, Tempest::Sampler::nearest());
      set.set(1, texS, Tempest::Sampler::nearest());
      set.set(2, texD, Tempest::Sampler::nearest());
      set.set(3, texS, Tempest::Sampler::nearest());
      run([&](Tempest::Encoder<Tempest::CommandBuffer>& enc) {
        enc.setFramebuffer({{target, Tempest::AccessOp::Discard}});
        enc.setUniforms(p, set, push.data(), push.size());
        enc.draw(ctx->quad);
      });
      const auto         bytes = dev().readTexels(target);
      std::vector<float> out(size_t(w) * h);
      for(size_t i = 0; i < out.size(); ++i)
        std::memcpy(&out[i], bytes.data() + i * 16, 4);
      return out;
    }
};

}

TEST_F(BlendGraph, CompilesToOneFragmentPassThatFollowsTheBlendFormulas) {
  Tempest::RFile      file(Installed / "nodes/blend.nmat");
  Designer::NodeGraph graph(file);
  int32_t             status = -1;
  const auto          bc     = Designer::NodeGraphCompiler::compile(graph, {16, 16, 8}, status, &dev());
  ASSERT_EQ(status, Designer::NodeGraphCompiler::Compiled);
  ASSERT_NE(bc.pipeline, nullptr) << "the blend graph does not qualify for a fragment pass";

  // Every pair of these values, d = 0.5 among them.
  const float        values[] = {0.f, 0.2f, 0.5f, 0.7f, 1.f};
  const uint32_t     n        = 5;
  std::vector<float> src, dst;
  for(uint32_t y = 0; y < n; ++y)
    for(uint32_t x = 0; x < n; ++x) {
      src.push_back(values[x]);
      dst.push_back(values[y]);
    }
  for(int mode : {4, 5, 6, 8, 9, 10, 0, 3}) {
    for(float opacity : {0.f, 0.4f, 1.f}) {
      SCOPED_TRACE("mode " + std::to_string(mode) + ", opacity " + std::to_string(opacity));
      const auto out = draw(*bc.pipeline, n, n, float(mode), opacity, src, dst);
      for(size_t i = 0; i < out.size(); ++i)
        EXPECT_NEAR(out[i], StdLibTest::blendedMask(mode, src[i], dst[i], opacity), 1.f / 255.f)
            << "s " << src[i] << ", d " << dst[i];
    }
  }
}
