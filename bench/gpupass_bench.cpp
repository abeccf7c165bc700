// The two numbers that decide how fast per-instruction evaluation can be: a 2048x2048 RGBA16F
// full-screen pass with a trivial fragment program (against memcpy of the same bytes), and the
// fixed cost of one pass at 1x1 (descriptor set, record, submit, wait; against an empty submission).
// Also the first dispatch of a compute program, whose pipeline is made then (`x_built`: against
// the same dispatch with a pipeline already made and used).

#include "bench/gfxbench.h"
#include "bench/programheap.h"
#include "gpu/embeddedshaders.h"
#include "gpu/gpucontext.h"
#include "gpu/pipelinelibrary.h"

using namespace Tempest;

namespace {

struct Fixture {
    Device&                          dev = ZorvaBench::device();
    PipelineLibrary                  lib{dev};
    VertexBuffer<GpuContext::Vertex> quad;
    CommandBuffer                    cmd   = dev.commandBuffer();
    Fence                            fence = dev.fence();

    Fixture() {
      std::vector<GpuContext::Vertex> q;
      for(auto [x, y] : {std::pair{-1.f, -1.f}, {1.f, -1.f}, {1.f, 1.f}, {-1.f, -1.f}, {1.f, 1.f}, {-1.f, 1.f}})
        q.push_back({{x, y, 0}, {(x + 1) / 2, (y + 1) / 2}, {}, {}, {}, {}});
      quad = dev.vbo(q);
    }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

double emptySubmitSeconds() {
  auto& f  = fixture();
  auto  t0 = std::chrono::steady_clock::now();
  for(int i = 0; i < 200; ++i) {
    { auto enc = f.cmd.startEncoding(f.dev); }
    f.dev.submit(f.cmd, f.fence);
    f.fence.wait();
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / 200;
}

void fullScreenRgba16f(benchmark::State& st) {
  auto&                  f      = fixture();
  constexpr uint32_t     side   = 2048;
  auto                   target = f.dev.attachment(TextureFormat::RGBA16F, side, side);
  const float            cl[4]  = {0.25f, 0.5f, 0.75f, 1};
  ZorvaBench::RatioTimer timer(st, size_t(side) * side * 8);
  for(auto _ : st)
    timer.run([&] {
      {
        auto enc = f.cmd.startEncoding(f.dev);
        enc.setFramebuffer({{target, AccessOp::Discard}});
        enc.setUniforms(f.lib.imm_pipe, cl, sizeof(cl));
        enc.draw(f.quad);
      }
      f.dev.submit(f.cmd, f.fence);
      f.fence.wait();
    });
}

void onePassAt1x1(benchmark::State& st) {
  auto&         f         = fixture();
  const uint8_t px[4]     = {1, 2, 3, 4};
  auto          src       = f.dev.texture(TextureFormat::RGBA8, 1, 1, px);
  auto          target    = f.dev.attachment(TextureFormat::RGBA8, 1, 1);
  const double  reference = emptySubmitSeconds();
  double        total     = 0;
  for(auto _ : st) {
    const auto t0  = std::chrono::steady_clock::now();
    auto       set = f.dev.descriptors(f.lib.tex_pipe);
    set.set(0, src, Sampler::trillinear());
    {
      auto enc = f.cmd.startEncoding(f.dev);
      enc.setFramebuffer({{target, AccessOp::Discard}});
      enc.setUniforms(f.lib.tex_pipe, set);
      enc.draw(f.quad);
    }
    f.dev.submit(f.cmd, f.fence);
    f.fence.wait();
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
  st.counters["x_empty_submit"] = total / double(st.iterations()) / reference;
}

void firstDispatch(benchmark::State& st) {
  auto&         f        = fixture();
  const uint8_t px[4]    = {1, 2, 3, 4};
  auto          src      = f.dev.texture(TextureFormat::RGBA8, 1, 1, px);
  auto          out      = f.dev.ssbo(nullptr, 16);
  const auto    blob     = EmbeddedShaders::get("readpixel.comp.sprv");
  const auto    dispatch = [&](ComputePipeline& p) {
    auto set = f.dev.descriptors(p);
    set.set(0, src, Sampler::nearest());
    set.set(1, out);
    {
      auto enc = f.cmd.startEncoding(f.dev);
      enc.setUniforms(p, set);
      enc.dispatch(1, 1, 1);
    }
    f.dev.submit(f.cmd, f.fence);
    f.fence.wait();
  };
  ComputePipeline built = f.dev.pipeline(f.dev.embeddedShader(blob.data, size_t(blob.size)));
  dispatch(built);
  ZorvaBench::PairedTimer timer(st, "x_built");
  for(auto _ : st) {
    // Made outside the timing: what the start-up used to pay, now cheap (a layout and the
    // program's reflection).
    ComputePipeline fresh = f.dev.pipeline(f.dev.embeddedShader(blob.data, size_t(blob.size)));
    timer.run([&] { dispatch(built); }, [&] { dispatch(fresh); });
  }
}

}

BENCHMARK(fullScreenRgba16f)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(onePassAt1x1)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(firstDispatch)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);
